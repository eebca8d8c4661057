// granulon-bin's framebuf targets read back through MicroPython's own
// framebuf module (its WebAssembly port, in node): each output, as the raw
// bytes and as a --format python module, loaded into framebuf.FrameBuffer
// and compared pixel for pixel with the picture --decode reads from the same
// bytes (whose round trip the layout tests prove), at odd sizes. The modules
// are imported by CPython too.
//
// usage: node framebuf.test.mjs GRANULON_BIN [PYTHON3]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const granulonBin = process.argv[2];
const python3 = process.argv[3] || "python3";
if (!granulonBin) {
  console.error("usage: node framebuf.test.mjs GRANULON_BIN [PYTHON3]");
  process.exit(2);
}
let loadMicroPython;
try {
  ({ loadMicroPython } = await import("@micropython/micropython-webassembly-pyscript/micropython.mjs"));
} catch {
  console.error("MicroPython's WebAssembly port is not installed in tests/micropython: run scripts/setup.sh web");
  process.exit(1);
}

// What each target's pixel(x, y) gives for a decoded gray, and the bytes
// framebuf needs for a size (its rows and pages padded to whole bytes).
const targets = {
  "framebuf-mono-vlsb": { format: "MONO_VLSB", value: (g) => (g === 0 ? 1 : 0), size: (w, h) => w * Math.ceil(h / 8) },
  "framebuf-mono-hlsb": { format: "MONO_HLSB", value: (g) => (g === 0 ? 1 : 0), size: (w, h) => Math.ceil(w / 8) * h },
  "framebuf-mono-hmsb": { format: "MONO_HMSB", value: (g) => (g === 0 ? 1 : 0), size: (w, h) => Math.ceil(w / 8) * h },
  "framebuf-gs2-hmsb": {
    format: "GS2_HMSB",
    value: (g) => ({ 0: 0, 128: 1, 192: 2, 255: 3 })[g],
    size: (w, h) => Math.ceil(w / 4) * h,
  },
  "framebuf-gs4-hmsb": { format: "GS4_HMSB", value: (g) => g / 17, size: (w, h) => Math.ceil(w / 2) * h },
  "framebuf-gs8": { format: "GS8", value: (g) => g, size: (w, h) => w * h },
};
const sizes = [[1, 1], [5, 3], [13, 7], [8, 8], [37, 13], [64, 9], [3, 17]];

const folder = mkdtempSync(join(tmpdir(), "granulon-framebuf-"));
let failures = 0;
function fail(message) {
  console.error("FAIL: " + message);
  failures++;
}

// A P5 picture of random grays with a few runs, so that every level occurs.
let seed = 2026;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed >> 8;
}
function writePicture(path, width, height) {
  const pixels = Buffer.alloc(width * height);
  for (let i = 0; i < pixels.length; i++) pixels[i] = random() % 4 === 0 ? [0, 255][random() % 2] : random() % 256;
  writeFileSync(path, Buffer.concat([Buffer.from(`P5\n${width} ${height}\n255\n`), pixels]));
}

// The gray pixels of a P5 picture written by --decode.
function readPgm(path) {
  const data = readFileSync(path);
  const header = data.toString("latin1").match(/^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  return { width: +header[1], height: +header[2], pixels: data.subarray(header[0].length) };
}

function granulon(args) {
  execFileSync(granulonBin, args, { cwd: folder, stdio: ["ignore", "ignore", "pipe"] });
}

let printed = [];
const mp = await loadMicroPython({ stdout: (line) => printed.push(line), heapsize: 8 * 1024 * 1024 });
mp.runPython("import sys\nsys.path.append('/')");
// What the code prints; a Python error is the error's own text.
function micropython(code) {
  printed = [];
  try {
    mp.runPython(code);
  } catch (error) {
    return `${error.type}: ${error.message}`;
  }
  return printed.join("\n");
}

let module = 0;
for (const [target, row] of Object.entries(targets)) {
  for (const [width, height] of sizes) {
    const what = `${target} ${width}x${height}`;
    const name = `m${module++}`;
    writePicture(join(folder, "in.pgm"), width, height);
    granulon(["--target", target, "--dither", "none", "-o", "out.bin", "in.pgm"]);
    granulon(["--target", target, "--decode", `${width}x${height}`, "-o", "decoded.pgm", "out.bin"]);
    granulon(["--target", target, "--dither", "none", "--format", "python", "-o", `${name}.py`, "in.pgm"]);
    const bin = readFileSync(join(folder, "out.bin"));
    const source = readFileSync(join(folder, `${name}.py`), "utf8");
    const decoded = readPgm(join(folder, "decoded.pgm"));
    if (bin.length !== row.size(width, height)) fail(`${what}: ${bin.length} bytes, framebuf needs ${row.size(width, height)}`);

    // The module as MicroPython imports it: its FORMAT, its DATA (the .bin's
    // bytes), its FrameBuffer's pixels, and a byte less refused.
    mp.FS.writeFile(`/${name}.py`, source);
    const result = micropython(`
import framebuf, ${name} as m
print(m.FORMAT == framebuf.${row.format}, m.WIDTH, m.HEIGHT, m.DATA.hex())
fb = framebuf.FrameBuffer(bytearray(m.DATA), m.WIDTH, m.HEIGHT, m.FORMAT)
print(bytes(fb.pixel(x, y) for y in range(m.HEIGHT) for x in range(m.WIDTH)).hex())
try:
    framebuf.FrameBuffer(bytearray(m.DATA[:-1]), m.WIDTH, m.HEIGHT, m.FORMAT)
    print("short taken")
except ValueError:
    print("short refused")
`).split("\n");
    const [same, w, h, hex] = result[0].split(" ");
    if (same !== "True") fail(`${what}: FORMAT is not framebuf.${row.format}`);
    if (+w !== width || +h !== height) fail(`${what}: WIDTH, HEIGHT ${w}, ${h}`);
    if (hex !== bin.toString("hex")) fail(`${what}: DATA is not the .bin's bytes`);
    const pixels = Buffer.from(result[1], "hex");
    for (let i = 0; i < width * height; i++) {
      const expected = row.value(decoded.pixels[i]);
      if (pixels[i] !== expected) {
        fail(`${what}: pixel (${i % width}, ${Math.floor(i / width)}) is ${pixels[i]}, the decoded gray ${decoded.pixels[i]} is ${expected}`);
        break;
      }
    }
    if (result[2] !== "short refused") fail(`${what}: framebuf takes a byte less than DATA`);

    // CPython imports the same module: framebuf's number for FORMAT.
    const cpython = execFileSync(python3, ["-c", `import ${name} as m; print(m.FORMAT, len(m.DATA), m.DATA.hex())`],
                                 { cwd: folder, encoding: "utf8" }).trim().split(" ");
    const numbers = { MONO_VLSB: 0, GS4_HMSB: 2, MONO_HLSB: 3, MONO_HMSB: 4, GS2_HMSB: 5, GS8: 6 };
    if (+cpython[0] !== numbers[row.format] || cpython[2] !== bin.toString("hex")) fail(`${what}: CPython reads ${cpython}`);
  }
}

// Frames: the module's FRAMES, FRAME_BYTES and DATA slice into the frames'
// FrameBuffers, packed or not.
for (const compress of [[], ["--compress", "packbits"]]) {
  writePicture(join(folder, "a.pgm"), 13, 7);
  writePicture(join(folder, "b.pgm"), 13, 7);
  granulon(["--target", "framebuf-gs2-hmsb", "--frames", ...compress, "--format", "python", "-o", "walk.py", "a.pgm", "b.pgm"]);
  granulon(["--target", "framebuf-gs2-hmsb", "--frames", ...compress, "-o", "walk.bin", "a.pgm", "b.pgm"]);
  const cpython = execFileSync(python3, ["-c", "import walk as m; print(m.FRAMES, m.FRAME_BYTES, m.DATA.hex(), getattr(m, 'OFFSETS', None))"],
                               { cwd: folder, encoding: "utf8" }).trim().split(" ");
  const bin = readFileSync(join(folder, "walk.bin"));
  const what = `frames ${compress.join(" ") || "unpacked"}`;
  if (cpython[0] !== "2" || +cpython[1] !== Math.ceil(13 / 4) * 7) fail(`${what}: FRAMES, FRAME_BYTES ${cpython}`);
  // A packed .bin has its offsets first; the module's DATA is the frames after them.
  if (!bin.toString("hex").endsWith(cpython[2])) fail(`${what}: DATA is not the .bin's frames`);
  if (compress.length === 0) {
    mp.FS.writeFile("/walk.py", readFileSync(join(folder, "walk.py"), "utf8"));
    const out = micropython(`
import framebuf, walk as m
for i in range(m.FRAMES):
    fb = framebuf.FrameBuffer(bytearray(m.DATA[i * m.FRAME_BYTES:(i + 1) * m.FRAME_BYTES]), m.WIDTH, m.HEIGHT, m.FORMAT)
print("framed")
`);
    if (out !== "framed") fail(`${what}: MicroPython says ${out}`);
  }
}

rmSync(folder, { recursive: true, force: true });
if (failures) process.exit(1);
console.log(`every framebuf target reads back through MicroPython's framebuf at ${sizes.length} sizes`);
