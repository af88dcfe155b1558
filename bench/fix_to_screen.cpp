// Fix-to-screen latency: this tool plays gpsd on a loopback port, starts
// kivlode.exe against it, and for each report it sends measures the time
// until the guidance window's current-location text changes on the screen.
// Sending and watching happen in this one process, on one clock.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/window_search.h"

namespace {

// Seconds on the performance counter, whose zero point is arbitrary, so a value means something
// only when subtracted from another.
double Now()
{
    // The frequency is fixed while the system runs, so one query serves every later call.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency.QuadPart;
}

void SendText(SOCKET s, const std::string& text)
{
    send(s, text.data(), static_cast<int>(text.size()), 0);
}

// The pixels of the current-location block as the screen shows them.
struct Region {
    // screen is the DC of the whole desktop and memory the DC that bitmap is selected into. bits
    // points into bitmap's own pixels, so it is valid only as long as bitmap is. x and y are
    // screen coordinates.
    HDC screen, memory;
    HBITMAP bitmap;
    void* bits;
    int x, y, width, height;
};

// Turns the block's fixed client offset into screen coordinates once, so the window has to stay
// where it is while the reports are measured.
Region OpenRegion(HWND window)
{
    Region r{};
    POINT origin{125, 200};
    ClientToScreen(window, &origin);
    r.x = origin.x;
    r.y = origin.y;
    r.width = 110;
    r.height = 50;
    r.screen = GetDC(nullptr);
    r.memory = CreateCompatibleDC(r.screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = r.width;
    // A negative height lays the rows out from the top down.
    info.bmiHeader.biHeight = -r.height;
    info.bmiHeader.biPlanes = 1;
    // At 4 bytes a pixel the rows need no padding, so the bitmap is exactly 110 * 50 * 4 = 22000
    // bytes, the size Grab copies.
    info.bmiHeader.biBitCount = 32;
    r.bitmap = CreateDIBSection(r.memory, &info, DIB_RGB_COLORS, &r.bits, nullptr, 0);
    SelectObject(r.memory, r.bitmap);
    return r;
}

// Copies from the desktop and not from the window's own DC, so that a change counts only once it
// is on the screen. The returned copy stays unchanged when the next grab overwrites the bitmap.
std::vector<unsigned char> Grab(Region& r)
{
    BitBlt(r.memory, 0, 0, r.width, r.height, r.screen, r.x, r.y, SRCCOPY);
    // GDI may batch the blit; it has to be finished before the pixels are read directly through
    // bits.
    GdiFlush();
    auto* bytes = static_cast<unsigned char*>(r.bits);
    return std::vector<unsigned char>(bytes, bytes + r.width * r.height * 4);
}

// One position report as a JSON line. Nine decimals keep the 1e-5 degree steps between reports,
// and the line end closes the report for a reader that works by lines.
std::string Tpv(const SYSTEMTIME& t, double lat, double lon)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "{\"class\":\"TPV\",\"device\":\"/dev/bench\",\"mode\":3,"
                  "\"time\":\"%04d-%02d-%02dT%02d:%02d:%02d.000Z\",\"ept\":0.005,"
                  "\"lat\":%.9f,\"lon\":%.9f,\"altHAE\":450.0,\"altMSL\":402.0,"
                  "\"track\":45.0,\"speed\":1.4,\"climb\":0.0,\"eph\":3.0}\r\n",
                  t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, lat, lon);
    return text;
}

}  // namespace

// Returns 2 for a missing argument and 1 when nothing could be measured. A median over the goal
// changes only the printed verdict; the exit code is still 0.
int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fix_to_screen KIVLODE_EXE [REPORTS]\n");
        return 2;
    }
    const int reports = argc > 2 ? _wtoi(argv[2]) : 30;

    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays 0, which lets the system choose a free one; getsockname reads back which it
    // was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    wchar_t source[64];
    swprintf(source, 64, L"gpsd://127.0.0.1:%d", ntohs(address.sin_port));
    // The child gets a copy of this environment when it is created, so the variable has to be set
    // before CreateProcessW.
    SetEnvironmentVariableW(L"KIVLODE_GPS", source);
    // The quotes keep a path with spaces in one piece. CreateProcessW may write to the command
    // line, hence a string of our own.
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "fix_to_screen: cannot start kivlode.exe\n");
        return 1;
    }

    // Blocks until a client connects to the port.
    SOCKET client = accept(listener, nullptr, nullptr);
    BOOL noDelay = TRUE;
    // Without this, small reports could be held back to be merged with later ones, and that delay
    // would be measured as latency.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    SendText(client,
             "{\"class\":\"VERSION\",\"release\":\"3.22\",\"rev\":\"3.22\","
             "\"proto_major\":3,\"proto_minor\":14}\r\n");
    char request[512];
    // Only waits for the client's request before answering; what it says is not looked at.
    recv(client, request, sizeof request, 0);  // ?WATCH=...
    SendText(client,
             "{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\",\"path\":\"/dev/bench\","
             "\"driver\":\"NMEA0183\",\"activated\":\"2024-01-01T00:00:00.000Z\"}]}\r\n"
             "{\"class\":\"WATCH\",\"enable\":true,\"json\":true}\r\n");

    HWND window = nullptr;
    // Up to 400 tries 50 ms apart, about 20 seconds for the window to appear.
    for (int i = 0; i < 400 && !window; ++i) {
        Sleep(50);
        window = kivlode_test::ShownWindowOfProcess(L"KIVLODE", process.dwProcessId);
    }
    if (!window) {
        std::fprintf(stderr, "fix_to_screen: no guidance window\n");
        TerminateProcess(process.hProcess, 1);
        return 1;
    }
    // Any repaint of the block between the before image and the report's own would be taken for
    // the report's arrival, so the start-up paints get time to pass.
    Sleep(1500);
    Region region = OpenRegion(window);

    std::vector<double> latencies;
    int missed = 0;
    for (int i = 0; i < reports; ++i) {
        // Taken anew for each report, since the previous one has changed the block.
        const std::vector<unsigned char> before = Grab(region);
        SYSTEMTIME utc;
        GetSystemTime(&utc);
        const std::string report = Tpv(utc, 46.5 + i * 1e-5, 6.6 + i * 1e-5);
        const double sent = Now();
        SendText(client, report);
        double seen = 0;
        // Grabs without sleeping, so the time found is late by about one grab at most. After a
        // second the report counts as missed.
        while (Now() - sent < 1.0) {
            if (Grab(region) != before) {
                seen = Now();
                break;
            }
        }
        if (seen > 0)
            latencies.push_back((seen - sent) * 1000.0);
        else
            ++missed;
        // A receiver's pace: one report a second.
        while (Now() - sent < 1.0)
            Sleep(5);
    }
    // Asks the window to close and waits up to 10 seconds for the process, keeping the connection
    // open meanwhile.
    PostMessageW(window, WM_CLOSE, 0, 0);
    WaitForSingleObject(process.hProcess, 10000);
    closesocket(client);

    if (latencies.empty()) {
        std::printf("fix-to-screen: no report reached the screen (%d missed)\n", missed);
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    // With an even count this is the upper of the two middle values: of 30 latencies, index 15,
    // the 16th smallest.
    const double median = latencies[latencies.size() / 2];
    // Of 30 latencies, 30 * 95 / 100 = 28 picks the 29th smallest.
    const double p95 = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    std::printf(
        "fix-to-screen latency over %zu reports (%d missed): median %.2f ms, p95 %.2f ms, "
        "max %.2f ms\n",
        latencies.size(), missed, median, p95, latencies.back());
    std::printf("ratio median/goal (20 ms): %.3f  %s\n", median / 20.0, median < 20.0 ? "within goal" : "OVER GOAL");
    return 0;
}
