// Files a test makes for itself and reads back: a temporary file, a log
// folder of its own, the whole text of a file.
#pragma once

#include <windows.h>

#include <string>

namespace kivlode_test {

// A file in the temporary folder, deleted with the object.
class TempFile {
public:
    explicit TempFile(const std::string& contents)
    {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        wchar_t name[MAX_PATH];
        GetTempFileNameW(folder, L"kvt", 0, name);
        path_ = name;
        Write(contents);
    }
    ~TempFile() { DeleteFileW(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void Write(const std::string& contents) const
    {
        HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
        CloseHandle(file);
    }
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

// The file's bytes, or "" when it cannot be opened. Others may still write
// it, as a log is written.
inline std::string FileText(const std::wstring& path)
{
    std::string contents;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return contents;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        contents.append(buffer, got);
    CloseHandle(file);
    return contents;
}

// A folder of its own as the user's local application data, for this
// process and the ones it starts, so that the program's log is the test's:
// name and the process id make the folder's name.
class LogFolder {
public:
    explicit LogFolder(const std::wstring& name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + name + L"_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        DeleteFileW(Log().c_str());
        SetEnvironmentVariableW(L"LOCALAPPDATA", folder_.c_str());
    }
    ~LogFolder()
    {
        SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
        DeleteFileW(Log().c_str());
        RemoveDirectoryW((folder_ + L"\\kivLODE").c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    const std::wstring& Path() const { return folder_; }
    std::wstring Log() const { return folder_ + L"\\kivLODE\\kivlode.log"; }

private:
    std::wstring folder_;
};

}  // namespace kivlode_test
