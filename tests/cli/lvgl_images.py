#!/usr/bin/env python3
"""granulon-bin's LVGL image files read the way LVGL's scripts/LVGLImage.py
reads them (from_bin, then to_png), written here from that tool's rules:

- the 12-byte header: the colour format is data[1] & 0x1f, the width,
  height and stride the 16-bit words at 4, 6 and 8;
- the data after it must be exactly the palette (4 bytes an entry, B, G,
  R, A, for I1/I2/I4/I8) and `stride` bytes a row (its length check);
- to_png takes the rows at a stride of (w * bpp + 7) // 8 and unpacks each
  row's pixels from the high bits (unpack_colors); an indexed pixel is its
  palette entry, A1/A2 opacities scale to 0/255 and x * 85;
- a compressed file is three 32-bit words (method, compressed length, raw
  length) and the data; LZ4 is lz4.block as the tool writes it, RLE its
  control bytes.

Pictures of each kind, at widths with and without padding and with --align,
must read back to the levels granulon-bin's reduction gives (a gray on a
boundary takes the lighter level). The grays come from PGM pictures written
here, so neither side shares code with the other.

usage: lvgl_images.py GRANULON_BIN
"""
import os
import random
import subprocess
import sys
import tempfile

try:
    import lz4.block
except ImportError:
    print("SKIP: python3-lz4 is not installed")
    sys.exit(77)

GRAYS = {2: [255, 0], 4: [255, 192, 128, 0], 16: [255 - 17 * c for c in range(16)],
         256: [255 - c for c in range(256)]}
FORMATS = {0x07: ("I", 1), 0x08: ("I", 2), 0x09: ("I", 4), 0x06: ("L", 8),
           0x0B: ("A", 1), 0x0C: ("A", 2), 0x0D: ("A", 4), 0x0E: ("A", 8)}


def colour(gray, levels):
    """Granulon's colour number of a gray under the default thresholds: 128;
    64, 128, 192; 16, 32, ..., 240; every gray."""
    if levels == 2:
        return 1 if gray < 128 else 0
    if levels == 16:
        return 15 - gray // 16
    if levels == 256:
        return 255 - gray
    return 3 if gray < 64 else 2 if gray < 128 else 1 if gray < 192 else 0


def unrle(packed):
    out = bytearray()
    at = 0
    while at < len(packed):
        control = packed[at]
        at += 1
        if control & 0x80:
            n = control & 0x7F
            out += packed[at:at + n]
            at += n
        else:
            out += bytes([packed[at]]) * control
            at += 1
    return bytes(out)


def read_lvgl(data):
    """The header and each pixel's value as LVGLImage.py's to_png gives it:
    (R, G, B, A) of the palette entry or of L8's gray, or the opacity."""
    assert data[0] == 0x19, "magic"
    cf = data[1] & 0x1F
    flags = int.from_bytes(data[2:4], "little")
    w = int.from_bytes(data[4:6], "little")
    h = int.from_bytes(data[6:8], "little")
    stride = int.from_bytes(data[8:10], "little")
    body = data[12:]
    if flags & 0x08:
        method = int.from_bytes(body[0:4], "little")
        length = int.from_bytes(body[4:8], "little")
        raw = int.from_bytes(body[8:12], "little")
        packed = body[12:]
        assert length == len(packed), "compressed length"
        body = lz4.block.decompress(packed, uncompressed_size=raw) if method == 2 else unrle(packed)
        assert method in (1, 2) and len(body) == raw, "raw length"
    kind, bpp = FORMATS[cf]
    ncolors = 2 ** bpp if kind == "I" else 0
    assert len(body) == ncolors * 4 + stride * h, "data length"
    palette = [tuple(body[4 * i + k] for k in (2, 1, 0, 3)) for i in range(ncolors)]
    rows = body[ncolors * 4:]
    tight = (w * bpp + 7) // 8
    assert stride >= tight, "stride"
    pixels = []
    for y in range(h):
        row = rows[y * stride:y * stride + tight]
        values = []
        for byte in row:
            for i in range(8 // bpp):
                values.append((byte >> (8 - bpp - i * bpp)) & (2 ** bpp - 1))
        values = values[:w]
        if kind == "I":
            pixels += [palette[v] for v in values]
        elif kind == "L":
            pixels += [(v, v, v, 255) for v in values]
        else:
            pixels += [v * (255 // (2 ** bpp - 1)) for v in values]
    return cf, w, h, stride, pixels


def main():
    exe = sys.argv[1]
    rng = random.Random(31)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for width, height in ((296, 128), (13, 5), (1, 1)):
            grays = [rng.randrange(256) for _ in range(width * height)]
            picture = os.path.join(work, "p.pgm")
            with open(picture, "wb") as f:
                f.write(b"P5 %d %d 255\n" % (width, height) + bytes(grays))
            for target in ("lvgl", "lvgl-alpha"):
                for levels, level_option in ((2, ["--bw"]), (4, []), (16, ["--levels", "16"]),
                                             (256, ["--levels", "256"])):
                    for extra in ([], ["--align", "4"], ["--compress", "rle"], ["--compress", "lz4"]):
                        args = ["--target", target] + level_option + extra
                        out = os.path.join(work, "p.bin")
                        run = subprocess.run([exe] + args + ["-o", out, picture], capture_output=True, text=True)
                        if run.returncode != 0:
                            if "built without LZ4" in run.stderr:
                                continue
                            print("FAIL:", args, run.stderr)
                            failures += 1
                            continue
                        with open(out, "rb") as f:
                            try:
                                cf, w, h, stride, pixels = read_lvgl(f.read())
                            except AssertionError as error:
                                print("FAIL:", args, width, height, "not LVGLImage.py's:", error)
                                failures += 1
                                continue
                        colours = [colour(g, levels) for g in grays]
                        if target == "lvgl":
                            expected = [(GRAYS[levels][c],) * 3 + (255,) for c in colours]
                        else:
                            expected = [c * (255 // (levels - 1)) for c in colours]
                        if (w, h) != (width, height) or pixels != expected:
                            print("FAIL:", args, width, height, "reads back to other levels")
                            failures += 1
    print(f"{failures} failure(s)" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
