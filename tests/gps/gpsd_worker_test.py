#!/usr/bin/env python3
"""The GPS worker, in a process of its own under Wine, against a real gpsd
that gpsfake feeds with a receiver capture.

  fixes LOG     every fix the worker signals is one gpsd reported for LOG
  no-fix LOG    the no-fix start of LOG: polls are made, no fix is signalled
  restart LOG   gpsd stopped and started again: fixes come again
"""
import argparse
import json
import math
import os
import queue
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


def free_port(first):
    """The first port from `first` on that nobody listens on; other tests
    on this machine may hold some."""
    for port in range(first, first + 20):
        with socket.socket() as probe:
            try:
                probe.bind(('127.0.0.1', port))
                return port
            except OSError:
                continue
    raise SystemExit('no free port from %d on' % first)


def port_freed(port, timeout):
    """Whether the port can be bound again within `timeout` seconds. A gpsd
    started while the last one still listens serves IPv6 alone, and the
    worker, which asks 127.0.0.1, is refused for as long as it runs."""
    end = time.monotonic() + timeout
    while True:
        with socket.socket() as listener:
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                listener.bind(('127.0.0.1', port))
                return True
            except OSError:
                if time.monotonic() > end:
                    return False
        time.sleep(0.05)


def gpsd_reports(log):
    """(time, lat, lon) of every fix gpsd reported for the capture."""
    return [fix[:3] for fix in gpsd_fixes(log)]


def horizontal_error(report):
    """gpsd's own horizontal error of a TPV in metres: its eph, else the
    radius over epx and epy; None when it gives neither."""
    if report.get('eph'):
        return report['eph']
    if 'epx' in report and 'epy' in report:
        return math.hypot(report['epx'], report['epy'])
    return None


def gpsd_fixes(log):
    """(time, lat, lon, horizontal error) of every fix gpsd reported."""
    fixes = []
    with open(log + '.chk', encoding='utf-8', errors='replace') as chk:
        for line in chk:
            if not line.startswith('{'):
                continue
            report = json.loads(line)
            if report.get('class') == 'TPV' and report.get('mode', 0) >= 2 and \
                    'time' in report and 'lat' in report and 'lon' in report:
                fixes.append((report['time'], report['lat'], report['lon'], horizontal_error(report)))
    return fixes


# gpsd's nominal range errors, by which the driver's HDOP stands for its
# horizontal error in metres.
UERE = {'gps': 19.0, 'dgps': 4.75}


def wrong_uncertainties(output, fixes):
    """The FIX lines of a fix gpsd reported with a horizontal error whose
    HDOP, times the nominal range error, is not that error; and how many
    had one. gpsd reports an epoch as its sentences come, so the first
    report of one may have no error yet, as the fix taken from it then has
    none; the .chk holds the epoch's last."""
    wrong = []
    checked = 0
    for i, line in enumerate(output):
        if not line.startswith('FIX '):
            continue
        _, when, lat, lon = line.split()
        errors = {e for t, la, lo, e in fixes
                  if t == when and abs(float(lat) - la) < 2e-9 and abs(float(lon) - lo) < 2e-9}
        if not errors or None in errors:
            continue
        if i + 1 >= len(output) or not output[i + 1].startswith('HDOP '):
            continue
        checked += 1
        _, hdop, kind = output[i + 1].split()
        given = float(hdop) * UERE[kind]
        if not any(abs(given - e) < 0.005 for e in errors):
            wrong.append('%s: %.3f m, gpsd said %s m' % (line, given, ' or '.join('%.3f' % e for e in sorted(errors))))
    return wrong, checked


def sentence_positions(log):
    """{hhmmss: [(lat, lon), ...]} of every RMC, GGA and GLL position in the
    capture, as the receiver sent it."""
    pattern = re.compile(
        r'\$..(?:RMC,(\d{6})[^,]*,A,|GGA,(\d{6})[^,]*,|GLL,)'
        r'(\d+\.\d+),([NS]),(\d+\.\d+),([EW]),(?:[^,]*,)?(\d{6})?')
    positions = {}
    with open(log, encoding='ascii', errors='replace') as capture:
        for line in capture:
            m = pattern.search(line)
            if not m:
                continue
            when = m.group(1) or m.group(2) or m.group(7)
            if not when:
                continue
            lat = int(float(m.group(3)) / 100) + (float(m.group(3)) % 100) / 60
            lon = int(float(m.group(5)) / 100) + (float(m.group(5)) % 100) / 60
            positions.setdefault(when, []).append((-lat if m.group(4) == 'S' else lat,
                                                   -lon if m.group(6) == 'W' else lon))
    return positions


class Probe:
    """gps_probe watch: one line per valid fix its worker signalled."""

    def __init__(self, probe, port, seconds):
        env = dict(os.environ, KIVLODE_GPS='gpsd://127.0.0.1:%d' % port)
        self.process = subprocess.Popen(
            ['wine', probe, 'watch', str(seconds)], env=env, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors='replace')
        self.lines = queue.Queue()
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip('\n'))
        self.lines.put(None)

    def next_line(self, timeout):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            return ''
        if line is not None:
            self.output.append(line)
        return line

    def wait_for(self, prefix, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            line = self.next_line(max(0.0, end - time.monotonic()))
            if line is None:
                return None
            if line.startswith(prefix):
                return line
        return None

    def wait_until_started(self):
        if self.wait_for('STARTED', 30) is None:
            output = self.finish()
            fail('the probe did not start (it ended with %s)' % self.process.returncode, output)

    def finish(self):
        """Ends the watch; returns every line it printed, and says so when
        its output did not end within 60 s."""
        self.process.stdin.close()
        end = time.monotonic() + 60
        while self.next_line(max(0.0, end - time.monotonic())) is not None:
            if time.monotonic() >= end:
                self.output.append('(the output had not ended 60 s after the watch was told to end: %s)' %
                                   ('the probe still ran, and was killed' if self.process.poll() is None else
                                    'the probe had ended, another process holds its output'))
                self.process.kill()
                break
        self.process.wait(60)
        return self.output

    def fixes(self):
        return [line for line in self.output if line.startswith('FIX ')]


def sentence_count(log):
    with open(log, 'rb') as capture:
        return sum(1 for line in capture if not line.startswith(b'#'))


def start_gpsfake(log, port, cycle, held=False):
    """gpsfake playing the capture over and over until it is stopped; or,
    held, once from play_held on, ending a second after its last sentence
    (gpsd starts at once, and gpsfake asks its standard input before each
    sentence)."""
    command = ['gpsfake', '-q', '-P', str(port), '-c', str(cycle), log]
    if held:
        command[1:1] = ['-1', '-i', '-W', '1']
    # What it says is kept for a failure's report (see gpsfake_said).
    errors = tempfile.TemporaryFile()
    gpsfake = subprocess.Popen(command, stdin=subprocess.PIPE if held else subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True)
    gpsfake.errors = errors
    return gpsfake


def play_held(gpsfake, log):
    # An answer for every packet gpsfake makes of the capture, which can be
    # a few more than its lines; those left over are never read. The pipe
    # stays open: gpsfake would take an ask without an answer for an error.
    gpsfake.stdin.write(b'\n' * (2 * sentence_count(log) + 10))
    gpsfake.stdin.flush()


def connected(port, timeout):
    """Whether a client's connection to 127.0.0.1:port is established within
    `timeout` seconds, as the kernel's table of TCP sockets shows it."""
    listening_side = '0100007F:%04X' % port
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        with open('/proc/net/tcp') as table:
            for row in table.readlines()[1:]:
                fields = row.split()
                if fields[1] == listening_side and fields[3] == '01':
                    return True
        time.sleep(0.05)
    return False


def gpsfake_said(gpsfake):
    """Whether gpsfake still runs, and what it wrote to standard error."""
    state = 'running' if gpsfake.poll() is None else 'ended with %d' % gpsfake.returncode
    gpsfake.errors.seek(0)
    return 'gpsfake %s; it said: %s' % (state, gpsfake.errors.read().decode(errors='replace').strip() or 'nothing')


def stop_gpsfake(gpsfake):
    """gpsfake and the gpsd it started, together."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(gpsfake.pid, sig)
        except ProcessLookupError:
            return
        try:
            gpsfake.wait(5)
            # gpsd may outlive gpsfake for a moment.
            time.sleep(0.5)
            os.killpg(gpsfake.pid, signal.SIGKILL)
        except subprocess.TimeoutExpired:
            continue
        except ProcessLookupError:
            return


def check_fixes_are_gpsds(output, reported, positions):
    """The FIX lines that are not a fix gpsd reported. gpsd answers the ?POLL
    of a new connection with the fix it holds, which in the middle of an
    epoch has only that epoch's first sentences in it and is in no report of
    the .chk: until the first reported fix after each connection, a fix of
    a reported time with a position one of that time's sentences gave is
    gpsd's too."""
    reported_times = {t for t, _, _ in reported}
    connecting = True
    bad = []
    for line in output:
        if line.startswith('kivLODE GPS: gpsd at') and line.rstrip().endswith(' is back'):
            connecting = True
        if not line.startswith('FIX '):
            continue
        _, when, lat, lon = line.split()
        lat, lon = float(lat), float(lon)
        if any(when == t and abs(lat - la) < 2e-9 and abs(lon - lo) < 2e-9 for t, la, lo in reported):
            connecting = False
            continue
        hhmmss = when[11:13] + when[14:16] + when[17:19]
        if connecting and when in reported_times and any(
                abs(lat - la) < 2e-9 and abs(lon - lo) < 2e-9 for la, lo in positions.get(hhmmss, [])):
            continue
        bad.append(line)
    return bad


def fail(message, output):
    print('FAIL: ' + message)
    print('\n'.join(output))
    sys.exit(1)


def run_fixes(args):
    reported = gpsd_reports(args.log)
    probe = Probe(args.probe, args.port, 300)
    probe.wait_until_started()
    # gpsfake feeds from the moment its gpsd is up, and a worker refused
    # before that tries again after a growing back-off: the capture is
    # played once the worker is connected.
    gpsfake = start_gpsfake(args.log, args.port, args.cycle, held=True)
    if not connected(args.port, 120):
        said = gpsfake_said(gpsfake)
        stop_gpsfake(gpsfake)
        fail('the worker was not connected to gpsd within 120 s (%s)' % said, probe.finish())
    play_held(gpsfake, args.log)
    try:
        gpsfake.wait(120 + 3 * sentence_count(args.log) * args.cycle)
    except subprocess.TimeoutExpired:
        pass
    said = gpsfake_said(gpsfake)
    stop_gpsfake(gpsfake)
    output = probe.finish()
    if 'Test timed out' not in said:
        fail('the capture was not played to its end (%s)' % said, output)
    fixes = probe.fixes()
    if not fixes:
        fail('no fix was signalled', output)
    bad = check_fixes_are_gpsds(output, reported, sentence_positions(args.log))
    if bad:
        fail('fixes gpsd never reported for %s:\n%s' % (args.log, '\n'.join(bad)), output)
    if 'STOPPED' not in output:
        fail('the worker did not stop', output)
    gpsds = gpsd_fixes(args.log)
    wrong, checked = wrong_uncertainties(output, gpsds)
    if wrong:
        fail('fixes whose uncertainty is not gpsd\'s for %s:\n%s' % (args.log, '\n'.join(wrong)), output)
    if checked == 0 and any(e is not None for _, _, _, e in gpsds):
        fail('no fix came with an uncertainty, though gpsd gave one for %s' % args.log, output)
    print('%d fixes signalled (%d distinct), each one gpsd reported; %d in the .chk; the uncertainty of %d '
          'is gpsd\'s' % (len(fixes), len(set(fixes)), len(reported), checked))


def run_no_fix(args):
    # The capture up to the first epoch with a fix, in a file of the run,
    # played over and over until the worker has published a poll: a worker
    # refused before gpsd was up tries again after a back-off, and on a
    # loaded machine one pass of it can be over by then.
    with open(args.log, encoding='ascii', errors='replace') as log:
        text = log.read()
    start = text.index(args.until)
    with tempfile.NamedTemporaryFile('w', suffix='.log', delete=False) as prefix:
        prefix.write(text[:start])
    try:
        probe = Probe(args.probe, args.port, 300)
        probe.wait_until_started()
        gpsfake = start_gpsfake(prefix.name, args.port, args.cycle)
        published = probe.wait_for('PUBLISHED', 120)
        said = gpsfake_said(gpsfake)
        stop_gpsfake(gpsfake)
        output = probe.finish()
    finally:
        os.unlink(prefix.name)
    if published is None:
        fail('no poll was published within 120 s (%s)' % said, output)
    if probe.fixes():
        fail('a fix was signalled before the receiver had one', output)
    end = [line for line in output if line.startswith('END ')]
    # The polls published have version and size set, and no fix.
    if not end or 'version=1 size=344 fixtype=0' not in end[0]:
        fail('the last poll published is not the no-fix one', output)
    print('no fix signalled; last poll published: ' + end[0])


def run_restart(args):
    reported = gpsd_reports(args.log)
    probe = Probe(args.probe, args.port, 300)
    probe.wait_until_started()
    gpsfake = start_gpsfake(args.log, args.port, args.cycle)
    before = 0
    while before < 3 and probe.wait_for('FIX ', args.timeout) is not None:
        before += 1
    said = gpsfake_said(gpsfake)
    stop_gpsfake(gpsfake)
    if before < 3:
        fail('no fixes before the restart (%s)' % said, probe.finish())
    # gpsd is gone: the worker sees no new data. What it printed until the
    # driver says so is taken, so only fixes from the new gpsd count below.
    if probe.wait_for('kivLODE GPS: lost gpsd at', 60) is None:
        fail('the driver did not notice that gpsd went away', probe.finish())
    if not port_freed(args.port, 30):
        fail('port %d still taken 30 s after gpsd was stopped' % args.port, probe.finish())
    gpsfake = start_gpsfake(args.log, args.port, args.cycle)
    after = probe.wait_for('FIX ', args.timeout)
    said = gpsfake_said(gpsfake)
    stop_gpsfake(gpsfake)
    output = probe.finish()
    if after is None:
        fail('no fix after gpsd came back (%s)' % said, output)
    bad = check_fixes_are_gpsds(output, reported, sentence_positions(args.log))
    if bad:
        fail('fixes gpsd never reported:\n' + '\n'.join(bad), output)
    if 'STOPPED' not in output:
        fail('the worker did not stop', output)
    print('fixes before the restart and after it: %s' % after)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('case', choices=['fixes', 'no-fix', 'restart'])
    parser.add_argument('--probe', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--port', type=int, required=True, help='the first port to try')
    parser.add_argument('--cycle', type=float, default=0.02)
    parser.add_argument('--timeout', type=float, default=120)
    parser.add_argument('--until', default='$GPGGA,095305.802')
    args = parser.parse_args()
    args.port = free_port(args.port)
    {'fixes': run_fixes, 'no-fix': run_no_fix, 'restart': run_restart}[args.case](args)


if __name__ == '__main__':
    main()
