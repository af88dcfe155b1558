#!/usr/bin/env python3
"""The launcher's own cost, against a peer launcher measured in the same run.
Wine is a stand-in (wine_stand_in.c, built here with cc) first on PATH: it
notes when it starts and ends and exits at once, so what is left is the
launcher's. The prefix is made ready by hand (the mark file and a user.reg
with the settings a qvga start without a display asks for), and there is no
display. For each launcher:

  - from its start to wine's start, median of RUNS, for `kivlode where` and
    `kivlode -GETLOC`, standard error a terminal (a pseudo-terminal) and a pipe;
  - from wine's end to its own end (and its pipe's), standard error a pipe;
  - the processes it starts for each word (forks and execs, by strace -f);
  - its CPU time while wine takes 10 s, in % of a core: its children's
    usage less the stand-in's own.

Usage: launcher_cost.py LAUNCHER [PEER_LAUNCHER [RUNS]]. Without a peer, the
bash launcher of commit 13ce062 is laid out as an install in a folder of
its own and measured."""
import collections
import contextlib
import ctypes
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

kPeerCommit = "13ce062"
kWords = ("where", "-GETLOC")
# What the stand-in exits with: kivlode-cli's "where" with a record, and
# kivlode.exe after -GETLOC.
kExitCodes = {"where": 0, "-GETLOC": 1}
kWaitSeconds = 10
kPrSetChildSubreaper = 36

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
launcher = os.path.abspath(sys.argv[1])
peer_given = sys.argv[2] if len(sys.argv) > 2 else None
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 50


def peer_install(folder):
    """The bash launcher of kPeerCommit, as scripts/install lays it out."""
    lib = os.path.join(folder, "lib", "kivlode")
    os.makedirs(lib)
    os.makedirs(os.path.join(folder, "bin"))
    for source, target in (("scripts/kivlode", "bin/kivlode"),
                           ("scripts/kivlode-settings", "lib/kivlode/kivlode-settings"),
                           ("scripts/wine-env", "lib/kivlode/wine-env"), ("VERSION", "lib/kivlode/VERSION")):
        text = subprocess.run(["git", "-C", root, "show", "%s:%s" % (kPeerCommit, source)], check=True,
                              stdout=subprocess.PIPE).stdout
        with open(os.path.join(folder, target), "wb") as f:
            f.write(text)
    os.chmod(os.path.join(folder, "bin", "kivlode"), 0o755)
    for program in ("kivlode.exe", "kivlode-cli.exe"):
        open(os.path.join(lib, program), "w").close()
    return os.path.join(folder, "bin", "kivlode")


def stand_ins(folder):
    """wine, wineserver and wineboot: one program under three names."""
    os.makedirs(folder)
    wine = os.path.join(folder, "wine")
    source = os.path.join(root, "bench", "wine_stand_in.c")
    # Static, so that the loader's work is not counted against the launcher.
    if subprocess.run(["cc", "-O2", "-static", "-o", wine, source], stderr=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["cc", "-O2", "-o", wine, source], check=True)
    for name in ("wineserver", "wineboot"):
        os.symlink("wine", os.path.join(folder, name))
    return folder


def ready_prefix(prefix):
    """A prefix the launcher takes as set up for qvga (96 dpi) and no display."""
    os.makedirs(prefix)
    open(os.path.join(prefix, ".kivlode-set-up"), "w").close()
    with open(os.path.join(prefix, "user.reg"), "w") as f:
        f.write("WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
                "[Control Panel\\\\Desktop] 1767225600\n#time=1db5c5e4a2f3e00\n\"LogPixels\"=dword:00000060\n\n"
                "[Software\\\\Wine\\\\WineDbg] 1767225600\n#time=1db5c5e4a2f3e00\n\"ShowCrashDialog\"=dword:00000000\n")


class StandIn:
    def __init__(self, folder):
        self.folder = folder
        self.log = os.path.join(folder, "log")

    def set(self, code, seconds=0):
        with open(os.path.join(self.folder, "control"), "w") as f:
            f.write("%d %d\n" % (code, seconds))
        open(self.log, "w").close()

    def runs(self):
        """(start, end, cpu) in seconds, one for each time wine ran."""
        with open(self.log) as f:
            return [tuple(int(v) / 1e9 for v in line.split()) for line in f]


def reap_orphans(seconds=0):
    """Descendants that outlived their parents come to us (a subreaper):
    collect them, so that their CPU time is counted and no zombie stays,
    waiting up to `seconds` for those still running. Whether none is left."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return True
        if pid == 0:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.01)


def run(command, env, errors, terminal):
    """(started, ended, code, what it wrote to standard error): monotonic
    seconds around the launcher; its end with a pipe is that of the pipe
    too, as a caller reading it sees."""
    started = time.monotonic()
    if errors == "pipe":
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        _, text = process.communicate()
        ended = time.monotonic()
    else:
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=terminal.follower)
        process.wait()
        ended = time.monotonic()
        text = terminal.read()
    reap_orphans()
    return started, ended, process.returncode, text.decode(errors="replace").strip()


class Terminal:
    """A pseudo-terminal for the launcher's standard error."""

    def __init__(self):
        self.leader, self.follower = os.openpty()
        os.set_blocking(self.leader, False)

    def read(self):
        text = b""
        with contextlib.suppress(BlockingIOError, OSError):
            while chunk := os.read(self.leader, 65536):
                text += chunk
        return text


def process_counts(command, env, errors, terminal, trace):
    """(processes started, programs run, their names): forks and clones
    that made a process (not a thread), and execve calls that succeeded,
    the launcher's own included, as strace -f saw them."""
    stderr = subprocess.PIPE if errors == "pipe" else terminal.follower
    code = subprocess.run(["strace", "-f", "-qq", "-e", "trace=fork,vfork,clone,clone3,execve", "-e", "signal=none",
                           "-o", trace] + command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=stderr).returncode
    terminal.read()
    if code != kExitCodes[command[1]]:
        fail("%s under strace: exit code %d" % (" ".join(command), code))
    reap_orphans()
    pending, calls = {}, []
    with open(trace) as f:
        for line in f:
            pid, _, text = line.strip().partition(" ")
            text = text.strip()
            if text.endswith("<unfinished ...>"):
                pending[pid] = text[:-len("<unfinished ...>")]
            elif text.startswith("<..."):
                calls.append(pending.pop(pid, "") + text.split("resumed>", 1)[1])
            else:
                calls.append(text)
    started, names = 0, []
    for call in calls:
        result = re.search(r"= (-?\d+)", call.rsplit(")", 1)[-1])
        if result is None:
            continue
        value = int(result.group(1))
        if call.startswith("execve(") and value == 0:
            names.append(os.path.basename(call.split('"')[1]))
        elif re.match(r"(v?fork|clone3?)\(", call) and value > 0 and "CLONE_THREAD" not in call:
            started += 1
    return started, len(names), names


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def fail(message):
    raise SystemExit("launcher_cost: " + message)


def checked(name, word, result, stand_in):
    started, ended, code, text = result
    seen = stand_in.runs()
    if code != kExitCodes[word] or len(seen) != 1:
        fail("%s %s: exit code %d (the stand-in's %d), wine started %d times; it said: %s"
             % (name, word, code, kExitCodes[word], len(seen), text or "nothing"))
    return started, ended, seen[0]


def ratio(new, peer):
    return "%.2f" % (new / peer) if peer else "-"


with tempfile.TemporaryDirectory(prefix="kivlode-launcher-cost-") as folder:
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(kPrSetChildSubreaper, 1, 0, 0, 0) != 0:
        fail("could not become the subreaper of the launchers' processes")
    peer = os.path.abspath(peer_given) if peer_given else peer_install(os.path.join(folder, "peer"))
    stand_in = StandIn(stand_ins(os.path.join(folder, "stand-in")))
    prefix = os.path.join(folder, "prefix")
    ready_prefix(prefix)
    placeholder = os.path.join(folder, "kivlode.exe")
    open(placeholder, "w").close()
    home = os.path.join(folder, "home")
    os.makedirs(home)
    # Nothing of the caller's: no display, no settings file, no prefix. The
    # program files are named, so that neither launcher looks for a build.
    env = {"PATH": stand_in.folder + ":/usr/local/bin:/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8",
           "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
           "KIVLODE_PREFIX": prefix, "KIVLODE_EXE": placeholder, "KIVLODE_CLI": placeholder}
    launchers = {"new": launcher, "peer": peer}
    terminal = Terminal()
    figures = []  # (figure, unit, new, peer)
    programs = []  # what each launcher ran, under strace

    for word in kWords:
        for errors in ("terminal", "pipe"):
            starts = {name: [] for name in launchers}
            ends = {name: [] for name in launchers}
            stand_in.set(kExitCodes[word])
            for _ in range(runs):
                for name, path in launchers.items():
                    open(stand_in.log, "w").close()
                    started, ended, (wine_start, wine_end, _) = checked(
                        name, word, run([path, word], env, errors, terminal), stand_in)
                    starts[name].append(wine_start - started)
                    ends[name].append(ended - wine_end)
            figures.append(("start to wine's start, %s, stderr a %s" % (word, errors), "ms",
                            *(statistics.median(starts[name]) * 1000 for name in launchers)))
            if errors == "pipe":
                figures.append(("wine's end to its end, %s, stderr a pipe" % word, "ms",
                                *(statistics.median(ends[name]) * 1000 for name in launchers)))

    for word in kWords:
        for errors in ("terminal", "pipe"):
            counts = {}
            stand_in.set(kExitCodes[word])
            for name, path in launchers.items():
                open(stand_in.log, "w").close()
                counts[name] = process_counts([path, word], env, errors, terminal, os.path.join(folder, "trace"))
                if len(stand_in.runs()) != 1:
                    fail("%s %s under strace: wine started %d times" % (name, word, len(stand_in.runs())))
            figures.append(("processes started, %s, stderr a %s" % (word, errors), "",
                            *(counts[name][0] for name in launchers)))
            figures.append(("programs run (execve), %s, stderr a %s" % (word, errors), "",
                            *(counts[name][1] for name in launchers)))
            for name in launchers:
                programs.append("%s, %s, stderr a %s: %s" % (name, word, errors, " ".join(
                    "%s x%d" % (program, n) if n > 1 else program
                    for program, n in collections.Counter(counts[name][2]).items())))

    for errors in ("terminal", "pipe"):
        share = {}
        stand_in.set(kExitCodes["-GETLOC"], kWaitSeconds)
        for name, path in launchers.items():
            open(stand_in.log, "w").close()
            # The last runs' stragglers are not this run's.
            if not reap_orphans(5):
                fail("processes of the last runs were still there after 5 s")
            before = children_cpu()
            started, ended, (_, _, wine_cpu) = checked(name, "-GETLOC", run([path, "-GETLOC"], env, errors, terminal),
                                                       stand_in)
            if not reap_orphans(5):
                fail("%s: processes it started were still there 5 s after it ended" % name)
            share[name] = (children_cpu() - before - wine_cpu) / (ended - started) * 100
        figures.append(("CPU while wine takes %d s, stderr a %s" % (kWaitSeconds, errors), "% of a core",
                        share["new"], share["peer"]))

print("launcher cost: new %s, peer %s (%s); times are medians of %d runs"
      % (launcher, peer_given or "the bash launcher of " + kPeerCommit, "given" if peer_given else "installed",
         runs))
print("%-48s %12s %12s %9s" % ("figure", "new", "peer", "new/peer"))
for figure, unit, new, old in figures:
    shown = (lambda v: "%d" % v) if unit == "" else (lambda v: "%.3f" % v)
    print("%-48s %12s %12s %9s  %s" % (figure, shown(new), shown(old), ratio(new, old), unit))
print("programs run, in the order first run:")
for line in programs:
    print("  " + line)
