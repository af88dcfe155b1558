/*
 * Works out where the launcher's Windows programs are. FindLayout chooses between an installed
 * folder and the source tree and fills the matching one of Layout's two strings; ProgramPath turns
 * that and a program's name into a path. A file chosen by variable comes first, then the installed
 * one, then the built one. In the source tree a missing program is built during the call, so the
 * caller may wait for a whole build.
 */
#include "launcher/layout.h"

#include "launcher/child.h"
#include "launcher/exit_codes.h"
#include "launcher/files.h"
#include "launcher/problem.h"
#include "launcher/settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

std::string OwnFolder()
{
    const std::string own = OwnPath();
    return own.empty() ? "." : own.substr(0, own.rfind('/'));
}

}  // namespace

std::string OwnPath()
{
    char path[PATH_MAX];
    // readlink adds no ending NUL, so the string is made from the length it returns.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length <= 0 ? "" : std::string(path, static_cast<size_t>(length));
}

Layout FindLayout()
{
    const std::string lib = OwnFolder() + "/../lib/kivlode";
    if (IsFile(lib + "/kivlode.exe")) {
        char resolved[PATH_MAX];
        // Turns /opt/k/bin/../lib/kivlode into /opt/k/lib/kivlode; if realpath fails, the
        // unresolved path still serves.
        return {realpath(lib.c_str(), resolved) ? resolved : lib, ""};
    }
    return {"", KIVLODE_SOURCE_DIR};
}

std::string ProgramPath(const Layout& layout, const std::string& name, const std::string& override_variable,
                        const std::string& target, const std::string& dir)
{
    if (const std::string chosen = Variable(override_variable); !chosen.empty()) {
        if (!IsFile(chosen))
            Fail(kExitUnusableSetting, override_variable + ": no file " + chosen);
        return chosen;
    }
    if (!layout.lib.empty())
        return layout.lib + "/" + name + ".exe";
    const std::string built = layout.root + "/build/windows/" + dir + "/" + name + ".exe";
    if (!IsFile(layout.root + "/CMakeLists.txt"))
        Fail(kExitUnusableSetting, "no " + name +
                                       ".exe: this kivlode is neither installed beside its programs "
                                       "nor in its source tree; run scripts/install again");
    // A program already built is used as it stands, without a look at whether the sources are
    // newer.
    if (!IsFile(built)) {
        std::fprintf(stderr, "kivlode: building %s.exe (once)\n", name.c_str());
        // Configures first and builds only if that worked. The chdir matters because cmake looks
        // for presets in the current folder.
        const bool made = RunTool({"cmake", "-E", "chdir", layout.root, "cmake", "--preset", "windows"}, 600) == 0 &&
                          RunTool({"cmake", "-E", "chdir", layout.root, "cmake", "--build", "--preset", "windows",
                                   "--target", target},
                                  1800) == 0;
        if (!made || !IsFile(built))
            Fail(kExitUnusableSetting, "building " + name + ".exe failed; run scripts/test to see why");
    }
    return built;
}

}  // namespace kivlode::launcher
