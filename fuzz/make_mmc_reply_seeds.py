#!/usr/bin/env python3
"""Seeds of fuzz_mmc_replies: a drive's replies in the order the device
library asks for them (a status byte, a 16-bit little-endian length, the
bytes). Writes corpus/mmc_replies/<name>."""
import os
import struct

def ok(data=b""):
    return bytes([0]) + struct.pack("<H", len(data)) + data

def fail(key, asc, ascq):
    return bytes([1]) + struct.pack("<H", 3) + bytes([key, asc, ascq])

def inquiry():
    return ok(bytes([5, 0x80, 0, 2, 31, 0, 0, 0]) + b"CORVALA SIM WRITER      1.00")

def config(current, profiles):
    body = struct.pack(">HBB", 0, 3, 4 * len(profiles)) + b"".join(struct.pack(">HBB", p, p == current, 0) for p in profiles)
    head = struct.pack(">IHH", 4 + len(body), 0, current)
    return ok(head + body)

def disc_info(status, erasable=False, last=1):
    r = bytearray(34)
    struct.pack_into(">H", r, 0, 32)
    r[2] = status | (0x10 if erasable else 0)
    r[3], r[4], r[5], r[6] = 1, 1, 1, last
    return ok(bytes(r))

def track_info(n, start, size, free=0, blank=False, mode=1):
    r = bytearray(36)
    struct.pack_into(">H", r, 0, 34)
    r[2], r[3], r[5], r[6] = n, 1, 4, (0x40 if blank else 0) | mode
    struct.pack_into(">I", r, 8, start)
    struct.pack_into(">I", r, 16, free)
    struct.pack_into(">I", r, 24, size)
    return ok(bytes(r))

def capacity(blocks):
    return ok(struct.pack(">II", blocks - 1, 2048))

def dvd_structure(book, layers, size=0):
    r = bytearray(100)
    struct.pack_into(">H", r, 0, 2050)
    r[4], r[5], r[6] = book << 4, size << 4 | 2, (layers - 1) << 5 | 1
    return ok(bytes(r))

def mechanism(door_open):
    return ok(bytes([0, 0x10 if door_open else 0, 0, 0, 0, 0, 0, 0]))

def pvd(blocks):
    s = bytearray(2048 * 16)
    s[0], s[1:6] = 1, b"CD001"
    s[80:83] = struct.pack("<I", blocks)[:3]
    return ok(bytes(s[:0xFFFF]))

writer = [0x08, 0x09, 0x0A, 0x10, 0x11, 0x13, 0x14, 0x1A, 0x1B, 0x2B]
seeds = {
    "blank_cdr": [inquiry(), config(9, writer), ok(), config(9, writer), disc_info(0), ok(), config(9, writer),
                  disc_info(0), disc_info(0), track_info(1, 0, 0, 359847, True), fail(5, 0x24, 0)],
    "closed_cdr": [inquiry(), config(9, writer), ok(), config(9, writer), disc_info(2, last=1), ok(),
                   config(9, writer), disc_info(2), config(9, writer), disc_info(2), track_info(1, 0, 400),
                   capacity(400), ok(), config(9, writer), track_info(1, 0, 400), pvd(400)],
    "dvd_plus_r_dl": [inquiry(), config(0x2B, writer), ok(), config(0x2B, writer), disc_info(1, last=2), ok(),
                      config(0x2B, writer), dvd_structure(14, 2), disc_info(1, last=2), track_info(2, 400, 0, 4000, True),
                      track_info(1, 0, 400), capacity(400)],
    "erasable_dvd_rw": [inquiry(), config(0x14, writer), ok(), config(0x14, writer), disc_info(2, True), ok(),
                        config(0x14, writer), dvd_structure(3, 1), disc_info(2, True), track_info(1, 0, 400)],
    "no_medium": [inquiry(), config(0, writer), fail(2, 0x3A, 1), fail(2, 0x3A, 0), mechanism(True)],
    "short_replies": [ok(b"\x05\x80"), ok(b"\x00\x00\x00\x40\x00\x00"), ok(), ok(b"\x08\x02\x00"),
                      ok(b"\x00\x40\x12\x01\x01\x01\x09"), ok(b"\xff\xff\x40\x20"), ok(b"\x00\x07")],
    "raw_mode2": [inquiry(), config(9, writer), ok(), config(9, writer), fail(5, 0x20, 0), ok(), config(9, writer),
                  fail(5, 0x20, 0), track_info(1, 0, 400, mode=2), track_info(1, 0, 400, mode=2), pvd(400)],
}
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "mmc_replies")
os.makedirs(folder, exist_ok=True)
for name, replies in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(b"".join(replies))
