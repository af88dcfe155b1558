#pragma once
// The small path, file and text helpers the launcher's parts share.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kivlode::launcher {

// The folder that holds path ("/" for a top folder), and its last name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Whether anything is at path (a dangling link too); whether a file is.
bool Exists(const std::string& path);
bool IsFile(const std::string& path);

// The whole file, "" when it cannot be read.
std::string ReadFile(const std::string& path);

// Makes the folder and those above it; why it could not, or "".
std::string MakeFolders(const std::string& folder);

// Writes all of text to the file and syncs it; why it failed, or "".
std::string WriteAll(int file, const std::string& text);

// The file at path made to hold text, with the mode given: written to a new
// file beside it, synced and renamed over it, and the folder synced, so a
// reader sees the old or the new whole, and a failed write leaves the old.
// Why it failed, or "".
std::string ReplaceFile(const std::string& path, const std::string& text, mode_t mode = 0644);

// The text in lower case (ASCII).
std::string Lower(std::string_view text);

// The text as one word for a shell, in single quotes.
std::string ShellQuoted(const std::string& text);

}  // namespace kivlode::launcher
