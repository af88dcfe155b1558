// Temporary files and the setting for tests of the driver.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/nmea_text.h"

namespace kivlode_test {

// A file in the temporary folder, deleted with the object.
class TempFile {
public:
    explicit TempFile(const std::string& contents)
    {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        wchar_t name[MAX_PATH];
        GetTempFileNameW(folder, L"gps", 0, name);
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

inline void SetSource(const std::wstring& setting)
{
    SetEnvironmentVariableW(L"KIVLODE_GPS", setting.c_str());
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::string contents;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return contents;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        contents.append(buffer, got);
    CloseHandle(file);
    return contents;
}

}  // namespace kivlode_test
