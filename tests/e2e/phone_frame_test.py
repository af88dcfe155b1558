#!/usr/bin/env python3
"""The phone screen on a desktop that is not the phone's: Wine with no
virtual desktop (a prefix of the test's own, with no Explorer\\Desktops
setting), on an X display of its own with a window manager (openbox). The
screen is a captioned window, titled and with the program's icon, on the
taskbar; the keys reach the program without a click into it, as it opens
and after any activation; minimizing it takes the guidance screen and its
menu bar off the desktop and restoring brings them back; a second start
raises it above another window, restoring it if minimized; dragging its
title bar moves the guidance screen and its menu bar with it; its close box
ends the program as Exit does (exit code 0); it opens where it was closed,
minimized or not, with taskbars at the top and left of the work area, and on
the display when that place is off every monitor."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import wait_until  # noqa: E402
from frame_desktop import FrameDesktop, frame_arguments, numbers, probe_report  # noqa: E402

args = frame_arguments()

PLACE_KEY = "HKCU\\Software\\kivLODE\\Shell\\Screen"
failures = []


def fail(message):
    failures.append(message)
    print("FAILED:", message)


desktop = FrameDesktop(args.work, args.exe, args.wine_env)
env = desktop.env
log = desktop.log
programs = desktop.programs
shell = desktop.shell
output = desktop.output
x_origin = desktop.x_origin
x_mapped = desktop.x_mapped
xdotool = desktop.xdotool


def probe_frame():
    return probe_report(desktop, args.probe, "frame")


def start():
    program = subprocess.Popen(["wine", args.exe], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    programs.append(program)
    report = wait_until(lambda: (lambda r: r if "frame-client" in r and r.get("menubar") else None)(probe_frame()),
                        timeout=120)
    if not report:
        raise SystemExit("FAILED: no guidance window on a frame came up: %s" % probe_frame())
    return program, report


def remembered():
    text = output("wine", "reg", "query", PLACE_KEY)
    left = re.search(r"Left\s+REG_DWORD\s+0x([0-9a-fA-F]+)", text)
    top = re.search(r"Top\s+REG_DWORD\s+0x([0-9a-fA-F]+)", text)
    return (int(left.group(1), 16), int(top.group(1), 16)) if left and top else None


def check_on_frame(report, where):
    """The guidance screen fills the work area of the frame's client area,
    the menu bar its bottom strip, as on the phone."""
    client = numbers(report["frame-client"])
    guidance = numbers(report["guidance"])
    bar = numbers(report["menubar"])
    if client[2] - client[0] != 240 or client[3] - client[1] != 320:
        fail("%s: the frame's client area is %s, not the 240x320 screen" % (where, client))
    if guidance != [client[0], client[1] + 26, client[2], client[3] - 26]:
        fail("%s: guidance %s is not the work area of the screen %s above the bar" % (where, guidance, client))
    if bar != [client[0], client[3] - 26, client[2], client[3]]:
        fail("%s: menu bar %s is not the bottom strip of the screen %s" % (where, bar, client))
    seen_by_x = x_origin(report["guidance-x"])
    if seen_by_x != (guidance[0], guidance[1]):
        fail("%s: X shows the guidance window at %s, Win32 at %s" % (where, seen_by_x, guidance[:2]))


def x_stacking():
    """The managed X windows, bottom first, as decimal ids."""
    text = output("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [str(int(w, 16)) for w in re.findall(r"0x[0-9a-fA-F]+", text)]


def foreground():
    return output("wine", args.probe, "foreground").strip()


ABOUT = "foreground #32770|About kivLODE|owner KIVLODE"
GUIDANCE = "foreground KIVLODE|kivLODE|owner kivLODE.Shell.Screen"


def keys_open_about(where, keys):
    """Keys typed at the display, with no click into the screen first, open
    About; Enter (its OK) closes it again."""
    xdotool("key", "--delay", "200", *keys)
    if not wait_until(lambda: foreground() == ABOUT, timeout=15):
        fail("%s: %s did not open About; %s" % (where, " ".join(keys), foreground()))
        return
    xdotool("key", "Return")
    if not wait_until(lambda: foreground() == GUIDANCE, timeout=15):
        fail("%s: Enter did not close About; %s" % (where, foreground()))


def end_with_key(program, key, where):
    """The key ends the program as Exit does; the window is closed another
    way when it does not."""
    xdotool("key", key)
    try:
        code = program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        code = None
        output("wine", args.probe, "close")
        program.wait(timeout=60)
    if code != 0:
        fail("%s: %s ended the program with %s, not 0" % (where, key, code))


def cover_over(report):
    """A window of another program over the screen, active; its X id."""
    client = numbers(report["frame-client"])
    programs.append(subprocess.Popen(["xmessage", "-name", "kivlode-cover", "-geometry",
                                      "400x420+%d+%d" % (client[0] - 60, client[1] - 60), "cover"], env=env,
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=log))
    found = wait_until(lambda: output("xdotool", "search", "--classname", "kivlode-cover").split(), timeout=30)
    if not found:
        raise SystemExit("FAILED: the covering window did not come up")
    cover = found[0]
    xdotool("windowactivate", "--sync", cover)
    return cover


def second_start(where):
    second = subprocess.run(["wine", args.exe], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                            timeout=60)
    if second.returncode != 0:
        fail("%s: a second start ended with %d, not 0" % (where, second.returncode))
    report = probe_frame()
    if report.get("frames") != "1":
        fail("%s: after a second start the screen is not one frame with its guidance window: %s" % (where, report))


try:
    problem = desktop.start(args.keeper)
    if problem:
        raise SystemExit("FAILED: %s; what it said is in %s" % (problem, desktop.log_path))

    program, report = start()
    if report.get("frame") != "kivLODE.Shell.Screen|kivLODE":
        fail("no phone screen frame titled kivLODE: %s" % report)
    for key in ("frame-caption", "frame-closebox", "frame-taskbar"):
        if report.get(key) != "1":
            fail("the frame lacks %s: %s" % (key, report))
    check_on_frame(report, "first start")
    # The program's icon, for the taskbar and the title bar.
    icon = output("xprop", "-id", report["frame-window-x"], "_NET_WM_ICON")
    if "Icon (32 x 32)" not in icon:
        fail("the frame shows no icon: %r" % icon[:200])
    # The window manager gave it a title bar: extents around the client.
    extents = output("xprop", "-id", report["frame-window-x"], "_NET_FRAME_EXTENTS")
    found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", extents)
    title_height = int(found.group(3)) if found else 0
    if title_height == 0:
        fail("the window manager drew no title bar: %r" % extents)

    frame_x = report["frame-window-x"]
    shown_x = {"guidance": report["guidance-x"], "menu bar": report["menubar-x"]}

    def click_title_bar():
        xdotool("mousemove", str(client[0] + 120), str(client[1] - max(title_height // 2, 1)), "click", "1")

    def minimize_and_restore():
        xdotool("windowminimize", "--sync", frame_x)
        xdotool("windowactivate", "--sync", frame_x)

    # The keys reach the program however the frame was activated: by the
    # window manager as it opens, by a click on its title bar, by a restore.
    client = numbers(report["frame-client"])
    for where, activate, keys in (("as it opens", None, ["ctrl+a"]),
                                  ("after a click on the title bar", click_title_bar, ["F2", "Down", "Return"]),
                                  ("after a minimize and restore", minimize_and_restore, ["ctrl+a"])):
        if activate:
            activate()
        keys_open_about(where, keys)

    # Minimized, nothing of the program stays on the desktop.
    xdotool("windowminimize", "--sync", frame_x)
    for name, window in shown_x.items():
        if not wait_until(lambda: not x_mapped(window), timeout=15):
            fail("the %s stays on the desktop with the frame minimized" % name)
    xdotool("windowactivate", "--sync", frame_x)
    for name, window in shown_x.items():
        if not wait_until(lambda: x_mapped(window), timeout=15):
            fail("the %s did not come back with the frame restored" % name)

    # A second start finds the guidance window and brings the screen to the
    # front: over another program's window, and restored from the taskbar.
    for where, minimized in (("covered", False), ("covered and minimized", True)):
        cover = cover_over(report)
        if minimized:
            xdotool("windowminimize", "--sync", frame_x)
        second_start(where)
        above = wait_until(lambda: (lambda order: frame_x in order and cover in order and
                                    order.index(frame_x) > order.index(cover))(x_stacking()), timeout=15)
        if not above:
            fail("%s: a second start left the frame under the other window: stacking %s, frame %s, other %s" %
                 (where, x_stacking(), frame_x, cover))
        for name, window in shown_x.items():
            if not wait_until(lambda: x_mapped(window), timeout=15):
                fail("%s: the %s is not on the desktop after a second start" % (where, name))
        if foreground() != GUIDANCE:
            fail("%s: a second start left %s in front" % (where, foreground()))
        cover_program = programs.pop()
        cover_program.kill()
        cover_program.wait(timeout=60)

    # Drag the title bar.
    client = numbers(report["frame-client"])
    grab = (client[0] + 120, client[1] - max(title_height // 2, 1))
    dx, dy = 150, 90
    moves = []
    for step in range(1, 11):
        moves += ["mousemove", str(grab[0] + dx * step // 10), str(grab[1] + dy * step // 10), "sleep", "0.05"]
    subprocess.run(["xdotool", "mousemove", str(grab[0]), str(grab[1]), "mousedown", "1", "sleep", "0.2"] + moves +
                   ["mouseup", "1"], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=60)
    moved_to = [client[0] + dx, client[1] + dy]
    report = wait_until(lambda: (lambda r: r if numbers(r.get("frame-client", "0 0"))[:2] == moved_to and
                                 numbers(r.get("guidance", "0 0"))[:2] == [moved_to[0], moved_to[1] + 26] else
                                 None)(probe_frame()), timeout=30) or probe_frame()
    if numbers(report.get("frame-client", "0 0"))[:2] != moved_to:
        fail("the drag did not move the frame to %s: %s" % (moved_to, report))
    check_on_frame(report, "after the drag")

    # The close box, through the window manager (Alt+F4 closes in openbox).
    subprocess.run(["xdotool", "windowactivate", "--sync", report["frame-window-x"], "key", "--clearmodifiers",
                    "alt+F4"], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=60)
    try:
        code = program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        code = None
    if code != 0:
        fail("closing the frame ended the program with %s, not 0" % code)
    place = remembered()
    if place != tuple(moved_to):
        fail("the remembered place is %s, not %s" % (place, moved_to))

    # It opens where it was closed.
    program, report = start()
    if numbers(report["frame-client"])[:2] != moved_to:
        fail("the second run opened at %s, not at %s" % (report["frame-client"], moved_to))
    check_on_frame(report, "opened again")

    # Closed from the taskbar while minimized, it remembers where it was shown.
    xdotool("windowminimize", "--sync", report["frame-window-x"])
    output("wine", args.probe, "close-frame")
    try:
        code = program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        code = None
    if code != 0:
        fail("closing the minimized frame ended the program with %s, not 0" % code)
    place = remembered()
    if place != tuple(moved_to):
        fail("closed minimized, the remembered place is %s, not %s" % (place, moved_to))
    program, report = start()
    if numbers(report["frame-client"])[:2] != moved_to:
        fail("after a close while minimized it opened at %s, not at %s" % (report["frame-client"], moved_to))
    end_with_key(program, "F1", "opened after a close while minimized")

    # A place off every monitor (a monitor unplugged): it opens on the display.
    for name in ("Left", "Top"):
        shell('wine reg add "%s" /v %s /t REG_DWORD /d 20000 /f' % (PLACE_KEY, name))
    program, report = start()
    window = numbers(report["frame-window"])
    if window[0] < 0 or window[1] < 0 or window[2] > 1024 or window[3] > 768:
        fail("with its place off the display the frame opened at %s" % window)
    check_on_frame(report, "off-display place")
    end_with_key(program, "ctrl+q", "off-display place")
finally:
    desktop.stop()

if failures:
    sys.exit("%d failure(s); Wine's output is in %s" % (len(failures), desktop.log_path))
print("phone screen frame: all checks passed")
