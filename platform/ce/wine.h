// What differs when the program runs under Wine on Linux. Everything that
// knows about Wine lives here; elsewhere the same calls do nothing special.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kivlode::ce {

// Whether this process runs under Wine.
bool RunningUnderWine();

// Under Wine, the Windows form of a Unix path ("/home/me/walk.nmea" is
// "Z:\home\me\walk.nmea"); any other path, and every path elsewhere, as it is.
std::wstring DosPathOf(const std::wstring& path);

// Under Wine, the Windows path of the prefix's own folder, where the server
// keeps the registry's branch files; empty elsewhere.
std::wstring WineConfigFolder();

// Under Wine, the Unix form of a Windows path for messages ("Z:\home\me" is
// "/home/me"), so a person reads the path that they know; elsewhere, or
// where Wine has no Unix form for it, the path as it is.
std::wstring UnixPathOf(const std::wstring& path);

// Under Wine on x86-64 Linux, whether the file at this Windows path is a
// regular file with one name, not a symbolic link; false elsewhere, and
// when there is no such file.
bool IsPlainUnixFile(const std::wstring& path);

// Under Wine on x86-64 Linux, points Unix descriptors 0, 1 and 2 at
// /dev/null; does nothing anywhere else. A process that outlives its
// starter calls it so that it does not hold the starter's pipes: Wine sets
// a new process's descriptors 0 and 1 from its standard handles but always
// leaves it its starter's 2 (Wine's debug output).
void ReleaseInheritedUnixDescriptors();

// Ends the process with this exit code, its C streams flushed. Under Wine,
// on the spot: once a process has left Wine's server, the server kills it
// if its Unix side has not exited within half a second (a loaded machine
// can be that slow to run the exit's handlers), and its starter then sees
// SIGKILL in place of the code. Ended on the spot, the code is set before
// the server looks. Elsewhere as ExitProcess.
[[noreturn]] void EndProcess(unsigned code);

// What a Linux program run by RunLinuxProgram did.
struct LinuxProgramResult {
    int status = 0;      // its exit status
    std::string output;  // its standard output and error, up to 64 KiB
};

// Under Wine on x86-64 Linux, runs the Linux program argv[0] (looked up in
// PATH) with exactly these arguments, no shell between, and waits for it.
// None elsewhere, or when it cannot be started. Output beyond 64 KiB is a
// write error for the program, never a wait.
std::optional<LinuxProgramResult> RunLinuxProgram(const std::vector<std::string>& argv);

// Starts the Linux program as RunLinuxProgram does, without waiting. Its
// standard output is a pipe read through the descriptor returned (-1 when
// it cannot be started or is not found). It ends with this process, however
// this process ends.
int StartLinuxProgram(const std::vector<std::string>& argv);

// Starts the Linux program as RunLinuxProgram does, without waiting, on its
// own: it outlives this process, its standard streams this process's.
// False when it cannot be started.
bool LaunchLinuxProgram(const std::vector<std::string>& argv);

// Waits for the next output of a program that StartLinuxProgram started;
// empty at its end.
std::string ReadLinuxProgramOutput(int descriptor);

}  // namespace kivlode::ce
