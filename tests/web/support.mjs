// What the page's tests and benchmark share: Debian's Chromium started
// headless with a fresh profile, the page opened from its file, pictures
// made here, and the native granulon-bin run on the same pictures.
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, "../..");
export const pagePath = process.env.GRANULON_PAGE || path.join(root, "build-web/granulon.html");
export const nativeBin = process.env.GRANULON_NATIVE_BIN || path.join(root, "build-test/src/cli/granulon-bin");
const chromium = process.env.GRANULON_CHROMIUM || "/usr/bin/chromium";

export const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "granulon-web-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true }));

// ---- Chromium ---------------------------------------------------------

// A busy machine may take long to start a browser, or now and then fail to:
// it is tried again before the test fails, with what Chromium said.
export async function startBrowser() {
  for (const what of [pagePath, nativeBin, chromium])
    if (!fs.existsSync(what)) throw new Error(`${what} is missing (scripts/build-web.sh test NATIVE_BIN builds and runs these tests)`);
  let lastFailure;
  for (let attempt = 1; attempt <= 3; ++attempt) {
    const profile = fs.mkdtempSync(path.join(scratch, "profile-"));
    try {
      const browser = await puppeteer.launch({
        executablePath: chromium,
        headless: true,
        userDataDir: profile,
        timeout: 120000,
        protocolTimeout: 300000,
        args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--window-size=1600,1000"],
      });
      const context = browser.defaultBrowserContext();
      await context.overridePermissions("file://", ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
      return browser;
    } catch (failure) {
      lastFailure = failure;
    }
  }
  throw new Error(`Chromium did not start three times: ${lastFailure.stack}`);
}

// Opens the page and waits until its converter answers. Errors of the
// page's own script fail the test that caused them.
export async function openPage(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1600, height: 1000 });
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error.message));
  page.on("console", (message) => { if (message.type() === "error") page.errors.push(message.text()); });
  page.setDefaultTimeout(120000);
  await page.goto(`file://${pagePath}`);
  await page.waitForFunction(() => window.granulon && typeof window.granulon.convert === "function");
  // The first conversion also compiles the WebAssembly: done here, once.
  await page.evaluate(() => window.granulon.convert(new Uint8Array(0), ["--version"], "x"));
  const downloads = fs.mkdtempSync(path.join(scratch, "downloads-"));
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  page.downloads = downloads;
  // Chromium holds the file's name with an empty file while it downloads:
  // only its own word says when the bytes are all there.
  page.downloaded = [];
  const names = new Map();
  cdp.on("Browser.downloadWillBegin", (event) => names.set(event.guid, event.suggestedFilename));
  cdp.on("Browser.downloadProgress", (event) => {
    if (event.state === "completed" || event.state === "canceled")
      page.downloaded.push({ name: names.get(event.guid), state: event.state });
  });
  await page.bringToFront();
  return page;
}

// ---- The page's controls ----------------------------------------------

// Loads a picture file through the page's "Open picture" control (a font
// through "Open font") and waits until the result pane is drawn.
export async function loadPicture(page, file, control = "#open-picture") {
  const redrawn = waitRedrawn(page);
  const input = await page.$(control);
  await input.uploadFile(file);
  await redrawn;
}

// A promise of the page's next finished redraw (its time and arguments).
export function waitRedrawn(page) {
  return page.evaluate(() => new Promise((resolve) => {
    document.addEventListener("granulon-redrawn", () => resolve(window.granulon.lastRedraw), { once: true });
  }));
}

// Sets the controls as a user would: each change is an input or change
// event on the control, and the page redraws after the last one. Every
// option's control goes back to "not given" first; then the levels (the
// number of them: 2, 4), the case's options (a target among them may choose
// other levels), and the bars of the levels then shown.
export async function setControls(page, settings) {
  const redrawn = waitRedrawn(page);
  await page.evaluate((s) => {
    const fire = (element, type) => element.dispatchEvent(new Event(type, { bubbles: true }));
    for (const input of document.querySelectorAll("[id^=option-]")) {
      const before = input.type === "checkbox" ? input.checked : input.value;
      if (input.type === "checkbox") input.checked = false;
      else input.value = "";
      if ((input.type === "checkbox" ? input.checked : input.value) !== before) fire(input, "change");
    }
    if (s.levels) {
      const radio = document.querySelector(`input[name=levels][value="${s.levels}"]`);
      radio.checked = true;
      fire(radio, "change");
    }
    for (const [name, value] of Object.entries(s.options || {})) {
      const input = document.getElementById(`option-${name}`);
      if (input.type === "checkbox") input.checked = value;
      else input.value = value;
      if (input.type !== "checkbox" && input.value !== String(value)) throw new Error(`option ${name} has no choice ${value}`);
      fire(input, "change");
    }
    for (const [i, value] of (s.bars || []).entries()) {
      const bar = document.getElementById(`bar${i + 1}`);
      bar.value = String(value);
      fire(bar, "input");
    }
    // Nothing changed: the page still redraws once, so the wait ends.
    if (!s.levels && !s.bars && !s.options) fire(document.getElementById("bar1"), "input");
  }, settings);
  return redrawn;
}

// Hands a file's bytes to the page, as window.testFiles[name], through a
// file input of its own (large files are too slow as arguments).
export async function giveFile(page, file, name = path.basename(file)) {
  const input = await page.evaluateHandle(() => {
    const element = document.createElement("input");
    element.type = "file";
    element.hidden = true;
    document.body.append(element);
    return element;
  });
  await input.uploadFile(file);
  await page.evaluate(async (element, key) => {
    window.testFiles = window.testFiles || {};
    window.testFiles[key] = new Uint8Array(await element.files[0].arrayBuffer());
    element.remove();
  }, input, name);
}

export async function commandLine(page) {
  return page.$eval("#command", (input) => input.value);
}

export async function message(page, id = "message") {
  return page.$eval(`#${id}`, (element) => element.textContent);
}

// Clicks a download button and returns the file's name and bytes.
export async function download(page, format) {
  for (const file of fs.readdirSync(page.downloads)) fs.rmSync(path.join(page.downloads, file));
  const before = page.downloaded.length;
  await page.click(`button[data-format=${format}]`);
  const deadline = Date.now() + 120000;
  while (page.downloaded.length === before) {
    if (Date.now() > deadline) throw new Error(`no download for ${format}: ${await message(page)}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const { name, state } = page.downloaded[before];
  if (state !== "completed") throw new Error(`the download of ${name} was ${state}`);
  return { name, bytes: fs.readFileSync(path.join(page.downloads, name)) };
}

export async function copyHeader(page) {
  await page.evaluate(() => navigator.clipboard.writeText(""));
  await page.click("#copy-header");
  await page.waitForFunction(async () => (await navigator.clipboard.readText()) !== "");
  return page.evaluate(() => navigator.clipboard.readText());
}

// ---- granulon-bin itself ----------------------------------------------

const run = promisify(execFile);

// granulon-bin ARGS NAME in a folder holding only the picture, as NAME
// (ARGS --font NAME for a font: inputOption "--font"): its status, its
// standard error and the files it wrote there.
export async function native(pictureFile, args, name = path.basename(pictureFile), inputOption = "") {
  const folder = fs.mkdtempSync(path.join(scratch, "native-"));
  fs.copyFileSync(pictureFile, path.join(folder, name));
  let status = 0, stderr = "";
  try {
    ({ stderr } = await run(nativeBin, [...args, ...(inputOption ? [inputOption] : []), name], { cwd: folder, encoding: "utf8", maxBuffer: 1 << 30 }));
  } catch (failure) {
    status = failure.code;
    stderr = failure.stderr;
  }
  const files = {};
  for (const file of fs.readdirSync(folder)) if (file !== name) files[file] = fs.readFileSync(path.join(folder, file));
  fs.rmSync(folder, { recursive: true });
  return { status, message: stderr, files };
}

// The arguments of a command line the page shows, without the program and
// the picture's name (the page quotes with single quotes only where needed).
export function argumentsOf(command) {
  const words = command.match(/'[^']*'|\S+/g).map((w) => w.replace(/^'|'$/g, ""));
  return words.slice(1, -1);
}

// ---- Pictures ---------------------------------------------------------

// RGB pixels with gradients in every channel, so that every threshold and
// every dithering method meets many averages.
export function testPixels(width, height) {
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const i = 3 * (y * width + x);
      rgb[i] = (x * 255) / Math.max(1, width - 1);
      rgb[i + 1] = (y * 255) / Math.max(1, height - 1);
      rgb[i + 2] = ((x + y) * 37) & 255;
    }
  return rgb;
}

export function bmp24(width, height, rgb) {
  const stride = (width * 3 + 3) & ~3;
  const bytes = Buffer.alloc(54 + stride * height);
  bytes.write("BM", 0, "latin1");
  bytes.writeUInt32LE(bytes.length, 2);
  bytes.writeUInt32LE(54, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(width, 18);
  bytes.writeInt32LE(height, 22);
  bytes.writeUInt16LE(1, 26);
  bytes.writeUInt16LE(24, 28);
  bytes.writeUInt32LE(stride * height, 34);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const from = 3 * (y * width + x), to = 54 + (height - 1 - y) * stride + 3 * x;
      bytes[to] = rgb[from + 2];
      bytes[to + 1] = rgb[from + 1];
      bytes[to + 2] = rgb[from];
    }
  return bytes;
}

// The RGB pixels of a 24-bit BMP, top row first.
export function bmpPixels(bytes) {
  const offset = bytes.readUInt32LE(10), width = bytes.readInt32LE(18), height = bytes.readInt32LE(22);
  const rows = Math.abs(height), stride = (width * 3 + 3) & ~3;
  const rgb = new Uint8Array(width * rows * 3);
  for (let y = 0; y < rows; ++y)
    for (let x = 0; x < width; ++x) {
      const from = offset + (height > 0 ? rows - 1 - y : y) * stride + 3 * x, to = 3 * (y * width + x);
      rgb[to] = bytes[from + 2];
      rgb[to + 1] = bytes[from + 1];
      rgb[to + 2] = bytes[from];
    }
  return rgb;
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

// An 8-bit PNG: RGB, or RGBA when alpha is given (one byte a pixel).
export function png(width, height, rgb, alpha = null) {
  const channels = alpha ? 4 : 3;
  const raw = Buffer.alloc((width * channels + 1) * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const to = y * (width * channels + 1) + 1 + channels * x, from = 3 * (y * width + x);
      raw[to] = rgb[from];
      raw[to + 1] = rgb[from + 1];
      raw[to + 2] = rgb[from + 2];
      if (alpha) raw[to + 3] = alpha[y * width + x];
    }
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "latin1");
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = alpha ? 6 : 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
                        chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

export function writePicture(name, bytes) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, bytes);
  return file;
}
