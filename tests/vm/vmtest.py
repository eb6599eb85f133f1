#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Upgrades through Debian's own kernel drivers, in a QEMU guest without KVM.

The guest runs the kernel of Debian's linux-image-amd64 with the real ftdi_sio driver: QEMU
emulates an FTDI FT232 on an xHCI bus (/dev/ttyUSB0; three more join it for the station on four
adapters) and a 16550 on PCI (/dev/ttyS*). The host side of each is a unix socket that socat joins
to a waypatch-devsim pseudo-terminal. QMP unplugs and plugs the FTDIs as a hand would. The guest boots once and runs every scenario; each is checked
from what the guest prints on its console and from the images the simulator received.

    tests/vm/vmtest.py --build build [--only NAME ...]

WAYPATCH_VM_SKIP (names separated by spaces or commas) skips scenarios; a skipped scenario still
prints what it saw. Exit status 0 when every scenario that ran passed.
"""

import argparse
import hashlib
import json
import lzma
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
GUEST = Path(__file__).resolve().parent / "guest"

# The modules the guest loads (with what they depend on): the USB serial adapter, and the virtio
# console that carries the host's commands. The 8250 core and its PCI driver are built into
# Debian's kernel.
WANTED_MODULES = ["xhci_pci", "ftdi_sio", "virtio_pci", "virtio_console"]
# What is unpacked from the kernel package.
KERNEL_PARTS = ["./boot/vmlinuz-*", "*/kernel/drivers/usb/*", "*/kernel/drivers/virtio/*",
                "*/kernel/drivers/char/virtio_console.ko*"]

PACKAGE_VERSION = b"V200"
PROGRAM_LENGTH = 3000  # 47 blocks of 64 bytes, the last one padded
GPS_LENGTH = 20000  # 79 blocks of 256 bytes, the last one padded
UNPLUG_AT_GPS_BLOCK = 40
# The emulated FT232s, each on its own root port of the xHCI (which has four for full-speed
# devices) with its own socket: the first is plugged in at boot and serves every scenario, the
# others join it for the station on four adapters.
ADAPTERS = 4


def adapter_id(i):
    return "adapter" if i == 0 else f"adapter{i + 1}"


def adapter_chardev(i):
    return "ftdi" if i == 0 else f"ftdi{i + 1}"


def adapter_serial(i):
    return f"WP{i + 1:04d}"  # its USB serial number



TEXT_NO_RESPONSE_BOX = "对不起，设备没有响应，请重新升级！"
TEXT_SUCCESS = "升级成功"
TEXT_DISCONNECTED = "断开"

SCENARIOS = ["low-latency", "default-port", "unplug", "replug", "uart", "station", "station-four"]


def record_lines(c, cmd):
    """The station's record lines the guest passed on, each noted and parsed; a line that is not
    JSON fails the check."""
    records = []
    for line in cmd.values("record"):
        c.note(f"record: {line}")
        try:
            records.append(json.loads(line))
        except ValueError:
            c.check(False, f"record line is JSON: {line}")
    return records


def log(text):
    print(text, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, text=True, capture_output=True, **kw).stdout


# --- the kernel ---------------------------------------------------------------------------------


def kernel_package():
    """The kernel package linux-image-amd64 depends on now (the apt lists are read again once
    when they name none)."""
    for attempt in range(2):
        out = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], text=True,
                             capture_output=True).stdout
        m = re.search(r"Depends:\s*(linux-image-\S+)", out)
        if m:
            return m.group(1)
        if attempt == 0:
            subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=900", "update", "-qq"], check=True)
    raise SystemExit("vmtest: apt knows no package behind linux-image-amd64")


def module_dependencies(path):
    data = path.read_bytes()
    if path.suffix == ".xz":
        data = lzma.decompress(data)
    for field in data.split(b"\0"):
        if field.startswith(b"depends="):
            return [d for d in field[len(b"depends="):].decode().split(",") if d]
    return []


def fetch_kernel(cache):
    """Downloads and unpacks (without installing) the kernel package once; returns the folder with
    boot/ and lib/modules/. apt checks the package against its signed lists."""
    name = kernel_package()
    release = name[len("linux-image-"):]
    folder = cache / name
    stamp = folder / ".unpacked"
    if stamp.exists() and stamp.read_text() == "\n".join(KERNEL_PARTS):
        return folder, release
    for old in cache.glob("linux-image-*"):
        shutil.rmtree(old)  # an older kernel, or one half unpacked
    download = cache / "download"
    shutil.rmtree(download, ignore_errors=True)
    download.mkdir(parents=True)
    try:
        shutil.chown(download, user="_apt")  # apt fetches as its own unprivileged user
    except (LookupError, PermissionError):
        pass
    log(f"vmtest: downloading {name}")
    subprocess.run(["apt-get", "download", "-q", name], cwd=download, check=True)
    deb = next(download.glob("*.deb"))
    folder.mkdir(parents=True)
    tarfile = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", str(deb)], stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", str(folder), "--wildcards", *KERNEL_PARTS], stdin=tarfile.stdout, check=True)
    if tarfile.wait() != 0:
        raise SystemExit(f"vmtest: dpkg-deb could not read {deb}")
    shutil.rmtree(download)
    stamp.write_text("\n".join(KERNEL_PARTS))
    return folder, release


def module_load_order(kernel, release):
    """The wanted modules and their dependencies, each after what it needs, as paths under
    lib/modules."""
    index = {}
    for path in kernel.glob(f"**/modules/{release}/kernel/**/*.ko*"):
        index[path.name.split(".ko")[0].replace("-", "_")] = path
    order = []

    def visit(name):
        key = name.replace("-", "_")
        if key not in index:
            raise SystemExit(f"vmtest: module {name} is not in the unpacked kernel tree")
        if index[key] in order:
            return
        for dep in module_dependencies(index[key]):
            visit(dep)
        order.append(index[key])

    for name in WANTED_MODULES:
        visit(name)
    return order


# --- the guest's file system ---------------------------------------------------------------------


class Cpio:
    """An initramfs in the kernel's "newc" cpio format, written without root rights (the console
    device node included)."""

    def __init__(self, out):
        self.out = out
        self.ino = 1
        self.done = set()

    def _entry(self, name, mode, data=b"", uid=0, gid=0, rdev=(0, 0)):
        encoded = name.encode() + b"\0"
        fields = (self.ino, mode, uid, gid, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(encoded), 0)
        header = b"070701" + b"".join(b"%08x" % v for v in fields)
        self.ino += 1
        self.out.write(header + encoded)
        self.out.write(b"\0" * (-(len(header) + len(encoded)) % 4))
        self.out.write(data)
        self.out.write(b"\0" * (-len(data) % 4))

    def directory(self, name, mode=0o755, uid=0, gid=0):
        name = name.strip("/")
        if not name or name in self.done:
            return
        self.directory(os.path.dirname(name))
        self.done.add(name)
        self._entry(name, 0o040000 | mode, uid=uid, gid=gid)

    def file(self, name, data, mode=0o644):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        if name not in self.done:
            self.done.add(name)
            self._entry(name, 0o100000 | mode, data)

    def symlink(self, name, target):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self.done.add(name)
        self._entry(name, 0o120000 | 0o777, target.encode())

    def char_device(self, name, major, minor, mode=0o600):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self.done.add(name)
        self._entry(name, 0o020000 | mode, rdev=(major, minor))

    def close(self):
        self._entry("TRAILER!!!", 0)


def shared_libraries(binary):
    """The libraries ldd lists for a binary, the dynamic loader included: (path in the guest, path
    on the host)."""
    libs = []
    for line in run(["ldd", str(binary)]).splitlines():
        m = re.match(r"\s*(?:\S+ => )?(/\S+) \(0x", line)
        if m:
            libs.append(m.group(1))
    return libs


def stripped(binary, work):
    out = work / (binary.name + ".stripped")
    subprocess.run(["objcopy", "--strip-debug", str(binary), str(out)], check=True)
    return out


def make_package(path):
    rng = random.Random(20261215)
    program = bytes(rng.randrange(256) for _ in range(PROGRAM_LENGTH))
    gps = bytes(rng.randrange(256) for _ in range(GPS_LENGTH))
    header = PACKAGE_VERSION + b"".join(
        v.to_bytes(4, "big") for v in (20, 20 + PROGRAM_LENGTH, PROGRAM_LENGTH, GPS_LENGTH))
    path.write_bytes(header + program + gps)

    def padded(data, block):
        return data + b"\xff" * (-len(data) % block)

    return padded(program, 64), padded(gps, 256)


def make_initramfs(path, build, work, kernel, release, package):
    cli = stripped(build / "waypatch-cli", work)
    busybox = Path(shutil.which("busybox") or "/bin/busybox")
    ldd = subprocess.run(["ldd", str(busybox)], text=True, capture_output=True)
    if "not a dynamic executable" not in ldd.stdout + ldd.stderr:
        raise SystemExit(f"vmtest: {busybox} is not static (busybox-static)")
    setserial = Path(shutil.which("setserial") or "/bin/setserial")
    with open(path, "wb") as out:
        cpio = Cpio(out)
        for d in ("proc", "sys", "dev", "tmp", "root", "pkg"):
            cpio.directory(d)
        cpio.directory("home/tester", uid=1000, gid=1000)
        cpio.char_device("dev/console", 5, 1)
        cpio.file("bin/busybox", busybox.read_bytes(), 0o755)
        cpio.symlink("bin/sh", "busybox")
        cpio.file("init", (GUEST / "init").read_bytes(), 0o755)
        cpio.file("loop.sh", (GUEST / "loop.sh").read_bytes())
        cpio.file("etc/passwd", b"root:x:0:0:root:/root:/bin/sh\n"
                                b"tester:x:1000:1000:tester:/home/tester:/bin/sh\n")
        cpio.file("etc/group", b"root:x:0:\ndialout:x:20:tester\ntester:x:1000:\n")
        # As Debian's udev rules do: serial devices belong to dialout.
        cpio.file("etc/mdev.conf", b"ttyUSB[0-9]* root:dialout 0660\nttyACM[0-9]* root:dialout 0660\n"
                                   b"ttyS[0-9]* root:dialout 0660\n")
        cpio.file("usr/bin/waypatch-cli", cli.read_bytes(), 0o755)
        cpio.file("bin/setserial", setserial.read_bytes(), 0o755)
        for binary in (cli, setserial):
            for lib in shared_libraries(binary):
                cpio.file(lib, Path(lib).read_bytes(), 0o755)
        cpio.file("pkg/v200.dat", package.read_bytes())
        order = []
        for module in module_load_order(kernel, release):
            data = module.read_bytes()
            name = module.name
            if name.endswith(".xz"):
                data, name = lzma.decompress(data), name[:-3]
            relative = f"{release}/{name}"
            cpio.file(f"lib/modules/{relative}", data)
            order.append(relative)
        cpio.file("lib/modules/load-order", ("\n".join(order) + "\n").encode())
        cpio.close()
    return order


# --- talking to the guest ------------------------------------------------------------------------


class Console:
    """The guest's serial console: commands go in, every line that comes out is kept with the
    host's time of arrival (and written to console.log)."""

    def __init__(self, proc, logfile):
        self.proc = proc
        self.lines = []
        self.cond = threading.Condition()
        self.logfile = open(logfile, "w", encoding="utf-8")
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n").replace("\r", "")
            now = time.monotonic()
            self.logfile.write(f"{now:.3f} {line}\n")
            self.logfile.flush()
            with self.cond:
                self.lines.append((now, line))
                self.cond.notify_all()
        with self.cond:
            self.lines.append((time.monotonic(), None))
            self.cond.notify_all()

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def mark(self):
        with self.cond:
            return len(self.lines)

    def wait_for(self, pattern, timeout, start=0):
        """The first line from index start matching pattern: (host time, match); None on time-out
        or when QEMU ended."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        i = start
        with self.cond:
            while True:
                while i < len(self.lines):
                    t, line = self.lines[i]
                    i += 1
                    if line is None:
                        return None
                    m = regex.search(line)
                    if m:
                        return t, m
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def tagged(self, tag, start=0):
        prefix = f"@@{tag} "
        with self.cond:
            return [line[len(prefix):] for _, line in self.lines[start:]
                    if line is not None and line.startswith(prefix)]


class GuestCommand:
    def __init__(self, console, tag, text):
        self.console = console
        self.tag = tag
        self.start = console.mark()
        self.sent = time.monotonic()
        command, *arguments = text.split()
        console.send(" ".join([command, tag, *arguments]) + "\n")

    def finish(self, timeout):
        found = self.console.wait_for(rf"^@@{re.escape(self.tag)} end rc=(\d+)", timeout, self.start)
        if not found:
            raise GuestError(f"guest command {self.tag} did not end within {timeout} s")
        self.ended = found[0]
        self.rc = int(found[1].group(1))
        self.lines = self.console.tagged(self.tag, self.start)
        return self

    def values(self, key):
        return [line[len(key) + 1:] for line in self.lines if line.startswith(key + " ")]

    def exit(self):
        """rc, guest start and end (s since boot) of the program run, from the "exit" line."""
        for line in self.values("exit"):
            m = re.match(r"rc=(\d+) start=([\d.]+) end=([\d.]+)", line)
            if m:
                return int(m.group(1)), float(m.group(2)), float(m.group(3))
        return None


class GuestError(Exception):
    pass


class Qmp:
    def __init__(self, path, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(str(path))
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.buffer = b""
        self.events = []
        self._message()  # the greeting
        self.execute("qmp_capabilities")

    def _message(self, timeout=20):
        self.sock.settimeout(timeout)
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise GuestError("QMP connection closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def execute(self, command, **arguments):
        message = {"execute": command}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self._message()
            if "event" in reply:
                self.events.append(reply)
            elif "error" in reply:
                raise GuestError(f"QMP {command}: {reply['error']}")
            elif "return" in reply:
                return reply["return"]

    def wait_event(self, name, timeout=10, device=None):
        """The next event called name (about the device with that id, when given)."""
        deadline = time.monotonic() + timeout
        while True:
            for e in self.events:
                if e["event"] == name and (device is None or e.get("data", {}).get("device") == device):
                    self.events.remove(e)
                    return e
            left = deadline - time.monotonic()
            if left <= 0:
                raise GuestError(f"no QMP event {name} within {timeout} s")
            reply = self._message(left)
            if "event" in reply:
                self.events.append(reply)


class Device:
    """A waypatch-devsim on a pseudo-terminal, joined by socat to the unix socket behind one of the
    guest's serial ports."""

    def __init__(self, build, folder, name, chardev_socket, *options):
        self.program = folder / f"{name}.program"
        self.gps = folder / f"{name}.gps"
        self.frames = folder / f"{name}.frames"
        relay_log = folder / f"{name}.relay"
        for old in (self.program, self.gps, self.frames, relay_log):
            old.unlink(missing_ok=True)  # an image left from an earlier run must not pass for this one
        self.devsim = subprocess.Popen(
            [str(build / "waypatch-devsim"), "--program-out", str(self.program), "--gps-out",
             str(self.gps), "--log", str(self.frames), *options],
            stdout=subprocess.PIPE, text=True)
        self.relay = None
        try:
            pty = self.devsim.stdout.readline().strip()
            if not pty.startswith("/dev/"):
                raise GuestError(f"waypatch-devsim did not start ({pty!r})")
            with open(relay_log, "w") as err:
                self.relay = subprocess.Popen(
                    ["socat", "-d", "-d", f"UNIX-CONNECT:{chardev_socket}", f"OPEN:{pty},raw,echo=0"], stderr=err)
            # QEMU drops what the guest sends while no one is connected: wait for the join.
            deadline = time.monotonic() + 10
            while "starting data transfer loop" not in relay_log.read_text():
                if self.relay.poll() is not None or time.monotonic() > deadline:
                    raise GuestError(f"socat did not join {chardev_socket} to {pty}: {relay_log.read_text()}")
                time.sleep(0.01)
        except BaseException:
            self.stop()
            raise

    def frames_log(self):
        try:
            return self.frames.read_text().splitlines()
        except FileNotFoundError:
            return []

    def wait_frame(self, prefix, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(line.startswith(prefix) for line in self.frames_log()):
                return True
            time.sleep(0.005)
        return False

    def stop(self):
        for proc in (self.relay, self.devsim):
            if proc is None:
                continue
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def images(self):
        read = lambda p: p.read_bytes() if p.exists() else b""
        return read(self.program), read(self.gps)


# --- the scenarios -------------------------------------------------------------------------------


class Checks:
    def __init__(self, counted=True):
        self.failed = []
        self.counted = counted

    def check(self, ok, what):
        log(f"    {'ok  ' if ok else 'FAIL' if self.counted else 'miss'} {what}")
        if not ok:
            self.failed.append(what)
        return ok

    def note(self, text):
        log(f"    .... {text}")


class Harness:
    def __init__(self, build, work, run_dir, package, expected, console):
        self.build = build
        self.work = work
        self.run_dir = run_dir
        self.package_sha256 = hashlib.sha256(package.read_bytes()).hexdigest()
        self.expected = expected
        self.console = console
        self.qmp = None
        self.count = 0
        self.plugged = {0}  # the adapters plugged in, by index
        self.devices = []

    def tag(self, name):
        self.count += 1
        return f"{name}{self.count}"

    def guest(self, text, timeout=30, name="cmd"):
        return GuestCommand(self.console, self.tag(name), text).finish(timeout)

    def device(self, name, chardev, *options):
        dev = Device(self.build, self.work, name, self.run_dir / f"{chardev}.sock", *options)
        self.devices.append(dev)
        return dev

    def unplug(self, i=0):
        self.qmp.execute("device_del", id=adapter_id(i))
        self.qmp.wait_event("DEVICE_DELETED", device=adapter_id(i))
        self.plugged.discard(i)

    def plug(self, i=0):
        self.qmp.execute("device_add", **adapter_properties(i))
        self.plugged.add(i)

    def wait_node(self, path, state, seconds, c):
        ok = self.guest(f"wait {path} {state} {seconds}", seconds + 10).rc == 0
        c.check(ok, f"{path} {state} in the guest within {seconds} s")
        return ok

    def settings(self, run, c):
        """The driver's settings the guest read before, during and after a run, each "LATENCY/FLAG"
        split in two."""
        split = lambda text: [word.split("/") for word in text.split()]
        before = split(" ".join(run.values("settings-before")))
        during = split(" ".join(run.values("settings-during")))
        after = split(" ".join(run.values("settings-after")))
        show = lambda readings: " ".join("/".join(r) for r in readings)
        c.note(f"driver settings (latency_timer/flag) before the run: {show(before)}; every 50 ms during "
               f"it: {show(during)}; after it: {show(after)}")
        return (before[0] if before else None), during, (after[0] if after else None)

    def kernel_port_queries(self):
        """A function counting the version queries written to ttyS0 (the kernel's log port, a
        file on the host) from now on."""
        kernel_log = self.work / "kernel.log"
        start = kernel_log.stat().st_size
        query = b"\x69\x00\x00\x00" + PACKAGE_VERSION

        def count():
            with open(kernel_log, "rb") as f:
                f.seek(start)
                return f.read().count(query)

        return count

    def check_upgrade(self, c, run, dev, want_rc=0):
        result = run.exit()
        out = run.values("out")
        if not c.check(result is not None, "the guest reports the program's end"):
            return
        rc, start, end = result
        c.check(rc == want_rc, f"waypatch-cli exit status {rc} (want {want_rc}), {end - start:.2f} s in the guest")
        if want_rc == 0:
            c.check(any(TEXT_SUCCESS in line for line in out), f"output has \"{TEXT_SUCCESS}\"")
            program, gps = dev.images()
            c.check(program == self.expected[0], f"program image byte for byte ({len(program)} of "
                                                 f"{len(self.expected[0])} bytes)")
            c.check(gps == self.expected[1], f"GPS image byte for byte ({len(gps)} of {len(self.expected[1])} bytes)")
        for line in out:
            c.note(f"out: {line}")

    # Scenario: the low-latency request reaches ftdi_sio. A paced device keeps the run going long
    # enough to read the driver's setting while the port is open. Runs first, on a fresh adapter.
    def scenario_low_latency(self, c, skipped):
        self.wait_node("/dev/ttyUSB0", "present", 30, c)
        ports = self.guest("ports")
        for line in ports.values("tty") + ports.values("node"):
            c.note(f"guest: {line}")
        dev = self.device("low-latency", "ftdi", "--paced")
        run = self.guest("upgrade - ttyUSB0", 60)
        dev.stop()
        before, during, after = self.settings(run, c)
        # latency_timer shows 1 only while ASYNC_LOW_LATENCY is set; before the first open it is
        # what the adapter reported when it was probed (QEMU's FT232 says 0, a real one 16).
        c.check(before and before[0] != "1" and before[1] == "normal", "before the run: no low latency")
        c.check(["1", "low_latency"] in during, "during the run: latency_timer 1 and the low_latency flag")
        self.check_upgrade(c, run, dev)

    # Scenario: no --port and no WAYPATCH_PORTS: the default port list has /dev/ttyUSB0 as COM1.
    def scenario_default_port(self, c, skipped):
        self.wait_node("/dev/ttyUSB0", "present", 30, c)
        dev = self.device("default-port", "ftdi")
        queries = self.kernel_port_queries()
        run = self.guest("upgrade - -", 60)
        dev.stop()
        self.check_upgrade(c, run, dev)
        # Every port is asked at once: the motherboard's port gets the one version query, nothing more.
        c.check(queries() <= 1, f"USB adapter first: no more than one version query sent to ttyS0 ({queries()})")

    # Scenario: the adapter is pulled out in the middle of the GPS data.
    def scenario_unplug(self, c, skipped):
        self.wait_node("/dev/ttyUSB0", "present", 30, c)
        dev = self.device("unplug", "ftdi", "--paced")
        cmd = GuestCommand(self.console, self.tag("upgrade"), "upgrade - -")
        if not c.check(dev.wait_frame(f"gps index={UNPLUG_AT_GPS_BLOCK} ", 60),
                       f"the device received GPS block {UNPLUG_AT_GPS_BLOCK}"):
            cmd.finish(60)
            dev.stop()
            return
        unplugged = time.monotonic()
        self.unplug()
        c.note(f"device_del done {time.monotonic() - unplugged:.3f} s after the block")
        # Skipped, the run is not waited for: today it ends only when the watchdog gives up.
        patience = 2.5 if skipped else 40
        ended = self.console.wait_for(rf"^@@{cmd.tag} exit ", patience, cmd.start)
        if ended is None:
            c.note(f"still running {patience} s after the unplug: Ctrl-C")
            self.console.send("\x03")
        cmd.finish(20)
        dev.stop()
        # The failure's texts and its cause go to standard error.
        out = cmd.values("out") + cmd.values("err")
        for line in out:
            c.note(f"out: {line}")
        result = cmd.exit()
        frames = dev.frames_log()
        c.check(not any(line.startswith("finish") for line in frames), "the device saw no finish frame")
        c.check(result is not None and result[0] == 1, f"exit status {result and result[0]} (want 1)")
        c.check(any(TEXT_NO_RESPONSE_BOX in line for line in out), f"output has the box \"{TEXT_NO_RESPONSE_BOX}\"")
        c.check(any(TEXT_DISCONNECTED in line and ("ttyUSB0" in line or "COM1" in line) for line in out),
                f"output has a line with \"{TEXT_DISCONNECTED}\" naming the port (ttyUSB0 or COM1)")
        if ended is not None:
            c.check(ended[0] - unplugged < 2.0, f"run ended {ended[0] - unplugged:.2f} s after the unplug "
                                                f"(host clock; want < 2 s)")
        else:
            c.check(False, "run ended within 2 s of the unplug")
        kernel = [line for line in self.guest("dmesg").values("dmesg") if "disconnect" in line]
        for line in kernel:
            c.note(f"kernel: {line}")
        m = re.match(r"\[\s*([\d.]+)\]", kernel[-1]) if kernel else None
        if m and result:
            c.note(f"guest clock: program ended {result[2] - float(m.group(1)):.2f} s after the kernel's "
                   f"USB disconnect")

    # Scenario: the adapter plugged in again; the next run succeeds.
    def scenario_replug(self, c, skipped):
        if 0 not in self.plugged:
            self.plug()
        self.wait_node("/dev/ttyUSB0", "present", 30, c)
        dev = self.device("replug", "ftdi")
        run = self.guest("upgrade - -", 60)
        dev.stop()
        self.check_upgrade(c, run, dev)

    # Scenario: the 16550 on PCI, found by the default port list with the USB adapter unplugged.
    def scenario_uart(self, c, skipped):
        if 0 in self.plugged:
            self.unplug()
        self.wait_node("/dev/ttyUSB0", "absent", 10, c)
        ports = self.guest("ports").values("tty")
        pci = [line.split()[0] for line in ports if line.startswith("ttyS") and "/pci" in line]
        if not c.check(len(pci) == 1, f"one PCI 16550 in the guest ({pci})"):
            return
        for line in ports:
            c.note(f"guest: {line}")
        dev = self.device("uart", "uart")
        queries = self.kernel_port_queries()
        run = self.guest(f"upgrade - {pci[0]}", 60)
        dev.stop()
        before, during, _ = self.settings(run, c)
        c.check(before and before[1] == "normal", "before the run: no low latency")
        c.check(["-", "low_latency"] in during, "during the run: the low_latency flag (setserial)")
        self.check_upgrade(c, run, dev)
        # The motherboard's port (ttyS0, where the kernel logs) comes before ttyS1 in the list: its
        # version query lands in the kernel's log, unanswered.
        c.note(f"version queries sent to ttyS0 on the way: {queries()}")

    # Scenario: the station in watch mode upgrades a device each time it is plugged in, and never a
    # finished one twice.
    def scenario_station(self, c, skipped):
        if 0 in self.plugged:
            self.unplug()
        self.wait_node("/dev/ttyUSB0", "absent", 10, c)
        # A build without the station fails here: it is not a scenario to skip.
        if not c.check(self.guest("has station").rc == 0, "waypatch-cli has the station command"):
            return
        cmd = GuestCommand(self.console, self.tag("station"), "station ttyUSB0")
        first = self.device("station-a", "ftdi")
        time.sleep(1.0)  # the station has started watching
        self.plug()
        c.check(first.wait_frame("finish", 30), "first device: finish frame")
        time.sleep(3.0)  # left plugged in, the finished device must not be upgraded again
        first_frames = first.frames_log()
        finish = next((i for i, line in enumerate(first_frames) if line.startswith("finish")), None)
        # It is still asked whether it is there (the version query), to know when it is taken off.
        after = first_frames[finish + 1:] if finish is not None else []
        c.check(finish is not None and after and all(line.startswith("version ") for line in after),
                "first device: asked whether it is still there after its finish frame, nothing else sent "
                f"({len(after)} version queries)")
        self.unplug()
        first.stop()
        c.check(first.images() == self.expected, "first device: images byte for byte")
        second = self.device("station-b", "ftdi")
        # Longer than the station's poll of the port list, so it sees the port go away. (The guest
        # cannot be asked: its command loop is running the station.)
        time.sleep(2.5)
        self.plug()
        c.check(second.wait_frame("finish", 30), "second device: finish frame after the plug-in")
        time.sleep(1.0)
        self.console.send("\x03")
        cmd.finish(30)
        second.stop()
        c.check(second.images() == self.expected, "second device: images byte for byte")
        result = cmd.exit()
        c.check(result is not None and result[0] == 0, f"station exit status {result and result[0]} (want 0)")
        for line in cmd.values("err"):
            c.note(f"out: {line}")
        # One JSON line per finished device; its field names are the station's, so look for the
        # values: the package's SHA-256 and the adapter's USB serial number.
        records = record_lines(c, cmd)
        c.check(len(records) == 2, f"{len(records)} record lines (want 2, one per plug-in)")
        for record in records:
            values = json.dumps(record).lower()
            c.check(self.package_sha256 in values, "record names the package's SHA-256")
            # Not a check: the guest has no udev database, from which Qt reads serial numbers.
            c.note(f"record names the adapter's serial number {adapter_serial(0)}: "
                   f"{'yes' if adapter_serial(0).lower() in values else 'no'}")

    # Scenario: the station watching four adapters at once. One is pulled out in the middle of its
    # GPS data: the other three finish, the lost port is in the record within a second, and the
    # adapter plugged in again is upgraded again.
    def scenario_station_four(self, c, skipped):
        # A build without the station fails here: it is not a scenario to skip.
        if not c.check(self.guest("has station").rc == 0, "waypatch-cli has the station command"):
            return
        # Line-paced devices, so the four transfers overlap; sleeping, not spinning, beside QEMU.
        devices = [self.device(f"four-{i + 1}", adapter_chardev(i), "--paced-sleep") for i in range(ADAPTERS)]
        for i in range(ADAPTERS):
            if i not in self.plugged:
                self.plug(i)
        for n in range(ADAPTERS):
            if not self.wait_node(f"/dev/ttyUSB{n}", "present", 30, c):
                return
        # Which port is which adapter: the root port in its path in sysfs (…/usb1/1-P/…).
        names = {}
        for line in self.guest("ports").values("tty"):
            m = re.match(r"(ttyUSB\d+) \S*/usb\d+/\d+-(\d+)/", line)
            if m:
                names[int(m.group(2)) - 1] = m.group(1)
        if not c.check(sorted(names) == list(range(ADAPTERS)), f"the guest's name for each adapter's port: {names}"):
            return
        c.note("adapters: " + ", ".join(f"{adapter_serial(i)} on /dev/{names[i]}" for i in range(ADAPTERS)))
        lost = 1  # the adapter pulled out
        lost_path = f"/dev/{names[lost]}"
        others = [i for i in range(ADAPTERS) if i != lost]

        cmd = GuestCommand(self.console, self.tag("station"), "station " + ",".join(sorted(names.values())))
        if not c.check(devices[lost].wait_frame(f"gps index={UNPLUG_AT_GPS_BLOCK} ", 60),
                       f"{adapter_serial(lost)}: its device received GPS block {UNPLUG_AT_GPS_BLOCK}"):
            self.console.send("\x03")
            cmd.finish(30)
            return
        # The others started with it and run at the same pace: they are in the middle of theirs too.
        frames = {i: devices[i].frames_log() for i in others}
        at = {i: "finished" if any(line.startswith("finish") for line in frames[i]) else
              f"{sum(line.startswith('gps') for line in frames[i])} GPS frames in" for i in others}
        c.check(all(at[i] != "finished" for i in others), "the other three in the middle of their transfers at the "
                "unplug: " + ", ".join(f"{adapter_serial(i)} {at[i]}" for i in others))
        mark = self.console.mark()
        unplugged = time.monotonic()
        self.unplug(lost)
        c.note(f"device_del of {adapter_serial(lost)} done {time.monotonic() - unplugged:.3f} s after it was sent")
        pattern = rf'^@@{re.escape(cmd.tag)} json (\S+) (?=.*"event":"finished")(?=.*"port":"{re.escape(lost_path)}")(.*)$'
        ended = self.console.wait_for(pattern, 10, mark)
        if c.check(ended is not None, f"{lost_path}: its run ended after the unplug"):
            event = json.loads(ended[1].group(2))
            c.check(event.get("outcome") == "port-lost", f"{lost_path}: outcome {event.get('outcome')} (want port-lost)")
            latency = ended[0] - unplugged
            c.check(latency < 1.0, f"{lost_path}: its end came {latency:.3f} s after the device_del "
                                   f"(host clock, to the line reaching the host; want < 1 s)")
            c.note(f"cause: {event.get('cause')}")
            lost_seen = float(ended[1].group(1))  # the guest's clock when the event was read
        for i in others:
            c.check(devices[i].wait_frame("finish", 30), f"{adapter_serial(i)}: finish frame")
        devices[lost].stop()
        c.check(not any(line.startswith("finish") for line in devices[lost].frames_log()),
                f"{adapter_serial(lost)}: its device saw no finish frame before the unplug")

        # Plugged in again: a device of its own, so its images come from the new run alone.
        again = self.device(f"four-{lost + 1}-again", adapter_chardev(lost), "--paced-sleep")
        time.sleep(1.5)  # longer than the station's poll of the ports, so it has seen the port go away
        mark = self.console.mark()
        self.plug(lost)
        c.check(again.wait_frame("finish", 30), f"{adapter_serial(lost)} plugged in again: finish frame")
        pattern = rf'^@@{re.escape(cmd.tag)} json \S+ (?=.*"event":"finished")(?=.*"port":"{re.escape(lost_path)}")'
        c.check(self.console.wait_for(pattern, 10, mark) is not None,
                f"{lost_path}: the station reported the run after the plug-in")
        time.sleep(1.0)  # every device left plugged in: none may be upgraded twice
        self.console.send("\x03")
        cmd.finish(30)
        for dev in devices + [again]:
            dev.stop()

        for i in others:
            frames = devices[i].frames_log()
            finish = [n for n, line in enumerate(frames) if line.startswith("finish")]
            after = frames[finish[0] + 1:] if finish else []
            c.check(len(finish) == 1 and all(line.startswith("version ") for line in after),
                    f"{adapter_serial(i)}: one finish frame, nothing but version queries after it")
            c.check(devices[i].images() == self.expected, f"{adapter_serial(i)}: images byte for byte")
        frames = again.frames_log()
        finish = [n for n, line in enumerate(frames) if line.startswith("finish")]
        after = frames[finish[0] + 1:] if finish else []
        c.check(len(finish) == 1 and all(line.startswith("version ") for line in after),
                f"{adapter_serial(lost)} plugged in again: one finish frame, nothing but version queries after it")
        c.check(again.images() == self.expected, f"{adapter_serial(lost)} plugged in again: images byte for byte")

        result = cmd.exit()
        # One run failed (the port lost): the station says so in its exit status.
        c.check(result is not None and result[0] == 1, f"station exit status {result and result[0]} (want 1)")
        for line in cmd.values("err"):
            c.note(f"out: {line}")
        summary = [json.loads(line.split(" ", 1)[1]) for line in cmd.values("json") if '"event":"summary"' in line]
        c.check(len(summary) == 1 and (summary[0].get("upgraded"), summary[0].get("failed")) == (ADAPTERS, 1),
                f"the station's summary: {ADAPTERS} upgraded, 1 failed ({summary})")
        records = record_lines(c, cmd)
        outcomes = sorted((r.get("port"), r.get("outcome")) for r in records)
        want = sorted([(f"/dev/{names[i]}", "upgraded") for i in others] +
                      [(lost_path, "port-lost"), (lost_path, "upgraded")])
        c.check(outcomes == want, f"record: one line per run, port and outcome {outcomes} (want {want})")
        ordered = [r.get("outcome") for r in records if r.get("port") == lost_path]
        c.check(ordered == ["port-lost", "upgraded"], f"{lost_path}: lost first, upgraded after the plug-in ({ordered})")
        c.check(all(r.get("package_sha256") == self.package_sha256 for r in records),
                "every record line names the package's SHA-256")
        # The same on the guest's clock: from the kernel's USB disconnect to the event read.
        disconnects = [line for line in self.guest("dmesg").values("dmesg")
                       if re.search(rf"usb \d+-{lost + 1}: USB disconnect", line)]
        m = re.match(r"\[\s*([\d.]+)\]", disconnects[-1]) if disconnects else None
        if m and ended is not None:
            c.note(f"guest clock: lost port reported {lost_seen - float(m.group(1)):.3f} s after the kernel's "
                   f"USB disconnect")


def adapter_properties(i):
    """QEMU's properties of adapter i (driver first, as -device wants it): always on the same root
    port, so the guest's name for its port is found from where it sits."""
    return {"driver": "usb-serial", "id": adapter_id(i), "bus": "xhci.0", "port": str(i + 1),
            "chardev": adapter_chardev(i), "always-plugged": True, "serial": adapter_serial(i)}


def boot(kernel, release, initramfs, run_dir, work):
    """Starts the guest. Its kernel logs to the first 16550 (ttyS0, into kernel.log), as a PC's
    motherboard port would; the command loop runs on a virtio console (hvc0) on QEMU's standard
    input and output, so a scan of the default port list never writes into it."""
    qemu = [
        "qemu-system-x86_64", "-machine", "pc,accel=tcg", "-m", "512", "-smp", "1",
        "-nodefaults", "-display", "none", "-no-reboot",
        "-kernel", str(next(kernel.glob(f"boot/vmlinuz-{release}"))), "-initrd", str(initramfs),
        "-append", "console=ttyS0 loglevel=3 panic=-1",
        "-serial", f"file:{work}/kernel.log",
        "-device", "virtio-serial-pci",
        "-chardev", "stdio,id=console,signal=off", "-device", "virtconsole,chardev=console",
        "-qmp", f"unix:{run_dir}/qmp.sock,server=on,wait=off",
        "-device", "qemu-xhci,id=xhci,p2=4,p3=4",
        *[arg for i in range(ADAPTERS) for arg in (
            "-chardev", f"socket,id={adapter_chardev(i)},path={run_dir}/{adapter_chardev(i)}.sock,server=on,wait=off")],
        "-device", ",".join(f"{k}={'on' if v is True else v}" for k, v in adapter_properties(0).items()),
        "-chardev", f"socket,id=uart,path={run_dir}/uart.sock,server=on,wait=off",
        "-device", "pci-serial,id=uart0,chardev=uart",
    ]
    proc = subprocess.Popen(qemu, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    return proc, Console(proc, work / "console.log")


def main():
    # A stop from outside (CI's time limit) still ends QEMU and the simulators.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder (waypatch-cli, waypatch-devsim)")
    parser.add_argument("--only", nargs="*", choices=SCENARIOS, help="run only these scenarios")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    work = build / "vm"
    cache = work / "cache"
    cache.mkdir(parents=True, exist_ok=True)
    skip = set(re.split(r"[\s,]+", os.environ.get("WAYPATCH_VM_SKIP", "").strip())) - {""}
    wanted = args.only or SCENARIOS

    t0 = time.monotonic()
    kernel, release = fetch_kernel(cache)
    package = work / "v200.dat"
    expected = make_package(package)
    initramfs = work / "initramfs.cpio"
    modules = make_initramfs(initramfs, build, work, kernel, release, package)
    log(f"vmtest: kernel {release}, modules {' '.join(Path(m).name for m in modules)}, initramfs "
        f"{initramfs.stat().st_size / 1e6:.1f} MB; prepared in {time.monotonic() - t0:.1f} s")

    run_dir = Path(tempfile.mkdtemp(prefix="waypatch-vm."))
    proc, console = boot(kernel, release, initramfs, run_dir, work)
    harness = Harness(build, work, run_dir, package, expected, console)
    results = []
    try:
        harness.qmp = Qmp(run_dir / "qmp.sock")
        booted = console.wait_for(r"^@@boot ready (\S+) ([\d.]+)", 120)
        if not booted:
            kernel_log = (work / "kernel.log").read_text(errors="replace").splitlines()[-20:]
            raise GuestError("the guest did not come up within 120 s; the end of kernel.log:\n" +
                             "\n".join(kernel_log))
        log(f"vmtest: guest up after {booted[0] - t0:.1f} s ({booted[1].group(1)}, "
            f"{booted[1].group(2)} s of guest time)")
        for name in [n for n in SCENARIOS if n in wanted]:
            skipped = name in skip
            log(f"vmtest: {name}{' (skipped by WAYPATCH_VM_SKIP: checks reported, not counted)' if skipped else ''}")
            c = Checks(counted=not skipped)
            started = time.monotonic()
            try:
                outcome = getattr(harness, "scenario_" + name.replace("-", "_"))(c, skipped)
            except GuestError as e:
                # The guest may still be busy with the command: the scenarios after it would only
                # time out as well.
                c.check(False, str(e))
                outcome = "abort"
            finally:
                for dev in harness.devices:
                    dev.stop()
                harness.devices.clear()
            seconds = time.monotonic() - started
            state = "skip" if skipped else "fail" if c.failed else "pass"
            results.append((name, state, seconds))
            log(f"vmtest: {name}: {state} in {seconds:.1f} s")
            if outcome == "abort" or proc.poll() is not None:
                break
    except GuestError as e:
        log(f"vmtest: {e}")
        results.append(("harness", "fail", 0.0))
    finally:
        try:
            if harness.qmp and proc.poll() is None:
                harness.qmp.execute("quit")
            proc.wait(10)
        except (GuestError, OSError, subprocess.TimeoutExpired):
            proc.kill()
            proc.wait()
        shutil.rmtree(run_dir, ignore_errors=True)
    results += [(name, "not run", 0.0) for name in SCENARIOS if name in wanted and name not in [r[0] for r in results]]

    log("vmtest: summary")
    for name, state, seconds in results:
        log(f"  {name:12} {state:7} {seconds:6.1f} s")
    passed = sum(1 for r in results if r[1] == "pass")
    failed = sum(1 for r in results if r[1] in ("fail", "not run"))
    skipped = sum(1 for r in results if r[1] == "skip")
    log(f"vmtest: whole run {time.monotonic() - t0:.1f} s")
    log(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
