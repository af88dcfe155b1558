// NMEA 0183 from a serial port; a receiver that goes quiet has finished
// its epoch.
#include <string>

#include "platform/ce/report.h"
#include "platform/gpsid/device.h"

namespace kivlode::gpsid {
namespace {

// 8N1 at the setting's baud rate, no flow control; ReadFile returns as soon
// as bytes are there, or after 100 ms of quiet. FALSE with the failed
// call's last error.
BOOL SetUpPort(HANDLE port, unsigned baud)
{
    DCB dcb{};
    // Reading the port's present state first keeps the DCB fields not set below as the driver has
    // them.
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb))
        return FALSE;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    if (!SetCommState(port, &dcb))
        return FALSE;
    COMMTIMEOUTS timeouts{};
    // With both values at MAXDWORD and a constant between, a read returns the bytes already
    // waiting, or else waits up to 100 ms for the first. Running out of time is a success with 0
    // bytes, which the read loop takes as quiet.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = 100;
    return SetCommTimeouts(port, &timeouts);
}

}  // namespace

// Runs until the device is stopped, a read fails or Throttle returns false; the first result says
// whether any epoch ended on the way.
SourceRun RunSerialSource(Device& device)
{
    const std::wstring path = L"\\\\.\\COM" + std::to_wstring(device.setting.comPort);
    HANDLE port = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        device.Lost(L"cannot open " + device.place + L": " + kivlode::ce::ErrorText(GetLastError()));
        return {false, false};
    }
    if (!SetUpPort(port, device.setting.baud)) {
        // The error is read before CloseHandle, which could replace it.
        device.Lost(L"cannot set up " + device.place + L": " + kivlode::ce::ErrorText(GetLastError()));
        CloseHandle(port);
        return {false, false};
    }
    device.Connected();

    NmeaDecoder& decoder = device.nmea;
    bool delivered = false;
    while (!device.Stopped()) {
        char buffer[1024];
        DWORD got = 0;
        if (!ReadFile(port, buffer, sizeof buffer, &got, nullptr)) {
            device.Lost(L"lost " + device.place + L": " + kivlode::ce::ErrorText(GetLastError()));
            break;
        }
        bool epoch = false;
        if (got > 0) {
            // The callback only sets a flag, so several epochs ending in one chunk lead to one
            // Publish, with the decoder's state after the whole chunk.
            decoder.Feed(std::string_view(buffer, got), NowMs(), [&] { epoch = true; });
        } else {
            // No next sentence has come to mark the end of the epoch, so the silence does.
            epoch = decoder.EndEpoch(NowMs());
        }
        device.Publish(decoder.State(), decoder.Counters(), epoch, decoder.Problem());
        delivered |= epoch;
        if (!device.Throttle(got))
            break;
    }
    CloseHandle(port);
    return {delivered, false};
}

}  // namespace kivlode::gpsid
