#!/usr/bin/env python3
"""Writes the sample track: a receiver in a parked car that gets its fix, a
walk of a few minutes away from the car, a short stop, and the walk back.
One epoch a second (RMC, GGA, GSA), walking pace, course over ground from
the direction of travel, a little receiver noise. Deterministic: the same
file every time.

    samples/make_walk.py > samples/walk.nmea
    samples/make_walk.py --minutes 21 > long.nmea   # the same walk, longer legs
"""
import math
import random
import sys
from datetime import datetime, timedelta, timezone

# The car: a car park at the edge of a town.
CAR = (46.521380, 6.633750)
START = datetime(2024, 5, 18, 9, 41, 50, tzinfo=timezone.utc)
EARTH_RADIUS = 6371008.8  # metres, mean; plenty for a few hundred metres

# Legs walked from the car: (course in degrees, length in metres).
OUTWARD = [(62.0, 70.0), (18.0, 90.0), (75.0, 45.0)]
PAUSE_AT_END = 12       # seconds standing still before turning round
NO_FIX_EPOCHS = 4       # receiver still acquiring when the capture starts
PARKED_EPOCHS = 6       # fixed, standing at the car


def offset(position, course_deg, metres):
    lat, lon = position
    c = math.radians(course_deg)
    dlat = metres * math.cos(c) / EARTH_RADIUS
    dlon = metres * math.sin(c) / (EARTH_RADIUS * math.cos(math.radians(lat)))
    return lat + math.degrees(dlat), lon + math.degrees(dlon)


def legs_there_and_back(scale):
    outward = [(course, length * scale) for course, length in OUTWARD]
    back = [((course + 180.0) % 360.0, length) for course, length in reversed(outward)]
    return outward, back


def scale_for(minutes):
    """The legs' stretch for a track of about `minutes`, there and back."""
    fixed = NO_FIX_EPOCHS + 2 * PARKED_EPOCHS + PAUSE_AT_END
    walking = 2 * sum(length for _, length in OUTWARD) / 1.4
    return max(1.0, (minutes * 60 - fixed) / walking)


def walk(rng, legs, start):
    """Yields (position, speed m/s, course) once a second along the legs,
    at a steady pace that ends exactly at the last leg's end."""
    total = sum(length for _, length in legs)
    paces = [rng.uniform(1.30, 1.50) for _ in range(round(total / 1.4))]
    scale = total / sum(paces)
    leg, along, position = 0, 0.0, start
    for pace in paces:
        step = pace * scale
        while step > 1e-9:
            course, length = legs[leg]
            part = min(step, length - along)
            position = offset(position, course, part)
            walked = course
            along += part
            step -= part
            if along >= length - 1e-9 and leg + 1 < len(legs):
                leg, along = leg + 1, 0.0
        yield position, pace * scale, walked


def epochs(scale=1.0):
    """(time, position or None, speed m/s, course or None) per epoch."""
    rng = random.Random(20240518)
    t = START
    for _ in range(NO_FIX_EPOCHS):
        yield t, None, 0.0, None
        t += timedelta(seconds=1)
    for _ in range(PARKED_EPOCHS):
        yield t, CAR, 0.0, None
        t += timedelta(seconds=1)
    outward, back = legs_there_and_back(scale)
    far = CAR
    for position, speed, course in walk(rng, outward, CAR):
        far = position
        yield t, position, speed, course
        t += timedelta(seconds=1)
    for _ in range(PAUSE_AT_END):
        yield t, far, 0.0, None
        t += timedelta(seconds=1)
    for position, speed, course in walk(rng, back, far):
        yield t, position, speed, course
        t += timedelta(seconds=1)
    for _ in range(PARKED_EPOCHS):
        yield t, CAR, 0.0, None
        t += timedelta(seconds=1)


def sentence(body):
    checksum = 0
    for ch in body.encode("ascii"):
        checksum ^= ch
    return "$%s*%02X\r\n" % (body, checksum)


def nmea_angle(value, is_lat):
    hemisphere = ("N" if value >= 0 else "S") if is_lat else ("E" if value >= 0 else "W")
    value = abs(value)
    degrees = int(value)
    minutes = (value - degrees) * 60.0
    width = 2 if is_lat else 3
    return "%0*d%08.5f" % (width, degrees, minutes), hemisphere


class Noise:
    """Slowly wandering receiver error of a metre or so."""

    def __init__(self, rng):
        self.rng = rng
        self.north = 0.0
        self.east = 0.0

    def apply(self, position, moving):
        if not moving:  # a receiver's static hold: no wander while still
            return offset(offset(position, 0.0, self.north), 90.0, self.east)
        self.north = 0.85 * self.north + self.rng.gauss(0.0, 0.35)
        self.east = 0.85 * self.east + self.rng.gauss(0.0, 0.35)
        shifted = offset(position, 0.0, self.north)
        return offset(shifted, 90.0, self.east)


SATELLITES = [3, 6, 9, 12, 17, 19, 22, 25, 31]


def epoch_sentences(t, position, speed, course, noise):
    hms = t.strftime("%H%M%S") + ".00"
    date = t.strftime("%d%m%y")
    if position is None:
        return [
            sentence("GPRMC,%s,V,,,,,,,%s,,,N" % (hms, date)),
            sentence("GPGGA,%s,,,,,0,00,99.99,,,,,," % hms),
            sentence("GPGSA,A,1,%s,99.99,99.99,99.99" % ",".join([""] * 12)),
        ]
    lat, lon = noise.apply(position, course is not None)
    lat_text, ns = nmea_angle(lat, True)
    lon_text, ew = nmea_angle(lon, False)
    knots = speed * 3600.0 / 1852.0
    course_text = "%.1f" % course if course is not None else ""
    used = ",".join(["%02d" % s for s in SATELLITES] + [""] * (12 - len(SATELLITES)))
    return [
        sentence("GPRMC,%s,A,%s,%s,%s,%s,%.3f,%s,%s,,,A"
                 % (hms, lat_text, ns, lon_text, ew, knots, course_text, date)),
        sentence("GPGGA,%s,%s,%s,%s,%s,1,%02d,0.92,412.3,M,48.9,M,,"
                 % (hms, lat_text, ns, lon_text, ew, len(SATELLITES))),
        sentence("GPGSA,A,3,%s,1.63,0.92,1.35" % used),
    ]


def main():
    scale = 1.0
    if len(sys.argv) == 3 and sys.argv[1] == "--minutes":
        scale = scale_for(float(sys.argv[2]))
    noise = Noise(random.Random(7))
    out = sys.stdout
    out.write("# kivLODE sample track: parked car, a walk away and back, 1 Hz.\n")
    out.write("# Made by samples/make_walk.py; regenerate with it, do not edit.\n")
    for t, position, speed, course in epochs(scale):
        for line in epoch_sentences(t, position, speed, course, noise):
            out.write(line)


if __name__ == "__main__":
    main()
