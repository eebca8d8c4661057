// The page's speed in headless Chromium, beside the native granulon-bin:
//   - redraw: a Contrast bar moves one step; time from the bar's input event
//     until the result pane holds the new picture (the conversion in the
//     worker included), at 296 x 128 and at 1920 x 1080;
//   - conversion: granulon-bin's run on the same picture and arguments, in
//     the page's worker (WebAssembly) and in a native process
//     (granulon-run-timed), both timed in-process, interleaved.
// usage: node bench/web/page.mjs [BUILD_DIR]   (default: build-test; the page: build-web)
// environment: ROUNDS (default 5), MOVES (default 15)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  bmp24, giveFile, loadPicture, openPage, png, scratch, setControls, startBrowser, testPixels, writePicture,
} from "../../tests/web/support.mjs";

const build = path.resolve(process.argv[2] || "build-test");
const timed = path.join(build, "bench/web/granulon-run-timed");
const rounds = Number(process.env.ROUNDS || 5), moves = Number(process.env.MOVES || 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fixed = (ms) => ms.toFixed(ms < 10 ? 2 : 1);

const browser = await startBrowser();
const page = await openPage(browser);
console.log(`Chromium ${await browser.version()}, ${new Date().toISOString()}`);

const sizes = [[296, 128], [1920, 1080], [6000, 3400]];
const pictures = {};
for (const [w, h] of sizes) pictures[`${w}x${h}`] = writePicture(`picture-${w}x${h}.png`, png(w, h, testPixels(w, h)));

// The native run that does the redraw's work: the stand-in (a 24-bit BMP of
// the picture) converted with a PNG preview, timed in-process.
const folder = fs.mkdtempSync(path.join(scratch, "native-bench-"));
function nativeRedraw(w, h, args) {
  fs.writeFileSync(path.join(folder, "stand-in.bmp"), bmp24(w, h, testPixels(w, h)));
  return Number(execFileSync(timed, ["5", ...args, "--preview", "p.png", "stand-in.bmp"], { cwd: folder, encoding: "utf8" })
    .split(" ")[0]);
}

console.log("\nRedraw after a bar moves one step (input event to result drawn), PNG picture,");
console.log("beside the native run of the same work (the stand-in BMP converted with a PNG preview):");
console.log("size        mode                       median ms   max ms  native ms  ratio");
for (const [w, h] of sizes.slice(0, 2)) {
  await loadPicture(page, pictures[`${w}x${h}`]);
  for (const [title, settings] of [["four shades", { levels: 4, bars: [64, 128, 192], options: {} }],
                                   ["four shades, Floyd-Steinberg", { levels: 4, bars: [64, 128, 192], options: { dither: "floyd-steinberg" } }]]) {
    await setControls(page, settings);
    const times = [], natives = [];
    for (let i = 0; i < moves; ++i) {
      const redraw = await setControls(page, { bars: [60 + (i % 2)] });
      times.push(redraw.milliseconds);
      if (i % 5 === 0) natives.push(nativeRedraw(w, h, redraw.args));
    }
    const ratio = median(times) / median(natives);
    console.log(`${`${w}x${h}`.padEnd(12)}${title.padEnd(27)}${fixed(median(times)).padStart(9)}${fixed(Math.max(...times)).padStart(9)}` +
                `${fixed(median(natives)).padStart(11)}${ratio.toFixed(2).padStart(7)}`);
  }
}

console.log(`\nConversion in-process, median of ${rounds} interleaved rounds (each the median of 3 runs):`);
console.log("picture        arguments                 wasm ms  native ms  wasm/native");
for (const [w, h] of sizes.slice(1)) {
  for (const kind of ["png", "bmp"]) {
    const name = `picture.${kind}`;
    const bytes = kind === "png" ? fs.readFileSync(pictures[`${w}x${h}`]) : bmp24(w, h, testPixels(w, h));
    fs.writeFileSync(path.join(folder, name), bytes);
    await giveFile(page, path.join(folder, name));
    for (const args of [[], ["--dither", "floyd-steinberg"], ["--bw", "--pages"]]) {
      const wasm = [], native = [], ratios = [];
      for (let r = 0; r < rounds; ++r) {
        const runs = await page.evaluate(async (a, n) => {
          const input = window.testFiles[n];
          const times = [];
          for (let i = 0; i < 3; ++i) times.push((await window.granulon.convert(input, a, n)).milliseconds);
          return times;
        }, args, name);
        const w1 = median(runs);
        const n1 = Number(execFileSync(timed, ["3", ...args, name], { cwd: folder, encoding: "utf8" }).split(" ")[0]);
        wasm.push(w1); native.push(n1); ratios.push(w1 / n1);
      }
      console.log(`${`${w}x${h} ${kind}`.padEnd(15)}${(args.join(" ") || "(none)").padEnd(24)}` +
                  `${fixed(median(wasm)).padStart(9)}${fixed(median(native)).padStart(11)}${median(ratios).toFixed(2).padStart(13)}`);
    }
  }
}
await browser.close();
