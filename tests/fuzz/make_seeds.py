#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the small seed corpora of the fuzz targets (committed; rerun after changing them)."""
import base64
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
ABSENT = 0xFFFFFFFF


def header(version, prog_off, gps_off, prog_len, gps_len):
    return version.ljust(4, b"\0")[:4] + struct.pack(">IIII", prog_off, gps_off, prog_len, gps_len)


def body(n, seed):
    return bytes((i * 31 + seed * 17) & 0xFF for i in range(n))


packages = {
    "program_and_gps": header(b"V200", 20, 120, 100, 300) + body(400, 1),
    "gps_only": header(b"V201", ABSENT, 20, 0, 513) + body(513, 2),
    "program_past_end": header(b"V202", 20, ABSENT, 200, 0) + body(70, 3),
    "exactly_header": header(b"V203", 20, ABSENT, 64, 0),
    "too_short": b"V2\0\0\0\0",
    "damaged_length": header(b"V204", 20, ABSENT, 0x80000000, 0),
    "up_to_date": header(b"DEV!", 20, ABSENT, 64, 0) + body(64, 4),
    "no_sections": header(b"V205", ABSENT, ABSENT, 0, 0),
    "huge_gps_tiny_file": header(b"V206", ABSENT, 20, 0, 0x7FFFFF00) + body(80, 5),
    "gps_absent_all_ones": header(b"V207", 20, ABSENT, 100, ABSENT) + body(100, 6),
    "gps_absent_with_length": header(b"V208", 20, ABSENT, 100, 5000) + body(100, 7),
}


def chunk(data):
    assert 1 <= len(data) <= 8
    return bytes([len(data) - 1]) + data


def _ticks(timer, count):
    # op >= 0xC0; id = 1 + op % 3; count = (op & 7) + 1, or 4000 when bit 3 is set
    for op in range(0xC0, 0x100):
        if 1 + op % 3 == timer and not (op & 0x08) and (op & 0x07) + 1 == count:
            return bytes([op])
    raise ValueError


def long_wait(timer):
    for op in range(0xC0, 0x100):
        if 1 + op % 3 == timer and op & 0x08:
            return bytes([op])
    raise ValueError


version = b"\x00V100"
good_run = chunk(version) + chunk(version) + chunk(b"\x01") * 3 + chunk(b"\x02") * 2
replies = {
    "good_run": good_run,
    "good_run_polling": good_run[:7] + _ticks(3, 1) + good_run[7:] + _ticks(1, 1) * 3,
    "split_version": chunk(b"\x00V") + chunk(b"100") + chunk(version) + chunk(b"\x01") * 3 + chunk(b"\x02") * 2,
    "refusals": chunk(version) * 2 + chunk(b"\xee") * 3 + chunk(b"\x01") * 3 + chunk(b"\x02") * 2,
    "silence": chunk(version) * 2 + long_wait(1) * 5,
    "wrong_phase": chunk(version) * 2 + chunk(b"\x02") + chunk(b"\x00") + chunk(b"\x01") * 3 + chunk(b"\x01\x02"),
    "probe_timeout": long_wait(3) + chunk(version) * 2 + chunk(b"\x01") * 3,
    "overlong": chunk(version + b"xyz") * 2 + chunk(b"\x01" * 8) * 3 + chunk(b"\x02" * 8) * 2,
}


def signatures():
    """Key, signature and message joined by zero bytes, signed by the minisign tool (both kinds)."""
    import subprocess
    import tempfile

    seeds = {}
    with tempfile.TemporaryDirectory() as work:
        pub, sec = os.path.join(work, "k.pub"), os.path.join(work, "k.key")
        subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", sec], check=True, stdout=subprocess.DEVNULL)
        message = packages["program_and_gps"]
        for name, extra in (("prehashed", []), ("legacy", ["-l"])):
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(message)
            subprocess.run(["minisign", "-S", "-s", sec, "-m", path, "-t", "V200 seed"] + extra, check=True,
                           stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            with open(pub, "rb") as k, open(path + ".minisig", "rb") as s:
                seeds[name] = k.read() + b"\0" + s.read() + b"\0" + message
        # A key whose last 8 bytes are zero: libgcrypt 1.10 aborts on it unless the check refuses it first.
        comment, line = seeds["prehashed"].split(b"\0")[0].split(b"\n")[:2]
        raw = bytearray(base64.b64decode(line))
        raw[34:42] = bytes(8)
        seeds["short_key"] = comment + b"\n" + base64.b64encode(bytes(raw)) + b"\n" + seeds["prehashed"][len(comment) + len(line) + 2:]
    return seeds


FEED = (b'{"format": 1, "sequence": 42, "issued": "2026-12-20T08:00:00Z", "expires": "2027-01-19T08:00:00Z", '
        b'"packages": [{"version": "V210", "file": "gps-v210.dat", "size": 123456, "sha256": '
        b'"5d41402abc4b2a76b9719d911017c592aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "date": "2026-12-20", "notes": "seed"}]}')

feeds = {
    "current": FEED,
    "two_packages": FEED.replace(b"}]}", b'}, {"version": "V200", "file": "gps-v200.dat", "size": 5.0, "sha256": '
                                 b'"' + b"b" * 64 + b'", "extra": null}]}'),
    "unknown_fields": FEED.replace(b'"format": 1,', b'"format": 1, "mirror": {"a": [1, 2]},'),
    "bad_name": FEED.replace(b"gps-v210.dat", b"..\\CON.dat"),
    "format_2": FEED.replace(b'"format": 1', b'"format": 2'),
}


def feed_checks():
    """Key, signature and feed.json joined by zero bytes, signed by the minisign tool (both kinds)."""
    import subprocess
    import tempfile

    seeds = {}
    with tempfile.TemporaryDirectory() as work:
        pub, sec = os.path.join(work, "k.pub"), os.path.join(work, "k.key")
        subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", sec], check=True, stdout=subprocess.DEVNULL)
        for name, extra, text in (("prehashed", [], FEED), ("legacy", ["-l"], FEED),
                                  ("old_sequence", [], FEED.replace(b'"sequence": 42', b'"sequence": 39'))):
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(text)
            subprocess.run(["minisign", "-S", "-s", sec, "-m", path, "-t", "feed"] + extra, check=True,
                           stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            with open(pub, "rb") as k, open(path + ".minisig", "rb") as s:
                seeds[name] = k.read() + b"\0" + s.read() + b"\0" + text
    return seeds


for name, corpus in (("fuzz_package", packages), ("fuzz_replies", replies), ("fuzz_signature", signatures()),
                     ("fuzz_feed", feeds), ("fuzz_feed_check", feed_checks())):
    folder = os.path.join(here, "corpus", name)
    os.makedirs(folder, exist_ok=True)
    for key, data in corpus.items():
        with open(os.path.join(folder, key), "wb") as f:
            f.write(data)
