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
  function convert(bytes, args, name) {
    return convertAs(bytes, args, name, "");
  }

  // The same, the input given after inputOption when there is one (a font
  // after --font).
  async function convertAs(bytes, args, name, inputOption) {
    if (!(bytes instanceof Uint8Array)) throw new TypeError("granulon.convert: bytes must be a Uint8Array");
    if (!Array.isArray(args)) throw new TypeError("granulon.convert: args must be an array of strings");
    const copy = bytes.slice();
    let result;
    try {
      result = await ask({ type: "run", bytes: copy, args: args.map(String), name: String(name ?? ""), inputOption },
                         [copy.buffer]);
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
  // gets its control without a change here. The options that choose the
  // levels have the Levels and Contrast controls instead; names of files,
  // threads and help are not for a page. The font's own options show while
  // a font is open.
  const outputOptions = new Set(["format"]);
  let optionControls = [];
  let levelChoices = [];      // the table's numbers of levels (GranulonWeb.cpp JsonLevels)
  let fontOption = null;      // the row that names a font to convert

  function controlOf(row) {
    const option = `--${row.long}`;
    if (!row.argument) return { row, value: false, args: (v) => (v ? [option] : []) };
    if (row.completion && row.completion.startsWith("<")) return null;  // a file: not offered yet
    const choices = row.choices ? row.choices.map((c) => c.name) : null;
    return { row, value: "", choices, args: (v) => (String(v).trim() === "" ? [] : [option, String(v).trim()]) };
  }

  const state = {
    picture: null,          // { bytes, name, width, height, font } or null
    levels: null,           // the chosen entry of levelChoices
    thresholds: {},         // by number of levels: the bars' values, or the text typed
    values: {},             // by long option name
    zoom: "auto",
  };

  function buildOptionControls(table) {
    levelChoices = table.levels;
    fontOption = table.options.find((row) => row.group === "fonts" && row.completion && row.completion.startsWith("<file"));
    optionControls = table.options
      .filter((row) => (row.shapesTheBytes && !row.choosesLevels) || outputOptions.has(row.long))
      .map(controlOf).filter(Boolean);
    let group = null, box = null;
    for (const control of optionControls) {
      const { row } = control;
      if (row.group !== group) {
        // The font's options have a box of their own, shown with a font.
        box = row.group === "fonts" ? $("font-options") : $("options");
        if (group !== null && box === $("options") && box.querySelector(".option")) box.append(document.createElement("hr"));
      }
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
        input.addEventListener("change", () => { state.values[row.long] = input.value; choiceMade(row); changed(); });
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

  // A choice that implies the levels (a target) sets them, and the Levels
  // control offers no others while it is chosen.
  function choiceMade(row) {
    if (!row.levelsOfChoices) return;
    const implied = row.levelsOfChoices[state.values[row.long]];
    if (implied !== undefined && implied !== state.levels.count) levelsChosen(implied, false);
    showLevels();
  }

  function impliedLevels() {
    for (const control of optionControls) {
      const implied = control.row.levelsOfChoices && control.row.levelsOfChoices[state.values[control.row.long]];
      if (implied !== undefined) return implied;
    }
    return null;
  }

  // The options of the input's kind: a font's own options only with a font.
  function controlsInUse() {
    const font = Boolean(state.picture && state.picture.font);
    return optionControls.filter((c) => c.row.group !== "fonts" || font);
  }

  // The thresholds as arguments: the bars' values unless all are the
  // defaults (left out, as a user would), or the text typed.
  function thresholdArguments() {
    const level = state.levels, values = state.thresholds[level.count];
    const option = `--${level.thresholdOption}`;
    if (usesBars(level)) return values.some((t, i) => t !== level.thresholds[i]) ? [option, values.join(",")] : [];
    return values.trim() === "" ? [] : [option, values.trim()];
  }

  // granulon-bin's arguments for the controls, in the order of its option
  // table. Readback takes only the levels and the layout.
  function argumentsFor(values = state.values, layoutOnly = false) {
    const args = [...state.levels.args];
    if (!layoutOnly) args.push(...thresholdArguments());
    for (const control of controlsInUse())
      if (!layoutOnly || control.row.group === "layout") args.push(...control.args(values[control.row.long]));
    return args;
  }

  // The arguments that may change the picture before its levels: the
  // original pane and the live preview's stand-in are read with them.
  function readArguments() {
    return optionControls.filter((c) => c.row.group === "geometry").flatMap((c) => c.args(state.values[c.row.long]));
  }

  function commandLine(args) {
    const name = state.picture ? state.picture.name : "PICTURE";
    const input = state.picture && state.picture.font ? [`--${fontOption.long}`, name] : [name];
    return ["granulon-bin", ...args, ...input].map(shellQuote).join(" ");
  }

  // ---- The Levels, the Contrast bars and their strip ---------------------

  // One bar a threshold for up to three of them (one for 2 levels, three
  // for 4), whose defaults are known; more are typed, comma separated.
  const mostBars = 3;
  function usesBars(level) {
    return level.count - 1 <= mostBars && level.thresholds.length === level.count - 1;
  }

  let bars = [];
  let stripRequests = 0;

  function buildLevels() {
    const box = $("levels");
    for (const level of levelChoices) {
      const label = document.createElement("label");
      const radio = document.createElement("input");
      radio.type = "radio";
      radio.name = "levels";
      radio.value = String(level.count);
      radio.addEventListener("change", () => { if (radio.checked) levelsChosen(level.count); });
      const words = level.help || `${level.name} levels`;
      label.append(radio, ` ${words[0].toUpperCase()}${words.slice(1)}`);
      box.append(label);
      state.thresholds[level.count] = usesBars(level) ? [...level.thresholds] : "";
    }
  }

  function showLevels() {
    const implied = impliedLevels();
    for (const radio of document.querySelectorAll("input[name=levels]")) {
      radio.checked = Number(radio.value) === state.levels.count;
      radio.disabled = implied !== null && Number(radio.value) !== implied;
    }
  }

  // The bars (or the field) of the chosen levels, at their stored values:
  // each number of levels keeps its own thresholds.
  function buildBars() {
    const level = state.levels, box = $("bars");
    box.replaceChildren();
    bars = [];
    $("strip").hidden = !usesBars(level);
    if (!usesBars(level)) {
      const label = document.createElement("label");
      label.className = "option";
      const name = document.createElement("code");
      name.textContent = `--${level.thresholdOption}`;
      const input = document.createElement("input");
      input.type = "text";
      input.id = "thresholds-text";
      input.spellcheck = false;
      input.placeholder = `${level.count - 1} values from 0 to 255, comma separated (empty: the defaults)`;
      input.value = state.thresholds[level.count];
      input.addEventListener("change", () => { state.thresholds[level.count] = input.value; changed(); });
      label.append(name, input);
      box.append(label);
      return;
    }
    state.thresholds[level.count].forEach((value, i) => {
      const row = document.createElement("div");
      row.className = "bar";
      const bar = document.createElement("input");
      Object.assign(bar, { type: "range", id: `bar${i + 1}`, min: "0", max: "255", step: "1", value: String(value) });
      bar.addEventListener("input", barsMoved);
      const output = document.createElement("output");
      output.id = `label${i + 1}`;
      row.append(bar, output);
      box.append(row);
      bars.push(bar);
    });
    showBars();
  }

  // The bars stay in order: a bar moved past the next one pushes it along,
  // one moved below the previous one goes back to it; the first bar never
  // moves by itself.
  function orderBars() {
    const p = bars.map((bar) => Number(bar.value));
    for (let i = 1; i < p.length; ++i) if (p[i - 1] > p[i]) p[i] = p[i - 1];
    p.forEach((value, i) => { bars[i].value = String(value); });
    return p;
  }

  // Each bar is the boundary between two colours, the darkest first.
  function showBars() {
    const p = bars.map((bar) => Number(bar.value));
    p.forEach((value, i) => { $(`label${i + 1}`).textContent = `Color ${p.length - i}-${p.length - i - 1} : ${value}`; });
    drawStrip(p);
  }

  async function drawStrip(p) {
    const ticket = ++stripRequests;
    const positions = [...p, ...p.slice(-1), ...p.slice(-1)].slice(0, 3);
    const row = await ask({ type: "strip", levels: state.levels.count, positions });
    if (ticket !== stripRequests || !row) return;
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
    state.thresholds[state.levels.count] = orderBars();
    showBars();
    changed();
  }

  function levelsChosen(count, redraw = true) {
    state.levels = levelChoices.find((level) => level.count === count) || state.levels;
    showLevels();
    buildBars();
    if (redraw) changed();
  }

  // ---- The panes ---------------------------------------------------------

  // Larger pictures are converted (the downloads work) but not shown: their
  // panes would hold hundreds of megabytes.
  const mostPixelsShown = 4096 * 4096;
  let original = null;     // ImageData of the picture as granulon-bin reads it
  let result = null;       // ImageData of the reduced picture
  let live = { busy: false, again: false };
  let lastOutput = null;   // { key, bytes, file, message, status } of the latest live run

  // "Fit" shows the picture whole in its pane: as large as fits, at a
  // whole number of device pixels per pixel (up to 8) when it fits at 1x,
  // smaller than 1x when it does not.
  function zoomFor(image, view) {
    if (state.zoom !== "auto") return Number(state.zoom);
    if (!image || !image.width || !image.height) return 1;
    const ratio = window.devicePixelRatio || 1;
    const style = getComputedStyle(view);
    const width = view.getBoundingClientRect().width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const height = parseFloat(style.maxHeight);
    const fit = Math.min((width * ratio) / image.width, Number.isFinite(height) ? (height * ratio) / image.height : Infinity);
    return fit >= 1 ? Math.min(8, Math.floor(fit)) : fit;
  }

  function show(canvas, image) {
    showPicture(canvas, image, zoomFor(image, canvas.closest(".view")));
  }

  function showPanes() {
    show($("original"), original);
    show($("result"), shownResult());
    if (player.frames.length) show($("player-frame"), player.frames[player.index]);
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
      if (!picture.font && picture.readWith !== JSON.stringify(readArguments())) await readPicture(picture);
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
      const run = await convertInput(picture, served ? args : withPreview);
      if (picture !== state.picture) break;
      if (!served) {
        // Only options of the output beyond its format make frames.
        const frames = picture.font || run.status !== 0 || standInServes() ? null
          : await ask({ type: "frames", bytes: picture.bytes.slice(), name: picture.name, args });
        if (picture !== state.picture) break;
        await showResult(run.files[previewName], frames);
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
    showFrames(null);
    show($("result"), shownResult());
  }

  // ---- Frames ------------------------------------------------------------

  // With frames, the preview is a sheet of them (granulon-bin lays them
  // side by side); the page cuts it at the places GranulonFrames gives,
  // shows the cells with a line between them, and plays them in turn, each
  // for its delay. A delay of 10 ms or less shows for 100 ms, as browsers
  // play such GIFs, and so do the frames of a still picture, which have none.
  const boundary = [208, 64, 64, 255];
  const player = { frames: [], delays: [], index: 0, timer: null, playing: true, sheet: null };

  function cutFrames(sheet, info) {
    const frames = [];
    for (let i = 0; i < info.delays.length; ++i) {
      const frame = new ImageData(info.width, info.height);
      const left = (i % info.columns) * info.width, top = Math.floor(i / info.columns) * info.height;
      for (let y = 0; y < info.height; ++y) {
        const from = 4 * ((top + y) * sheet.width + left);
        frame.data.set(sheet.data.subarray(from, from + 4 * info.width), 4 * y * info.width);
      }
      frames.push(frame);
    }
    return frames;
  }

  // The frames laid out again as on the sheet, one pixel of boundary
  // between them and around them.
  function framesWithBoundaries(frames, info) {
    const columns = Math.min(info.columns, frames.length), rows = Math.ceil(frames.length / columns);
    const image = new ImageData(columns * (info.width + 1) + 1, rows * (info.height + 1) + 1);
    const pixels = new Uint32Array(image.data.buffer);
    pixels.fill(new Uint32Array(new Uint8Array(boundary).buffer)[0]);
    frames.forEach((frame, i) => {
      const left = 1 + (i % columns) * (info.width + 1), top = 1 + Math.floor(i / columns) * (info.height + 1);
      for (let y = 0; y < info.height; ++y)
        image.data.set(frame.data.subarray(4 * y * info.width, 4 * (y + 1) * info.width), 4 * ((top + y) * image.width + left));
    });
    return image;
  }

  function showFrames(info) {
    clearTimeout(player.timer);
    player.timer = null;
    player.frames = info && result ? cutFrames(result, info) : [];
    player.delays = info ? info.delays.map((delay) => (info.animated && delay > 10 ? delay : 100)) : [];
    player.sheet = player.frames.length ? framesWithBoundaries(player.frames, info) : null;
    player.index = 0;
    $("player").hidden = player.frames.length === 0;
    if (player.frames.length) showFrame();
  }

  function showFrame() {
    const i = player.index;
    const canvas = $("player-frame");
    show(canvas, player.frames[i]);
    canvas.dataset.frame = String(i);
    canvas.dataset.delay = String(player.delays[i]);
    $("player-caption").textContent = `frame ${i + 1} of ${player.frames.length}, ${player.delays[i]} ms`;
    clearTimeout(player.timer);
    if (player.playing && player.frames.length > 1) {
      player.timer = setTimeout(() => {
        player.index = (player.index + 1) % player.frames.length;
        showFrame();
      }, player.delays[i]);
    }
  }

  function shownResult() {
    return player.sheet || result;
  }

  // The stand-in holds one picture as read: output options beyond the
  // format (frames of an animation, sheets) need the picture itself.
  function standInServes() {
    return optionControls.every((c) => c.row.group !== "output" || outputOptions.has(c.row.long) ||
                                       c.args(state.values[c.row.long]).length === 0);
  }

  async function showResult(preview, frames) {
    result = preview ? await pngToImageData(preview) : null;
    showFrames(frames);
    show($("result"), shownResult());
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

  // A picture, or with `font` a font, as the input of every run from now on.
  async function openInput(bytes, name, font = false) {
    state.picture = { bytes, name, font };
    if (result && result.close) result.close();
    result = null;
    showFrames(null);
    $("font-options").hidden = !font;
    if (font) {
      original = null;
      $("picture-name").textContent = name;
      showPanes();
    } else {
      await readPicture(state.picture);
    }
    changed();
  }

  // granulon-bin ARGS on the input: a picture named as its input, a font
  // after the option that names one.
  function convertInput(input, args) {
    return convertAs(input.bytes, args, input.name, input.font ? `--${fontOption.long}` : "");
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

  // The page's controls are made from granulon-bin's option table, which
  // the converter gives once it has started: a file opened before waits
  // for it.
  let ready = null;

  async function openFile(file, font = false) {
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    await ready;
    openInput(bytes, file.name || "pasted.png", font);
  }

  // ---- Output ------------------------------------------------------------

  async function outputFor(format) {
    // The chosen format as chosen (given or not); another one given.
    const values = { ...state.values, format: format === (state.values.format || "bin") ? state.values.format : format };
    const args = argumentsFor(values);
    if (lastOutput && lastOutput.key === JSON.stringify(args) && lastOutput.status === 0) return lastOutput;
    return convertInput(state.picture, args);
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
    show($("readback-picture"), run.status === 0 ? pgmToImageData(run.bytes) : null);
  }

  // A header granulon-bin wrote names its size: take it.
  function sizeFromHeader(text) {
    const width = text.match(/#define\s+\w+_(?:WIDTH|width)\s+(\d+)/);
    const height = text.match(/#define\s+\w+_(?:HEIGHT|height)\s+(\d+)/);
    if (width) $("readback-width").value = width[1];
    if (height) $("readback-height").value = height[1];
  }

  // ---- Wiring ------------------------------------------------------------

  function start() {
    // The files first: one opened before the converter answers is taken
    // up once it does (openFile waits for it).
    $("open-picture").addEventListener("change", (e) => { openFile(e.target.files[0]); e.target.value = ""; });
    $("open-font").addEventListener("change", (e) => { openFile(e.target.files[0], true); e.target.value = ""; });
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

    ready = (async () => {
      const table = await ask({ type: "options" });
      buildOptionControls(table);
      buildLevels();
      levelsChosen((levelChoices.find((level) => level.default) || levelChoices[0]).count, false);
      $("command").value = commandLine(argumentsFor());
    })();

    const zoom = $("zoom");
    zoom.append(new Option("Fit", "auto"), ...[1, 2, 3, 4, 5, 6, 8, 10, 12, 16].map((z) => new Option(`${z}×`, String(z))));
    zoom.addEventListener("change", () => { state.zoom = zoom.value; showPanes(); });
    window.addEventListener("resize", showPanes);

    $("player-toggle").addEventListener("click", () => {
      player.playing = !player.playing;
      $("player-toggle").textContent = player.playing ? "Pause" : "Play";
      if (player.frames.length) showFrame();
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
  }

  start();
})();
