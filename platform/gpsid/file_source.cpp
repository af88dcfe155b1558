// Replays an NMEA capture at the pace of its own time stamps; a character
// device or a pipe is read as a stream, as its data comes.
#include <string>

#include "platform/ce/report.h"
#include "platform/ce/wine.h"
#include "platform/gpsid/device.h"

namespace kivlode::gpsid {
namespace {

// A stream has finished its epoch when it has been quiet this long.
constexpr DWORD kQuietMs = 100;

// Waits for an overlapped read to finish, closing the open epoch when the
// stream falls quiet; false when the device was closed or the read failed.
bool AwaitRead(Device& device, HANDLE stream, OVERLAPPED* read, bool* epochOpen, bool* delivered, DWORD* got)
{
    NmeaDecoder& decoder = device.nmea;
    const HANDLE waits[2] = {device.stop, read->hEvent};
    for (;;) {
        const DWORD wait = WaitForMultipleObjects(2, waits, FALSE, *epochOpen ? kQuietMs : INFINITE);
        if (wait == WAIT_OBJECT_0 + 1)
            return GetOverlappedResult(stream, read, got, FALSE);
        if (wait != WAIT_TIMEOUT) {
            CancelIo(stream);
            GetOverlappedResult(stream, read, got, TRUE);
            return false;
        }
        *epochOpen = false;
        if (decoder.EndEpoch(NowMs())) {
            device.Publish(decoder.State(), decoder.Counters(), true, decoder.Problem());
            *delivered = true;
        }
    }
}

SourceRun ReadStream(Device& device, HANDLE stream)
{
    NmeaDecoder& decoder = device.nmea;
    OVERLAPPED read{};
    read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool delivered = false;
    bool epochOpen = false;
    bool connected = false;
    while (read.hEvent && !device.Stopped()) {
        char buffer[4096];
        DWORD got = 0;
        bool done = ReadFile(stream, buffer, sizeof buffer, &got, &read);
        if (!done && GetLastError() == ERROR_IO_PENDING)
            done = AwaitRead(device, stream, &read, &epochOpen, &delivered, &got);
        // The writer of a pipe has gone, or the device failed.
        if (!done || got == 0)
            break;
        // A pipe opens without a writer: the source is there once data is.
        if (!connected)
            device.Connected();
        connected = true;
        bool epoch = false;
        decoder.Feed(std::string_view(buffer, got), NowMs(), [&] { epoch = true; });
        epochOpen = true;
        device.Publish(decoder.State(), decoder.Counters(), epoch, decoder.Problem());
        delivered |= epoch;
        if (!device.Throttle(got))
            break;
    }
    if (read.hEvent)
        CloseHandle(read.hEvent);
    CloseHandle(stream);
    if (decoder.EndEpoch(NowMs())) {
        device.Publish(decoder.State(), decoder.Counters(), true, decoder.Problem());
        delivered = true;
    }
    if (!device.Stopped())
        device.Lost(device.place + L" has ended");
    return {delivered, false};
}

// The file is open for overlapped reads, for streams' sake: a capture's
// reads are waited for at once, each at the offset the last one left.
bool ReadAt(HANDLE file, uint64_t* offset, char* buffer, DWORD size, DWORD* got)
{
    OVERLAPPED read{};
    read.Offset = static_cast<DWORD>(*offset);
    read.OffsetHigh = static_cast<DWORD>(*offset >> 32);
    *got = 0;
    if (!ReadFile(file, buffer, size, got, &read) &&
        (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(file, &read, got, TRUE))) {
        if (GetLastError() != ERROR_HANDLE_EOF)
            return false;
        *got = 0;
    }
    *offset += *got;
    return true;
}

SourceRun ReplayCapture(Device& device, HANDLE file)
{
    NmeaDecoder& decoder = device.nmea;
    LineFramer framer;
    bool delivered = false;
    bool stopped = false;
    auto onLine = [&](std::string_view line, LineFramer::Fault fault) {
        Sentence sentence;
        if (stopped || !decoder.Accept(line, fault, &sentence))
            return;
        if (decoder.StartsNewEpoch(sentence)) {
            const int64_t gapMs = decoder.CaptureGapMs(sentence);
            decoder.EndEpoch(NowMs());
            device.Publish(decoder.State(), decoder.Counters(), true, decoder.Problem());
            delivered = true;
            if (!device.StillOpenAfter(static_cast<int64_t>(gapMs / device.setting.rate))) {
                stopped = true;
                return;
            }
        }
        decoder.Apply(sentence, NowMs());
    };

    char buffer[4096];
    DWORD got = 0;
    uint64_t offset = 0;
    DWORD readError = ERROR_SUCCESS;
    while (!stopped) {
        if (!ReadAt(file, &offset, buffer, sizeof buffer, &got)) {
            readError = GetLastError();
            break;
        }
        if (got == 0)
            break;
        framer.Feed(std::string_view(buffer, got), onLine);
        device.Publish(decoder.State(), decoder.Counters(), false, decoder.Problem());
        // A capture of no epochs (or one played very fast) is read no
        // faster than a receiver could send it.
        if (!stopped && !device.Throttle(got))
            stopped = true;
    }
    CloseHandle(file);
    if (stopped)
        return {delivered, false};

    framer.Finish(onLine);
    if (decoder.EndEpoch(NowMs())) {
        device.Publish(decoder.State(), decoder.Counters(), true, decoder.Problem());
        delivered = true;
    } else {
        device.Publish(decoder.State(), decoder.Counters(), false, decoder.Problem());
    }
    if (readError != ERROR_SUCCESS) {
        device.Lost(L"cannot read " + device.place + L": " + kivlode::ce::ErrorText(readError));
        return {delivered, false};
    }
    return {delivered, true};
}

}  // namespace

SourceRun RunFileSource(Device& device)
{
    // Overlapped, so that closing the device never waits on a stream's read
    // that has no data to come.
    const std::wstring path = kivlode::ce::DosPathOf(device.setting.path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        device.Lost(L"cannot open " + device.place + L": " + kivlode::ce::ErrorText(GetLastError()));
        return {false, false};
    }
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE)
        return ReadStream(device, file);
    device.Connected();
    return ReplayCapture(device, file);
}

}  // namespace kivlode::gpsid
