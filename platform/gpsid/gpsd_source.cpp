// gpsd's JSON protocol over TCP: ?WATCH for the stream of reports, ?POLL
// for the fix gpsd already holds.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/ce/report.h"
#include "platform/gpsid/device.h"

namespace kivlode::gpsid {
namespace {

constexpr DWORD kConnectTimeoutMs = 3000;
constexpr std::size_t kReadBytes = 4096;
constexpr std::size_t kSkippingReadBytes = 64 * 1024;
const char kRequest[] = "?WATCH={\"enable\":true,\"json\":true};\n?POLL;\n";

// 0, or the error that WSAStartup gave; tried once per process.
int StartWinsock()
{
    static std::once_flag once;
    static int error = 0;
    // Threads that arrive during the first call wait for it to finish, so error is set before it
    // is returned.
    std::call_once(once, [] {
        WSADATA data;
        error = WSAStartup(MAKEWORD(2, 2), &data);
    });
    return error;
}

// Owns the socket and its event; copying is deleted because two owners would close the same
// handles twice.
struct Connection {
    SOCKET socket = INVALID_SOCKET;
    WSAEVENT event = WSA_INVALID_EVENT;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Close(); }
    void Close()
    {
        if (socket != INVALID_SOCKET)
            closesocket(socket);
        if (event != WSA_INVALID_EVENT)
            WSACloseEvent(event);
        // Back to the invalid values, so that Close can run again: the address loop calls it
        // before each try, and the destructor once more.
        socket = INVALID_SOCKET;
        event = WSA_INVALID_EVENT;
    }
};

// Waits for the socket's event or the device's stop; false on stop or
// time-out.
bool WaitForSocket(Device& device, const Connection& c, DWORD timeoutMs, WSANETWORKEVENTS* events)
{
    // The stop comes first because WaitForMultipleObjects reports the lowest signalled index, so a
    // stop wins over socket traffic.
    const HANDLE waits[2] = {device.stop, c.event};
    const DWORD result = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
    if (result != WAIT_OBJECT_0 + 1)
        return false;
    return WSAEnumNetworkEvents(c.socket, c.event, events) == 0;
}

// A connected socket, or an error code.
int Connect(Device& device, const addrinfo* address, Connection* c)
{
    c->socket = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (c->socket == INVALID_SOCKET)
        return WSAGetLastError();
    c->event = WSACreateEvent();
    // WSAEventSelect also makes the socket non-blocking; connect below therefore normally ends in
    // WSAEWOULDBLOCK, and recv can be called until nothing is left.
    if (c->event == WSA_INVALID_EVENT || WSAEventSelect(c->socket, c->event, FD_CONNECT | FD_READ | FD_CLOSE) != 0)
        return WSAGetLastError();
    if (connect(c->socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0)
        return 0;
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        return WSAGetLastError();
    WSANETWORKEVENTS events{};
    // A stop gives WSAETIMEDOUT too, so the caller must ask Stopped before it reads the error.
    if (!WaitForSocket(device, *c, kConnectTimeoutMs, &events))
        return WSAETIMEDOUT;
    if (!(events.lNetworkEvents & FD_CONNECT))
        return WSAECONNREFUSED;
    return events.iErrorCode[FD_CONNECT_BIT];
}

// Resolves the host and connects to the first of its addresses that
// answers; 0, or the error of the last one tried. Stops early when the
// device is closed.
int ConnectToHost(Device& device, Connection* c)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* addresses = nullptr;
    const int resolved =
        getaddrinfo(device.setting.host.c_str(), std::to_string(device.setting.port).c_str(), &hints, &addresses);
    if (resolved != 0) {
        device.Lost(L"cannot find the host of " + device.place + L": " + kivlode::ce::ErrorText(resolved));
        return resolved;
    }
    int error = WSAEHOSTUNREACH;
    for (const addrinfo* a = addresses; a && !device.Stopped(); a = a->ai_next) {
        c->Close();
        error = Connect(device, a, c);
        if (error == 0)
            break;
    }
    freeaddrinfo(addresses);
    if (error == 0 || device.Stopped())
        return error;
    if (error == WSAETIMEDOUT) {
        device.Lost(L"no answer from " + device.place + L" within " + std::to_wstring(kConnectTimeoutMs / 1000) +
                    L" s");
    } else {
        device.Lost(L"no answer from " + device.place + L": " + kivlode::ce::ErrorText(static_cast<DWORD>(error)));
    }
    return error;
}

// A connection that has asked for reports; false when there is none, and
// the device has been told why (unless it was closed).
bool OpenConnection(Device& device, Connection* c)
{
    if (const int error = StartWinsock(); error != 0) {
        device.Lost(L"cannot use the network to reach " + device.place + L": " + kivlode::ce::ErrorText(error));
        return false;
    }
    if (ConnectToHost(device, c) != 0 || device.Stopped())
        return false;
    if (send(c->socket, kRequest, static_cast<int>(sizeof kRequest - 1), 0) != static_cast<int>(sizeof kRequest - 1)) {
        device.Lost(L"cannot talk to " + device.place + L": " + kivlode::ce::ErrorText(WSAGetLastError()));
        return false;
    }
    return true;
}

// Decodes what comes until gpsd goes or the device is closed.
SourceRun ReadReports(Device& device, const Connection& c)
{
    GpsdDecoder& decoder = device.gpsd;
    decoder.DropPartialLine();
    bool delivered = false;
    // Reads are small while reports come, so the read limit stays fine
    // grained, and large while a line past the longest is skipped.
    std::vector<char> buffer(kSkippingReadBytes);
    // Read first, then wait: the reports may have come with the connection
    // itself, whose event has been taken already.
    for (;;) {
        const int want = static_cast<int>(decoder.Skipping() ? kSkippingReadBytes : kReadBytes);
        const int got = recv(c.socket, buffer.data(), want, 0);
        if (got > 0) {
            bool epoch = false;
            const std::size_t skipped = decoder.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                                                     NowMs(), [&] { epoch = true; });
            const std::string problem = decoder.Problem();
            device.Publish(decoder.State(), decoder.Counters(), epoch, problem);
            device.ReportRejection(decoder.Rejection());
            delivered |= epoch;
            if (!device.Throttle(static_cast<std::size_t>(got), skipped))
                return {delivered, false};
            continue;
        }
        if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {
            device.Lost(L"lost " + device.place);
            return {delivered, false};
        }
        WSANETWORKEVENTS events{};
        if (!WaitForSocket(device, c, 1000, &events) && device.Stopped())
            return {delivered, false};
    }
}

}  // namespace

SourceRun RunGpsdSource(Device& device)
{
    Connection c;
    if (!OpenConnection(device, &c))
        return {false, false};
    device.Connected();
    return ReadReports(device, c);
}

}  // namespace kivlode::gpsid
