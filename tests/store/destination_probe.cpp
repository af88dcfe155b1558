// Drives the destination record from a shell script or a test:
//   destination_probe store N       records fix number N, exit 0 if stored
//   destination_probe hold-store N  waits to be killed, then would store N
//   destination_probe check N       exit 0 if the record is fix number N, whole
//   destination_probe show          prints the record as LoadDestination reads it
//   destination_probe hold-lock     takes the record's lock and holds it until killed
//   destination_probe race WRITERS STORES READERS
//       WRITERS processes store STORES distinct fixes each while READERS
//       processes load in a loop: every record read is one fix whole
//   destination_probe undo-race UNDOERS ROUNDS
//       after two stores, UNDOERS processes undo at once, ROUNDS times:
//       exactly one brings back the first fix, the others find nothing
//   destination_probe kill ROUNDS
//       a process storing fix after fix is killed at a random point, ROUNDS
//       times: the record is one of its fixes whole after every kill, and
//       undo brings back, once, the one that fix replaced
// Fix N is 2026-12-31 23:M:S UTC (N = 60 M + S) at latitude 48 + N/1000,
// longitude -11 - N/1000, so any two fields of two fixes below 3600 differ.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gps/app_state.h"
#include "platform/ce/wine.h"
#include "store/destination_store.h"
#include "store/journaled_record.h"
#include "store/record_lock.h"

namespace {

constexpr wchar_t kReadyName[] = L"kivLODE probe: ready";
constexpr wchar_t kGoName[] = L"kivLODE probe: go";
constexpr wchar_t kStopName[] = L"kivLODE probe: stop";

GPS_POSITION FixNumber(int n)
{
    GPS_POSITION fix{};
    fix.dwVersion = GPS_VERSION_1;
    fix.dwSize = sizeof(fix);
    fix.dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    fix.stUTCTime = {2026, 12, 4, 31, 23, static_cast<WORD>(n / 60 % 60), static_cast<WORD>(n % 60), 0};
    fix.dblLatitude = 48.0 + n / 1000.0;
    fix.dblLongitude = -11.0 - n / 1000.0;
    return fix;
}

DestinationFix RecordOf(int n)
{
    const GPS_POSITION fix = FixNumber(n);
    const SYSTEMTIME& t = fix.stUTCTime;
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, fix.dblLatitude, fix.dblLongitude};
}

bool IsRecordOf(const DestinationFix& record, int n)
{
    const DestinationFix expected = RecordOf(n);
    return std::memcmp(&record, &expected, sizeof(expected)) == 0;
}

// The number of the fix the record is whole, or -1 for a mixture.
int WholeFixNumber(const DestinationFix& record)
{
    const double fromLatitude = std::round((record.latitude - 48.0) * 1000.0);
    if (!(fromLatitude >= 0 && fromLatitude < 3600))
        return -1;
    const int n = static_cast<int>(fromLatitude);
    return IsRecordOf(record, n) ? n : -1;
}

void Print(const DestinationFix& d)
{
    std::printf("%u-%u-%u %u:%u:%u %.17g %.17g\n", d.year, d.month, d.day, d.hour, d.minute, d.second, d.latitude,
                d.longitude);
}

int Load()
{
    AppState.destination = {};
    LoadDestination();
    return WholeFixNumber(AppState.destination);
}

// The races start and end with no record under either root: a record left
// in the user's hive by an earlier run would win as stored later.
void ForgetRecords()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, DESTINATION_KEY);
    RegDeleteTreeW(HKEY_CURRENT_USER, DESTINATION_KEY);
}

HANDLE StartProbe(const std::wstring& arguments)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start the probe: error %lu\n", GetLastError());
        std::exit(2);
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

DWORD ExitCodeOf(HANDLE process)
{
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

bool WaitAll(const std::vector<HANDLE>& processes, DWORD milliseconds)
{
    for (HANDLE process : processes)
        if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0)
            return false;
    return true;
}

// A reader: loads until told to stop; exit 1 if any record was a mixture.
int LoadLoop()
{
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 1000, kReadyName);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, kStopName);
    long loads = 0, mixed = 0, changes = 0;
    int last = Load();
    ReleaseSemaphore(ready, 1, nullptr);
    while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
        const int n = Load();
        ++loads;
        if (n < 0) {
            if (++mixed == 1) {
                std::printf("reader read a mixture: ");
                Print(AppState.destination);
            }
        } else if (n != last) {
            ++changes;
            last = n;
        }
    }
    std::printf("reader: %ld loads, %ld saw a new record, %ld mixtures\n", loads, changes, mixed);
    std::fflush(stdout);
    // The count of new records seen tells the driver the loads overlapped
    // the stores; a mixture is a failure whatever it says.
    return mixed > 0 ? 1 : (changes > 0 ? 0 : 3);
}

// A writer: stores fixes first .. first + count - 1 once each, in turn.
int StoreLoop(int first, int count)
{
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 1000, kReadyName);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kGoName);
    ReleaseSemaphore(ready, 1, nullptr);
    WaitForSingleObject(go, 60000);
    for (int n = first; n < first + count; ++n)
        if (!StoreDestination(FixNumber(n)))
            return 1;
    return 0;
}

// An undoer: undoes once when told to; exit 0 brought back, 3 nothing to
// undo, 1 failed.
int UndoOnce()
{
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 1000, kReadyName);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kGoName);
    ReleaseSemaphore(ready, 1, nullptr);
    WaitForSingleObject(go, 60000);
    DestinationFix restored{};
    if (UndoDestination(&restored))
        return 0;
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 3 : 1;
}

int UndoRace(int undoers, int rounds)
{
    if (undoers < 2 || rounds < 1 || rounds * 2 >= 3500)
        return 2;
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 1000, kReadyName);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kGoName);
    int failures = 0;
    ForgetRecords();
    for (int round = 0; round < rounds; ++round) {
        const int first = 1 + 2 * round;
        ResetEvent(go);
        if (!StoreDestination(FixNumber(first)) || !StoreDestination(FixNumber(first + 1)))
            return 1;
        std::vector<HANDLE> started;
        for (int u = 0; u < undoers; ++u)
            started.push_back(StartProbe(L"undo-once"));
        for (int u = 0; u < undoers; ++u)
            if (WaitForSingleObject(ready, 120000) != WAIT_OBJECT_0) {
                std::puts("FAIL: the probes did not start");
                return 1;
            }
        SetEvent(go);
        int restored = 0, nothing = 0;
        const bool ended = WaitAll(started, 120000);
        for (HANDLE undoer : started) {
            const DWORD code = ended ? ExitCodeOf(undoer) : STILL_ACTIVE;
            restored += code == 0;
            nothing += code == 3;
            CloseHandle(undoer);
        }
        const int now = Load();
        if (restored != 1 || nothing != undoers - 1 || now != first) {
            std::printf("FAIL: round %d: %d brought back, %d found nothing, the record is fix %d, not %d\n", round,
                        restored, nothing, now, first);
            ++failures;
        }
    }
    ForgetRecords();
    std::printf("undo race: %d undoers x %d rounds: %s\n", undoers, rounds,
                failures == 0 ? "one undo each time, the others found nothing" : "FAILED");
    return failures == 0 ? 0 : 1;
}

// The order of store the machine's key holds; 0 for none.
ULONGLONG MachineStoreOrder()
{
    ULONGLONG order = 0;
    DWORD size = sizeof(order);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, STORE_ORDER_VALUE, RRF_RT_QWORD, nullptr, &order, &size) !=
        ERROR_SUCCESS)
        return 0;
    return order;
}

int Race(int writers, int stores, int readers)
{
    if (writers < 1 || stores < 1 || readers < 1 || writers * stores >= 3500)
        return 2;
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 1000, kReadyName);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kGoName);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, kStopName);
    ResetEvent(go);
    ResetEvent(stop);
    ForgetRecords();
    if (!StoreDestination(FixNumber(0)))
        return 1;

    std::vector<HANDLE> loaders, storers;
    for (int r = 0; r < readers; ++r)
        loaders.push_back(StartProbe(L"load-loop"));
    for (int w = 0; w < writers; ++w)
        storers.push_back(
            StartProbe(L"store-loop " + std::to_wstring(1 + w * stores) + L" " + std::to_wstring(stores)));
    for (int i = 0; i < readers + writers; ++i)
        if (WaitForSingleObject(ready, 120000) != WAIT_OBJECT_0) {
            std::puts("FAIL: the probes did not start");
            return 1;
        }
    SetEvent(go);
    const bool stored = WaitAll(storers, 240000);
    SetEvent(stop);
    const bool loaded = WaitAll(loaders, 60000);

    int failures = 0;
    for (HANDLE storer : storers)
        if (!stored || ExitCodeOf(storer) != 0) {
            std::puts("FAIL: a writer did not store all its fixes");
            ++failures;
        }
    for (HANDLE loader : loaders) {
        const DWORD code = loaded ? ExitCodeOf(loader) : STILL_ACTIVE;
        if (code == 3)
            std::puts("note: a reader saw no store happen while it loaded");
        else if (code != 0) {
            std::puts("FAIL: a reader read a mixture, or did not end");
            ++failures;
        }
    }
    // Each store took its own place in the order of stores: none read the
    // order while another was between reading it and writing its own.
    const ULONGLONG expectedOrder = 1 + static_cast<ULONGLONG>(writers) * stores;
    const ULONGLONG order = MachineStoreOrder();
    if (order != expectedOrder) {
        std::printf("FAIL: the order of store after %llu stores is %llu\n", expectedOrder, order);
        ++failures;
    }
    // The last store of all was some writer's last fix.
    const int final = Load();
    bool lastOfAWriter = false;
    for (int w = 0; w < writers; ++w)
        lastOfAWriter |= final == (w + 1) * stores;
    if (!lastOfAWriter) {
        std::printf("FAIL: the record after the race is not a writer's last fix: ");
        Print(AppState.destination);
        ++failures;
    }
    ForgetRecords();
    std::printf("race: %d writers x %d stores, %d readers: %s\n", writers, stores, readers,
                failures == 0 ? "every record read was one fix whole" : "FAILED");
    return failures == 0 ? 0 : 1;
}

// Stores fixes first .. first + count - 1 over and over until killed;
// tells the driver once the first is stored. Through the journal alone:
// what follows it in a store, the registry's file put on disk, takes many
// times as long, is replaced whole by a rename, and would leave few kills
// for the journal's steps (the disk failure test has that part).
int StoreUntilKilled(int first, int count)
{
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 1000, kReadyName);
    RecordsBefore before;
    if (!StoreRecordUnder(HKEY_LOCAL_MACHINE, RecordOf(first), 1, 0, ReplacedRecord::KeptForUndo, &before))
        return 1;
    ReleaseSemaphore(ready, 1, nullptr);
    for (int i = 1;; ++i)
        if (!StoreRecordUnder(HKEY_LOCAL_MACHINE, RecordOf(first + i % count), 1 + i, 0,
                              ReplacedRecord::KeptForUndo, &before))
            return 1;
}

// What a killed store left in the registry, before anyone mends it.
struct Leftover {
    bool marked;
    bool keyWhole;
};

Leftover Inspect()
{
    Leftover leftover{false, false};
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return leftover;
    HKEY journal;
    if (RegOpenKeyExW(key, L"Journal", 0, KEY_QUERY_VALUE, &journal) == ERROR_SUCCESS) {
        leftover.marked = RegQueryValueExW(journal, L"Pending", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(journal);
    }
    DWORD fields[6] = {};
    double degrees[2] = {};
    const wchar_t* names[] = {L"TimeYear", L"TimeMonth", L"TimeDay", L"TimeHour",
                              L"TimeMin",  L"TimeSec",   L"lat",     L"long"};
    for (int i = 0; i < 8; ++i) {
        DWORD size = i < 6 ? 4 : 8;
        void* into = i < 6 ? static_cast<void*>(&fields[i]) : &degrees[i - 6];
        RegQueryValueExW(key, names[i], nullptr, nullptr, static_cast<BYTE*>(into), &size);
    }
    RegCloseKey(key);
    const DestinationFix raw = {fields[0], fields[1], fields[2],  fields[3],
                                fields[4], fields[5], degrees[0], degrees[1]};
    leftover.keyWhole = WholeFixNumber(raw) >= 0;
    return leftover;
}

// Undoes what a killed store left, once mended: the number of the fix
// brought back, whole and then read by a load; -1 when there was nothing to
// undo, -2 when the undo failed, brought back no one fix whole, or a second
// undo found something too.
int UndoTwice()
{
    DestinationFix restored{};
    if (!UndoDestination(&restored))
        return GetLastError() == ERROR_FILE_NOT_FOUND ? -1 : -2;
    const int n = WholeFixNumber(restored);
    if (n < 0 || Load() != n)
        return -2;
    DestinationFix again{};
    if (UndoDestination(&again) || GetLastError() != ERROR_FILE_NOT_FOUND)
        return -2;
    return n;
}

int Kill(int rounds)
{
    constexpr int kFixesPerRound = 30;
    if (rounds < 1 || rounds * kFixesPerRound >= 3500)
        return 2;
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 1000, kReadyName);
    const unsigned seed = GetTickCount();
    std::srand(seed);
    int failures = 0, marked = 0, keyMixed = 0;
    int beforeRound = -1;  // the fix the key held when the round began: none
    ForgetRecords();
    for (int round = 0; round < rounds; ++round) {
        const int first = 1 + round * kFixesPerRound;
        HANDLE storer =
            StartProbe(L"store-until-killed " + std::to_wstring(first) + L" " + std::to_wstring(kFixesPerRound));
        if (WaitForSingleObject(ready, 120000) != WAIT_OBJECT_0) {
            std::puts("FAIL: the storing probe did not start");
            return 1;
        }
        Sleep(std::rand() % 16);
        TerminateProcess(storer, 9);
        WaitForSingleObject(storer, 30000);
        CloseHandle(storer);

        const Leftover leftover = Inspect();
        marked += leftover.marked;
        keyMixed += !leftover.keyWhole;
        const int n = Load();
        const Leftover mended = Inspect();
        if (n < first || n >= first + kFixesPerRound || !mended.keyWhole || mended.marked) {
            std::printf("FAIL: round %d left %s; the load read ", round,
                        mended.keyWhole ? "a whole key" : "a mixed key");
            Print(AppState.destination);
            ++failures;
        }
        // The store that made fix n replaced the fix before it in the
        // round, or, for the round's first fix, what the key held before
        // the round or after the storer came round again.
        const int undone = UndoTwice();
        const bool expected =
            n > first ? undone == n - 1 : undone == beforeRound || undone == first + kFixesPerRound - 1;
        if (!expected) {
            std::printf("FAIL: round %d: after fix %d the undo gave %d\n", round, n, undone);
            ++failures;
        }
        beforeRound = undone >= 0 ? undone : n;
    }
    ForgetRecords();
    std::printf(
        "kill: %d rounds (seed %u): %d left the journal marked, %d left the key's values "
        "mixed; %s\n",
        rounds, seed, marked, keyMixed,
        failures == 0 ? "every load read one fix whole, and undo the one it replaced" : "FAILED");
    // No kill in the middle of a store would leave this test proving nothing.
    if (marked == 0) {
        std::puts("FAIL: no kill landed in the middle of a store");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

// Tells the test that started it through the event it made.
int HoldLock()
{
    HANDLE lock = LockDestinationRecord();
    if (lock == nullptr)
        return 1;
    HANDLE holding = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"kivLODE probe: holding the lock");
    if (holding == nullptr)
        return 1;
    SetEvent(holding);
    Sleep(INFINITE);
    return 0;
}

int RunCommand(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const auto number = [&](int i) { return argc > i ? std::atoi(argv[i]) : -1; };
    if (argc == 3 && command == "store")
        return StoreDestination(FixNumber(number(2))) ? 0 : 1;
    if (argc == 3 && command == "hold-store") {
        std::puts("holding");
        std::fflush(stdout);
        Sleep(600000);
        return StoreDestination(FixNumber(number(2))) ? 0 : 1;
    }
    if (argc == 3 && command == "check") {
        LoadDestination();
        if (IsRecordOf(AppState.destination, number(2)))
            return 0;
        Print(AppState.destination);
        return 1;
    }
    if (argc == 2 && command == "show") {
        LoadDestination();
        Print(AppState.destination);
        return 0;
    }
    if (argc == 2 && command == "hold-lock")
        return HoldLock();
    if (argc == 5 && command == "race")
        return Race(number(2), number(3), number(4));
    if (argc == 3 && command == "kill")
        return Kill(number(2));
    if (argc == 4 && command == "undo-race")
        return UndoRace(number(2), number(3));
    if (argc == 2 && command == "undo-once")
        return UndoOnce();
    if (argc == 2 && command == "load-loop")
        return LoadLoop();
    if (argc == 4 && command == "store-loop")
        return StoreLoop(number(2), number(3));
    if (argc == 4 && command == "store-until-killed")
        return StoreUntilKilled(number(2), number(3));
    std::fputs(
        "usage: destination_probe store N | hold-store N | check N | show | hold-lock\n"
        "       | race WRITERS STORES READERS | undo-race UNDOERS ROUNDS | kill ROUNDS\n",
        stderr);
    return 2;
}

}  // namespace

// Its scripts read the code from Wine's Unix side, as a person's shell does.
int main(int argc, char** argv)
{
    kivlode::ce::EndProcess(static_cast<unsigned>(RunCommand(argc, argv)));
}
