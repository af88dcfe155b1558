#!/usr/bin/env python3
"""The sample track is what its generator makes, and a believable walk:
valid checksums, one epoch a second, walking pace, course along the
direction of travel, back at the car at the end."""
import math
import subprocess
import sys

root = sys.argv[1]
track_path = root + "/samples/walk.nmea"
with open(track_path, "rb") as f:
    committed = f.read()
generated = subprocess.run([sys.executable, root + "/samples/make_walk.py"],
                           check=True, capture_output=True).stdout
failures = []


def fail(message):
    failures.append(message)


if generated != committed:
    fail("samples/walk.nmea differs from what samples/make_walk.py writes")


def degrees(text, hemisphere, width):
    value = int(text[:width]) + float(text[width:]) / 60.0
    return -value if hemisphere in "SW" else value


def distance_and_course(a, b):
    r = 6371008.8
    north = math.radians(b[0] - a[0]) * r
    east = math.radians(b[1] - a[1]) * r * math.cos(math.radians(a[0]))
    return math.hypot(north, east), math.degrees(math.atan2(east, north)) % 360.0


epochs = []  # (seconds of day, position or None, knots, course or None)
kinds_in_epoch = set()
for number, raw in enumerate(committed.decode("ascii").splitlines(), 1):
    if raw.startswith("#"):
        continue
    body, star, checksum = raw[1:].partition("*")
    value = 0
    for ch in body.encode("ascii"):
        value ^= ch
    if not raw.startswith("$") or not star or "%02X" % value != checksum:
        fail("line %d: bad sentence or checksum: %s" % (number, raw))
        continue
    fields = body.split(",")
    kind = fields[0]
    if kind == "GPRMC":
        if kinds_in_epoch and kinds_in_epoch != {"GPRMC", "GPGGA", "GPGSA"}:
            fail("line %d: epoch before it has %s" % (number, sorted(kinds_in_epoch)))
        kinds_in_epoch = set()
        hms = fields[1]
        seconds = int(hms[0:2]) * 3600 + int(hms[2:4]) * 60 + float(hms[4:])
        position = None
        if fields[2] == "A":
            position = (degrees(fields[3], fields[4], 2), degrees(fields[5], fields[6], 3))
        knots = float(fields[7]) if fields[7] else 0.0
        course = float(fields[8]) if fields[8] else None
        epochs.append((seconds, position, knots, course))
    kinds_in_epoch.add(kind)

fixes = [e for e in epochs if e[1] is not None]
if not epochs or not fixes:
    fail("no epochs or no fixes")
else:
    steps = {round(b[0] - a[0], 3) for a, b in zip(epochs, epochs[1:])}
    if steps != {1.0}:
        fail("epochs are not one second apart: %s" % sorted(steps))
    if not 180 <= len(epochs) <= 600:
        fail("%d epochs: not a walk of a few minutes" % len(epochs))
    if epochs[0][1] is not None:
        fail("the capture should start before the receiver has its fix")

    speeds, course_errors, far = [], [], 0.0
    car = fixes[0][1]
    for a, b in zip(fixes, fixes[1:]):
        metres, course = distance_and_course(a[1], b[1])
        far = max(far, distance_and_course(car, b[1])[0])
        if b[3] is not None:  # walking
            speeds.append(metres)
            reported_ms = b[2] * 1852.0 / 3600.0
            if not 1.2 <= reported_ms <= 1.6:
                fail("reported speed %.2f m/s is not a walk" % reported_ms)
            course_errors.append(abs((course - b[3] + 180.0) % 360.0 - 180.0))
        elif metres > 1.0:
            fail("moved %.2f m while standing" % metres)
    speeds.sort()
    median = speeds[len(speeds) // 2]
    if not 1.2 <= median <= 1.6:
        fail("median walking pace %.2f m/s" % median)
    if max(speeds) > 3.0:
        fail("a jump of %.1f m in one second" % max(speeds))
    course_errors.sort()
    if course_errors[len(course_errors) // 2] > 20.0:
        fail("course does not follow the walk: median error %.1f deg"
             % course_errors[len(course_errors) // 2])
    if not 100.0 <= far <= 400.0:
        fail("farthest point %.0f m from the car" % far)
    home = distance_and_course(car, fixes[-1][1])[0]
    if home > 5.0:
        fail("the walk ends %.1f m from the car" % home)
    print("%d epochs, %d fixes, median pace %.2f m/s, farthest %.0f m, ends %.1f m from the car"
          % (len(epochs), len(fixes), median, far, home))

for message in failures:
    print("FAIL:", message)
sys.exit(1 if failures else 0)
