#!/usr/bin/env python3
"""The device bubbles on a phone screen that is a frame of the desktop (Wine
with no virtual desktop, openbox as window manager; see frame_desktop.py).
Bubbles of several processes, two posting at once, each with a Dismiss key
as -GETLOC's recorded bubble has: with no window of the program open they
and their key strips lie together where the screen would open; on an open
screen they lie at its top and their keys along its bottom, and they go
where it goes: moved, minimized (hidden, one posted meanwhile too),
restored, closed."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import wait_until  # noqa: E402
from frame_desktop import FrameDesktop, frame_arguments, numbers, probe_report  # noqa: E402

args = frame_arguments()

PLACE_KEY = "HKCU\\Software\\kivLODE\\Shell\\Screen"
PLACE = (300, 200)  # the screen's top-left, remembered from an earlier run
WIDTH, HEIGHT, STRIP = 240, 320, 26
BUBBLE_IDS = {"first": 1, "second": 2, "third": 3, "fourth": 4}
failures = []


def fail(message):
    failures.append(message)
    print("FAILED:", message)


desktop = FrameDesktop(args.work, args.exe, args.wine_env)


def probe(*command):
    return desktop.output("wine", args.probe, *command)


def bubbles():
    return probe_report(desktop, args.probe, "bubbles")


def frame():
    return probe_report(desktop, args.probe, "frame")


def screen_origin():
    client = frame().get("frame-client")
    return tuple(numbers(client)[:2]) if client else None


def expected_places(titles, origin, screen_open):
    """Where each bubble and its keys lie with the screen's top-left at
    origin: the bubble below the taskbar strip; its keys in the menu bar's
    place on an open screen, else right under the bubble."""
    report = bubbles()
    places = {}
    for title in titles:
        bubble = numbers(report.get("bubble-" + title, "0 0 0 0"))
        top = origin[1] + STRIP
        places["bubble-" + title] = [origin[0], top, origin[0] + WIDTH, top + (bubble[3] - bubble[1])]
        keys_top = origin[1] + HEIGHT - STRIP if screen_open else top + (bubble[3] - bubble[1])
        places["keys-" + title] = [origin[0], keys_top, origin[0] + WIDTH, keys_top + STRIP]
    return report, places


def placed_as(titles, origin, screen_open):
    """The bubbles and keys where they belong, shown, on the X display as
    well; what differs, or None."""
    report, places = expected_places(titles, origin, screen_open)
    wrong = []
    for name, place in places.items():
        if name not in report:
            wrong.append("%s missing" % name)
            continue
        if numbers(report[name]) != place:
            wrong.append("%s at %s, not %s" % (name, report[name], place))
        if report.get(name + "-shown") != "1":
            wrong.append("%s not shown" % name)
        elif desktop.x_origin(report[name + "-x"]) != tuple(place[:2]):
            wrong.append("%s shown by X at %s" % (name, desktop.x_origin(report[name + "-x"])))
    return ", ".join(wrong) or None


def hidden(titles):
    """The bubbles and keys off the desktop; what is still on it, or None."""
    report = bubbles()
    wrong = []
    for title in titles:
        for name in ("bubble-" + title, "keys-" + title):
            if name not in report:
                wrong.append("%s missing" % name)
            elif report.get(name + "-shown") != "0" or desktop.x_mapped(report[name + "-x"]):
                wrong.append("%s still shown" % name)
    return ", ".join(wrong) or None


def settled(check):
    """What check() finds wrong once it has had its chance to be right."""
    wait_until(lambda: check() is None, timeout=30)
    return check()


def post(*titles):
    """Each title's bubble posted by a process of its own, all at once."""
    posters = [subprocess.Popen(["wine", args.probe, "post-bubble", str(BUBBLE_IDS[title]), title], env=desktop.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=desktop.log, text=True)
               for title in titles]
    for title, poster in zip(titles, posters):
        said, _ = poster.communicate(timeout=120)
        if "posted 0x00000000" not in said:
            fail("the bubble %s was not posted: %r" % (title, said))


program = None
frame_x = None  # the frame's X window; the probe finds no frame while it is minimized
moved = {}


def start_program():
    global program, frame_x
    program = desktop.popen("wine", args.exe)
    if not wait_until(screen_origin, timeout=120):
        raise SystemExit("FAILED: no guidance window on a frame came up: %s" % frame())
    frame_x = frame()["frame-window-x"]


def move_frame():
    before = screen_origin()
    desktop.xdotool("windowmove", "--sync", frame_x, "520", "330")
    moved["origin"] = wait_until(lambda: (lambda now: now if now and now != before else None)(screen_origin()),
                                 timeout=30)
    if not moved["origin"]:
        fail("the frame did not move from %s" % (before,))


def restore_frame():
    desktop.xdotool("windowactivate", "--sync", frame_x)
    if not wait_until(lambda: frame().get("frame-minimized") == "0", timeout=30):
        fail("the frame was not restored: %s" % frame())


def close_program():
    moved["origin"] = screen_origin()
    probe("close")
    program.wait(timeout=60)


# Each row: what is done, then where the bubbles are: "place" (no screen open,
# at the screen's place), "screen" (on the open screen) or "hidden".
ROWS = [
    ("no window open, two processes post at once", lambda: post("first", "second"), ["first", "second"], "place",
     lambda: PLACE),
    ("the guidance screen opens", start_program, ["first", "second"], "screen", screen_origin),
    ("a third is posted on the open screen", lambda: post("third"), ["first", "second", "third"], "screen",
     screen_origin),
    ("the frame is moved", move_frame, ["first", "second", "third"], "screen", screen_origin),
    ("the frame is minimized", lambda: desktop.xdotool("windowminimize", "--sync", frame_x),
     ["first", "second", "third"], "hidden", None),
    ("a fourth is posted while it is minimized", lambda: post("fourth"), list(BUBBLE_IDS), "hidden", None),
    ("the frame is restored", restore_frame, list(BUBBLE_IDS), "screen", screen_origin),
    ("the program is closed", close_program, list(BUBBLE_IDS), "place", lambda: moved["origin"]),
]

try:
    problem = desktop.start(args.keeper)
    if problem:
        raise SystemExit("FAILED: %s; what it said is in %s" % (problem, desktop.log_path))
    for name, value in zip(("Left", "Top"), PLACE):
        desktop.shell('wine reg add "%s" /v %s /t REG_DWORD /d %d /f' % (PLACE_KEY, name, value))
    for where, action, titles, expected, origin in ROWS:
        action()
        if expected == "hidden":
            wrong = settled(lambda: hidden(titles))
        else:
            # The screen's place read again at each look: read once while the
            # window manager still places the frame, it would be a passing one.
            wrong = settled(lambda: placed_as(titles, origin(), expected == "screen"))
        if wrong:
            fail("%s: %s; the probe saw:\n%s" % (where, wrong, probe("bubbles")))
    for number in BUBBLE_IDS.values():
        probe("remove-bubble", str(number))
finally:
    desktop.stop()

if failures:
    sys.exit("%d failure(s); Wine's output is in %s" % (len(failures), desktop.log_path))
print("bubbles on the phone screen frame: all checks passed")
