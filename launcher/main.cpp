// kivlode [WORD] [ARGS]: kivLODE under Wine, in kivLODE's own Wine prefix.
#include "launcher/command_line.h"
#include "launcher/exit_codes.h"
#include "launcher/layout.h"
#include "launcher/limit_reminder.h"
#include "launcher/limit_timer.h"
#include "launcher/problem.h"
#include "launcher/settings.h"
#include "launcher/signals.h"
#include "launcher/words.h"

#include <cstdio>
#include <sys/personality.h>
#include <sys/prctl.h>

using namespace kivlode::launcher;

int main(int argc, char** argv)
{
    TakeOverSignals();
    // Wine's detached processes are the launcher's to end with a run.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Wine as Debian 12 ships it has no preloader to keep the addresses a
    // Windows process needs free before the Linux side maps anything, and
    // the heap's start is random over 1 GiB above Wine's loader: now and
    // then it covers the shared page at 0x7ffe0000, and that process ends at
    // once with 1 and no word. Without address randomization, inherited by
    // every process of the run, the heap never reaches it in time.
    if (const int persona = personality(0xffffffff); persona != -1)
        personality(static_cast<unsigned long>(persona) | ADDR_NO_RANDOMIZE);

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // A parking limit's waiting process, started by record --for.
    if (arguments.size() == 1 && arguments[0] == kReminderArgument)
        return RunReminder(FindLayout());
    // A notice of the user manager's timers for a limit.
    if (arguments.size() == 3 && arguments[0] == kReminderArgument && IsLimitTimersName(arguments[1]) &&
        (arguments[2] == kRemindNotice || arguments[2] == kEndNotice))
        return RunTimedNotice(FindLayout(), arguments[1], arguments[2]);
    const Command command = ParseCommandLine(arguments);
    if (command.word == "--help") {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (command.word == "--version") {
        std::printf("kivlode %s\n", KIVLODE_VERSION);
        return 0;
    }
    const Layout layout = FindLayout();
    if (command.word == "--uninstall")
        return UninstallWord(layout);
    if (command.word == "link")
        return LinkWord(command);
    if (command.clear_limit)
        return ClearLimitWord();
    if (command.word == "car")
        return CarWord(layout, command);

    const Settings settings = LoadSettings();
    if (command.word == "config")
        return ConfigWord(layout, settings, command);
    NotifyProblemsOnDesktop(command.word.empty() || command.word == "-GETLOC" || command.word == "record");
    if (!settings.file.problem.empty())
        Fail(kExitUnusableSetting, "the settings file " + settings.file.problem);
    return RunProgramWord(layout, settings, command, arguments);
}
