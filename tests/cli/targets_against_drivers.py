#!/usr/bin/env python3
"""granulon-bin's display targets against the drivers themselves.

For every page target whose driver Debian ships (python3-luma.oled,
python3-luma.lcd), at every panel size of the table the driver takes, and for
generated pictures (random, one pixel in each corner, a one-pixel border):
the picture is written as a 1-bit PNG with Pillow and converted by
granulon-bin with the target; the driver's display() is given the same
picture in mode '1', its 1 pixels being the pixels granulon-bin makes black;
the data bytes that reach the driver's serial interface (a stand-in object,
no hardware; the command bytes left out) must be granulon-bin's bytes.

The gray OLED targets go the same way through luma.oled's greyscale devices,
each at the sizes it takes: gray pictures (every gray at an even and at an
odd column, random grays, a light pixel in each corner) and random colours,
as PNGs to granulon-bin, in mode 'RGB' to display(), whose pixel bytes are
the data that follows the last command (the ssd1322 sends its commands'
arguments, the column and row addresses, as data too: those are left out).

The row targets, which no Debian package drives, are checked the same way
against Pillow's own 1-bit packers at panel sizes and at a width that is
not a multiple of 8.

usage: targets_against_drivers.py GRANULON_BIN
"""
import os
import random
import subprocess
import sys
import tempfile

try:
    from PIL import Image
    import luma.core.error
    from luma.core.framebuffer import full_frame
    from luma.oled.device import sh1106, ssd1306, ssd1309, ssd1322, ssd1325, ssd1327, ssd1362
    from luma.lcd.device import pcd8544, st7567, uc1701x
except ImportError as error:
    sys.exit(f"targets_against_drivers: {error}: install python3-pil, python3-luma.oled and "
             "python3-luma.lcd (scripts/setup.sh test)")


class SerialStandIn:
    """What a luma serial interface offers, recording instead of sending."""

    def __init__(self):
        self.commands = []  # each call's command bytes
        self.data_bytes = bytearray()
        self.since_command = bytearray()  # the data after the last command

    def command(self, *cmd):
        self.commands.append(cmd)
        self.since_command = bytearray()

    def data(self, data):
        self.data_bytes.extend(data)
        self.since_command.extend(data)

    def cleanup(self):
        pass

    def forget(self):
        self.commands.clear()
        self.data_bytes.clear()
        self.since_command.clear()


class GpioStandIn:
    """The backlight pin of luma.lcd's panels."""
    OUT, LOW, HIGH = 0, 0, 1

    def setup(self, *args, **kwargs):
        pass

    def output(self, *args, **kwargs):
        pass

    def cleanup(self, *args, **kwargs):
        pass


# Target name: the driver for a panel of a size (the LCD drivers have one
# size and ignore the one asked for; a mismatch counts as refused).
DRIVERS = {
    "ssd1306": lambda serial, w, h: ssd1306(serial, width=w, height=h),
    "sh1106": lambda serial, w, h: sh1106(serial, width=w, height=h),
    "ssd1309": lambda serial, w, h: ssd1309(serial, width=w, height=h),
    "pcd8544": lambda serial, w, h: pcd8544(serial, gpio=GpioStandIn()),
    "st7567": lambda serial, w, h: st7567(serial, gpio=GpioStandIn()),
    "uc1701x": lambda serial, w, h: uc1701x(serial, gpio=GpioStandIn()),
}
# The column from which the page-by-page drivers write each page of their
# 132-column RAM: the README tells users so.
START_COLUMNS = {"sh1106": 2, "st7567": 4, "uc1701x": 4}
PANEL_SIZES = [(128, 64), (128, 32), (84, 48), (132, 64), (96, 16), (64, 48), (64, 32), (128, 128)]

# Gray OLED target: luma.oled's greyscale device, given the whole frame at
# each display() (its default framebuffer sends only what changed).
GRAY_DRIVERS = {
    "ssd1322": lambda serial, w, h: ssd1322(serial, width=w, height=h, framebuffer=full_frame()),
    "ssd1325": lambda serial, w, h: ssd1325(serial, width=w, height=h, framebuffer=full_frame()),
    "ssd1327": lambda serial, w, h: ssd1327(serial, width=w, height=h, framebuffer=full_frame()),
    "ssd1362": lambda serial, w, h: ssd1362(serial, width=w, height=h, framebuffer=full_frame()),
}
# The ssd1322 passes its commands' arguments through data(), so its pixel
# bytes follow its last command, Write RAM (0x5C); the others' data is
# all pixels.
ADDRESS_AS_DATA = {"ssd1322": (0x5C,)}
GRAY_SIZES = [(256, 64), (256, 48), (256, 32), (128, 64), (128, 48), (128, 32), (128, 128), (64, 64), (64, 48),
              (64, 32)]

# Row targets: Pillow's raw packer for mode '1' ("1": 1 = white, leftmost
# pixel in bit 7; ";I" inverts, ";R" reverses the bit order; padding 0 bits)
# and the padding bit the target wants.
ROW_TARGETS = {"xbm": ("1;IR", 0), "adafruit-gfx": ("1;I", 0), "gxepd2": ("1", 1)}
ROW_SIZES = [(128, 64), (84, 48), (200, 200), (13, 7)]


def target_options(name):
    return ["--target", name]


def pictures(width, height):
    """(name, bits): one bit a pixel, rows top to bottom, 1 = black."""
    rng = random.Random(width * 1000 + height)
    yield "random", [rng.getrandbits(1) for _ in range(width * height)]
    corners = [0] * (width * height)
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        corners[y * width + x] = 1
    yield "corners", corners
    yield "border", [int(x in (0, width - 1) or y in (0, height - 1))
                     for y in range(height) for x in range(width)]


def gray_pictures(width, height):
    """(name, picture): gray pictures in mode 'L', then random colours in mode 'RGB'."""
    rng = random.Random(width * 1000 + height + 1)

    def made(mode, pixels):
        picture = Image.new(mode, (width, height))
        picture.putdata(pixels)
        return picture
    yield "ramp", made("L", [(x + (y // 2) * width + (y % 2)) % 256 for y in range(height) for x in range(width)])
    yield "random", made("L", [rng.randrange(256) for _ in range(width * height)])
    corners = [0] * (width * height)
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        corners[y * width + x] = 255 - x % 7 - y % 5
    yield "corners", made("L", corners)
    yield "colours", made("RGB", [tuple(rng.randrange(256) for _ in range(3)) for _ in range(width * height)])


def image(width, height, bits, black):
    """A mode '1' picture: value `black` where a bit is 1, the other value elsewhere."""
    picture = Image.new("1", (width, height))
    picture.putdata([black if bit else 255 - black for bit in bits])
    return picture


def convert(granulon_bin, options, inputs):
    """Runs granulon-bin once on all inputs; returns each output's bytes."""
    run = subprocess.run([granulon_bin, *options, *inputs], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"granulon-bin {' '.join(options)} failed ({run.returncode}):\n{run.stderr}")
    outputs = []
    for name in inputs:
        with open(os.path.splitext(name)[0] + ".bin", "rb") as file:
            outputs.append(file.read())
    return outputs


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"byte {i}: granulon-bin 0x{x:02x}, expected 0x{y:02x}"
    return f"granulon-bin {len(a)} bytes, expected {len(b)}"


class Proof:
    def __init__(self, granulon_bin, folder):
        self.granulon_bin = granulon_bin
        self.folder = folder
        self.failures = []

    def check(self, label, ours, theirs):
        same = ours == theirs
        print(f"  {label:<36} {len(theirs):>5} bytes  {'same' if same else 'DIFFERENT'}")
        if not same:
            self.failures.append(f"{label}: {first_difference(ours, theirs)}")

    def png(self, stem, width, height, bits):
        path = os.path.join(self.folder, stem + ".png")
        image(width, height, bits, black=0).save(path)
        return path

    def drivers(self):
        for target, make in DRIVERS.items():
            print(f"{target} against luma's {target}.display():")
            cases, inputs = [], []
            for width, height in PANEL_SIZES:
                serial = SerialStandIn()
                try:
                    driver = make(serial, width, height)
                except luma.core.error.DeviceDisplayModeError:
                    driver = None
                if driver is None or driver.size != (width, height):
                    print(f"  {width}x{height}: not a size luma's {target} takes")
                    continue
                for name, bits in pictures(width, height):
                    serial.forget()
                    driver.display(image(width, height, bits, black=255))
                    self.check_start_column(target, serial)
                    cases.append((f"{width}x{height} {name}", bytes(serial.data_bytes)))
                    inputs.append(self.png(f"{target}-{width}x{height}-{name}", width, height, bits))
            if not cases:
                self.failures.append(f"{target}: luma took none of the panel sizes")
                continue
            for (label, theirs), ours in zip(cases, convert(self.granulon_bin, target_options(target), inputs)):
                self.check(label, ours, theirs)

    def check_start_column(self, target, serial):
        if target not in START_COLUMNS:
            return
        for cmd in serial.commands:
            if len(cmd) == 3 and 0xB0 <= cmd[0] <= 0xB7:
                column = (cmd[2] & 0x0F) << 4 | (cmd[1] & 0x0F)
                if column != START_COLUMNS[target]:
                    self.failures.append(f"{target}: luma writes a page from column {column}, "
                                         f"not {START_COLUMNS[target]} as the README says")
                    return

    def gray_drivers(self):
        for target, make in GRAY_DRIVERS.items():
            print(f"{target} against luma's {target}.display():")
            cases, inputs = [], []
            for width, height in GRAY_SIZES:
                serial = SerialStandIn()
                try:
                    driver = make(serial, width, height)
                except luma.core.error.DeviceDisplayModeError:
                    print(f"  {width}x{height}: not a size luma's {target} takes")
                    continue
                for name, picture in gray_pictures(width, height):
                    serial.forget()
                    driver.display(picture.convert("RGB"))
                    self.check_pixel_data(target, serial)
                    cases.append((f"{width}x{height} {name}", bytes(serial.since_command)))
                    path = os.path.join(self.folder, f"{target}-{width}x{height}-{name}.png")
                    picture.save(path)
                    inputs.append(path)
            if not cases:
                self.failures.append(f"{target}: luma took none of the panel sizes")
                continue
            for (label, theirs), ours in zip(cases, convert(self.granulon_bin, target_options(target), inputs)):
                self.check(label, ours, theirs)

    def check_pixel_data(self, target, serial):
        """The pixel bytes are the data after the last command, and the only data but the addresses'."""
        last = ADDRESS_AS_DATA.get(target)
        if last is None and serial.data_bytes != serial.since_command:
            self.failures.append(f"{target}: luma sends data before its last command; its pixels are not "
                                 "all that its display() sends as data")
        if last is not None and serial.commands[-1] != last:
            self.failures.append(f"{target}: luma's display() ends on command {serial.commands[-1]}, not {last}")

    def whole_sh1106_ram(self):
        # A picture as wide as the SH1106's RAM, written from column 0, shows
        # what luma's 128-column display() writes from column 2.
        print("sh1106, 132 x 64 (the whole RAM) against luma's 128 x 64 from column 2:")
        serial = SerialStandIn()
        driver = sh1106(serial, width=128, height=64)
        for name, bits in pictures(132, 64):
            middle = [bits[y * 132 + x] for y in range(64) for x in range(2, 130)]
            serial.forget()
            driver.display(image(128, 64, middle, black=255))
            [ours] = convert(self.granulon_bin, target_options("sh1106"),
                             [self.png(f"sh1106-ram-{name}", 132, 64, bits)])
            visible = b"".join(ours[132 * page + 2:132 * page + 130] for page in range(8))
            self.check(f"132x64 {name}, columns 2 to 129", visible, bytes(serial.data_bytes))

    def rows_against_pillow(self):
        for target, (raw_mode, padding_bit) in ROW_TARGETS.items():
            print(f"{target} against Pillow's '{raw_mode}' packer, padding {padding_bit} bits:")
            cases, inputs = [], []
            for width, height in ROW_SIZES:
                for name, bits in pictures(width, height):
                    picture = image(width, height, bits, black=0)
                    expected = bytearray(picture.tobytes("raw", raw_mode))
                    if padding_bit and width % 8:
                        row_bytes = (width + 7) // 8
                        mask = 0xFF >> (width % 8) if raw_mode.find("R") < 0 else 0xFF << (width % 8) & 0xFF
                        for row in range(height):
                            expected[row * row_bytes + row_bytes - 1] |= mask
                    cases.append((f"{width}x{height} {name}", bytes(expected)))
                    inputs.append(self.png(f"{target}-{width}x{height}-{name}", width, height, bits))
            for (label, theirs), ours in zip(cases, convert(self.granulon_bin, target_options(target), inputs)):
                self.check(label, ours, theirs)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    with tempfile.TemporaryDirectory(prefix="granulon-targets-") as folder:
        proof = Proof(sys.argv[1], folder)
        proof.drivers()
        proof.gray_drivers()
        proof.whole_sh1106_ram()
        proof.rows_against_pillow()
    if proof.failures:
        print("\n".join(["", "FAILED:"] + proof.failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
