// granulon.html in headless Chromium, opened from its file: pictures loaded
// and options set through the page's own controls; every byte it offers
// (downloads, the copied C header) and every message compared with what the
// native granulon-bin gives for the same picture and arguments.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { after, before, test } from "node:test";
import {
  argumentsOf, bmp24, bmpPixels, commandLine, copyHeader, download, loadPicture, message, native, openPage, pagePath,
  png, setControls, startBrowser, testPixels, waitRedrawn, writePicture,
} from "./support.mjs";

let browser, page;
before(async () => {
  browser = await startBrowser();
  page = await openPage(browser);
});
after(async () => {
  if (browser) await browser.close();
});

const width = 296, height = 128;
const gradient = writePicture("gradient.bmp", bmp24(width, height, testPixels(width, height)));

// The levels and bars of a case (each case says only what it changes; every
// option's control starts as not given).
function settingsOf(c) {
  const bars = c.bars || (c.levels === 2 ? [128] : [64, 128, 192]);
  return { levels: c.levels || 4, bars, options: c.options || {} };
}

const extension = { bin: ".bin", c: ".h", xbm: ".xbm", pbm: ".pbm" };

// The controls of each case, the arguments the page must show for them, and
// the format downloaded.
const cases = [
  { title: "four shades at the default thresholds", args: [] },
  { title: "four shades, own thresholds", bars: [30, 100, 220], args: ["--thresholds", "30,100,220"] },
  { title: "thresholds that meet", bars: [90, 90, 90], args: ["--thresholds", "90,90,90"] },
  { title: "black and white", levels: 2, args: ["--bw"] },
  { title: "black and white, own threshold, inverted", levels: 2, bars: [77], options: { invert: true },
    args: ["--bw", "--threshold", "77", "--invert"] },
  { title: "Floyd-Steinberg", options: { dither: "floyd-steinberg" }, args: ["--dither", "floyd-steinberg"] },
  { title: "Atkinson in black and white, pages", levels: 2, options: { dither: "atkinson", pages: true },
    args: ["--bw", "--dither", "atkinson", "--pages"] },
  { title: "Bayer, packed, low bit first", bars: [40, 120, 200],
    options: { dither: "bayer", packed: true, "lsb-first": true },
    args: ["--thresholds", "40,120,200", "--dither", "bayer", "--lsb-first", "--packed"] },
  { title: "pages, high bit first, inverted", options: { pages: true, "msb-first": true, invert: true },
    args: ["--msb-first", "--pages", "--invert"] },
  { title: "C header", options: { format: "c", pages: true }, args: ["--pages", "--format", "c"] },
  { title: "X bitmap", levels: 2, bars: [150], options: { format: "xbm" },
    args: ["--bw", "--threshold", "150", "--format", "xbm"] },
  { title: "netpbm P4, inverted", levels: 2, options: { format: "pbm", invert: true },
    args: ["--bw", "--invert", "--format", "pbm"] },
  { title: "raw bytes asked for by name", options: { format: "bin" }, args: ["--format", "bin"] },
  { title: "Game Boy tiles", bars: [50, 110, 170], options: { tiles: true },
    args: ["--thresholds", "50,110,170", "--tiles"] },
  { title: "an SSD1306 display, Atkinson", levels: 2, bars: [100], options: { dither: "atkinson", target: "ssd1306" },
    args: ["--bw", "--threshold", "100", "--dither", "atkinson", "--target", "ssd1306"] },
  { title: "a GxEPD2 panel as a C header", levels: 2, options: { target: "gxepd2", format: "c" },
    args: ["--bw", "--target", "gxepd2", "--format", "c"] },
];

test("downloads hold granulon-bin's bytes for the controls' arguments", async (t) => {
  await loadPicture(page, gradient);
  for (const c of cases) {
    await t.test(c.title, async () => {
      const settings = settingsOf(c);
      await setControls(page, settings);
      const command = await commandLine(page);
      assert.deepEqual(argumentsOf(command), c.args, command);
      assert.equal(command.split(" ").pop(), "gradient.bmp");
      const format = settings.options.format || "bin";
      const got = await download(page, format);
      const want = await native(gradient, c.args);
      assert.equal(want.status, 0, want.message);
      assert.equal(got.name, `gradient${extension[format]}`);
      assert.deepEqual(Object.keys(want.files), [got.name]);
      assert.ok(got.bytes.equals(want.files[got.name]), `${c.title}: the downloaded bytes differ`);
      // granulon-bin's own words, a note included (a light picture to a lit panel).
      assert.equal(await message(page), want.message);
    });
  }
  assert.deepEqual(page.errors, []);
});

test("the copied C header is granulon-bin's --format c", async () => {
  await setControls(page, settingsOf({ levels: 2, bars: [100], options: { dither: "atkinson" } }));
  const text = await copyHeader(page);
  const want = await native(gradient, ["--bw", "--threshold", "100", "--dither", "atkinson", "--format", "c"]);
  assert.equal(text, want.files["gradient.h"].toString("latin1"));
});

// The result pane shows granulon-bin's --preview, the original pane the
// picture as read, each pixel as zoom x zoom device pixels.
test("both panes are pixel-exact at an integer zoom", async () => {
  await setControls(page, settingsOf({ options: { dither: "floyd-steinberg" } }));
  for (const zoom of ["1", "3"]) {
    await page.select("#zoom", zoom);
    const panes = await page.evaluate(() => ["original", "result"].map((id) => {
      const canvas = document.getElementById(id);
      const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const box = canvas.getBoundingClientRect();
      return { width: canvas.width, height: canvas.height, shown: [box.width * devicePixelRatio, box.height * devicePixelRatio],
               rgb: Array.from(pixels.filter((_, i) => i % 4 !== 3)) };
    }));
    for (const pane of panes) {
      assert.deepEqual([pane.width, pane.height], [width, height]);
      assert.deepEqual(pane.shown, [width * zoom, height * zoom]);
    }
    assert.deepEqual(panes[0].rgb, Array.from(testPixels(width, height)));
    const preview = (await native(gradient, ["--dither", "floyd-steinberg", "--preview", "p.bmp"])).files["p.bmp"];
    assert.deepEqual(panes[1].rgb, Array.from(bmpPixels(preview)));
  }
  await page.select("#zoom", "auto");
});

test("readback shows the picture a pasted array or an opened .bin holds", async () => {
  for (const c of [{ levels: 2, options: { pages: true, invert: true } },
                   { levels: 4, options: { packed: true, "lsb-first": true, dither: "bayer" } }]) {
    await setControls(page, settingsOf(c));
    const result = () => page.$eval("#result", (canvas) =>
      Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data));
    const readback = () => page.$eval("#readback-picture", (canvas) =>
      Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data));
    // A pasted header: its size is taken from its #defines.
    const header = await copyHeader(page);
    await page.$eval("#readback-text", (area, text) => {
      area.value = text;
      area.dispatchEvent(new Event("input", { bubbles: true }));
    }, header);
    assert.equal(await page.$eval("#readback-width", (input) => input.value), String(width));
    await page.click("#readback-show");
    await page.waitForFunction(() => document.getElementById("readback-picture").width > 0);
    assert.deepEqual(await readback(), await result());
    // An opened .bin, the size typed in.
    const bin = await download(page, "bin");
    const file = writePicture("readback.bin", bin.bytes);
    await page.$eval("#readback-picture", (canvas) => { canvas.width = 0; });
    const input = await page.$("#readback-file");
    await input.uploadFile(file);
    await page.waitForFunction(() => document.getElementById("readback-picture").width > 0);
    assert.deepEqual(await readback(), await result());
  }
  // A size that does not match the bytes: granulon-bin's message.
  await page.$eval("#readback-height", (input) => { input.value = "64"; });
  await page.click("#readback-show");
  await page.waitForFunction(() => document.getElementById("readback-message").classList.contains("failed"));
  assert.match(await message(page, "readback-message"), /holds \d+ bytes; 296 x 64 pixels in this layout take \d+/);
});

test("damaged pictures and refused sizes give granulon-bin's own message", async (t) => {
  const good = bmp24(16, 8, testPixels(16, 8));
  const pictures = [
    ["truncated.bmp", good.subarray(0, 30)],
    ["garbage.png", Buffer.from("not a PNG picture at all")],
    ["empty.pgm", Buffer.alloc(0)],
    ["notes.txt", Buffer.from("hello")],
    ["narrow.bmp", bmp24(13, 8, testPixels(13, 8))],
  ];
  for (const [name, bytes] of pictures) {
    await t.test(name, async () => {
      const file = writePicture(name, bytes);
      await loadPicture(page, file);
      await setControls(page, settingsOf({}));
      const want = await native(file, []);
      assert.notEqual(want.status, 0);
      assert.notEqual(want.message, "");
      assert.equal(await message(page), want.message);
      assert.ok(await page.$eval("#message", (p) => p.classList.contains("failed")));
    });
  }
});

test("options that contradict each other give granulon-bin's usage error, and the page goes on", async () => {
  await loadPicture(page, gradient);
  await setControls(page, settingsOf({ levels: 2, options: { packed: true } }));
  const want = await native(gradient, ["--bw", "--packed"]);
  assert.equal(want.status, 2);
  assert.equal(await message(page), want.message);
  await setControls(page, settingsOf({ levels: 2, options: { pages: true } }));
  assert.equal(await message(page), "");
  assert.equal(await page.$eval("#result", (canvas) => canvas.width), width);
  const got = await download(page, "bin");
  assert.ok(got.bytes.equals((await native(gradient, ["--bw", "--pages"])).files["gradient.bin"]));
});

test("a transparent PNG converts as granulon-bin converts it", async () => {
  const rgb = testPixels(64, 32);
  const alpha = Uint8Array.from({ length: 64 * 32 }, (_, i) => (i * 7) & 255);
  const file = writePicture("alpha.png", png(64, 32, rgb, alpha));
  await loadPicture(page, file);
  await setControls(page, settingsOf({ options: { dither: "atkinson" } }));
  const got = await download(page, "bin");
  const want = await native(file, ["--dither", "atkinson"]);
  assert.ok(got.bytes.equals(want.files["alpha.bin"]));
});

// The readers' libraries are compiled for WebAssembly from the same Debian
// sources: the same pixels come out of them.
test("JPEG, GIF and WebP pictures convert as granulon-bin converts them", async (t) => {
  const ppm = writePicture("photo.ppm", Buffer.concat([Buffer.from("P6\n296 128\n255\n"), Buffer.from(testPixels(296, 128))]));
  const few = testPixels(296, 128).map((v) => v & 0xc0);  // 64 colours: few enough for a GIF
  const ppmFew = writePicture("few.ppm", Buffer.concat([Buffer.from("P6\n296 128\n255\n"), Buffer.from(few)]));
  const made = {
    "photo.jpg": execFileSync("cjpeg", ["-quality", "85", ppm]),
    "few.gif": execFileSync("ppmtogif", [ppmFew], { stdio: ["ignore", "pipe", "ignore"] }),
    "photo.webp": execFileSync("cwebp", ["-quiet", "-q", "80", writePicture("photo.png", png(296, 128, testPixels(296, 128))), "-o", "-"]),
  };
  for (const [name, bytes] of Object.entries(made)) {
    await t.test(name, async () => {
      const file = writePicture(name, bytes);
      await loadPicture(page, file);
      await setControls(page, settingsOf({ options: { dither: "floyd-steinberg" } }));
      const got = await download(page, "bin");
      const want = await native(file, ["--dither", "floyd-steinberg"]);
      assert.equal(want.status, 0, want.message);
      assert.ok(got.bytes.equals(Object.values(want.files)[0]));
      const preview = (await native(file, ["--dither", "floyd-steinberg", "--preview", "p.bmp"])).files["p.bmp"];
      const shown = await page.$eval("#result", (canvas) =>
        Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.filter((_, i) => i % 4 !== 3)));
      assert.deepEqual(shown, Array.from(bmpPixels(preview)));
    });
  }
});

test("window.granulon.convert speaks granulon-bin's command language", async (t) => {
  const bytes = [...fs.readFileSync(gradient)];
  const table = [
    ["--bw", "--pages", "--format", "c"],
    ["--thresholds", "1,2,3", "--dither", "bayer", "--packed"],
    ["--threshold", "9"],                // usage error: needs --bw
    ["--dither", "sideways"],            // usage error: unknown method
    ["--frobnicate"],                    // unknown option
    ["--packed", "--bw"],
    ["-o", "named.bin", "--invert"],
  ];
  for (const args of table) {
    await t.test(args.join(" "), async () => {
      const got = await page.evaluate(async (b, a) => {
        const r = await window.granulon.convert(new Uint8Array(b), a, "folder/gradient.bmp");
        return { bytes: Array.from(r.bytes), message: r.message, status: r.status };
      }, bytes, args);
      const want = await native(gradient, args);
      assert.equal(got.status, want.status);
      assert.equal(got.message, want.message);
      const files = Object.values(want.files);
      assert.deepEqual(Buffer.from(got.bytes), files.length ? files[0] : Buffer.alloc(0));
    });
  }
});

// What the Levels and Contrast controls show: the bars (each labelled) or
// the thresholds' field, and which numbers of levels may be chosen.
function levelsShown(page) {
  return page.evaluate(() => ({
    chosen: document.querySelector("input[name=levels]:checked").value,
    offered: [...document.querySelectorAll("input[name=levels]")].filter((r) => !r.disabled).map((r) => r.value),
    bars: [...document.querySelectorAll("#bars .bar")].filter((bar) => bar.getBoundingClientRect().height > 0)
      .map((bar) => bar.querySelector("output").textContent),
    field: Boolean(document.getElementById("thresholds-text")),
    strip: document.getElementById("strip").getBoundingClientRect().height > 0,
  }));
}

test("the levels show one bar for black and white, three for four shades, each labelled", async () => {
  await loadPicture(page, gradient);
  await setControls(page, settingsOf({ levels: 2, bars: [90] }));
  assert.deepEqual(await levelsShown(page),
                   { chosen: "2", offered: ["2", "4", "16", "256"], bars: ["Color 1-0 : 90"], field: false, strip: true });
  await setControls(page, settingsOf({ levels: 4, bars: [30, 100, 220] }));
  assert.deepEqual((await levelsShown(page)).bars, ["Color 3-2 : 30", "Color 2-1 : 100", "Color 1-0 : 220"]);
  // Each number of levels keeps its own thresholds.
  await setControls(page, { levels: 2 });
  assert.deepEqual((await levelsShown(page)).bars, ["Color 1-0 : 90"]);
  assert.deepEqual(argumentsOf(await commandLine(page)), ["--bw", "--threshold", "90"]);
});

// A target sets its levels, and the Levels control offers no others while
// it is chosen: a bar moved then gives that mode's threshold, no usage error.
test("a target sets the levels it implies", async (t) => {
  await loadPicture(page, gradient);
  const table = [
    { target: "ssd1306", from: 4, bars: [100], levels: "2", args: ["--bw", "--threshold", "100", "--target", "ssd1306"] },
    { target: "gxepd2", from: 4, bars: [70], levels: "2", args: ["--bw", "--threshold", "70", "--target", "gxepd2"] },
    { target: "gameboy", from: 2, bars: [40, 120, 200], levels: "4",
      args: ["--thresholds", "40,120,200", "--target", "gameboy"] },
  ];
  for (const c of table) {
    await t.test(`${c.target} from ${c.from} levels`, async () => {
      await setControls(page, { levels: c.from, options: { target: c.target }, bars: c.bars });
      const shown = await levelsShown(page);
      assert.equal(shown.chosen, c.levels);
      assert.deepEqual(shown.offered, [c.levels]);
      assert.equal(shown.bars.length, c.bars.length);
      assert.deepEqual(argumentsOf(await commandLine(page)), c.args);
      const want = await native(gradient, c.args);
      assert.equal(await message(page), want.message);
      const got = await download(page, "bin");
      assert.ok(got.bytes.equals(want.files["gradient.bin"]));
    });
  }
  await setControls(page, { levels: 4 });
  assert.deepEqual((await levelsShown(page)).offered, ["2", "4", "16", "256"]);
});

// More levels than bars serve (granulon-bin's --levels choices) get a field
// for their thresholds; the page has no word of its own for them.
test("levels beyond four get a thresholds field instead of bars", async () => {
  const more = await browser.newPage();
  try {
    more.setDefaultTimeout(120000);
    await more.goto(`file://${pagePath}`);
    await loadPicture(more, gradient);
    const redrawn = waitRedrawn(more);
    await more.evaluate(() => {
      const radio = document.querySelector("input[name=levels][value='16']");
      radio.checked = true;
      radio.dispatchEvent(new Event("change", { bubbles: true }));
      const field = document.getElementById("thresholds-text");
      field.value = " 10,20,30 ";
      field.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await redrawn;
    const shown = await levelsShown(more);
    assert.equal(shown.chosen, "16");
    assert.deepEqual(shown.bars, []);
    assert.ok(shown.field && !shown.strip);
    assert.equal(await more.$eval("label:has(input[value='16'])", (label) => label.textContent.trim()), "16 grays, 4 bits a pixel");
    const args = ["--levels", "16", "--thresholds", "10,20,30"];
    assert.deepEqual(argumentsOf(await commandLine(more)), args);
    // What granulon-bin says of them is its own word.
    assert.equal(await message(more), (await native(gradient, args)).message);
  } finally {
    await more.close();
  }
});

// The pane's room for its picture: its width inside the padding, and its
// greatest height.
function fitted(page, id) {
  return page.evaluate((id) => {
    const canvas = document.getElementById(id), view = canvas.closest(".view"), style = getComputedStyle(view);
    const box = canvas.getBoundingClientRect();
    return { shown: [box.width, box.height],
             room: [view.getBoundingClientRect().width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
                    parseFloat(style.maxHeight)],
             scrolls: view.scrollWidth > view.clientWidth || view.scrollHeight > view.clientHeight };
  }, id);
}

test("Fit shows the whole picture in its pane, large or small", async (t) => {
  await page.select("#zoom", "auto");
  for (const [w, h] of [[1500, 400], [600, 1400], [40, 20]]) {
    await t.test(`${w} x ${h}`, async () => {
      await loadPicture(page, writePicture(`fit-${w}x${h}.png`, png(w, h, testPixels(w, h))));
      for (const id of ["original", "result"]) {
        const { shown, room, scrolls } = await fitted(page, id);
        assert.ok(!scrolls, `${id} scrolls: ${shown} in ${room}`);
        assert.ok(shown[0] <= room[0] + 0.5 && shown[1] <= room[1] + 0.5, `${id}: ${shown} in ${room}`);
        // As large as fits: one side fills its room, or a small picture
        // shows at 8 pixels a pixel (the viewport has one device pixel a
        // CSS pixel).
        if (w > room[0] || h > room[1])
          assert.ok(Math.abs(shown[0] - room[0]) < 1 || Math.abs(shown[1] - room[1]) < 1, `${id}: ${shown} in ${room}`);
        else assert.deepEqual(shown, [8 * w, 8 * h]);
      }
    });
  }
});

test("a picture opened before the converter is ready is converted when it is", async () => {
  const early = await browser.newPage();
  try {
    early.setDefaultTimeout(120000);
    const errors = [];
    early.on("pageerror", (error) => errors.push(error.message));
    await early.goto(`file://${pagePath}`);
    // Straight after the page loads: the worker is still compiling.
    const redrawn = waitRedrawn(early);
    await (await early.$("#open-picture")).uploadFile(gradient);
    await redrawn;
    assert.equal(await early.$eval("#result", (canvas) => canvas.width), width);
    assert.equal(await message(early), "");
    assert.equal(await commandLine(early), "granulon-bin gradient.bmp");
    assert.deepEqual(errors, []);
  } finally {
    await early.close();
  }
});

test("a font converts with its own options as granulon-bin converts it", async (t) => {
  const font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  await setControls(page, settingsOf({}));
  await loadPicture(page, font, "#open-font");
  // A scalable font needs its size: granulon-bin's own message.
  const unsized = await native(font, [], "DejaVuSans.ttf", "--font");
  assert.notEqual(unsized.status, 0);
  assert.equal(await message(page), unsized.message);
  assert.ok(await page.$eval("#font-options", (box) => !box.hidden));
  const table = [
    { options: { "font-size": "12" }, args: ["--font-size", "12"] },
    { levels: 2, options: { "font-size": "16", chars: "48-57,65-70", format: "c" },
      args: ["--bw", "--format", "c", "--font-size", "16", "--chars", "48-57,65-70"] },
    { bars: [40, 110, 180], options: { "font-size": "9", chars: "32-90", pages: true },
      args: ["--thresholds", "40,110,180", "--pages", "--font-size", "9", "--chars", "32-90"] },
  ];
  for (const c of table) {
    await t.test(c.args.join(" "), async () => {
      await setControls(page, settingsOf(c));
      const command = await commandLine(page);
      assert.deepEqual(command.split(" ").slice(-2), ["--font", "DejaVuSans.ttf"]);
      assert.deepEqual(argumentsOf(command).slice(0, -1), c.args);
      const want = await native(font, c.args, "DejaVuSans.ttf", "--font");
      assert.equal(want.status, 0, want.message);
      assert.equal(await message(page), want.message);
      const format = c.options.format || "bin";
      const got = await download(page, format);
      assert.deepEqual(Object.keys(want.files), [got.name]);
      assert.ok(got.bytes.equals(want.files[got.name]), `${got.name} differs`);
      const preview = (await native(font, [...c.args, "--preview", "p.bmp"], "DejaVuSans.ttf", "--font")).files["p.bmp"];
      const shown = await page.$eval("#result", (canvas) =>
        Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.filter((_, i) => i % 4 !== 3)));
      assert.deepEqual(shown, Array.from(bmpPixels(preview)));
    });
  }
  // A picture again: the font's options are not offered with it.
  await loadPicture(page, gradient);
  assert.ok(await page.$eval("#font-options", (box) => box.hidden));
  assert.deepEqual(argumentsOf(await commandLine(page)), ["--thresholds", "40,110,180", "--pages"]);
  assert.deepEqual(page.errors, []);
});

test("frames show with their boundaries and play at their delays", async () => {
  // Three frames of 24 x 16, each a shade of its own, shown 100, 300 and 500 ms.
  const frameFiles = [0, 1, 2].map((i) => {
    const rgb = new Uint8Array(24 * 16 * 3).fill(20 + 90 * i);
    for (let x = 0; x < 24; ++x) rgb.fill(255 - 90 * i, 3 * (8 * 24 + x), 3 * (8 * 24 + x) + 3);
    return writePicture(`frame${i}.ppm`, Buffer.concat([Buffer.from("P6\n24 16\n255\n"), Buffer.from(rgb)]));
  });
  const gifs = frameFiles.map((f, i) => writePicture(`frame${i}.gif`,
    execFileSync("ppmtogif", [f], { stdio: ["ignore", "pipe", "ignore"] })));
  const file = writePicture("anim.gif", execFileSync("gifsicle", ["--delay", "10", gifs[0], "--delay", "30", gifs[1],
                                                                  "--delay", "50", gifs[2]]));
  await loadPicture(page, file);
  await setControls(page, settingsOf({ options: { frames: true } }));
  const args = ["--frames"];
  assert.deepEqual(argumentsOf(await commandLine(page)), args);
  const want = await native(file, [...args, "--preview", "p.bmp", "--format", "c"]);
  assert.equal(want.status, 0, want.message);
  const delays = want.files["anim.h"].toString().match(/DELAYS_MS\[\w+\][^{]*\{\s*([\d,\s]+)\}/)[1].split(",").map(Number);
  assert.deepEqual(delays, [100, 300, 500]);
  // The sheet: each frame in a cell of its own, a line of one pixel around.
  const sheet = bmpPixels(want.files["p.bmp"]);
  const shown = await page.$eval("#result", (canvas) => ({
    width: canvas.width, height: canvas.height,
    rgb: Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.filter((_, i) => i % 4 !== 3)),
  }));
  assert.deepEqual([shown.width, shown.height], [3 * 25 + 1, 18]);
  const at = (rgb, w, x, y) => Array.from(rgb.subarray ? rgb.subarray(3 * (y * w + x), 3 * (y * w + x) + 3)
                                                       : rgb.slice(3 * (y * w + x), 3 * (y * w + x) + 3));
  const line = at(shown.rgb, shown.width, 0, 0);
  assert.notEqual(line[0], line[1], "the boundary is no gray");
  for (let y = 0; y < shown.height; ++y)
    for (let x = 0; x < shown.width; ++x) {
      const onLine = x % 25 === 0 || y === 0 || y === 17;
      const want3 = onLine ? line : at(sheet, 72, Math.floor(x / 25) * 24 + (x % 25) - 1, y - 1);
      assert.deepEqual(at(shown.rgb, shown.width, x, y), want3, `pixel ${x},${y}`);
    }
  // The player shows each frame in turn, for its delay, and again from the
  // first: five changes seen, whichever frame it showed first.
  const seen = [];
  const deadline = Date.now() + 30000;
  while (seen.length < 6 && Date.now() < deadline) {
    const now = await page.$eval("#player-frame", (canvas) => ({
      frame: Number(canvas.dataset.frame), delay: Number(canvas.dataset.delay),
      rgb: Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.filter((_, i) => i % 4 !== 3)),
    }));
    if (!seen.length || seen[seen.length - 1].frame !== now.frame) seen.push(now);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.equal(seen.length, 6, "the frames did not play");
  for (let i = 1; i < seen.length; ++i) assert.equal(seen[i].frame, (seen[i - 1].frame + 1) % 3);
  for (const s of seen) assert.equal(s.delay, delays[s.frame]);
  for (const s of seen) {
    const cell = [];
    for (let y = 0; y < 16; ++y) for (let x = 0; x < 24; ++x) cell.push(...at(sheet, 72, 24 * s.frame + x, y));
    assert.deepEqual(s.rgb, cell, `frame ${s.frame}`);
  }
  const got = await download(page, "bin");
  assert.ok(got.bytes.equals((await native(file, args)).files["anim.bin"]));
  await setControls(page, settingsOf({}));
  assert.ok(await page.$eval("#player", (player) => player.hidden));
  assert.deepEqual(page.errors, []);
});

test("an 8192 x 8192 picture neither hangs the page nor is shown, and converts", async () => {
  const side = 8192;
  const rgb = new Uint8Array(side * side * 3);
  for (let y = 0; y < side; ++y) rgb.fill((y * 255) / side, 3 * side * y, 3 * side * (y + 1));
  const file = writePicture("huge.png", png(side, side, rgb));
  await loadPicture(page, file);
  assert.match(await message(page), /8192 x 8192 is more than this page shows/);
  // The page still answers while and after it converts.
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  const got = await download(page, "bin");
  const want = await native(file, argumentsOf(await commandLine(page)));
  assert.ok(got.bytes.equals(want.files["huge.bin"]));
  assert.deepEqual(page.errors, []);
});
