/*
 * Small path, text and file helpers, of which ReplaceFile joins several: it makes the folder with
 * MakeFolders, fills a temporary file through WriteAll and renames that over the target. Those
 * that change the disk return "" on success and otherwise the reason as text. None keeps state
 * between calls.
 */
#include "launcher/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kivlode::launcher {

// "/a/b" gives "/a" and "/a" gives "/". The path must hold a slash; without one the text comes
// back unchanged.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole text is the name; "/a/" gives "".
    return path.substr(path.rfind('/') + 1);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // tolower is undefined for negative values, so bytes above 127 must pass as unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A quote inside closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Climbs until a folder exists, then makes the missing ones on the way back down. The climb ends
// at "/", so the path must be absolute.
std::string MakeFolders(const std::string& folder)
{
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? "" : folder + " is not a folder";
    if (folder != "/") {
        if (std::string parent = MakeFolders(FolderOf(folder)); !parent.empty())
            return parent;
    }
    // Another process may make the folder after the stat above, so EEXIST is no failure.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return folder + " could not be made: " + std::strerror(errno);
    return "";
}

std::string WriteAll(int file, const std::string& text)
{
    // write may take fewer bytes than asked, so each round goes on from what is already written.
    for (size_t written = 0; written < text.size();) {
        const ssize_t step = write(file, text.data() + written, text.size() - written);
        if (step < 0)
            return std::strerror(errno);
        written += static_cast<size_t>(step);
    }
    if (fsync(file) != 0)
        return std::strerror(errno);
    return "";
}

std::string ReplaceFile(const std::string& path, const std::string& text, mode_t mode)
{
    const std::string folder = FolderOf(path);
    if (std::string problem = MakeFolders(folder); !problem.empty())
        return problem;
    // Beside the target, hence on the same file system, as rename needs. mkostemp puts the real
    // name into this string.
    std::string temporary = folder + "/." + NameOf(path) + ".XXXXXX";
    const int file = mkostemp(temporary.data(), O_CLOEXEC);
    if (file < 0)
        return "a new file in " + folder + " cannot be made: " + std::strerror(errno);
    // mkostemp makes the file with mode 0600; fchmod sets the wanted mode whatever the umask.
    fchmod(file, mode);
    std::string failed = WriteAll(file, text);
    if (close(file) != 0 && failed.empty())
        failed = std::strerror(errno);
    if (failed.empty() && rename(temporary.c_str(), path.c_str()) != 0)
        failed = std::strerror(errno);
    if (!failed.empty()) {
        unlink(temporary.c_str());
        return path + " could not be written (" + failed + ")";
    }
    // The new file is already in place here, so a folder that cannot be opened is not reported as
    // a failure.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return "";
}

}  // namespace kivlode::launcher
