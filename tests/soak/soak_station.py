#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A day at the bench, compressed: simulated devices plugged into the station's ports one after
another, with a seeded mix of faults, then the station's record, the devices' images and the
station's resources checked.

The station is a process: the command (`waypatch-cli station PACKAGE --watch --json --record FILE
-p PORT ...`) or the window (`waypatch --station PACKAGE --auto --record FILE -p PORT ...` on the
offscreen platform). Each port is a path under the output folder; a device is plugged in by making
that path a symbolic link to a simulator's pseudo-terminal (`waypatch-devsim --link`) and unplugged
by removing it (the simulator's end of the terminal closes with it, unless the device is kept for a
second plug-in). The driver learns that a device finished from the record file alone, and that the
station opened a device's port from /proc/PID/fd, so both front ends are driven alike.

The checks, printed at the end (the exit status is 1 when one fails):
  - one record line per finished device, each parsed, with the outcome its fault must give;
  - no device run twice while it was left plugged in; one plugged in again on a port that went
    away is a new device, recorded (up to date) however soon after the port's last upgrade;
  - every upgraded device's received sections equal the package's, byte for byte;
  - no false success: "upgraded" or "up-to-date" only where the device was meant to end so, and
    "upgraded" only where the device took the finish frame once and holds the exact image;
  - the station's resident memory at the end within 2 MiB of what it was after the first 100
    devices;
  - its open file descriptors and running timers, idle at the end, as many as idle at the start
    (timers are counted inside the station by the timer probe library, preloaded; the timer of
    Qt's own pixmap cache, which runs while the cache holds pictures, is shown apart);
  - its CPU while idle, at the start and at the end.

CSV (--csv, one row per sample, every half second):
  time_s        seconds since the station started
  devices_done  record lines written so far (finished devices)
  rss_kib       the station's resident memory, KiB (VmRSS)
  fds           its open file descriptors
  timers        its running Qt timers, Qt's pixmap cache's apart (empty before the probe's first
                count)
  objects       its Qt objects alive (likewise)
  cpu_s         its CPU time so far, user + system, seconds
  cpu_pct       its CPU over the last interval, % of one core
"""

import argparse
import ctypes
import json
import os
import random
import signal
import subprocess
import sys
import time


def die_with_parent():
    """In the child before exec: a station or simulator left behind by a driver that was killed
    would go on watching the same ports and write into the next run's record."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


SETTLE_S = 0.9  # the station's settle time; a blip must stay below it
ASK_S = 0.5  # how often the station asks a port whether a device is there
PROBE_S = 1.875  # how long the station waits for a silent device's answer
PACKAGE_VERSION = b"W900"
PROGRAM_BLOCK = 64
GPS_BLOCK = 256

# Each case: weight, outcomes its record line may have (empty: no line).
CASES = {
    "upgrade": (50, {"upgraded"}),
    "recover": (6, {"upgraded"}),  # refused 1 to 3 times, then taken
    "up-to-date": (7, {"up-to-date"}),
    "refuse": (5, {"refused"}),  # refused to the end (4 times)
    "silence": (3, {"no-response"}),  # stops answering in the middle
    "hang-up": (5, {"port-lost"}),  # closes the line in the middle
    "blip": (6, set()),  # there for less than the settle time
    "left-in": (8, {"upgraded"}),  # left plugged in for several looks after its run
    "again": (6, {"up-to-date"}),  # a device done before, plugged in again
    "probe-unplug": (4, set()),  # never answers; pulled out while the station asks it
}
WEIGHTED = [name for name, (weight, _) in CASES.items() for _ in range(weight)]


def padded(data, block):
    rem = len(data) % block
    return data + b"\xff" * ((block - rem) % block)


def base36(n, width):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    out = ""
    for _ in range(width):
        out = digits[n % 36] + out
        n //= 36
    return out


class Device:
    """One simulated device: a waypatch-devsim process and its files."""

    def __init__(self, number, folder, faults, version):
        self.number = number
        self.version = version
        self.faults = faults
        base = os.path.join(folder, "d%05d" % number)
        self.program_out = base + ".program"
        self.gps_out = base + ".gps"
        self.log = base + ".log"
        self.proc = None
        self.pty = None
        self.plugins = []  # the plug-ins it had

    def start(self, devsim, link, errors):
        args = [devsim, "--version", self.version.decode(), "--program-out", self.program_out,
                "--gps-out", self.gps_out, "--log", self.log, "--link", link] + self.faults
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=errors, stdin=subprocess.DEVNULL,
                                     preexec_fn=die_with_parent)
        self.pty = self.proc.stdout.readline().decode().strip()
        self.proc.stdout.close()
        if not self.pty:
            raise RuntimeError("waypatch-devsim did not start: %s" % " ".join(args))

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)

    def wait(self, timeout=10):
        if self.proc is not None:
            self.proc.wait(timeout)

    def log_lines(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def image(self, path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""


class PlugIn:
    def __init__(self, case, device, port):
        self.case = case
        self.device = device
        self.port = port
        self.lines = []  # record lines that came while it was (or had last been) on the port
        self.plugged_at = None
        self.unplugged_at = None
        self.held_open = False  # probe-unplug: the station had the port open when it was pulled
        self.optional = False  # a blip that lasted too long to be sure it was missed
        self.port_upgraded_soon = False  # plugged in soon after its port's last upgrade

    def expected(self):
        return CASES[self.case][1]

    def version_before(self):
        if self.case in ("up-to-date", "again"):
            return PACKAGE_VERSION.decode()
        if self.case == "probe-unplug":
            return None
        return self.device.version.decode()


def make_plan(rng, plugins, ports, package):
    """Plug-ins per port, in order. A device plugged in again is one the same port had before."""
    program_blocks = -(-len(package["program"]) // PROGRAM_BLOCK)
    gps_blocks = -(-len(package["gps"]) // GPS_BLOCK)
    plans = [[] for _ in range(ports)]
    counter = [0]

    def device_version():
        counter[0] += 1
        return ("D" + base36(counter[0], 3)).encode()

    def point(first=0):
        if rng.random() < 0.5:
            return "program:%d" % rng.randrange(first, program_blocks)
        return "gps:%d" % rng.randrange(max(first, 1), gps_blocks)

    for i in range(plugins):
        port = i % ports
        plan = plans[port]
        case = rng.choice(WEIGHTED)
        if case == "again":
            # The earliest device of this port that ended up to date and is not yet spoken for.
            earlier = [p for p in plan if p["case"] in ("upgrade", "recover", "up-to-date") and not p["keep"]]
            if not earlier:
                case = "upgrade"
            else:
                done = rng.choice(earlier[-3:])
                done["keep"] = True
                plan.append({"case": case, "again": done, "keep": False})
                continue
        faults = []
        version = device_version()
        if case == "up-to-date":
            version = PACKAGE_VERSION
        elif case == "recover":
            faults = ["--refuse", "%s:%d" % (point(), rng.randint(1, 3))]
        elif case == "refuse":
            faults = ["--refuse", "%s:4" % point()]
        elif case == "silence":
            faults = ["--silent-from", point(1)]
        elif case == "hang-up":
            faults = ["--hangup-at", point(1)]
        elif case == "probe-unplug":
            faults = ["--mute"]
        plan.append({"case": case, "faults": faults, "version": version, "keep": False,
                     "blip": rng.uniform(0.1, 0.5), "linger": rng.uniform(3.5, 6.0) if case == "left-in"
                     else rng.uniform(0.0, 0.8), "gap": rng.uniform(0.1, 1.5), "pull": rng.uniform(0.15, 1.2)})
    return plans


class Station:
    """The station process and what it holds."""

    def __init__(self, args, package_path, ports, record, out):
        env = dict(os.environ)
        env["WAYPATCH_TIMER_PROBE"] = os.path.join(out, "timers.txt")
        env["LD_PRELOAD"] = args.probe
        env.pop("WAYPATCH_PORTS", None)
        port_args = [a for p in ports for a in ("-p", p)]
        self.stdout_path = os.path.join(out, "station.out")
        self.stderr_path = os.path.join(out, "station.err")
        self.timers_path = env["WAYPATCH_TIMER_PROBE"]
        if os.path.exists(self.timers_path):
            os.unlink(self.timers_path)
        if args.window:
            env["QT_QPA_PLATFORM"] = "offscreen"
            command = [args.window, "--station", package_path, "--auto", "--record", record] + port_args
        else:
            command = [args.cli, "station", package_path, "--watch", "--json", "--record", record] + port_args
        self.window = bool(args.window)
        self.command = command
        self.proc = subprocess.Popen(command, stdout=open(self.stdout_path, "wb"),
                                     stderr=open(self.stderr_path, "wb"), stdin=subprocess.DEVNULL, env=env,
                                     preexec_fn=die_with_parent)
        self.pid = self.proc.pid
        self.started = time.monotonic()
        self.ticks = os.sysconf("SC_CLK_TCK")

    def rss_kib(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def fds(self):
        return len(os.listdir("/proc/%d/fd" % self.pid))

    def holds(self, path):
        """Whether the station has `path` open."""
        folder = "/proc/%d/fd" % self.pid
        for fd in os.listdir(folder):
            try:
                if os.readlink(os.path.join(folder, fd)) == path:
                    return True
            except OSError:
                pass
        return False

    def cpu_s(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / self.ticks

    def cpu_ns(self):
        """CPU time of its threads alive now, in nanoseconds (finer than cpu_s's clock ticks)."""
        total = 0
        folder = "/proc/%d/task" % self.pid
        for task in os.listdir(folder):
            try:
                with open(os.path.join(folder, task, "schedstat")) as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError, ValueError, IndexError):
                pass
        return total

    def pool_threads(self):
        """Threads of Qt's thread pool (image scaling, for one): each ends 30 s after its last
        job, and takes its event descriptor with it."""
        count = 0
        folder = "/proc/%d/task" % self.pid
        for task in os.listdir(folder):
            try:
                with open(os.path.join(folder, task, "comm")) as f:
                    count += f.read().strip() == "Thread (pooled)"
            except (FileNotFoundError, ProcessLookupError):
                pass
        return count

    def probe(self):
        """The probe's last count: running timers (Qt's pixmap cache apart), the pixmap cache's
        timers, Qt objects alive; and how many counts it made. None before its first."""
        try:
            with open(self.timers_path) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return None, 0
        if not lines:
            return None, 0
        _, timers, cache, objects, spent = (int(x) for x in lines[-1].split())
        return {"timers": timers, "cache_timers": cache, "objects": objects, "probe_cpu_ns": spent}, len(lines)

    def alive(self):
        return self.proc.poll() is None


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.out = os.path.abspath(args.out)
        os.makedirs(os.path.join(self.out, "devices"), exist_ok=True)
        os.makedirs(os.path.join(self.out, "ports"), exist_ok=True)
        prng = random.Random(args.seed * 7 + 1)
        self.package = {"program": bytes(prng.randrange(256) for _ in range(500)),
                        "gps": bytes(prng.randrange(256) for _ in range(1400))}
        self.package_path = os.path.join(self.out, "package.dat")
        header = PACKAGE_VERSION + (20).to_bytes(4, "big") + (520).to_bytes(4, "big") + \
            (500).to_bytes(4, "big") + (1400).to_bytes(4, "big")
        with open(self.package_path, "wb") as f:
            f.write(header + self.package["program"] + self.package["gps"])
        self.record = os.path.join(self.out, "record.jsonl")
        if os.path.exists(self.record):
            os.unlink(self.record)
        self.ports = [os.path.join(self.out, "ports", "ttySOAK%d" % i) for i in range(args.ports)]
        for p in self.ports:
            if os.path.lexists(p):
                os.unlink(p)
        self.plans = make_plan(self.rng, args.plugins, args.ports, self.package)
        self.errors = open(os.path.join(self.out, "devsim.err"), "ab")
        self.devices = []
        self.plugins = []
        self.lines = []  # every record line, parsed (None where it did not parse)
        self.unparsed = []
        self.record_offset = 0
        self.record_rest = b""
        self.samples = []
        self.csv = open(args.csv, "w")
        self.csv.write("time_s,devices_done,rss_kib,fds,timers,objects,cpu_s,cpu_pct\n")
        self.rss_at_100 = None
        self.last_cpu = None
        self.problems = []

    # --- the record -----------------------------------------------------------------------------

    def read_record(self, ports):
        try:
            with open(self.record, "rb") as f:
                f.seek(self.record_offset)
                data = f.read()
        except FileNotFoundError:
            return
        self.record_offset += len(data)
        data = self.record_rest + data
        *whole, self.record_rest = data.split(b"\n")
        for raw in whole:
            try:
                line = json.loads(raw)
                if not isinstance(line, dict):
                    raise ValueError("not an object")
            except ValueError:
                self.unparsed.append(raw)
                continue
            self.lines.append(line)
            port = ports.get(line.get("port"))
            if port is not None:
                port["upgraded_at"] = time.monotonic() if line.get("outcome") == "upgraded" else None
            if port is None:
                self.problems.append("a record line for a port nobody plugged into: %r" % raw)
            elif port["plugin"] is not None:
                port["plugin"].lines.append(line)
            elif port["last"] is not None:
                port["last"].lines.append(line)
            else:
                self.problems.append("a record line before any plug-in: %r" % raw)

    # --- samples --------------------------------------------------------------------------------

    def sample(self):
        now = time.monotonic()
        try:
            rss, fds, cpu = self.station.rss_kib(), self.station.fds(), self.station.cpu_s()
        except (FileNotFoundError, ProcessLookupError):
            return None
        counted, _ = self.station.probe()
        pct = ""
        if self.last_cpu is not None and now > self.last_cpu[0]:
            pct = "%.1f" % (100.0 * (cpu - self.last_cpu[1]) / (now - self.last_cpu[0]))
        self.last_cpu = (now, cpu)
        done = len(self.lines)
        if self.rss_at_100 is None and done >= 100:
            self.rss_at_100 = rss
        row = (now - self.station.started, done, rss, fds, counted, cpu)
        self.samples.append(row)
        self.csv.write("%.2f,%d,%d,%d,%s,%s,%.2f,%s\n" % (
            row[0], done, rss, fds, "" if counted is None else counted["timers"],
            "" if counted is None else counted["objects"], cpu, pct))
        self.csv.flush()
        return row

    def idle(self, seconds):
        """The station left alone: its descriptors, timers and CPU. Counted once Qt's pool
        threads have ended (the window's start-up scales its pictures on them)."""
        waited = time.monotonic()
        while self.station.pool_threads() and time.monotonic() - waited < 45:
            time.sleep(0.5)
            self.sample()
        waited = time.monotonic() - waited
        start_cpu = self.station.cpu_ns()
        start = time.monotonic()
        counted, count = self.station.probe()
        start_probe = counted["probe_cpu_ns"] if counted else 0
        # At least two of the probe's counts inside the window, so the count is a fresh one.
        while time.monotonic() - start < seconds or self.station.probe()[1] < count + 2:
            time.sleep(0.5)
            self.sample()
        elapsed = time.monotonic() - start
        counted = self.station.probe()[0] or {"timers": None, "cache_timers": None, "objects": None,
                                              "probe_cpu_ns": start_probe}
        # The probe's own work is not the station's.
        cpu = (self.station.cpu_ns() - start_cpu - (counted["probe_cpu_ns"] - start_probe)) / 1e9
        return dict(counted, fds=self.station.fds(), rss_kib=self.station.rss_kib(), cpu_pct=100.0 * cpu / elapsed,
                    seconds=elapsed, waited=waited, pool_threads=self.station.pool_threads())

    # --- the day --------------------------------------------------------------------------------

    def run(self):
        args = self.args
        self.station = Station(args, self.package_path, self.ports, self.record, self.out)
        self.started = time.monotonic()
        time.sleep(1.5)  # watching
        if not self.station.alive():
            raise RuntimeError("the station ended at once: %s" % open(self.station.stderr_path).read())
        self.idle_start = self.idle(args.idle)
        day_start = time.monotonic()

        ports = {p: {"path": p, "plan": list(self.plans[i]), "plugin": None, "last": None, "state": "empty",
                     "at": time.monotonic()} for i, p in enumerate(self.ports)}
        kept = {}  # plan entry id -> Device kept for a second plug-in
        next_sample = time.monotonic()
        while True:
            now = time.monotonic()
            if now >= next_sample:
                self.sample()
                next_sample = now + 0.5
            if not self.station.alive():
                raise RuntimeError("the station ended during the day (status %s)" % self.station.proc.returncode)
            self.read_record(ports)
            busy = False
            for port in ports.values():
                busy |= self.step(port, kept, now)
            if not busy:
                break
            time.sleep(0.02)
        self.day_seconds = time.monotonic() - day_start
        for device in self.devices:
            device.stop()
        for device in self.devices:
            device.wait()
        time.sleep(2.5)  # two looks: every port seen empty
        self.read_record(ports)
        self.idle_end = self.idle(args.idle)
        self.read_record(ports)
        self.stop_station()

    def step(self, port, kept, now):
        """One port's next move; False once its plan is done and it is empty."""
        state = port["state"]
        plugin = port["plugin"]
        if state == "empty":
            if not port["plan"]:
                return False
            if now < port["at"]:
                return True
            entry = port["plan"].pop(0)
            if entry["case"] == "again":
                device = kept.pop(id(entry["again"]))
                plugin = PlugIn("again", device, port["path"])
                plugin.entry = entry["again"]
                os.symlink(device.pty, port["path"])
            else:
                device = Device(len(self.devices) + 1, os.path.join(self.out, "devices"), entry["faults"],
                                entry["version"])
                self.devices.append(device)
                plugin = PlugIn(entry["case"], device, port["path"])
                plugin.entry = entry
                device.start(self.args.devsim, port["path"], self.errors)
            plugin.plugged_at = time.monotonic()
            upgraded_at = port.get("upgraded_at")
            plugin.port_upgraded_soon = upgraded_at is not None and plugin.plugged_at - upgraded_at < 5
            device.plugins.append(plugin)
            self.plugins.append(plugin)
            port["plugin"] = plugin
            if plugin.case == "blip":
                port["state"], port["at"] = "blip", plugin.plugged_at + plugin.entry["blip"]
            else:
                port["state"], port["at"] = "wait", plugin.plugged_at + self.args.line_timeout
            return True
        if state == "blip":
            if now >= port["at"]:
                self.unplug(port, kept)
                plugin.optional = plugin.unplugged_at - plugin.plugged_at >= SETTLE_S - 0.05
                if plugin.optional:
                    port["at"] += 3.0  # a run it may have had ends before the next device
            return True
        if state == "wait":
            if plugin.case == "probe-unplug" and plugin.device.alive():
                if not hasattr(plugin, "pull_at"):
                    if self.station.holds(plugin.device.pty):
                        plugin.pull_at = now + plugin.entry["pull"]
                elif now >= plugin.pull_at:
                    plugin.held_open = self.station.holds(plugin.device.pty)
                    plugin.device.stop()
                    plugin.unplugged_at = now
                    # It never answered: no line is to come; the next device after the gap.
                    self.unplug(port, kept)
                    return True
            if plugin.lines:
                port["state"], port["at"] = "linger", now + plugin.entry["linger"]
            elif now >= port["at"]:
                self.problems.append("no record line within %d s for device %d (%s) on %s" % (
                    self.args.line_timeout, plugin.device.number, plugin.case, port["path"]))
                self.unplug(port, kept)
            elif plugin.case == "hang-up" and not plugin.device.alive() and plugin.unplugged_at is None:
                plugin.unplugged_at = now  # it hung up on its own
            return True
        if state == "linger":
            if now >= port["at"]:
                self.unplug(port, kept)
            return True
        if state == "gone":
            if now >= port["at"]:
                port["state"] = "empty"
            return True
        return True

    def unplug(self, port, kept):
        plugin = port["plugin"]
        device = plugin.device
        if plugin.unplugged_at is None:
            plugin.unplugged_at = time.monotonic()
        if plugin.entry.get("keep") and plugin.case != "again":
            # Kept for its second plug-in: the simulator stays. Its link may be gone already (a
            # simulator removes its own when it ends), which the checks then report.
            if os.path.lexists(port["path"]):
                os.unlink(port["path"])
            kept[id(plugin.entry)] = device
        else:
            if os.path.islink(port["path"]) and os.readlink(port["path"]) == device.pty:
                os.unlink(port["path"])
            device.stop()
            device.wait()
        if os.path.lexists(port["path"]):
            os.unlink(port["path"])
        port["last"] = plugin
        port["plugin"] = None
        port["state"], port["at"] = "gone", time.monotonic() + plugin.entry["gap"]

    def stop_station(self):
        proc = self.station.proc
        if self.station.window:
            proc.send_signal(signal.SIGTERM)
        else:
            proc.send_signal(signal.SIGINT)
        try:
            self.exit_status = proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            self.exit_status = proc.wait()
            self.problems.append("the station did not stop within 30 s of a signal")

    def cleanup(self):
        for device in self.devices:
            if device.alive():
                device.proc.kill()
                device.proc.wait()
        if getattr(self, "station", None) and self.station.alive():
            self.station.proc.kill()
            self.station.proc.wait()

    # --- the checks -----------------------------------------------------------------------------

    def check(self):
        results = []  # (what, figure, passed)
        program = padded(self.package["program"], PROGRAM_BLOCK)
        gps = padded(self.package["gps"], GPS_BLOCK)
        counts = {}
        wrong_outcome, missing, extra, twice_left_in, false_success, bad_version = [], [], [], [], [], []
        for p in self.plugins:
            counts[p.case] = counts.get(p.case, 0) + 1
            expected = p.expected()
            if not expected:
                if p.lines and not p.optional:
                    extra.append(p)
                continue
            if not p.lines:
                if not p.optional:
                    missing.append(p)
                continue
            if len(p.lines) > 1:
                (twice_left_in if p.case == "left-in" else extra).append(p)
            outcome = p.lines[0].get("outcome")
            if outcome not in expected:
                wrong_outcome.append((p, outcome))
                if outcome in ("upgraded", "up-to-date"):
                    false_success.append(p)
            want = p.version_before()
            if want is not None and p.lines[0].get("version_before") != want:
                bad_version.append((p, p.lines[0].get("version_before")))
        finished = sum(1 for p in self.plugins if p.expected())
        results.append(("plug-ins", "%d on %d ports (%s)" % (len(self.plugins), len(self.ports), ", ".join(
            "%s %d" % (k, counts[k]) for k in CASES if k in counts)), len(self.plugins) >= self.args.plugins))
        results.append(("record lines", "%d for %d finished devices; %d not parsed; %d missing; %d extra" % (
            len(self.lines), finished, len(self.unparsed), len(missing), len(extra)),
            not self.unparsed and not missing and not extra and len(self.lines) == sum(len(p.lines)
                                                                                    for p in self.plugins)))
        results.append(("outcomes", "%d wrong; %d with the wrong version before" % (len(wrong_outcome),
                                                                                       len(bad_version)),
                        not wrong_outcome and not bad_version))
        results.append(("left plugged in", "%d devices left in for several looks, %d run twice" % (
            counts.get("left-in", 0), len(twice_left_in)), not twice_left_in))
        # What the devices themselves received.
        upgraded, wrong_image, finish_mismatch, touched_blips = 0, [], [], []
        for d in self.devices:
            log = d.log_lines()
            finishes = sum(1 for line in log if line.startswith("finish"))
            said_upgraded = sum(1 for p in d.plugins for line in p.lines if line.get("outcome") == "upgraded")
            if finishes != said_upgraded:
                finish_mismatch.append((d, finishes, said_upgraded))
            if said_upgraded:
                upgraded += 1
                if d.image(d.program_out) != program or d.image(d.gps_out) != gps:
                    wrong_image.append(d)
            if all(p.case == "blip" and not p.optional for p in d.plugins) and log:
                touched_blips.append(d)
        false_success += [d for d, f, s in finish_mismatch if s > f]
        results.append(("images", "%d upgraded devices compared byte for byte, %d wrong" % (upgraded,
                                                                                          len(wrong_image)),
                        not wrong_image and upgraded > 0))
        results.append(("false successes", "%d (finish frames taken vs. record lines: %d differ)" % (
            len(false_success), len(finish_mismatch)), not false_success and not finish_mismatch))
        blips = [p for p in self.plugins if p.case == "blip"]
        results.append(("blips", "%d shorter than the settle time (%d too long to count), %d touched" % (
            len(blips), sum(p.optional for p in blips), len(touched_blips)), not touched_blips))
        pulled = [p for p in self.plugins if p.case == "probe-unplug"]
        results.append(("silent, pulled out while asked", "%d, %d of them while the station held the port open; "
                        "%d recorded" % (len(pulled), sum(p.held_open for p in pulled),
                                         sum(1 for p in pulled if p.lines)), not any(p.lines for p in pulled)))
        # Every plug-in here follows an unplug: none is the last device restarting.
        back = [p for p in self.plugins if p.case in ("up-to-date", "again") and p.port_upgraded_soon]
        results.append(("back soon after an upgrade", "%d plugged in within 5 s of the port's last upgrade, %d "
                        "recorded" % (len(back), sum(1 for p in back if p.lines)), all(p.lines for p in back)))
        # Resources.
        end_rss = self.idle_end["rss_kib"]
        if self.rss_at_100 is not None:
            growth = end_rss - self.rss_at_100
            peak = max(s[2] for s in self.samples if s[1] >= 100) - self.rss_at_100
            results.append(("memory", "RSS %d KiB after 100 devices, %d KiB at the end: growth %+d KiB "
                            "(peak %+d KiB)" % (self.rss_at_100, end_rss, growth, peak), growth < 2048))
        else:
            results.append(("memory", "fewer than 100 devices: RSS %d KiB at the end" % end_rss, True))
        s, e = self.idle_start, self.idle_end
        results.append(("descriptors", "%d idle at the start, %d idle at the end%s" % (
            s["fds"], e["fds"], "" if not (s["waited"] > 1 or e["waited"] > 1) else
            " (after Qt's pool threads ended: %.0f s, then %.0f s)" % (s["waited"], e["waited"])),
            s["fds"] == e["fds"] and not s["pool_threads"] and not e["pool_threads"]))
        results.append(("timers", "%s idle at the start, %s idle at the end (Qt's pixmap cache: %s, then %s)" % (
            s["timers"], e["timers"], s["cache_timers"], e["cache_timers"]),
            s["timers"] is not None and s["timers"] == e["timers"]))
        results.append(("Qt objects", "%s idle at the start, %s idle at the end" % (s["objects"], e["objects"]),
                        None))
        results.append(("idle CPU", "%.3f%% of a core at the start, %.3f%% at the end (%.0f s each)" % (
            s["cpu_pct"], e["cpu_pct"], e["seconds"]), s["cpu_pct"] < 1.0 and e["cpu_pct"] < 1.0))
        total_cpu = self.samples[-1][5] if self.samples else 0.0
        results.append(("CPU", "%.1f s in all, %.0f ms per plug-in, over %.0f s of plug-ins" % (
            total_cpu, 1000.0 * total_cpu / max(1, len(self.plugins)), self.day_seconds), None))
        results += self.check_front_end()
        self.details = {"missing": missing, "extra": extra, "wrong_outcome": wrong_outcome,
                        "bad_version": bad_version, "wrong_image": wrong_image, "finish_mismatch": finish_mismatch,
                        "twice_left_in": twice_left_in, "touched_blips": touched_blips}
        return results

    def check_front_end(self):
        results = []
        with open(self.station.stderr_path, encoding="utf-8", errors="replace") as f:
            err = f.read()
        results.append(("results kept", "%d \"not in the record\" lines" % err.count("not in the record"),
                        "not in the record" not in err))
        if self.station.window:
            return results
        events = []
        with open(self.station.stdout_path, encoding="utf-8", errors="replace") as f:
            for raw in f:
                try:
                    events.append(json.loads(raw))
                except ValueError:
                    pass
        finished = [e for e in events if e.get("event") == "finished"]
        for e in finished:
            e.pop("event", None)
            e.pop("t", None)
        summary = [e for e in events if e.get("event") == "summary"]
        same = finished == self.lines
        results.append(("finished events", "%d, %s the record's lines" % (
            len(finished), "the same as" if same else "NOT the same as"), same))
        if summary:
            s = summary[-1]
            tally = {"upgraded": 0, "up_to_date": 0, "failed": 0}
            for line in self.lines:
                key = {"upgraded": "upgraded", "up-to-date": "up_to_date", "interrupted": None}.get(
                    line.get("outcome"), "failed")
                if key:
                    tally[key] += 1
            ok = all(s.get(k) == v for k, v in tally.items()) and s.get("interrupted") == 0
            results.append(("summary", "%d upgraded, %d up to date, %d failed, %d interrupted; exit status %d" % (
                s.get("upgraded"), s.get("up_to_date"), s.get("failed"), s.get("interrupted"), self.exit_status),
                ok and self.exit_status == (1 if tally["failed"] else 0)))
        else:
            results.append(("summary", "none printed; exit status %s" % self.exit_status, False))
        return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    front = parser.add_mutually_exclusive_group(required=True)
    front.add_argument("--cli", help="waypatch-cli: the command's station")
    front.add_argument("--window", help="waypatch: the station window, offscreen")
    parser.add_argument("--devsim", required=True, help="waypatch-devsim")
    parser.add_argument("--probe", required=True, help="the timer probe library (waypatch-timer-probe.so)")
    parser.add_argument("--plugins", type=int, default=1000)
    parser.add_argument("--ports", type=int, default=8)
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--idle", type=float, default=10.0, help="seconds of each idle measurement")
    parser.add_argument("--line-timeout", type=float, default=60.0)
    parser.add_argument("--out", required=True, help="a folder for the record, the devices' files, the logs")
    parser.add_argument("--csv", help="the samples (default OUT/station.csv)")
    args = parser.parse_args()
    if not args.csv:
        args.csv = os.path.join(args.out, "station.csv")
    os.makedirs(args.out, exist_ok=True)

    # A driver told to stop still stops its station and simulators on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    soak = Soak(args)
    name = "the window's station" if args.window else "the command's station"
    print("soak-station: %s, %d plug-ins on %d ports, seed %d, in %s" % (name, args.plugins, args.ports, args.seed,
                                                                          soak.out), flush=True)
    started = time.monotonic()
    try:
        soak.run()
    finally:
        soak.cleanup()
    results = soak.check()
    for problem in soak.problems:
        print("  problem: %s" % problem)
    for key, items in soak.details.items():
        for item in items[:10]:
            print("  %s: %r" % (key, item if not isinstance(item, PlugIn) else (item.case, item.device.number,
                                                                               item.port, item.lines)))
    width = max(len(r[0]) for r in results)
    failed = bool(soak.problems)
    for what, figure, passed in results:
        print("  %-*s  %s  %s" % (width, what, "    " if passed is None else "ok  " if passed else "FAIL", figure))
        failed |= passed is False
    print("soak-station: %s in %.0f s; samples in %s" % ("FAILED" if failed else "passed",
                                                         time.monotonic() - started, args.csv))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
