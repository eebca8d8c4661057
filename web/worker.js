// The page's worker: granulon-bin compiled to WebAssembly (the module
// emscripten wrote, just above this script), run on one picture at a time in
// a fresh in-memory folder, as a user runs it in the picture's folder.

let module = null;   // a promise of the module; made again after a failure that ends it
let sink = null;     // where standard output and standard error go during a run
let runs = 0;

function instance() {
  if (!module) {
    module = GranulonModule({
      preRun: [(m) => {
        m.FS.init(() => null,
                  (byte) => { if (byte !== null && sink) sink.out.push(byte); },
                  (byte) => { if (byte !== null && sink) sink.err.push(byte); });
      }],
    });
  }
  return module;
}

const utf8 = new TextEncoder();
const text = new TextDecoder();

// The file's own name, as the picture's folder holds it.
function baseName(name) {
  const base = String(name ?? "").split(/[\\/]/).pop();
  return base === "" || base === "." || base === ".." ? "picture" : base;
}

// Runs work(m, input) in a fresh folder that holds the picture's bytes
// under its name, and removes the folder and all in it afterwards.
async function inFolder(bytes, name, work) {
  const m = await instance();
  const input = baseName(name);
  const folder = `/picture-${++runs}`;
  m.FS.mkdir(folder);
  m.FS.chdir(folder);
  try {
    m.FS.writeFile(input, bytes);
    return await work(m, input, folder);
  } catch (failure) {
    // The module cannot go on after a trap (memory exhausted, say): the next
    // request starts a new one.
    module = null;
    throw failure;
  } finally {
    try {
      for (const file of m.FS.readdir(folder)) if (file !== "." && file !== "..") m.FS.unlink(file);
      m.FS.chdir("/");
      m.FS.rmdir(folder);
    } catch (ignored) { /* the module is gone */ }
  }
}

// The input as the last arguments: a name that starts with "-" is a
// picture, not an option; a font goes after the option that names one.
function inputArguments(input, inputOption = "") {
  if (inputOption) return [inputOption, input];
  return input.startsWith("-") ? ["--", input] : [input];
}

function cArguments(m, argv) {
  const encoded = argv.map((a) => utf8.encode(a));
  const size = encoded.reduce((sum, a) => sum + a.length + 1, 0);
  const pointer = m._malloc(size);
  let at = pointer;
  for (const a of encoded) {
    m.HEAPU8.set(a, at);
    m.HEAPU8[at + a.length] = 0;
    at += a.length + 1;
  }
  return { pointer, size };
}

// granulon-bin ARGS INPUT (or ARGS inputOption INPUT) in the folder: its exit status, what it wrote to
// standard error and to standard output, the files it wrote there (by name;
// all but those to keep removed again, and read first unless `discard`) and
// how long its run took.
function runIn(m, folder, input, args, keep, discard = false, inputOption = "") {
  const result = { status: 1, error: "", output: new Uint8Array(0), files: {}, milliseconds: 0 };
  sink = { out: [], err: [] };
  try {
    // A name that starts with "-" is a picture, not an option.
    const argv = ["granulon-bin", ...args, ...inputArguments(input, inputOption)];
    const { pointer, size } = cArguments(m, argv);
    const started = performance.now();
    try {
      result.status = m._GranulonRun(pointer, size);
    } finally {
      result.milliseconds = performance.now() - started;
      m._free(pointer);
    }
    for (const file of m.FS.readdir(folder)) {
      if (file === "." || file === ".." || keep.includes(file)) continue;
      if (!discard) result.files[file] = m.FS.readFile(`${folder}/${file}`);
      m.FS.unlink(`${folder}/${file}`);
    }
  } finally {
    result.error = text.decode(new Uint8Array(sink.err));
    result.output = new Uint8Array(sink.out);
    sink = null;
  }
  return result;
}

function failed(failure) {
  const why = failure && failure.message ? failure.message : String(failure);
  return { status: 1, error: `granulon-bin: ${why}\n`, output: new Uint8Array(0), files: {}, milliseconds: 0 };
}

// Runs granulon-bin ARGS NAME on the picture's bytes, in a folder of its own.
async function run(bytes, args, name, inputOption) {
  try {
    return await inFolder(bytes, name, (m, input, folder) => runIn(m, folder, input, args, [input], false, inputOption));
  } catch (failure) {
    return failed(failure);
  }
}

// The stand-in of the picture last read (see GranulonReadPicture), in a
// folder that outlives the runs.
const standInFolder = "/stand-in", standInName = "picture.bmp";

// Runs granulon-bin ARGS on the stand-in; the preview it writes (named
// preview) comes back read by granulon-bin's own reader, as RGBA pixels.
// Without a stand-in (a new module after a failure has none) it says so.
async function runOnStandIn(args, preview) {
  const m = await instance();
  const exists = (file) => { try { m.FS.stat(file); return true; } catch (missing) { return false; } };
  if (!exists(`${standInFolder}/${standInName}`)) return { ...failed("the picture's stand-in is gone"), lost: true };
  m.FS.chdir(standInFolder);
  try {
    const result = runIn(m, standInFolder, standInName, args, [standInName, preview], true);
    // A run that fails before the preview (a usage error) writes none.
    if (exists(preview)) {
      result.preview = readPicture(m, preview, Infinity, null, 1);
      m.FS.unlink(preview);
    }
    return result;
  } catch (failure) {
    module = null;
    return { ...failed(failure), lost: true };
  } finally {
    if (module) m.FS.chdir("/");
  }
}

// The picture in the current folder as granulon-bin reads it when run with
// args: its size, and its pixels as RGBA (channels 4) or as one gray byte each (channels 1,
// for a picture of grays) unless it has more than mostPixels; a size of
// 0 x 0 when it cannot be read. With standIn, also that stand-in of it.
function readPicture(m, input, mostPixels, standIn, channels = 4, args = []) {
  const argv = ["granulon-bin", ...args, ...inputArguments(input)];
  const { pointer, size } = cArguments(m, argv);
  const standInPointer = standIn ? cArguments(m, [standIn]).pointer : 0;
  const out = m._malloc(12);
  try {
    const nothing = { width: 0, height: 0, pixels: null, standIn: false };
    if (!m._GranulonReadPicture(pointer, size, mostPixels, channels, out, out + 8, standInPointer)) return nothing;
    const width = m.HEAP32[out >> 2], height = m.HEAP32[(out >> 2) + 1], rgba = m.HEAPU32[(out + 8) >> 2];
    if (!rgba) return { ...nothing, width, height };
    // Only the bytes a pixel needs leave the module's memory, copied at once
    // with set(): moving them out was most of a redraw's time.
    const pixels = new Uint8Array(channels * width * height);
    pixels.set(m.HEAPU8.subarray(rgba, rgba + pixels.length));
    m._free(rgba);
    return { width, height, pixels, channels, standIn: Boolean(standIn) };
  } finally {
    m._free(out);
    m._free(pointer);
    if (standInPointer) m._free(standInPointer);
  }
}

// The picture's size and pixels, and its stand-in for the live preview.
async function picture(bytes, name, mostPixels, args) {
  try {
    const m = await instance();
    try { m.FS.mkdir(standInFolder); } catch (exists) { /* made by an earlier picture */ }
    for (const file of m.FS.readdir(standInFolder)) if (file !== "." && file !== "..") m.FS.unlink(`${standInFolder}/${file}`);
    return await inFolder(bytes, name, (m, input) => readPicture(m, input, mostPixels, `${standInFolder}/${standInName}`, 4, args));
  } catch (failure) {
    return { width: 0, height: 0, pixels: null, standIn: false };
  }
}

// One row of the Contrast dialog's preview strip; null for levels it has none for.
async function strip(levels, positions) {
  const m = await instance();
  const row = m._malloc(1536);
  try {
    if (!m._GranulonPreviewStrip(levels, positions[0], positions[1], positions[2], row)) return null;
    return m.HEAPU8.slice(row, row + 1536);
  } finally {
    m._free(row);
  }
}

// The frames granulon-bin makes of the picture with args (GranulonFrames);
// null without frames.
async function frames(bytes, name, args) {
  try {
    return await inFolder(bytes, name, (m, input) => {
      const { pointer, size } = cArguments(m, ["granulon-bin", ...args, ...inputArguments(input)]);
      try {
        return JSON.parse(m.UTF8ToString(m._GranulonFrames(pointer, size)));
      } finally {
        m._free(pointer);
      }
    });
  } catch (failure) {
    return null;
  }
}

const requests = {
  options: async () => { const m = await instance(); return JSON.parse(m.UTF8ToString(m._GranulonOptionTable())); },
  run: (r) => run(r.bytes, r.args, r.name, r.inputOption),
  standIn: (r) => runOnStandIn(r.args, r.preview),
  strip: (r) => strip(r.levels, r.positions),
  frames: (r) => frames(r.bytes, r.name, r.args),
  picture: (r) => picture(r.bytes, r.name, r.mostPixels, r.args),
};

onmessage = async (event) => {
  const { id, type } = event.data;
  let result;
  try {
    result = await requests[type](event.data);
  } catch (failure) {
    result = failed(failure);
  }
  // Large results move to the page instead of being copied.
  const transfer = [];
  if (result && result.pixels) transfer.push(result.pixels.buffer);
  if (result && result.preview && result.preview.pixels) transfer.push(result.preview.pixels.buffer);
  if (result && result.files) transfer.push(result.output.buffer, ...Object.values(result.files).map((f) => f.buffer));
  postMessage({ id, result }, transfer);
};
