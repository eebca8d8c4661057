#!/usr/bin/python3
"""Animations for granulon-bin's --frames tests, each beside its frames as an
outside tool shows them, so that the test can convert both and compare.

  frames_pictures.py gif SEED FOLDER
      anim.gif: random frames (Pillow) put together by gifsicle, every
      disposal method with and without a transparent colour, offsets,
      interlacing, a first frame smaller than the screen; and
      theirs-NNN.png, its frames as ImageMagick's -coalesce shows them,
      laid over white. The frames take the four gray levels only, so that
      any difference in compositing changes the converted bytes.
  frames_pictures.py webp SEED FOLDER
      src-NNN.png, frames with transparent and partly transparent pixels,
      and anim.webp, img2webp's lossless animation of them, whose frames
      decode to exactly the sources.
"""
import random
import subprocess
import sys
from pathlib import Path

from PIL import Image

GRAYS = [0, 128, 192, 255]
DISPOSALS = ["none", "asis", "background", "previous"]  # GIF's 0, 1, 2, 3


def gif(seed, folder):
    rng = random.Random(seed)
    width, height = 24, 18
    command = ["gifsicle", "--logical-screen", f"{width}x{height}"]
    seen = set()
    count = 16
    for i in range(count):
        w = rng.randint(1, width) if i > 0 else rng.randint(width // 2, width - 2)
        h = rng.randint(1, height) if i > 0 else rng.randint(height // 2, height - 2)
        x, y = rng.randint(0, width - w), rng.randint(0, height - h)
        frame = Image.new("P", (w, h))
        frame.putpalette(sum(([g, g, g] for g in GRAYS), []))
        frame.putdata([rng.randrange(4) for _ in range(w * h)])
        name = f"f{i:03}.gif"
        frame.save(folder / name)
        # Every disposal with and without a transparent colour, then at random.
        disposal = i % 4 if i < 8 else rng.randrange(4)
        transparent = (i // 4) % 2 == 0 if i < 8 else rng.random() < 0.5
        seen.add((disposal, transparent))
        command += [f"--disposal={DISPOSALS[disposal]}", "--position", f"{x},{y}",
                    "--delay", str(rng.randint(0, 50)),
                    "--interlace" if rng.random() < 0.3 else "--no-interlace",
                    "--transparent" if transparent else "--no-transparent"]
        if transparent:
            command.append(str(rng.randrange(4)))
        command.append(name)
    assert len(seen) == 8, seen
    with open(folder / "anim.gif", "wb") as out:
        subprocess.run(command, cwd=folder, stdout=out, check=True)
    subprocess.run(["convert", "anim.gif", "-coalesce", "-background", "white", "-alpha", "remove",
                    "-alpha", "off", "theirs-%03d.png"], cwd=folder, check=True)


def webp(seed, folder):
    rng = random.Random(seed)
    width, height = 16, 12
    command = ["img2webp", "-loop", "0"]
    picture = [(255, 255, 255, 0)] * (width * height)
    for i in range(8):
        # Each frame changes a rectangle of the one before, so the encoder
        # uses sub-frames, blending and disposal.
        w, h = rng.randint(1, width), rng.randint(1, height)
        x0, y0 = rng.randint(0, width - w), rng.randint(0, height - h)
        picture = list(picture)
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                g = rng.choice(GRAYS)
                alpha = rng.choice([0, 255, 255, 255, rng.randint(1, 254)])
                picture[y * width + x] = (g, rng.choice(GRAYS), g, alpha)
        frame = Image.new("RGBA", (width, height))
        frame.putdata(picture)
        name = f"src-{i:03}.png"
        frame.save(folder / name)
        command += ["-lossless", "-d", str(rng.randint(10, 500)), name]
    subprocess.run(command + ["-o", "anim.webp"], cwd=folder, check=True, capture_output=True)


if __name__ == "__main__":
    kind, seed, folder = sys.argv[1], int(sys.argv[2]), Path(sys.argv[3])
    {"gif": gif, "webp": webp}[kind](seed, folder)
