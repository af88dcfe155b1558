#!/usr/bin/env python3
"""What the worker takes from a gpsd for a fix, against the tests' own
gpsd-like server: a held fix gpsd lost since or dated after gpsd's clock,
implausible times, two receivers, positions no satellite gave, a line too
long to keep, and reports that are all rejected. Each case is a row: the
reports sent, and the first fix the worker must signal (or, where none may
come, what the source's state must say). Then what the companion says
when its wait ends on such a source."""
import argparse
import json
import os
import subprocess
import sys
import threading
import time
import queue

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from gpsd_like import GpsdLike, scripted  # noqa: E402


def line(report):
    return (json.dumps(report) + '\n').encode()


def raw_line(report):
    """As line(), with text beyond ASCII sent as UTF-8, not escaped."""
    return (json.dumps(report, ensure_ascii=False) + '\n').encode()


def tpv(lat, lon, when, mode=3, device='/dev/ttyUSB0'):
    return {'class': 'TPV', 'device': device, 'mode': mode, 'time': when, 'lat': lat, 'lon': lon,
            'altMSL': 40.0}


def at(second):
    return '2026-06-03T10:00:%02d.000Z' % second


def no_fix(second, device='/dev/ttyUSB0'):
    return {'class': 'TPV', 'device': device, 'mode': 1, 'time': at(second)}


def fix_at(lat, lon):
    """The position of a FIX line: which report of a case was taken. (Its
    time is not: on a busy machine the worker may first look a report late.)"""
    return '%.9f %.9f' % (lat, lon)


STALE_POLL = [(0, line({'class': 'POLL', 'time': at(0), 'active': 1,
                        'tpv': [tpv(51.5, -0.12, '2026-06-01T10:00:00.000Z')], 'sky': []}))] + \
    [(0.2, line(no_fix(s))) for s in range(1, 6)] + [(0.2, line(tpv(52.1, 13.2, at(6))))]

# gpsd's clock three days behind the fix it holds; then nothing.
FUTURE_POLL = [(0, line({'class': 'POLL', 'time': at(0), 'active': 1,
                         'tpv': [tpv(51.5, -0.12, '2026-06-06T10:00:00.000Z')], 'sky': []}))]

# A simulator and dead reckoning without satellites, then a fix.
NO_SATELLITES = [(0.2, line(dict(tpv(50.5, 7.5, at(s)), status=8 if s % 2 else 5))) for s in range(1, 6)] + \
    [(0.2, line(tpv(52.1, 13.2, at(s)))) for s in range(6, 30)]

SIMULATED = [(0.2, line(dict(tpv(50.5, 7.5, at(s)), status=8))) for s in range(1, 10)]

NON_ASCII_TIME = [(0.2, raw_line(tpv(52.1, 13.2, '2026-06-03T10:00:0\u00e9.000Z')))]

# One report too long to keep; then nothing.
ONE_LONG_LINE = [(0, b'{' + b'x' * (70 * 1024) + b'}\n')]

IMPLAUSIBLE_TIME = [(0, line(tpv(10.5, 20.5, '9999-12-31T23:59:59Z')))] + \
    [(0.3, line(tpv(11.5, 21.5, at(s)))) for s in range(1, 10)]

TWO_RECEIVERS = [(0 if s == 1 else 1.0, line(tpv(48.1, 11.5, at(s))) + line(no_fix(s, '/dev/ttyACM0')))
                 for s in range(1, 30)]

# The line's end is the first report's: that one is part of the line.
LONG_LINE = [(0, b'x' * (10 * 1024 * 1024) + line(tpv(40.5, -3.5, at(1))))] + \
    [(1.0, line(tpv(40.5, -3.5, at(s)))) for s in range(2, 30)]

REJECTED = [(0.2, line(r)) for _ in range(5) for r in (
    tpv(91.0, 13.2, at(1)),
    dict(tpv(52.1, 13.2, at(2)), lat='52.1'),
    tpv(52.1, 13.2, '1979-12-31T23:59:59.000Z'))]

# name, steps, where the first fix the worker signals is (None: none), how long to
# wait for it, and words the source's state or the probe's output must hold
CASES = [
    ('a POLL holding a fix two days old, then no fix', STALE_POLL, fix_at(52.1, 13.2), 20, []),
    ('a time of 9999, then sane fixes', IMPLAUSIBLE_TIME, fix_at(11.5, 21.5), 20,
     ['sends reports that are rejected (1 since the last one taken): a TPV: its time 9999-12-31T23:59:59Z is after']),
    ('two receivers, the second without a fix', TWO_RECEIVERS, fix_at(48.1, 11.5), 10, []),
    ('a 10 MB line, then a report a second', LONG_LINE, fix_at(40.5, -3.5), 30, []),
    ('reports that are all rejected', REJECTED, None, 4,
     ['STATE 3 gpsd at 127.0.0.1:', 'sends reports that are rejected']),
    ('a POLL holding a fix three days after its own time', FUTURE_POLL, None, 4,
     ["STATE 3 gpsd at 127.0.0.1:", "holds only a fix of 2026-06-06T10:00:00.000Z, 3 days after its clock's time, "
      "2026-06-03T10:00:00.000Z; no position report has come since"]),
    ('simulated and dead-reckoned positions, then a fix', NO_SATELLITES, fix_at(52.1, 13.2), 20, []),
    ('simulated positions only', SIMULATED, None, 4,
     ['STATE 3 gpsd at 127.0.0.1:', 'reports a simulated position (TPV status 8), which is not a fix']),
    ('a time with a letter beyond ASCII', NON_ASCII_TIME, None, 4,
     ['STATE 3 gpsd at 127.0.0.1:', 'a TPV: its time "2026-06-03T10:00:0\\u00e9.000Z" is not a time']),
    ('one line past 64 KiB', ONE_LONG_LINE, None, 4,
     ['STATE 3 gpsd at 127.0.0.1:', 'a line longer than a report can be (64 KiB)']),
]

# name, steps, words the companion's standard error must hold when its wait
# ends, and words it must not
COMPANION_CASES = [
    ('a POLL holding a fix three days after its own time', FUTURE_POLL,
     ["kivlode status: no fix from gpsd://127.0.0.1:", "holds only a fix of 2026-06-06T10:00:00.000Z",
      "; has the receiver been unplugged from gpsd since, or is gpsd's clock wrong?"], ['is gpsd running']),
    ('one line past 64 KiB', ONE_LONG_LINE, ['a line longer than a report can be (64 KiB)'],
     ['the receiver has no fix yet']),
]


class Probe:
    def __init__(self, probe, source):
        env = dict(os.environ, KIVLODE_GPS=source)
        self.process = subprocess.Popen(['wine', probe, 'watch', '300'], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        errors='replace')
        self.lines = queue.Queue()
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for text in self.process.stdout:
            self.lines.put((time.monotonic(), text.rstrip('\n')))
        self.lines.put((time.monotonic(), None))

    def wait_for(self, prefix, timeout):
        """(when, line) of the first line that starts with prefix."""
        end = time.monotonic() + timeout
        while True:
            try:
                when, text = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                return None, None
            if text is None:
                return None, None
            self.output.append(text)
            if text.startswith(prefix):
                return when, text

    def finish(self):
        self.process.stdin.close()
        while self.wait_for('\0', 60)[1] is not None:
            pass
        self.process.wait(60)
        return self.output


def run(probe, name, steps, expected, seconds, words):
    behaviour = scripted(steps)
    problems = []
    with GpsdLike(behaviour) as server:
        p = Probe(probe, server.source)
        if p.wait_for('STARTED', 60)[1] is None:
            output = p.finish()
            return ['the probe did not start (it ended with %s)' % p.process.returncode], output
        when, first = p.wait_for('FIX ', seconds)
        if expected is None and first is not None:
            problems.append('a fix was signalled: %s' % first)
        taken = ' '.join(first.split()[2:]) if first else None
        if expected is not None and taken != expected:
            problems.append('the first fix signalled was %r, not one at %s' % (first, expected))
        if expected is not None and taken == expected and steps is LONG_LINE:
            print('%s: the fix came %.2f s after the long line ended'
                  % (name, when - behaviour.sent[0]))
        output = p.finish()
    text = '\n'.join(output)
    for w in words:
        if w not in text:
            problems.append('no %r in the output' % w)
    return problems, output


RECORD_KEY = r'Software\Orm Instruments\kivLODE'


def forget_records():
    """No record under either root: what another test left there (a damaged
    one ends status with 5) is not this test's."""
    for root in ('HKLM', 'HKCU'):
        subprocess.run(['wine', 'reg', 'delete', root + '\\' + RECORD_KEY, '/f'], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=120)


def ask_companion(cli, steps, words, untrue):
    """kivlode status, as the launcher runs it, on a source of these steps."""
    forget_records()
    with GpsdLike(scripted(steps)) as server:
        env = dict(os.environ, KIVLODE_GPS=server.source, KIVLODE_COMMAND='kivlode')
        done = subprocess.run(['wine', cli, 'status', '--timeout', '3'], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
    said = done.stderr.decode(errors='replace')
    problems = [] if done.returncode == 3 else ['it ended with %s, not 3 (no fix)' % done.returncode]
    problems += ['no %r in what it said' % w for w in words if w not in said]
    problems += ['%r in what it said' % w for w in untrue if w in said]
    return problems, said.splitlines()


def report(name, problems, output):
    if problems:
        print('FAIL: %s: %s' % (name, '; '.join(problems)))
        print('\n'.join('    ' + o for o in output))
    else:
        print('ok: %s' % name)
    return not problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--probe', required=True)
    parser.add_argument('--cli', required=True)
    args = parser.parse_args()
    passed = True
    for name, steps, expected, seconds, words in CASES:
        passed &= report(name, *run(args.probe, name, steps, expected, seconds, words))
    for name, steps, words, untrue in COMPANION_CASES:
        passed &= report('the companion on ' + name, *ask_companion(args.cli, steps, words, untrue))
    sys.exit(0 if passed else 1)


if __name__ == '__main__':
    main()
