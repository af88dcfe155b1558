#include "test_support.h"

#include <map>

#include "tests/support/dib.h"

namespace kivlode_test {

POINT CenterOf(const RECT& rect)
{
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

RECT WindowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT RectOnScreen(HWND window)
{
    RECT rect = WindowRect(window);
    OffsetRect(&rect, -DeviceScreen().screen.left, -DeviceScreen().screen.top);
    return rect;
}

namespace {

// Draws into a top-down 32-bit picture of the given size.
Picture Draw(int width, int height, const std::function<void(HDC)>& draw)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    uint32_t* pixels = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateTopDownBitmap(memory, picture.width, picture.height, &pixels);
    HGDIOBJ old = SelectObject(memory, bitmap);
    draw(memory);
    GdiFlush();
    picture.pixels.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height);
    for (uint32_t& pixel : picture.pixels)
        pixel &= 0x00FFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return picture;
}

}  // namespace

Picture PrintClient(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return Draw(client.right, client.bottom, [&](HDC memory) {
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    });
}

Picture ScreenPicture(const RECT& rect)
{
    return Draw(rect.right - rect.left, rect.bottom - rect.top, [&](HDC memory) {
        HDC screen = GetDC(nullptr);
        BitBlt(memory, 0, 0, rect.right - rect.left, rect.bottom - rect.top, screen, rect.left, rect.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    });
}

std::wstring BesideTest(const std::wstring& file)
{
    std::wstring module(32768, L'\0');
    module.resize(GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size())));
    return module.substr(0, module.find_last_of(L"\\/") + 1) + file;
}

namespace {

std::wstring EnvironmentBlock(const std::vector<std::wstring>& changes)
{
    std::map<std::wstring, std::wstring,
             decltype([](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; })>
        variables;
    LPWCH current = GetEnvironmentStringsW();
    for (LPWCH entry = current; *entry; entry += wcslen(entry) + 1) {
        std::wstring text = entry;
        size_t equals = text.find(L'=', 1);
        if (equals != std::wstring::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(current);
    for (const std::wstring& change : changes) {
        size_t equals = change.find(L'=');
        std::wstring name = change.substr(0, equals);
        std::wstring value = change.substr(equals + 1);
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::wstring block;
    for (const auto& [name, value] : variables)
        block += name + L"=" + value + L'\0';
    block += L'\0';
    return block;
}

// Takes what the pipe holds now, without waiting for more.
void TakeAvailable(HANDLE pipe, std::string* into)
{
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!ReadFile(pipe, chunk.data(), available, &read, nullptr) || read == 0)
            return;
        into->append(chunk, 0, read);
    }
}

}  // namespace

ProcessResult RunBeside(const std::wstring& exe, const std::wstring& arguments,
                        const std::vector<std::wstring>& environment, DWORD timeoutMs)
{
    ProcessResult result;
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    CreatePipe(&outRead, &outWrite, &inheritable, 0);
    CreatePipe(&errRead, &errWrite, &inheritable, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    std::wstring path = BesideTest(exe);
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    std::wstring block = EnvironmentBlock(environment);
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                  block.data(), nullptr, &startup, &process);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (started) {
        // Wine's desktop process, started by the child's first window,
        // inherits the child's standard handles and outlives it: the pipes
        // never reach their end, so they are read until the child is gone.
        ULONGLONG end = GetTickCount64() + timeoutMs;
        bool exited = false;
        while (!exited && GetTickCount64() < end) {
            exited = WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0;
            TakeAvailable(outRead, &result.out);
            TakeAvailable(errRead, &result.err);
        }
        if (exited)
            GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
}

SHNOTIFICATIONDATA BlankNotification(DWORD id)
{
    SHNOTIFICATIONDATA data{};
    data.cbStruct = SHNOTIFICATIONDATA_DEVICE_SIZE;
    data.dwID = id;
    data.clsid = kTestClsid;
    return data;
}

std::vector<uint32_t> ToolIconPixels()
{
    // Opaque red and blue quarters around a transparent centre square.
    std::vector<uint32_t> pixels(kToolIconSide * kToolIconSide);
    for (int y = 0; y < kToolIconSide; ++y) {
        for (int x = 0; x < kToolIconSide; ++x) {
            bool centre = x >= 6 && x < 10 && y >= 6 && y < 10;
            uint32_t color = ((x < 8) == (y < 8)) ? 0xFFFF0000 : 0xFF0000FF;
            pixels[y * kToolIconSide + x] = centre ? 0 : color;
        }
    }
    return pixels;
}

HICON CreateToolIcon()
{
    std::vector<uint32_t> pixels = ToolIconPixels();
    uint32_t* bits = nullptr;
    HBITMAP color = CreateTopDownBitmap(nullptr, kToolIconSide, kToolIconSide, &bits);
    memcpy(bits, pixels.data(), pixels.size() * 4);
    std::vector<BYTE> maskBits(2 * kToolIconSide, 0);
    for (int y = 0; y < kToolIconSide; ++y)
        for (int x = 0; x < kToolIconSide; ++x)
            if (pixels[y * kToolIconSide + x] == 0)
                maskBits[y * 2 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    HBITMAP mask = CreateBitmap(kToolIconSide, kToolIconSide, 1, 1, maskBits.data());
    ICONINFO iconInfo{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&iconInfo);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

}  // namespace kivlode_test
