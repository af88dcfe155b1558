"""A small gpsd-like server on loopback, for what a real gpsd cannot be made
to send: each connection its own fix, one report and then silence, or a
flood. It answers no requests; it sends what its behaviour says as soon as a
client connects.

  with GpsdLike(one_fix_each) as server:
      server.source          # "gpsd://127.0.0.1:PORT"
      server.connections     # how many clients came

Behaviours take the connection's number (0, 1, ...) and a send function;
they return when they are done with the connection, which then stays open
and silent until the client leaves or the server stops.
"""
import json
import os
import socket
import threading
import time


def tpv(fix):
    """One TPV report of a 3D fix: fix is (lat, lon, "YYYY-MM-DDTHH:MM:SS.sssZ")."""
    lat, lon, when = fix
    return (json.dumps({"class": "TPV", "device": "/dev/ttyFAKE", "mode": 3, "time": when,
                        "lat": lat, "lon": lon, "altMSL": 100.0, "track": 90.0, "speed": 1.0})
            + "\n").encode()


def distinct_fix(k, round_number=0):
    """Connection k's own fix: position (10 + k, 20 + k), time at minute k;
    for k up to 79, where the latitude is still one."""
    return (10.0 + k + round_number / 100.0, 20.0 + k + round_number / 100.0,
            "2024-06-01T%02d:%02d:%02d.000Z" % (8 + round_number % 10, k % 60, (7 * k + round_number) % 60))


def one_fix_each(round_number=0, together=1, gap=0.0):
    """Each connection gets its own fix once, then silence. The fixes go out
    once `together` clients have come (or after 20 s), last come first,
    `gap` seconds apart: a shared signal then tends to wake a waiter whose
    own fix is still to come."""
    barrier = threading.Barrier(together, timeout=20)

    def behaviour(k, send):
        if k < together:
            try:
                barrier.wait()
            except threading.BrokenBarrierError:
                pass
            time.sleep((together - 1 - k) * gap)
        send(tpv(distinct_fix(k, round_number)))
    return behaviour


def no_fix_flood(k, send):
    """Reports that are never a fix, as fast as the client takes them."""
    n = 0
    while True:
        n += 1
        send(("{\"class\":\"TPV\",\"device\":\"/dev/ttyFAKE\",\"mode\":1,\"time\":\"2024-06-01T%02d:%02d:%02d.%03dZ\"}\n"
              % (n // 3600000 % 24, n // 60000 % 60, n // 1000 % 60, n % 1000)).encode() * 64)


def malformed_flood(k, send):
    """Lines that are no JSON, and JSON that is no report, without end."""
    chunk = b"{\"class\":\"TPV\",\"mode\":3,\"lat\":\n" + b"not json at all\n" + b"{\"class\":7}\n" + os.urandom(64) + b"\n"
    while True:
        send(chunk * 64)


def scripted(steps):
    """A behaviour that plays (pause in seconds, bytes) steps in order to
    every connection; `sent` holds the monotonic time each step was sent."""
    sent = []

    def behaviour(k, send):
        for pause, data in steps:
            time.sleep(pause)
            send(data)
            sent.append(time.monotonic())
    behaviour.sent = sent
    return behaviour


def endless_line(k, send):
    """One line that never ends, as fast as the client takes it."""
    chunk = b"x" * 65536
    while True:
        send(chunk)


class GpsdLike:
    def __init__(self, behaviour):
        self.behaviour = behaviour
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        self.connections = 0
        self.clients = []
        self.lock = threading.Lock()
        self.stopped = threading.Event()
        threading.Thread(target=self.accept, daemon=True).start()

    @property
    def source(self):
        return "gpsd://127.0.0.1:%d" % self.port

    def accept(self):
        while not self.stopped.is_set():
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                k = self.connections
                self.connections += 1
                self.clients.append(client)
            threading.Thread(target=self.serve, args=(k, client), daemon=True).start()

    def serve(self, k, client):
        try:
            self.behaviour(k, client.sendall)
            # Silence: keep the connection until the client goes.
            while not self.stopped.is_set() and client.recv(4096):
                pass
        except OSError:
            pass

    def stop(self):
        self.stopped.set()
        self.listener.close()
        with self.lock:
            for client in self.clients:
                try:
                    client.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                client.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
