// kivlode car ADDRESS | --off: the car recorder started with each login by
// an XDG autostart entry, which every desktop honours.
#include "launcher/bluetooth_address.h"
#include "launcher/exit_codes.h"
#include "launcher/files.h"
#include "launcher/settings_file.h"
#include "launcher/words.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

// Ends the process, so callers go on without a check: after RecorderPath returns, the path has
// passed its tests.
[[noreturn]] void FailCar(int code, const std::string& message)
{
    std::fprintf(stderr, "kivlode car: %s\n", message.c_str());
    std::exit(code);
}

// An empty layout.lib selects the build tree under layout.root, and the hint in the error follows
// the same choice: build the recorder, or install again.
std::string RecorderPath(const Layout& layout)
{
    const std::string recorder = layout.lib.empty() ? layout.root + "/build/host/car/kivlode-car-recorder"
                                                    : layout.lib + "/kivlode-car-recorder";
    if (!IsFile(recorder))
        FailCar(kExitUnusableSetting,
                "no " + recorder +
                    (layout.lib.empty() ? "; build it: cmake --build --preset host --target kivlode_car_recorder"
                                        : "; install kivLODE again"));
    // The entry is a file of KEY=value lines, so a newline in the path would end its line early
    // and start another key.
    for (unsigned char c : recorder) {
        if (c < 0x20 || c == 0x7f)
            FailCar(kExitUnusableSetting, "the recorder's path holds a control character: " + Shown(recorder));
    }
    return recorder;
}

// A path as one argument of Exec=: quoted, its \ " ` $ escaped, and the
// backslashes of that doubled again, as the entry's strings take them.
std::string ExecArgument(const std::string& path)
{
    // Two readings undo this: the string value first, then the quoted argument. A $ is written as
    // \\$, which the first reading makes \$ and the second $. A backslash is written as four, read
    // as two, then as one. A % is doubled because a single one starts a field code in Exec=.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// A path as a plain string value: only its backslashes escaped.
std::string StringValue(const std::string& path)
{
    // TryExec= is one plain path and no command line, so quotes or a doubled % would become part
    // of the name.
    std::string value;
    for (char c : path)
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

std::string EntryText(const std::string& recorder, const std::string& address)
{
    // The address goes in unquoted: CarWord passes what BluetoothAddress returned, which is hex
    // digits and colons alone.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.4\n"
           "Name=kivLODE car recorder\n"
           "Comment=Records where you are when the car " +
           address +
           " disconnects and stays away\n"
           "Icon=kivlode\n"
           // Once the program is removed the entry starts nothing.
           "TryExec=" +
           StringValue(recorder) + "\nExec=" + ExecArgument(recorder) + " " + address +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace

int CarWord(const Layout& layout, const Command& command)
{
    const std::string entry = ConfigHome() + "/autostart/kivlode-car.desktop";
    if (command.off) {
        // An entry that is not there counts as success, so --off can be given twice; any other
        // failure of unlink exits 1.
        if (unlink(entry.c_str()) != 0) {
            if (errno != ENOENT)
                FailCar(1, entry + " could not be removed: " + std::strerror(errno));
            std::printf("The car recorder was off (there is no %s)\n", entry.c_str());
            return 0;
        }
        std::printf(
            "The car recorder is off: it no longer starts when you log in (%s is removed), and one "
            "running now ends\n",
            entry.c_str());
        return 0;
    }
    // ParseCommandLine leaves exactly one operand when --off is not given, so operands[0] exists
    // here.
    const std::optional<std::string> address = BluetoothAddress(command.operands[0]);
    if (!address)
        FailCar(kExitUnusableSetting, "'" + Shown(command.operands[0]) +
                                          "' is not a Bluetooth address: " + std::string(kBluetoothAddressForm));
    // The address and the recorder are both checked before the entry is written, so a refusal
    // leaves an earlier entry as it was.
    const std::string recorder = RecorderPath(layout);
    if (std::string problem = ReplaceFile(entry, EntryText(recorder, *address)); !problem.empty())
        FailCar(1, problem);
    // This line is meant for a shell, so the path is quoted by shell rules and not by those of
    // Exec=.
    std::printf(
        "The car recorder is on for %s: it starts when you log in (%s).\n"
        "To start it now: %s %s &\n",
        address->c_str(), entry.c_str(), ShellQuoted(recorder).c_str(), address->c_str());
    return 0;
}

}  // namespace kivlode::launcher
