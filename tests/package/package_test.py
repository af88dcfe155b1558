#!/usr/bin/env python3
"""The Windows package as a user gets it: made by CPack, unzipped into the
C: drive of a fresh Wine prefix of the test's own, and run from there:
-GETLOC against an NMEA file named by the registry setting, the record read
back with reg, the bubble shown by the host from the package."""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import time
import zipfile

parser = argparse.ArgumentParser()
parser.add_argument("--cpack-config", required=True)
parser.add_argument("--work", required=True)
parser.add_argument("--wine-env", required=True)
parser.add_argument("--track", required=True)
parser.add_argument("--folder", required=True, help="the package's one folder, kivlode-VERSION-win64")
parser.add_argument("--built", nargs="+", required=True, help="the built programs the package must hold")
args = parser.parse_args()

FOLDER = args.folder
PROGRAM = "C:\\Program Files\\%s\\kivlode.exe" % FOLDER
TRACK = "C:\\kivLODE track\\walk.nmea"
DESTINATION_KEY = "HKLM\\Software\\Orm Instruments\\kivLODE"
BUBBLE_KEY = ("HKCU\\Software\\kivLODE\\Shell\\Notifications\\"
              "{33765136-8CB9-449A-B099-43ED400AB8FC}\\1")

failures = []


def fail(message):
    failures.append(message)
    print("FAILED:", message)


work = os.path.abspath(args.work)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
prefix = os.path.join(work, "prefix")

env = {k: v for k, v in os.environ.items() if not k.startswith("KIVLODE_")}
env["WINEPREFIX"] = prefix


def with_wine_env(command):
    """Runs command (a shell function of wine-env or a program) with the
    project's Wine settings; output to a file, never a pipe that a Wine
    process could keep open."""
    log = os.path.join(work, "wine.log")
    with open(log, "ab") as out:
        return subprocess.run(["bash", "-c", 'source "$0" && "$@"', args.wine_env] + command,
                              env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                              timeout=240).returncode


def wine_output(*command):
    """Standard output of a wine command, read from a file."""
    path = os.path.join(work, "output.txt")
    with open(path, "wb") as out:
        code = subprocess.run(["bash", "-c", 'source "$0" && wine "$@"', args.wine_env] + list(command),
                              env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                              timeout=120).returncode
    with open(path, "rb") as f:
        return code, f.read().decode("utf-8", "replace")


def reg_values(key):
    """{name: (type, text)} of a key, from reg query."""
    code, text = wine_output("reg", "query", key)
    values = {}
    if code != 0:
        return values
    for line in text.splitlines():
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2].strip() if len(parts) > 2 else "")
    return values


def degrees(text, hemisphere, width):
    value = int(text[:width]) + float(text[width:]) / 60.0
    return -value if hemisphere in "SW" else value


def track_fixes(path):
    """((year, month, day, hour, minute, second), latitude, longitude) of
    every valid RMC sentence of an NMEA file."""
    fixes = []
    with open(path) as track:
        for line in track:
            f = line.split("*")[0].split(",")
            if f[0] == "$GPRMC" and f[2] == "A":
                date = (2000 + int(f[9][4:6]), int(f[9][2:4]), int(f[9][0:2]))
                clock = (int(f[1][0:2]), int(f[1][2:4]), int(float(f[1][4:])))
                fixes.append((date + clock, degrees(f[3], f[4], 2), degrees(f[5], f[6], 3)))
    return fixes


# --- the package ---------------------------------------------------------------
out_dir = os.path.join(work, "out")
with open(os.path.join(work, "cpack.log"), "wb") as log:
    made = subprocess.run(["cpack", "-G", "ZIP", "--config", args.cpack_config, "-B", out_dir],
                          stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=600)
zip_path = os.path.join(out_dir, FOLDER + ".zip")
if made.returncode != 0 or not os.path.isfile(zip_path):
    with open(os.path.join(work, "cpack.log")) as log:
        print(log.read())
    sys.exit("cpack made no %s" % zip_path)

with zipfile.ZipFile(zip_path) as package:
    files = {name for name in package.namelist() if not name.endswith("/")}
    wanted = {FOLDER + "/" + os.path.basename(path) for path in args.built} | {FOLDER + "/README.txt"}
    if files != wanted:
        fail("the package holds %s, not %s" % (sorted(files), sorted(wanted)))
    for path in args.built:
        with open(path, "rb") as f:
            if package.read(FOLDER + "/" + os.path.basename(path)) != f.read():
                fail("%s in the package is not the built one" % os.path.basename(path))
    guide = package.read(FOLDER + "/README.txt")
    if not guide or guide.count(b"\n") != guide.count(b"\r\n"):
        fail("README.txt does not have Windows line ends throughout")
    program_files = os.path.join(prefix, "drive_c", "Program Files")
    os.makedirs(program_files, exist_ok=True)
    package.extractall(program_files)

# --- a fresh prefix, the package in its drive ----------------------------------
try:
    if with_wine_env(["wine_start_server"]) != 0:
        sys.exit("the test's Wine prefix did not start")
    track_dir = os.path.join(prefix, "drive_c", "kivLODE track")
    os.makedirs(track_dir)
    shutil.copy(args.track, os.path.join(track_dir, "walk.nmea"))
    # The setting as the guide tells a Windows user to make it.
    setting = "file:%s,rate=10" % TRACK
    if with_wine_env(["wine", "reg", "add", "HKLM\\Software\\kivLODE\\GPS", "/v", "Source",
                      "/t", "REG_SZ", "/d", setting, "/f"]) != 0:
        sys.exit("cannot set the GPS source in the test's prefix")

    # Started from elsewhere, as a shortcut does: the host must be found
    # beside the program, not in the working folder.
    started = time.monotonic()
    code = with_wine_env(["wine", PROGRAM, "-GETLOC"])
    print("-GETLOC from the package: exit code %d after %.1f s" % (code, time.monotonic() - started))
    if code != 1:
        fail("-GETLOC ended with %d, not 1" % code)

    # --- the record, read back -------------------------------------------------
    record = reg_values(DESTINATION_KEY)
    names = ["TimeYear", "TimeMonth", "TimeDay", "TimeHour", "TimeMin", "TimeSec"]
    fields = {}
    for name in names:
        kind, text = record.get(name, (None, ""))
        if kind != "REG_DWORD":
            fail("%s is %s, not a REG_DWORD" % (name, kind))
            continue
        fields[name] = int(text, 16)
    for name in ("lat", "long"):
        kind, text = record.get(name, (None, ""))
        if kind != "REG_BINARY" or len(text) != 16:
            fail("%s is %s %r, not an 8-byte REG_BINARY" % (name, kind, text))
            continue
        fields[name] = struct.unpack("<d", bytes.fromhex(text))[0]
    print("recorded:", fields)

    # It must be one of the track's fixes: its time with its position.
    if len(fields) == 8:
        stamp = tuple(fields[name] for name in names)
        matching = [fix for fix in track_fixes(args.track) if fix[0] == stamp]
        if not matching:
            fail("the record's time %s is none of the track's fixes" % (stamp,))
        elif abs(matching[0][1] - fields["lat"]) > 1e-6 or abs(matching[0][2] - fields["long"]) > 1e-6:
            fail("the record's position is not the track's at %s: %s" % (stamp, matching[0]))

    # The console companion from the package reads the same record.
    code, text = wine_output(PROGRAM.replace("kivlode.exe", "kivlode-cli.exe"), "where", "--json")
    try:
        where = json.loads(text)
    except ValueError:
        where = {}
        fail("kivlode-cli where --json printed %r (exit code %d)" % (text, code))
    if len(fields) == 8 and where:
        utc = "%04d-%02d-%02dT%02d:%02d:%02dZ" % tuple(fields[name] for name in names)
        if where.get("utc") != utc:
            fail("kivlode-cli where says %r, the record %s" % (where.get("utc"), utc))
        if abs(where.get("latitude", 0) - fields["lat"]) > 1e-9 or \
                abs(where.get("longitude", 0) - fields["long"]) > 1e-9:
            fail("kivlode-cli where gives another position: %s" % where)

    # --- the bubble, shown by the package's host --------------------------------
    bubble = {}
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        bubble = reg_values(BUBBLE_KEY)
        if bubble.get("Pending", ("", "0x1"))[1] == "0x0":
            break
        time.sleep(0.5)
    if bubble.get("Title", ("", ""))[1] != "kivLODE data recorded!":
        fail("the bubble's title is %r" % (bubble.get("Title"),))
    if bubble.get("Pending", ("", ""))[1] != "0x0":
        fail("no host showed the bubble (Pending is %r): is kivlode-shell-host.exe beside the program?"
             % (bubble.get("Pending"),))
finally:
    with_wine_env(["wine_stop_server"])

if failures:
    sys.exit("%d failures" % len(failures))
print("the package unzipped into a fresh prefix records a fix of the track")
