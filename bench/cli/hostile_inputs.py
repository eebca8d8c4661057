#!/usr/bin/env python3
"""Writes the small hostile inputs of the third adversary round into a folder:
each is a few bytes to a megabyte that once cost gigabytes or minutes.
hostile-inputs.sh runs granulon-bin on them under /usr/bin/time.

Usage: hostile_inputs.py FOLDER   (needs cjpeg and img2webp for the bases)"""
import os
import struct
import subprocess
import sys
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour, interlaced, idat):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlaced else 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b""))


def white_png(side):
    # One bit a pixel, every row white: 33 MiB of rows that deflate to tens of KiB.
    row = b"\x00" + b"\xff" * (side // 8)
    compressor = zlib.compressobj(9)
    data = b"".join(compressor.compress(row) for _ in range(side)) + compressor.flush()
    return png(side, side, 1, 0, False, data)


def gif(screen, frames, interlaced=False):
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", screen, screen, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff")
    for _ in range(frames):
        out += b"\x21\xf9\x04\x00\x0a\x00\x00\x00"  # 100 ms
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0x40 if interlaced else 0)
        out += b"\x02\x02\x44\x01\x00"  # code size 2: clear, 0, end
    out += b"\x3b"
    return bytes(out)


def jpeg_base(folder, progressive):
    ppm = os.path.join(folder, "base.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6 64 48 255\n" + bytes((x * 4 + y) % 256 for y in range(48) for x in range(64) for _ in range(3)))
    args = ["cjpeg", "-quality", "90"] + (["-progressive"] if progressive else []) + [ppm]
    return subprocess.run(args, check=True, capture_output=True).stdout


def markers(data, code):
    at = 2
    found = []
    while True:
        at = data.find(b"\xff" + bytes([code]), at)
        if at < 0:
            return found
        found.append(at)
        at += 2


def exif_app1(orientation):
    tiff = b"MM\x00\x2a\x00\x00\x00\x08" + b"\x00\x01" + b"\x01\x12\x00\x03\x00\x00\x00\x01" + struct.pack(">H", orientation) + b"\x00\x00" + b"\x00\x00\x00\x00"
    body = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


def cut_big_jpeg(folder, orientation):
    base = jpeg_base(folder, False)
    sof = markers(base, 0xC0)[0]
    b = bytearray(base)
    b[sof + 5:sof + 9] = struct.pack(">HH", 16384, 16384)
    b = bytes(b[: markers(bytes(b), 0xDA)[0] + 40])
    return b[:2] + (exif_app1(orientation) if orientation else b"") + b[2:]


def repeated_scans(folder, side, size):
    # A white progressive picture; its last scan repeated until the file is `size` bytes.
    ppm = os.path.join(folder, "white.pgm")
    with open(ppm, "wb") as f:
        f.write(b"P5 %d %d 255\n" % (side, side) + b"\xff" * (side * side))
    base = subprocess.run(["cjpeg", "-progressive", ppm], check=True, capture_output=True).stdout
    last = markers(base, 0xDA)[-1]
    scan = base[last:-2]
    body = bytearray(base[:-2])
    while len(body) + len(scan) + 2 <= size:
        body += scan
    return bytes(body) + b"\xff\xd9"


def empty_scans(side, scans):
    # A progressive gray picture whose data is one scan of the AC coefficients
    # repeated: runs of 16384 to 32767 empty blocks, a few hundred bytes a scan
    # that each visit every block (JpegRowsTest.cpp makes the same).
    out = bytearray(b"\xff\xd8\xff\xdb\x00\x43\x00" + b"\x01" * 64)
    out += b"\xff\xc2\x00\x0b\x08" + struct.pack(">HH", side, side) + b"\x01\x01\x11\x00"
    out += b"\xff\xc4\x00\x14\x10\x01" + b"\x00" * 15 + b"\xe0"
    blocks = (side // 8) ** 2
    runs = (blocks + 32766) // 32767
    bits = ""
    for i in range(runs):
        run = blocks * (i + 1) // runs - blocks * i // runs
        bits += "0" + format(run - 16384, "014b")
    bits += "1" * (-len(bits) % 8)
    scan = bytearray(b"\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00")
    for i in range(0, len(bits), 8):
        scan.append(int(bits[i:i + 8], 2))
        if scan[-1] == 0xFF:
            scan.append(0)
    return bytes(out + scan * scans + b"\xff\xd9")


def webp_animation(folder, side):
    pngs = []
    for i, colour in enumerate((b"\xff\x00\x00", b"\x00\x00\xff")):
        name = os.path.join(folder, "frame%d.png" % i)
        with open(name, "wb") as f:
            f.write(png(1, 1, 8, 2, False, zlib.compress(b"\x00" + colour)))
        pngs.append(name)
    out = os.path.join(folder, "anim-base.webp")
    subprocess.run(["img2webp", "-lossless"] + pngs + ["-o", out], check=True, capture_output=True)
    b = bytearray(open(out, "rb").read())
    assert b[12:16] == b"VP8X"
    b[24:27] = (side - 1).to_bytes(3, "little")
    b[27:30] = (side - 1).to_bytes(3, "little")
    return bytes(b)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    write("anim16384.webp", webp_animation(folder, 16384))
    write("scans.jpg", repeated_scans(folder, 8192, 909 * 1024))
    for i in (1, 2, 3):
        write("scans%d.jpg" % i, repeated_scans(folder, 8192, 600 * 1024))
    write("empty-scans.jpg", empty_scans(16384, 99))
    write("frames16384.gif", gif(16384, 10))
    for i in (1, 2, 3):
        write("canvas%d.gif" % i, gif(16384, 1))
    write("white16384.png", white_png(16384))
    write("zeros40M.bin", bytes(40 * 1000 * 1000))
    write("frames100000.gif", gif(64, 100000))
    write("cut-exif.jpg", cut_big_jpeg(folder, 6))
    write("cut.jpg", cut_big_jpeg(folder, 0))
    write("cut-interlaced.png", png(16384, 16384, 8, 0, True, zlib.compress(b"\x00" * 5000)[:-8]))
    # A lossless still picture's header claiming 16384 x 16384 on standard
    # input, followed by as many zeros as the input gives.
    vp8l = bytearray(b"RIFF\xff\xff\xff\x7fWEBPVP8L\xf0\xff\xff\x7f\x2f")
    bits = (16384 - 1) | ((16384 - 1) << 14)
    vp8l += struct.pack("<I", bits) + b"\x00" * 8
    write("stdin-header.webp", bytes(vp8l))
    for scratch in ("base.ppm", "white.pgm", "frame0.png", "frame1.png", "anim-base.webp"):
        os.remove(os.path.join(folder, scratch))
    full = png(8, 8, 8, 0, False, zlib.compress(b"".join(b"\x00" + b"\x80" * 8 for _ in range(8))))
    for lack in (1, 2, 3, 4):
        write("iend-lacks%d.png" % lack, full[:-lack])


if __name__ == "__main__":
    main()
