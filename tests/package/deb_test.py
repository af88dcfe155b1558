#!/usr/bin/env python3
"""The Debian package as a Debian user gets it: built by scripts/package deb
from a clean clone of the tree's HEAD (the clone is gone before it is
installed), checked by lintian, installed with apt, run by a plain user made
for the test, then purged. It needs root for apt and useradd, and is skipped
without it; it leaves the machine as it found it: the package purged and the
user removed, even when a check fails."""
import argparse
import io
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tarfile
import time

SKIPPED = 77  # SKIP_RETURN_CODE of the test

parser = argparse.ArgumentParser()
parser.add_argument("--source", required=True, help="the source tree, whose HEAD is cloned")
parser.add_argument("--work", required=True)
parser.add_argument("--nmea-dir", required=True, help="KIVLODE_NMEA_DIR for the clone's configure")
args = parser.parse_args()

TRACK = "/usr/share/kivlode/walk.nmea"
CAR = "00:11:22:33:44:55"
RECORDER = "/usr/lib/kivlode/kivlode-car-recorder"
EXPECTED_FILES = {
    "/usr/bin/kivlode": 0o755,
    "/usr/lib/kivlode/kivlode.exe": 0o644,
    "/usr/lib/kivlode/kivlode-cli.exe": 0o644,
    "/usr/lib/kivlode/kivlode-shell-host.exe": 0o644,
    "/usr/lib/kivlode/kivlode-car-recorder": 0o755,
    "/usr/share/applications/kivlode.desktop": 0o644,
    "/usr/share/applications/kivlode-record.desktop": 0o644,
    "/usr/share/man/man1/kivlode.1.gz": 0o644,
    "/usr/share/bash-completion/completions/kivlode": 0o644,
    "/usr/share/kivlode/walk.nmea": 0o644,
    "/usr/share/doc/kivlode/copyright": 0o644,
    "/usr/share/doc/kivlode/changelog.gz": 0o644,
}
EXPECTED_FILES.update({"/usr/share/icons/hicolor/%dx%d/apps/kivlode.png" % (n, n): 0o644 for n in (16, 24, 32, 48)})

failures = []


def fail(message):
    failures.append(message)
    print("FAILED:", message)


def run(command, timeout=600, **kwargs):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout,
                          **kwargs)


def package_installed():
    state = run(["dpkg-query", "-W", "-f=${Status}", "kivlode"])
    return state.returncode == 0 and "installed" in state.stdout.split()


if os.geteuid() != 0:
    print("SKIPPED: the Debian package test installs with apt and makes a user: it needs root, as in CI")
    sys.exit(SKIPPED)
if package_installed():
    print("SKIPPED: a kivlode package is installed on this machine already; the test would replace it")
    sys.exit(SKIPPED)
for tool in ("git", "lintian", "apt-get", "useradd", "runuser"):
    if shutil.which(tool) is None:
        sys.exit("no %s on this machine; scripts/setup installs what the package needs" % tool)

work = os.path.abspath(args.work)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)


def track_fixes(path):
    """{"YYYY-MM-DDTHH:MM:SSZ": (latitude, longitude)} of the valid RMC
    sentences of an NMEA file."""
    def degrees(text, hemisphere, width):
        value = int(text[:width]) + float(text[width:]) / 60.0
        return -value if hemisphere in "SW" else value

    fixes = {}
    with open(path) as track:
        for line in track:
            f = line.split("*")[0].split(",")
            if f[0] == "$GPRMC" and f[2] == "A":
                utc = "20%s-%s-%sT%s:%s:%sZ" % (f[9][4:6], f[9][2:4], f[9][0:2], f[1][0:2], f[1][2:4], f[1][4:6])
                fixes[utc] = (degrees(f[3], f[4], 2), degrees(f[5], f[6], 3))
    return fixes


# --- the package, from a clean clone --------------------------------------------
clone = os.path.join(work, "clone")
head = run(["git", "-C", args.source, "rev-parse", "HEAD"]).stdout.strip()
if run(["git", "-C", args.source, "status", "--porcelain"]).stdout.strip():
    print("note: the tree has uncommitted changes; the package is made from HEAD %s without them" % head)
if run(["git", "clone", "--quiet", "--no-checkout", args.source, clone]).returncode != 0 or \
        run(["git", "-C", clone, "checkout", "--quiet", "--detach", head]).returncode != 0:
    sys.exit("cannot clone %s at %s" % (args.source, head))
with open(os.path.join(clone, "VERSION")) as f:
    version = f.readline().strip()

env = {k: v for k, v in os.environ.items() if not k.startswith("KIVLODE_")}
env["KIVLODE_NMEA_DIR"] = args.nmea_dir
env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
package = os.path.join(clone, "scripts", "package")
if not os.access(package, os.X_OK):
    sys.exit("HEAD %s has no scripts/package to run" % head)
with open(os.path.join(work, "package.log"), "w") as log:
    made = subprocess.run([package, "deb"], cwd=clone, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log, text=True, timeout=1800)
expected = os.path.join(clone, "build", "kivlode_%s_amd64.deb" % version)
printed = made.stdout.strip().splitlines()[-1:] or [""]
if made.returncode != 0 or printed[0] != expected or not os.path.isfile(expected):
    with open(os.path.join(work, "package.log")) as log:
        print(log.read()[-4000:])
    sys.exit("scripts/package deb ended with %d and printed %r, not the path %s"
             % (made.returncode, made.stdout, expected))
deb = os.path.join(work, os.path.basename(expected))
shutil.move(expected, deb)
# The installed program must need nothing of its source tree.
shutil.rmtree(clone)
print("the package: %s, %d bytes" % (os.path.basename(deb), os.path.getsize(deb)))

def members(part):
    """{path: tar member} of the package's control or data archive."""
    archive = subprocess.run(["dpkg-deb", "--%s-tarfile" % part, deb], capture_output=True, timeout=60).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        return {os.path.normpath("/" + m.name): m for m in tar.getmembers()}


# No maintainer script: installing changes no service and no user's files.
scripts = sorted(set(members("ctrl")) - {"/", "/control", "/md5sums"})
if scripts:
    fail("the package has maintainer scripts or other control files: %s" % scripts)

# What it runs: Wine, and the launcher's libraries as dpkg-shlibdeps found them.
depends = {item.split()[0] for item in run(["dpkg-deb", "--field", deb, "Depends"]).stdout.split(",")}
if not {"wine", "wine64", "libsystemd0", "libc6"} <= depends:
    fail("the package depends on %s" % sorted(depends))

# Every file, where a Debian package of this kind puts it, with its mode; the
# Windows programs are no executables of Linux's.
data = members("fsys")
files = {path: m.mode for path, m in data.items() if m.isfile()}
if files != EXPECTED_FILES:
    fail("the package's files differ from the layout: %s more, %s missing, modes %s"
         % (sorted(set(files) - set(EXPECTED_FILES)), sorted(set(EXPECTED_FILES) - set(files)),
            {path: oct(mode) for path, mode in files.items() if EXPECTED_FILES.get(path, mode) != mode}))
strangers = sorted(path for path, m in data.items() if (m.uname, m.gname) != ("root", "root") or m.issym())
if strangers:
    fail("not root's, or links: %s" % strangers)
packaged = set(data) - {"/"}

lintian = run(["lintian", "--pedantic", "--display-info", "--display-experimental", "--show-overrides", deb])
print("lintian (exit code %d):\n%s%s" % (lintian.returncode, lintian.stdout, lintian.stderr))
for line in lintian.stdout.splitlines():
    if line.startswith(("E: ", "W: ")):
        fail("lintian: " + line)
if lintian.returncode != 0:
    fail("lintian ended with %d" % lintian.returncode)

# apt must take nothing from the registry: what the package needs is here.
simulated = run(["apt-get", "install", "--simulate", "--no-install-recommends", deb])
installs = [line for line in simulated.stdout.splitlines() if line.startswith("Inst ")]
if simulated.returncode != 0 or [line.split()[1] for line in installs] != ["kivlode"]:
    sys.exit("apt would install %s, not kivlode alone; scripts/setup installs its dependencies first\n%s"
             % ([line.split()[1] for line in installs], simulated.stdout + simulated.stderr))

there_before = {path for path in packaged if os.path.lexists(path)}

user = "kivdeb%d" % os.getpid()
home = os.path.join(work, "home")
user_made = False
apt_env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def as_user(*command, **settings):
    """A command as the test's user, with a login's plain environment and no
    display: no variable of the caller's reaches it."""
    variables = ["HOME=" + home, "USER=" + user, "LOGNAME=" + user, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"]
    variables += ["%s=%s" % item for item in settings.items()]
    return run(["runuser", "-u", user, "--", "env", "-i"] + variables + list(command), cwd="/")


def users_processes(uid):
    pids = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.stat("/proc/" + entry).st_uid == uid:
                pids.append(int(entry))
        except FileNotFoundError:
            pass
    return pids


def end_users_processes():
    """Stops the user's wineserver, then ends by id what of the user's
    processes is still there."""
    uid = pwd.getpwnam(user).pw_uid
    as_user("wineserver", "-k", WINEPREFIX=os.path.join(home, ".local", "share", "kivlode", "wine"))
    deadline = time.monotonic() + 30
    while users_processes(uid) and time.monotonic() < deadline:
        time.sleep(0.2)
    for pid in users_processes(uid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


try:
    installed = run(["apt-get", "install", "-y", "-q", "--no-install-recommends", deb], env=apt_env)
    if installed.returncode != 0 or not package_installed():
        sys.exit("apt-get install ended with %d:\n%s" % (installed.returncode, installed.stdout + installed.stderr))
    listed = set(run(["dpkg", "-L", "kivlode"]).stdout.split()) - {"/."}
    if listed != packaged:
        fail("dpkg -L lists %s beside the package's files, and misses %s"
             % (sorted(listed - packaged), sorted(packaged - listed)))

    if run(["useradd", "--create-home", "--home-dir", home, "--shell", "/bin/bash", user]).returncode != 0:
        sys.exit("useradd %s failed" % user)
    user_made = True

    shown = as_user("kivlode", "--version")
    if shown.returncode != 0 or shown.stdout.strip() != "kivlode " + version:
        fail("kivlode --version: exit code %d, %r" % (shown.returncode, shown.stdout))

    nothing = as_user("kivlode", "where")
    print("kivlode where, before a record: exit code %d\n%s%s" % (nothing.returncode, nothing.stdout, nothing.stderr))
    if nothing.returncode != 3 or "no place is recorded" not in nothing.stderr or nothing.stdout.strip():
        fail("kivlode where with nothing recorded: exit code %d, not 3 and no place" % nothing.returncode)

    recorded = as_user("kivlode", "-GETLOC", KIVLODE_GPS="file:%s,rate=8" % TRACK, KIVLODE_BUBBLE="device")
    print("kivlode -GETLOC: exit code %d\n%s%s" % (recorded.returncode, recorded.stdout, recorded.stderr))
    if recorded.returncode != 1 or "kivLODE data recorded!" not in recorded.stdout + recorded.stderr:
        fail("kivlode -GETLOC from %s: exit code %d, not 1 with \"kivLODE data recorded!\""
             % (TRACK, recorded.returncode))

    # The record is in the user's own prefix, and is a fix of the track.
    where = as_user("kivlode", "where", "--json")
    try:
        place = json.loads(where.stdout)
    except ValueError:
        place = {}
        fail("kivlode where --json after -GETLOC: exit code %d, %r" % (where.returncode, where.stdout))
    fix = track_fixes(TRACK).get(place.get("utc"))
    if place and (fix is None or abs(fix[0] - place["latitude"]) > 1e-6 or abs(fix[1] - place["longitude"]) > 1e-6):
        fail("the recorded place %s is not a fix of %s" % (place, TRACK))
    prefix = os.path.join(home, ".local", "share", "kivlode", "wine")
    if not os.path.isfile(os.path.join(prefix, "system.reg")):
        fail("no Wine prefix in the user's home, %s" % prefix)

    uninstall = as_user("kivlode", "--uninstall")
    if uninstall.returncode != 1 or "sudo apt purge kivlode" not in uninstall.stderr:
        fail("kivlode --uninstall from the package: exit code %d, %r" % (uninstall.returncode, uninstall.stderr))

    manual = as_user("man", "-w", "kivlode")
    if manual.returncode != 0 or manual.stdout.strip() != "/usr/share/man/man1/kivlode.1.gz":
        fail("man -w kivlode: exit code %d, %r" % (manual.returncode, manual.stdout))

    # bash-completion finds the package's script by the command's name.
    completed = as_user("bash", "-c", "source /usr/share/bash-completion/bash_completion && "
                        "__load_completion kivlode && COMP_WORDS=(kivlode st) COMP_CWORD=1 && _kivlode && "
                        'echo "${COMPREPLY[*]}"')
    if completed.returncode != 0 or completed.stdout.split() != ["status"]:
        fail("completing 'kivlode st': exit code %d, %r %s"
             % (completed.returncode, completed.stdout, completed.stderr))

    # The car recorder is off until the user turns it on, by the README's step.
    wants = os.path.join(home, ".config", "autostart", "kivlode-car.desktop")
    if os.path.lexists(wants):
        fail("the car recorder's autostart entry is there before kivlode car")
    enabled = as_user("kivlode", "car", CAR.lower())
    exec_line = 'Exec="%s" %s' % (RECORDER, CAR)
    entry = ""
    if os.path.isfile(wants):
        with open(wants) as f:
            entry = f.read()
    if enabled.returncode != 0 or exec_line not in entry.splitlines():
        fail("kivlode car %s: exit code %d, no %r in %s\n%s" % (CAR, enabled.returncode, exec_line, wants,
                                                               enabled.stderr))
    validated = run(["desktop-file-validate", wants])
    if validated.returncode != 0:
        fail("desktop-file-validate of the car recorder's entry: %s" % (validated.stdout + validated.stderr))
    # The packaged recorder runs for the user, and says what it cannot use.
    refused = as_user(RECORDER, CAR, KIVLODE_CAR_AWAY="0")
    if refused.returncode != 2 or "KIVLODE_CAR_AWAY" not in refused.stderr:
        fail("%s with KIVLODE_CAR_AWAY=0: exit code %d, %r" % (RECORDER, refused.returncode, refused.stderr))

    end_users_processes()
    purged = run(["apt-get", "purge", "-y", "-q", "kivlode"], env=apt_env)
    if purged.returncode != 0 or package_installed():
        fail("apt-get purge ended with %d:\n%s" % (purged.returncode, purged.stdout + purged.stderr))
    left = sorted(path for path in listed - there_before if os.path.lexists(path))
    if left:
        fail("after apt purge these are still there: %s" % left)
    gone = sorted(path for path in there_before if not os.path.lexists(path))
    if gone:
        fail("apt purge removed what was there before the package: %s" % gone)
    if not os.path.isfile(os.path.join(prefix, "system.reg")) or not os.path.isfile(wants):
        fail("apt purge touched the user's home: its prefix or the car recorder's autostart entry is gone")
finally:
    if user_made:
        end_users_processes()
        run(["userdel", "--remove", user])
    if package_installed():
        run(["apt-get", "purge", "-y", "-q", "kivlode"], env=apt_env)

if failures:
    sys.exit("%d failures" % len(failures))
print("the package builds from a clean clone, passes lintian, runs for a plain user and purges to nothing")
