#!/usr/bin/env python3
"""The GPS worker reading NMEA from a serial port: a pseudo-terminal that
Wine's prefix maps to a COM port, fed by this script as a receiver would.
The last epoch is followed by silence, not by a next time stamp."""
import argparse
import os
import subprocess
import sys
import termios
import threading
import time
import tty


def sentence(body):
    checksum = 0
    for c in body.encode('ascii'):
        checksum ^= c
    return '$%s*%02X\r\n' % (body, checksum)


def epoch(second):
    time_of_day = '1200%02d.00' % second
    latitude = '5000.%02d00' % (second * 6)  # 50 N plus second / 1000 degrees
    return (sentence('GPGGA,%s,%s,N,00800.0000,E,1,08,0.9,100.0,M,47.0,M,,' % (time_of_day, latitude)) +
            sentence('GPRMC,%s,A,%s,N,00800.0000,E,3.5,45.0,150624,,,A' % (time_of_day, latitude)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--probe', required=True)
    parser.add_argument('--port', type=int, default=40, help='the COM port number to map')
    args = parser.parse_args()

    master, slave = os.openpty()
    tty.setraw(slave, termios.TCSANOW)
    link = os.path.join(os.environ['WINEPREFIX'], 'dosdevices', 'com%d' % args.port)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    try:
        env = dict(os.environ, KIVLODE_GPS='serial:COM%d,9600' % args.port)
        probe = subprocess.Popen(['wine', args.probe, 'watch', '60'], env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors='replace')
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(probe.stdout), daemon=True)
        reader.start()
        while not any(line.startswith('STARTED') for line in lines):
            if probe.poll() is not None:
                break
            time.sleep(0.1)
        # Give the driver time to open the port, then play six epochs with a
        # burst of line noise between two of them.
        time.sleep(1.5)
        for second in range(1, 7):
            data = epoch(second)
            if second == 3:
                data = '\x00\xff\xb5\x62 noise $GPGGA,12\r\n' + data
            os.write(master, data.encode('latin-1'))
            time.sleep(0.3)
        time.sleep(1.0)
        probe.stdin.close()
        probe.wait(60)
        reader.join(10)
    finally:
        os.unlink(link)
        os.close(master)
        os.close(slave)

    fixes = [line.split() for line in lines if line.startswith('FIX ')]
    seen = {(f[1], f[2], f[3]) for f in fixes}
    expected = {('2024-06-15T12:00:%02d.000Z' % s, '%.9f' % (50 + s / 1000.0), '8.000000000') for s in range(1, 7)}
    unexpected = seen - expected
    if unexpected or ('2024-06-15T12:00:06.000Z', '50.006000000', '8.000000000') not in seen:
        print('FAIL: fixes from the serial port: %s; not sent: %s' % (sorted(seen), sorted(unexpected)))
        print(''.join(lines))
        sys.exit(1)
    print('fixes from the serial port: %d distinct, the last one closed by silence' % len(seen))


if __name__ == '__main__':
    main()
