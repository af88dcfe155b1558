"""A dbus-daemon of a test's own, with no service it would start, and
python3-dbusmock's templates served on it as the system bus (BlueZ,
logind): the machine's own buses are never touched."""
import os
import subprocess

import waiting

# dbusmock is Debian's, for Debian's python3: not whichever python3 runs the test.
DEBIAN_PYTHON = "/usr/bin/python3"
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_bus(folder):
    """The daemon, listening in folder (made here), and its address."""
    os.makedirs(folder)
    config = os.path.join(folder, "bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(folder=folder))
    daemon = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork", "--nopidfile", "--print-address"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = daemon.stdout.readline().strip()
    daemon.stdout.close()
    if not address:
        raise AssertionError("dbus-daemon did not start")
    return daemon, address


def call(system_address, destination, path, method, *arguments):
    """A method call on that bus as the system bus; its reply's text, or an
    AssertionError with the error."""
    called = subprocess.run(["gdbus", "call", "--system", "--dest", destination, "--object-path", path, "--method",
                             method, *arguments], env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=system_address),
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    if called.returncode != 0:
        raise AssertionError("%s: %s" % (method, called.stderr))
    return called.stdout


def has_owner(system_address, name):
    return "true" in call(system_address, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.NameHasOwner", name)


class Mock:
    """A dbusmock template on the bus, once it owns its name; stop() ends it
    and waits until the name is free for the next."""

    def __init__(self, system_address, template, name):
        self.address, self.name = system_address, name
        self.process = subprocess.Popen([DEBIAN_PYTHON, "-m", "dbusmock", "--system", "--template", template],
                                        env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=system_address),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not waiting.wait_until(lambda: has_owner(system_address, name), 60):
            self.stop()
            raise AssertionError("timed out waiting for %s on the bus" % name)

    def stop(self):
        self.process.kill()
        self.process.wait()
        if not waiting.wait_until(lambda: not has_owner(self.address, self.name), 60):
            raise AssertionError("timed out waiting for %s to leave the bus" % self.name)
