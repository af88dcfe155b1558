#pragma once
// The small path, file and text helpers the launcher's parts share.
#include <string>
#include <string_view>

namespace kivlode::launcher {

// The folder that holds path ("/" for a top folder), and its last name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Whether anything is at path (a dangling link too); whether a file is.
bool Exists(const std::string& path);
bool IsFile(const std::string& path);

// The whole file, "" when it cannot be read.
std::string ReadFile(const std::string& path);

// The text in lower case (ASCII).
std::string Lower(std::string_view text);

// The text as one word for a shell, in single quotes.
std::string ShellQuoted(const std::string& text);

}  // namespace kivlode::launcher
