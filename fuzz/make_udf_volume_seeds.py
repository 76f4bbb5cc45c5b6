#!/usr/bin/env python3
"""Seeds for the udf_volume fuzz target from real UDF images.

Usage: make_udf_volume_seeds.py IMAGE... ; writes fuzz/corpus/udf_volume/<name>.seed
for each image: its nonzero sectors, each as a 32-bit sector number, a 16-bit
byte count and the bytes up to the sector's last nonzero byte. The kept seeds
come from a volume written by udfclient (newfs_udf, then udfclient's put:
extended file entries, data in the entries) and one from genisoimage -udf.
"""
import os
import struct
import sys

out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "udf_volume")
os.makedirs(out_dir, exist_ok=True)
for image in sys.argv[1:]:
    data = open(image, "rb").read()
    seed = bytearray()
    for sector in range(min(len(data) // 2048, 65536)):
        block = data[sector * 2048:(sector + 1) * 2048].rstrip(b"\0")
        if block:
            seed += struct.pack("<IH", sector, len(block)) + block
    name = os.path.splitext(os.path.basename(image))[0] + ".seed"
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(seed)
