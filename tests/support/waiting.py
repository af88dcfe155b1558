"""What the Python tests and benchmarks share and need no environment for:
a wait for a condition with a deadline, and a free loopback port."""
import socket
import time


def wait_until(condition, timeout, interval=0.1):
    """Calls condition() until it gives a true value or `timeout` seconds have
    passed; gives its last value, false on a time-out, so that a caller can
    say what it waited for."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


def free_port():
    """A loopback port nobody listens on now, chosen by the system."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
