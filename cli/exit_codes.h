// The exit codes of kivlode-cli.exe's words, which the Linux launcher passes
// on as they are: kept here once for both, and free of Windows headers so
// the launcher's host build can read them.
#pragma once

inline constexpr int EXIT_UNUSABLE_SETTING = 2;
inline constexpr int EXIT_NOTHING = 3;  // no record, no fix in time
inline constexpr int EXIT_STORE_REFUSED = 4;
inline constexpr int EXIT_DAMAGED_RECORD = 5;
inline constexpr int EXIT_RECORD_BUSY = 6;  // another process holds the record's lock
inline constexpr int EXIT_USAGE = 64;
// What a shell reports for a program ended by SIGPIPE: the reader of
// status --watch has gone.
inline constexpr int EXIT_READER_GONE = 141;
