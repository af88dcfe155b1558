// kivlode link COMn DEVICE | --unset COMn: under Wine, COMn is the link
// dosdevices/comn of the prefix.
#include "launcher/exit_codes.h"
#include "launcher/prefix.h"
#include "launcher/problem.h"
#include "launcher/words.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

// The machine's own terminals answer termios too, but are no receiver. A
// pseudo-terminal may be one (a simulator's, socat's), so it is taken.
bool IsTerminalOfTheMachine(dev_t device)
{
    const unsigned int kind = major(device), number = minor(device);
    return (kind == 5 && number <= 2) ||  // /dev/tty, /dev/console, /dev/ptmx
           (kind == 4 && number < 64);    // virtual consoles
}

// Why the device is not a serial port, or "".
std::string WhyNotSerial(const std::string& device)
{
    struct stat info;
    // stat follows links, so a link to a port is judged by the device it leads to.
    if (stat(device.c_str(), &info) != 0)
        return "no device " + device;
    const std::string hint = "; a receiver is one such as /dev/ttyUSB0 or /dev/ttyACM0";
    if (!S_ISCHR(info.st_mode))
        return device + " is not a character device" + hint;
    if (IsTerminalOfTheMachine(info.st_rdev))
        return device + " is a terminal, not a serial port" + hint;
    // O_NOCTTY keeps the port from becoming this process's controlling terminal, and O_NONBLOCK
    // keeps open from waiting for a carrier signal.
    const int port = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port < 0)
        return device + " cannot be opened (" + std::strerror(errno) + ")" +
               (errno == EACCES ? "; the dialout group may open it" : "");
    termios settings;
    // A character device that is no terminal, such as /dev/null, fails here; the settings
    // themselves are not used.
    const bool serial = tcgetattr(port, &settings) == 0;
    close(port);
    return serial ? "" : device + " is not a serial port (it answers no serial settings)" + hint;
}

// The port's number, 1 to 255, from COMn in any case; 0 when it is not one.
int PortNumber(const std::string& name)
{
    // COM0 and COM01 do not match. COM300 does and is turned away by the limit of 255 below; three
    // digits at most also keep stoi from overflowing.
    static const std::regex port("^[Cc][Oo][Mm]([1-9][0-9]{0,2})$");
    std::smatch match;
    if (!std::regex_match(name, match, port))
        return 0;
    const int number = std::stoi(match[1]);
    return number <= 255 ? number : 0;
}

[[noreturn]] void FailLink(const std::string& message)
{
    std::fprintf(stderr, "kivlode link: %s\n", message.c_str());
    std::exit(kExitUnusableSetting);
}

}  // namespace

int LinkWord(const Command& command)
{
    const int number = PortNumber(command.operands[0]);
    if (number == 0)
        FailLink("'" + Shown(command.operands[0]) + "' is not a serial port COM1 to COM255");
    const std::string prefix = PrefixPath();
    // The link's name is in lower case whatever case the operand had: CoM7 becomes com7.
    const std::string link = prefix + "/dosdevices/com" + std::to_string(number);
    if (command.unset) {
        struct stat info;
        // lstat looks at the link itself, so one whose device is unplugged can still be taken out,
        // while anything at that path that is not a link is left in place.
        if (lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            std::printf("COM%d was not linked\n", number);
            return 0;
        }
        if (unlink(link.c_str()) != 0)
            FailLink("COM" + std::to_string(number) + " could not be taken out: " + std::strerror(errno));
        std::printf("COM%d is no longer linked\n", number);
        return 0;
    }
    std::string device = command.operands[1];
    if (std::string why = WhyNotSerial(device); !why.empty())
        FailLink(why);
    // A link's relative target is resolved from the link's own folder, so the current folder is
    // put in front: ttyUSB0 given in /dev becomes /dev/ttyUSB0.
    if (device[0] != '/') {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here))
            device = std::string(here) + "/" + device;
    }
    SetWineEnvironment(prefix);
    // The prefix has to be set up before a link can be made in its dosdevices folder. Without a
    // screen, an existing prefix is not checked for display settings.
    PreparePrefix(prefix, nullptr);
    const std::string temporary = link + ".new";
    // symlink refuses a name that exists, so one left by a run cut short is removed first. The
    // rename then replaces an earlier link in one step, and COMn is at no moment without a link.
    unlink(temporary.c_str());
    if (symlink(device.c_str(), temporary.c_str()) != 0 || rename(temporary.c_str(), link.c_str()) != 0) {
        // Kept before unlink, which may change errno.
        const std::string reason = std::strerror(errno);
        unlink(temporary.c_str());
        FailLink("COM" + std::to_string(number) + " could not be linked: " + reason);
    }
    std::printf("COM%d is now %s\n", number, device.c_str());
    return 0;
}

}  // namespace kivlode::launcher
