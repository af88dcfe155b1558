#!/usr/bin/env python3
"""The GPS worker reading NMEA from a serial port: a pseudo-terminal that
Wine's prefix maps to a COM port, fed by this script as a receiver would.
The last epoch is followed by silence, not by a next time stamp. Once with
a probe that only watches, once with one that asks for the source's state
all the while, as a window's first paints do: that asking never opens the
port beside the source (Wine lets two handles hold a port that Windows
gives to one, so the opens are counted, by inotify)."""
import argparse
import ctypes
import os
import struct
import subprocess
import sys
import termios
import threading
import time
import tty

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'samples'))
from make_walk import sentence  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from waiting import wait_until  # noqa: E402


def epoch(second):
    time_of_day = '1200%02d.00' % second
    latitude = '5000.%02d00' % (second * 6)  # 50 N plus second / 1000 degrees
    return (sentence('GPGGA,%s,%s,N,00800.0000,E,1,08,0.9,100.0,M,47.0,M,,' % (time_of_day, latitude)) +
            sentence('GPRMC,%s,A,%s,N,00800.0000,E,3.5,45.0,150624,,,A' % (time_of_day, latitude)))


class OpenCounter:
    """Counts the opens of one file from now on. Closes are watched too:
    inotify merges an event with an unread one just like it."""
    IN_OPEN = 0x20
    IN_CLOSE = 0x08 | 0x10

    def __init__(self, path):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, path.encode(), self.IN_OPEN | self.IN_CLOSE) < 0:
            raise SystemExit('inotify: %s' % os.strerror(ctypes.get_errno()))

        self.opens = 0

    def count(self):
        """The opens seen until now."""
        try:
            while True:
                data = os.read(self.fd, 4096)
                for offset in range(0, len(data), 16):
                    _, mask, _, length = struct.unpack_from('iIII', data, offset)
                    self.opens += bool(mask & self.IN_OPEN)
        except BlockingIOError:
            pass
        return self.opens

    def close(self):
        os.close(self.fd)


def run(probe_path, port, mode):
    """Every line the probe printed, for six epochs played to COMport, and
    how often the port was opened meanwhile."""
    master, slave = os.openpty()
    tty.setraw(slave, termios.TCSANOW)
    link = os.path.join(os.environ['WINEPREFIX'], 'dosdevices', 'com%d' % port)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    opens = OpenCounter(os.ttyname(slave))
    try:
        env = dict(os.environ, KIVLODE_GPS='serial:COM%d,9600' % port)
        probe = subprocess.Popen(['wine', probe_path, mode, '60'], env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors='replace')
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(probe.stdout), daemon=True)
        reader.start()
        while not any(line.startswith('STARTED') for line in lines):
            if probe.poll() is not None:
                break
            time.sleep(0.1)
        # The driver looks for the port when the device opens, then its
        # source opens it and sets its speed: play six epochs, with a burst
        # of line noise between two of them, once it has.
        wait_until(lambda: (opens.count() >= 2 and termios.tcgetattr(slave)[5] == termios.B9600)
                   or probe.poll() is not None, 30)
        for second in range(1, 7):
            data = epoch(second)
            if second == 3:
                data = '\x00\xff\xb5\x62 noise $GPGGA,12\r\n' + data
            os.write(master, data.encode('latin-1'))
            time.sleep(0.3)
        # The last epoch is closed by the silence after it.
        last = 'FIX 2024-06-15T12:00:06.000Z'
        wait_until(lambda: any(line.startswith(last) for line in lines) or probe.poll() is not None, 30)
        probe.stdin.close()
        probe.wait(60)
        reader.join(10)
    finally:
        os.unlink(link)
        os.close(master)
        os.close(slave)
    seen = opens.count()
    opens.close()
    return lines, seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--probe', required=True)
    parser.add_argument('--port', type=int, default=40, help='the COM port number to map')
    args = parser.parse_args()

    expected = {('2024-06-15T12:00:%02d.000Z' % s, '%.9f' % (50 + s / 1000.0), '8.000000000') for s in range(1, 7)}
    for mode in ('watch', 'ask'):
        lines, opens = run(args.probe, args.port, mode)
        fixes = [line.split() for line in lines if line.startswith('FIX ')]
        seen = {(f[1], f[2], f[3]) for f in fixes}
        unexpected = seen - expected
        # The driver looks for the port when the device opens, then its
        # source opens it.
        if unexpected or ('2024-06-15T12:00:06.000Z', '50.006000000', '8.000000000') not in seen or opens > 2:
            print('FAIL (%s): fixes from the serial port: %s; not sent: %s; the port opened %d times' %
                  (mode, sorted(seen), sorted(unexpected), opens))
            print(''.join(lines))
            sys.exit(1)
        print('%s: fixes from the serial port: %d distinct, the last one closed by silence; the port opened %d times'
              % (mode, len(seen), opens))


if __name__ == '__main__':
    main()
