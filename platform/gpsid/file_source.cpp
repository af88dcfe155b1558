// Replays an NMEA capture at the pace of its own time stamps.
#include <string>

#include "platform/gpsid/device.h"

namespace gpsid {

SourceRun RunFileSource(Device& device)
{
    const std::wstring path = WindowsPath(device.setting.path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        device.Lost("cannot open the capture file \"" + Printable(device.setting.path) + "\" (error " +
                    std::to_string(GetLastError()) + ")");
        return {false, false};
    }
    device.Connected();

    NmeaDecoder& decoder = device.nmea;
    LineFramer framer;
    bool delivered = false;
    bool stopped = false;
    auto onLine = [&](std::string_view line, LineFramer::Fault fault) {
        Sentence sentence;
        if (stopped || !decoder.Accept(line, fault, &sentence)) return;
        if (decoder.StartsNewEpoch(sentence)) {
            const int64_t gapMs = decoder.CaptureGapMs(sentence);
            decoder.EndEpoch(NowMs());
            device.Publish(decoder.State(), decoder.Counters(), true);
            delivered = true;
            if (!device.Sleep(static_cast<int64_t>(gapMs / device.setting.rate))) {
                stopped = true;
                return;
            }
        }
        decoder.Apply(sentence, NowMs());
    };

    char buffer[4096];
    DWORD got = 0;
    bool readFailed = false;
    while (!stopped) {
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            readFailed = true;
            break;
        }
        if (got == 0) break;
        framer.Feed(std::string_view(buffer, got), onLine);
        device.Publish(decoder.State(), decoder.Counters(), false);
    }
    CloseHandle(file);
    if (stopped) return {delivered, false};

    framer.Finish(onLine);
    if (decoder.EndEpoch(NowMs())) {
        device.Publish(decoder.State(), decoder.Counters(), true);
        delivered = true;
    } else {
        device.Publish(decoder.State(), decoder.Counters(), false);
    }
    if (readFailed) {
        device.Lost("cannot read the capture file \"" + Printable(device.setting.path) + "\"");
        return {delivered, false};
    }
    return {delivered, true};
}

}  // namespace gpsid
