// The page: controls that make granulon-bin's arguments, and the panes that
// show what granulon-bin (compiled to WebAssembly, in a worker) makes of the
// picture with them. Every byte the page offers comes from granulon-bin's
// own run; the page only chooses the arguments and shows the results.
"use strict";
(() => {
  // ---- The worker that runs granulon-bin ---------------------------------

  const workerSource = document.getElementById("granulon-worker").textContent;
  let worker = null;
  const waiting = new Map();  // request id -> { resolve, reject }
  let requests = 0;

  function startWorker() {
    // A page opened from a file may not load a worker from a file; one made
    // from the page's own text it may.
    const url = URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (event) => {
      const request = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      if (request) request.resolve(event.data.result);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      // The worker is gone (out of memory, say): every request waiting gets
      // the reason, and the next one starts a new worker.
      const reason = event.message || "the converter stopped";
      worker.terminate();
      worker = null;
      for (const request of waiting.values()) request.reject(new Error(reason));
      waiting.clear();
    };
  }

  function ask(message, transfer = []) {
    if (!worker) startWorker();
    const id = ++requests;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      worker.postMessage({ ...message, id }, transfer);
    });
  }

  // granulon-bin writes the preview as a PNG of its levels (1 or 2 bits a
  // pixel, quick to write and small), which the browser decodes exactly.
  const previewName = "granulon-page-preview.png";

  // granulon-bin ARGS NAME in NAME's folder; bytes is its output file (or,
  // when it wrote none, what it wrote to standard output), message what it
  // wrote to standard error, status its exit status.
  async function convert(bytes, args, name) {
    if (!(bytes instanceof Uint8Array)) throw new TypeError("granulon.convert: bytes must be a Uint8Array");
    if (!Array.isArray(args)) throw new TypeError("granulon.convert: args must be an array of strings");
    const copy = bytes.slice();
    let result;
    try {
      result = await ask({ type: "run", bytes: copy, args: args.map(String), name: String(name ?? "") }, [copy.buffer]);
    } catch (failure) {
      return { bytes: new Uint8Array(0), message: `granulon-bin: ${failure.message}\n`, status: 1, files: {} };
    }
    return shaped(result);
  }

  function shaped(result) {
    const outputs = Object.keys(result.files).filter((file) => file !== previewName);
    return {
      bytes: outputs.length === 1 ? result.files[outputs[0]] : result.output,
      message: result.error,
      status: result.status,
      files: result.files,             // every file it wrote, by name
      milliseconds: result.milliseconds,  // granulon-bin's run itself, in the worker
    };
  }

  window.granulon = { convert };

  // ---- Small helpers -----------------------------------------------------

  const $ = (id) => document.getElementById(id);

  function shellQuote(word) {
    return /^[A-Za-z0-9_.,:=+\/@%-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`;
  }

  // A binary netpbm gray picture (granulon-bin's --decode to .pgm) as RGBA.
  function pgmToImageData(bytes) {
    const header = new TextDecoder().decode(bytes.subarray(0, 64)).match(/^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/);
    if (!header) throw new Error("not a PGM picture");
    const width = Number(header[1]), height = Number(header[2]);
    const start = header[0].length;
    const image = new ImageData(width, height);
    for (let i = 0, n = width * height; i < n; ++i) {
      const g = bytes[start + i];
      image.data.set([g, g, g, 255], 4 * i);
    }
    return image;
  }

  // Shows a picture at an integer number of device pixels per pixel: the
  // canvas holds the picture's pixels and the browser repeats each one
  // without smoothing.
  function showPicture(canvas, image, zoom) {
    if (image) {
      // A canvas given its own size again would be cleared and made anew.
      if (canvas.width !== image.width) canvas.width = image.width;
      if (canvas.height !== image.height) canvas.height = image.height;
      canvas.getContext("2d").putImageData(image, 0, 0);
    } else {
      canvas.width = 0;
      canvas.height = 0;
    }
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = `${(canvas.width * zoom) / ratio}px`;
    canvas.style.height = `${(canvas.height * zoom) / ratio}px`;
  }

  function showMessage(element, text, failed) {
    element.textContent = text;
    element.classList.toggle("failed", Boolean(failed));
  }

  function download(bytes, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  async function copyText(text) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch (ignored) {
      // Without the asynchronous clipboard (a page from a file in some
      // browsers), the older way.
      const area = document.createElement("textarea");
      area.value = text;
      document.body.append(area);
      area.select();
      const done = document.execCommand("copy");
      area.remove();
      return done;
    }
  }

  // ---- The controls ------------------------------------------------------

  // The controls of granulon-bin's options come from its own option table
  // (compiled into the page): every option that shapes the bytes gets one,
  // a flag a box to tick, an option with a list of values a list to choose
  // from, any other a field to type its value in; a new option in the table
  // gets its control without a change here. The levels have the Contrast
  // dialog's controls instead; names of files, threads and help are not for
  // a page, nor are fonts, which the page does not convert.
  const levelOptions = new Set(["bw", "thresholds", "threshold"]);
  const outputOptions = new Set(["format"]);
  // The table's groups: the options that act before the levels (how the
  // picture is read, its size) and those that say how bytes are laid out.
  const geometryGroup = 1, layoutGroup = 2, outputGroup = 3, fontGroup = 4;
  let optionControls = [];

  function controlOf(row) {
    const option = `--${row.long}`;
    if (!row.argument) return { row, value: false, args: (v) => (v ? [option] : []) };
    if (row.completion && row.completion.startsWith("<")) return null;  // a file: not offered yet
    const choices = row.completion ? row.completion.split(" ") : null;
    return { row, value: "", choices, args: (v) => (String(v).trim() === "" ? [] : [option, String(v).trim()]) };
  }

  const defaults = { four: [64, 128, 192], bw: 128 };
  const state = {
    picture: null,          // { bytes, name, width, height } or null
    fourShades: true,
    four: [...defaults.four],
    bw: defaults.bw,
    values: {},             // by long option name
    zoom: "auto",
  };

  function buildOptionControls(table) {
    optionControls = table
      .filter((row) => row.group !== fontGroup &&
        ((row.shapesTheBytes && !levelOptions.has(row.long)) || outputOptions.has(row.long)))
      .map(controlOf).filter(Boolean);
    const box = $("options");
    let group = null;
    for (const control of optionControls) {
      const { row } = control;
      if (group !== null && row.group !== group) box.append(document.createElement("hr"));
      group = row.group;
      state.values[row.long] = control.value;
      const label = document.createElement("label");
      label.className = "option";
      label.title = row.help;
      const name = document.createElement("code");
      name.textContent = `--${row.long}`;
      const help = document.createElement("span");
      help.className = "help";
      help.textContent = row.help.split("\n").join(" ");
      let input;
      if (typeof control.value === "boolean") {
        input = document.createElement("input");
        input.type = "checkbox";
        input.addEventListener("change", () => { state.values[row.long] = input.checked; changed(); });
        label.append(input, name, help);
      } else if (control.choices) {
        input = document.createElement("select");
        input.append(new Option("(not given)", ""), ...control.choices.map((v) => new Option(v, v)));
        input.addEventListener("change", () => { state.values[row.long] = input.value; changed(); });
        label.append(name, input, help);
      } else {
        input = document.createElement("input");
        input.type = "text";
        input.placeholder = row.argument;
        input.spellcheck = false;
        input.addEventListener("change", () => { state.values[row.long] = input.value; changed(); });
        label.append(name, input, help);
      }
      input.id = `option-${row.long}`;
      box.append(label);
    }
  }

  // granulon-bin's arguments for the controls, in the order of its option
  // table; a threshold at its default is left out, as a user would. Readback
  // takes only the mode and the layout.
  function argumentsFor(values = state.values, layoutOnly = false) {
    const args = [];
    if (!state.fourShades) {
      args.push("--bw");
      if (state.bw !== defaults.bw && !layoutOnly) args.push("--threshold", String(state.bw));
    } else if (state.four.some((t, i) => t !== defaults.four[i]) && !layoutOnly) {
      args.push("--thresholds", state.four.join(","));
    }
    for (const control of optionControls)
      if (!layoutOnly || control.row.group === layoutGroup) args.push(...control.args(values[control.row.long]));
    return args;
  }

  // The arguments that may change the picture before its levels: the
  // original pane and the live preview's stand-in are read with them.
  function readArguments() {
    return optionControls.filter((c) => c.row.group === geometryGroup).flatMap((c) => c.args(state.values[c.row.long]));
  }

  function commandLine(args) {
    const name = state.picture ? state.picture.name : "PICTURE";
    return ["granulon-bin", ...args, name].map(shellQuote).join(" ");
  }

  // ---- The Contrast bars and their strip ---------------------------------

  const bars = [$("bar1"), $("bar2"), $("bar3")];
  const labels = [$("label1"), $("label2"), $("label3")];
  let stripRequests = 0;

  // The bars stay in order: a bar moved past the next one pushes it along,
  // one moved below the previous one goes back to it; the first bar never
  // moves by itself.
  function orderBars() {
    const p = bars.map((bar) => Number(bar.value));
    if (p[0] > p[1]) p[1] = p[0];
    if (p[1] > p[2]) p[2] = p[1];
    p.forEach((value, i) => { bars[i].value = String(value); });
    return p;
  }

  function showBars() {
    const p = bars.map((bar) => Number(bar.value));
    const names = state.fourShades ? ["Color 3-2 : ", "Color 2-1 : ", "Color 1-0 : "] : ["Color 1-0 : "];
    labels.forEach((label, i) => { label.textContent = i < names.length ? `${names[i]}${p[i]}` : ""; });
    for (const i of [1, 2]) bars[i].parentElement.hidden = !state.fourShades;
    drawStrip(p);
  }

  async function drawStrip(p) {
    const ticket = ++stripRequests;
    const row = await ask({ type: "strip", fourShades: state.fourShades, positions: p });
    if (ticket !== stripRequests) return;
    const canvas = $("strip");
    const image = new ImageData(512, 50);
    for (let x = 0; x < 512; ++x) {
      // The strip's rows are 24-bit, three equal channels a pixel.
      const g = row[3 * x];
      for (let y = 0; y < 50; ++y) image.data.set([g, g, g, 255], 4 * (y * 512 + x));
    }
    canvas.getContext("2d").putImageData(image, 0, 0);
  }

  function barsMoved() {
    const p = orderBars();
    if (state.fourShades) state.four = p;
    else state.bw = p[0];
    showBars();
    changed();
  }

  function modeChosen(fourShadesChosen) {
    state.fourShades = fourShadesChosen;
    // The bars go to the stored thresholds of the mode, lowest first.
    if (state.fourShades) state.four.forEach((t, i) => { bars[i].value = String(t); });
    else bars[0].value = String(state.bw);
    orderBars();
    showBars();
    changed();
  }

  // ---- The panes ---------------------------------------------------------

  // Larger pictures are converted (the downloads work) but not shown: their
  // panes would hold hundreds of megabytes.
  const mostPixelsShown = 4096 * 4096;
  let original = null;     // ImageData of the picture as granulon-bin reads it
  let result = null;       // ImageData of the reduced picture
  let live = { busy: false, again: false };
  let lastOutput = null;   // { key, bytes, file, message, status } of the latest live run

  function zoomFor() {
    if (state.zoom !== "auto") return Number(state.zoom);
    if (!state.picture || !state.picture.width) return 1;
    const ratio = window.devicePixelRatio || 1;
    const room = $("panes").clientWidth / 2 - 24;
    const fit = Math.floor((room * ratio) / state.picture.width);
    return Math.max(1, Math.min(8, fit));
  }

  function showPanes() {
    const zoom = zoomFor();
    showPicture($("original"), original, zoom);
    showPicture($("result"), result, zoom);
  }

  function tooLarge() {
    const p = state.picture;
    return p && p.width * p.height > mostPixelsShown;
  }

  // Redraws the result for the controls' arguments, then runs granulon-bin
  // on the picture itself for its message and output. The result pane comes
  // from granulon-bin's --preview of the picture's stand-in (the rows
  // granulon-bin read from it, kept as a BMP in the worker), which a move of
  // a bar converts again without decoding the picture again; the run on the
  // picture itself waits while the bars keep moving. A change while either
  // runs is taken up, with the newest arguments, once it is done.
  async function convertLive() {
    if (!state.picture) return;
    if (live.busy) { live.again = true; return; }
    live.busy = true;
    const picture = state.picture;
    for (;;) {
      const started = performance.now();
      if (picture.readWith !== JSON.stringify(readArguments())) await readPicture(picture);
      const args = argumentsFor();
      const withPreview = tooLarge() ? args : [...args, "--preview", previewName];
      if (picture.standIn && standInServes()) {
        const preview = await ask({ type: "standIn", args: withPreview, preview: previewName });
        if (picture !== state.picture) break;
        if (preview.lost) {
          // The worker started anew: the picture itself serves from now on.
          picture.standIn = false;
          continue;
        }
        showPixels(preview.preview);
        window.granulon.lastRedraw = { milliseconds: performance.now() - started, args };
        if (live.again) { live.again = false; continue; }
      }
      const served = picture.standIn && standInServes();
      const run = await convert(picture.bytes, served ? args : withPreview, picture.name);
      if (picture !== state.picture) break;
      if (!served) {
        await showResult(run.files[previewName]);
        window.granulon.lastRedraw = { milliseconds: performance.now() - started, args };
      }
      lastOutput = { key: JSON.stringify(args), ...run };
      let text = run.message;
      if (tooLarge()) {
        text += `${picture.width} x ${picture.height} is more than this page shows (${mostPixelsShown / 1048576} megapixels): ` +
                "the downloads still hold all of it.\n";
      }
      showMessage($("message"), text, run.status !== 0);
      if (live.again) { live.again = false; continue; }
      document.dispatchEvent(new CustomEvent("granulon-redrawn"));
      break;
    }
    live.busy = false;
    if (live.again) { live.again = false; convertLive(); }
  }

  // The preview as the worker read it back (granulon-bin's own PNG reader),
  // one gray byte a pixel, made RGBA with one 32-bit store a pixel.
  function showPixels(preview) {
    if (result && result.close) result.close();
    result = null;
    if (preview && preview.pixels) {
      result = new ImageData(preview.width, preview.height);
      const out = new Uint32Array(result.data.buffer), gray = preview.pixels;
      const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
      const opaque = littleEndian ? 0xff000000 : 0xff, step = littleEndian ? 0x010101 : 0x01010100;
      for (let i = 0; i < gray.length; ++i) out[i] = opaque | (gray[i] * step);
    }
    showPicture($("result"), result, zoomFor());
  }

  // The stand-in holds one picture as read: output options beyond the
  // format (frames of an animation, sheets) need the picture itself.
  function standInServes() {
    return optionControls.every((c) => c.row.group !== outputGroup || outputOptions.has(c.row.long) ||
                                       c.args(state.values[c.row.long]).length === 0);
  }

  async function showResult(preview) {
    result = preview ? await pngToImageData(preview) : null;
    showPicture($("result"), result, zoomFor());
  }

  // A PNG as the browser decodes it, without colour management (the
  // preview's grays have no colour profile to convert from).
  async function pngToImageData(bytes) {
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                                           { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    return context.getImageData(0, 0, canvas.width, canvas.height);
  }

  function changed() {
    $("command").value = commandLine(argumentsFor());
    convertLive();
  }

  async function openPicture(bytes, name) {
    state.picture = { bytes, name };
    if (result && result.close) result.close();
    result = null;
    await readPicture(state.picture);
    changed();
  }

  // Reads the picture as granulon-bin does with the controls' arguments:
  // its size, the original pane, and the live preview's stand-in.
  async function readPicture(picture) {
    const args = readArguments();
    const info = await ask({ type: "picture", bytes: picture.bytes.slice(), name: picture.name, mostPixels: mostPixelsShown, args });
    Object.assign(picture, { width: info.width, height: info.height, standIn: info.standIn, readWith: JSON.stringify(args) });
    if (picture !== state.picture) return;
    original = info.pixels ? new ImageData(new Uint8ClampedArray(info.pixels), info.width, info.height) : null;
    $("picture-name").textContent = info.width ? `${picture.name}: ${info.width} x ${info.height}` : picture.name;
    showPanes();
  }

  async function openFile(file) {
    if (!file) return;
    openPicture(new Uint8Array(await file.arrayBuffer()), file.name || "pasted.png");
  }

  // ---- Output ------------------------------------------------------------

  async function outputFor(format) {
    // The chosen format as chosen (given or not); another one given.
    const values = { ...state.values, format: format === (state.values.format || "bin") ? state.values.format : format };
    const args = argumentsFor(values);
    if (lastOutput && lastOutput.key === JSON.stringify(args) && lastOutput.status === 0) return lastOutput;
    const run = await convert(state.picture.bytes, args, state.picture.name);
    return run;
  }

  async function offer(format, deliver) {
    if (!state.picture) { showMessage($("message"), "Open a picture first.", true); return; }
    const run = await outputFor(format);
    if (run.status !== 0) { showMessage($("message"), run.message, true); return; }
    const file = Object.keys(run.files).find((f) => f !== previewName);
    await deliver(run.bytes, file);
  }

  // ---- Readback ----------------------------------------------------------

  // The bytes of a C array: the numbers between its braces (or of the whole
  // text, without braces), comments left out.
  function bytesOfCArray(text) {
    const code = text.replace(/\/\*[\s\S]*?\*\//g, " ").replace(/\/\/.*$/gm, " ");
    const open = code.indexOf("{"), close = code.lastIndexOf("}");
    const body = open >= 0 && close > open ? code.slice(open + 1, close) : code;
    const bytes = [];
    for (const token of body.split(/[\s,]+/).filter((t) => t !== "")) {
      const value = /^0[xX][0-9a-fA-F]+$/.test(token) ? parseInt(token, 16)
        : /^0[bB][01]+$/.test(token) ? parseInt(token.slice(2), 2)
        : /^[0-9]+$/.test(token) ? parseInt(token, 10) : NaN;
      if (!(value >= 0 && value <= 255)) throw new Error(`'${token}' is not a byte (0 to 255)`);
      bytes.push(value);
    }
    return new Uint8Array(bytes);
  }

  let readbackFile = null;   // { bytes, name } of an opened .bin

  async function showReadback() {
    const message = $("readback-message");
    let bytes, name;
    try {
      if (readbackFile) ({ bytes, name } = readbackFile);
      else { bytes = bytesOfCArray($("readback-text").value); name = "pasted.bin"; }
    } catch (failure) {
      showMessage(message, failure.message, true);
      return;
    }
    const width = $("readback-width").value, height = $("readback-height").value;
    const args = ["--decode", `${width}x${height}`, ...argumentsFor(state.values, true), "-o", "readback.pgm"];
    const run = await convert(bytes, args, name);
    showMessage(message, run.status === 0 ? `${bytes.length} bytes: granulon-bin ${args.map(shellQuote).join(" ")} ${name}`
                                          : run.message, run.status !== 0);
    showPicture($("readback-picture"), run.status === 0 ? pgmToImageData(run.bytes) : null, zoomFor());
  }

  // A header granulon-bin wrote names its size: take it.
  function sizeFromHeader(text) {
    const width = text.match(/#define\s+\w+_(?:WIDTH|width)\s+(\d+)/);
    const height = text.match(/#define\s+\w+_(?:HEIGHT|height)\s+(\d+)/);
    if (width) $("readback-width").value = width[1];
    if (height) $("readback-height").value = height[1];
  }

  // ---- Wiring ------------------------------------------------------------

  async function start() {
    buildOptionControls(await ask({ type: "options" }));
    const zoom = $("zoom");
    zoom.append(new Option("Fit", "auto"), ...[1, 2, 3, 4, 5, 6, 8, 10, 12, 16].map((z) => new Option(`${z}×`, String(z))));
    zoom.addEventListener("change", () => { state.zoom = zoom.value; showPanes(); });
    window.addEventListener("resize", showPanes);

    for (const radio of document.querySelectorAll("input[name=mode]"))
      radio.addEventListener("change", () => modeChosen(radio.value === "four" && radio.checked));
    for (const bar of bars) bar.addEventListener("input", barsMoved);

    // Emptied after each choice, so that choosing the same file again reads it again.
    $("open-picture").addEventListener("change", (e) => { openFile(e.target.files[0]); e.target.value = ""; });
    document.addEventListener("dragover", (e) => { e.preventDefault(); document.body.classList.add("dropping"); });
    document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
    document.addEventListener("drop", (e) => {
      e.preventDefault();
      document.body.classList.remove("dropping");
      openFile(e.dataTransfer.files[0]);
    });
    document.addEventListener("paste", (e) => {
      if (e.target === $("readback-text")) return;
      const item = [...e.clipboardData.items].find((i) => i.kind === "file");
      if (item) { e.preventDefault(); openFile(item.getAsFile()); }
    });

    $("copy-command").addEventListener("click", () => copyText($("command").value));
    $("copy-header").addEventListener("click", () => offer("c", async (bytes) => {
      if (await copyText(new TextDecoder().decode(bytes))) showMessage($("message"), "The C header is on the clipboard.", false);
    }));
    for (const button of document.querySelectorAll("button[data-format]"))
      button.addEventListener("click", () => offer(button.dataset.format, async (bytes, file) => download(bytes, file)));

    $("readback-file").addEventListener("change", async (e) => {
      const file = e.target.files[0];
      e.target.value = "";
      if (file) readbackFile = { bytes: new Uint8Array(await file.arrayBuffer()), name: file.name };
      showReadback();
    });
    $("readback-text").addEventListener("input", () => { readbackFile = null; sizeFromHeader($("readback-text").value); });
    $("readback-show").addEventListener("click", showReadback);

    modeChosen(true);
  }

  start();
})();
