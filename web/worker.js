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

// Runs granulon-bin ARGS NAME on the picture's bytes; returns its exit
// status, what it wrote to standard error and to standard output, and the
// files it wrote, by name.
async function run(bytes, args, name) {
  const result = { status: 1, error: "", output: new Uint8Array(0), files: {} };
  sink = { out: [], err: [] };
  try {
    await inFolder(bytes, name, (m, input, folder) => {
      // A name that starts with "-" is a picture, not an option.
      const argv = ["granulon-bin", ...args, ...(input.startsWith("-") ? ["--", input] : [input])];
      const { pointer, size } = cArguments(m, argv);
      try {
        result.status = m._GranulonRun(pointer, size);
      } finally {
        m._free(pointer);
      }
      for (const file of m.FS.readdir(folder))
        if (file !== "." && file !== ".." && file !== input) result.files[file] = m.FS.readFile(file);
    });
  } catch (failure) {
    sink.err.push(...utf8.encode(`granulon-bin: ${failure && failure.message ? failure.message : failure}\n`));
    result.status = 1;
  }
  result.error = text.decode(new Uint8Array(sink.err));
  result.output = new Uint8Array(sink.out);
  sink = null;
  return result;
}

// The picture as granulon-bin reads it: its size, and its pixels as RGBA
// unless it has more than mostPixels; a size of 0 x 0 when it cannot be read.
async function picture(bytes, name, mostPixels) {
  try {
    return await inFolder(bytes, name, (m, input) => {
      const { pointer, size } = cArguments(m, [input]);
      const out = m._malloc(12);
      try {
        if (!m._GranulonReadPicture(pointer, mostPixels, out, out + 8)) return { width: 0, height: 0, pixels: null };
        const width = m.HEAP32[out >> 2], height = m.HEAP32[(out >> 2) + 1], rgba = m.HEAPU32[(out + 8) >> 2];
        if (!rgba) return { width, height, pixels: null };
        const pixels = m.HEAPU8.slice(rgba, rgba + 4 * width * height);
        m._free(rgba);
        return { width, height, pixels };
      } finally {
        m._free(out);
        m._free(pointer);
      }
    });
  } catch (failure) {
    return { width: 0, height: 0, pixels: null };
  }
}

// One row of the Contrast dialog's preview strip.
async function strip(fourShades, positions) {
  const m = await instance();
  const row = m._malloc(1536);
  try {
    m._GranulonPreviewStrip(fourShades ? 1 : 0, positions[0], positions[1], positions[2], row);
    return m.HEAPU8.slice(row, row + 1536);
  } finally {
    m._free(row);
  }
}

const requests = {
  options: async () => { const m = await instance(); return JSON.parse(m.UTF8ToString(m._GranulonOptionTable())); },
  run: (r) => run(r.bytes, r.args, r.name),
  strip: (r) => strip(r.fourShades, r.positions),
  picture: (r) => picture(r.bytes, r.name, r.mostPixels),
};

onmessage = async (event) => {
  const { id, type } = event.data;
  if (type !== "run") {
    const result = await requests[type](event.data);
    postMessage({ id, result }, result && result.pixels ? [result.pixels.buffer] : []);
    return;
  }
  let result;
  try {
    result = await requests.run(event.data);
  } catch (failure) {
    result = { status: 1, error: `granulon-bin: ${failure && failure.message ? failure.message : failure}\n`,
               output: new Uint8Array(0), files: {} };
  }
  const transfer = [result.output.buffer, ...Object.values(result.files).map((f) => f.buffer)];
  postMessage({ id, result }, transfer);
};
