// Takes the README's screenshots of the page: node tests/web/screenshots.mjs
// (after scripts/build-web.sh), into docs/screenshots/.
import path from "node:path";
import { loadPicture, openPage, png, setControls, startBrowser, writePicture } from "./support.mjs";

const out = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../../docs/screenshots");

// A shaded ball on a sky gradient: smooth tones, where the levels and the
// dithering show.
function ball(width, height) {
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const i = 3 * (y * width + x);
      const dx = (x - width * 0.35) / (height * 0.42), dy = (y - height * 0.5) / (height * 0.42);
      const d = dx * dx + dy * dy;
      let value;
      if (d <= 1) {
        const z = Math.sqrt(1 - d);
        value = 40 + 215 * Math.max(0, -0.45 * dx - 0.55 * dy + 0.7 * z);
      } else {
        value = 90 + (150 * x) / width;
      }
      rgb[i] = Math.min(255, value * 0.9);
      rgb[i + 1] = Math.min(255, value);
      rgb[i + 2] = Math.min(255, value * 1.1);
    }
  return rgb;
}

const browser = await startBrowser();
const page = await openPage(browser);
await page.setViewport({ width: 1800, height: 820 });
const picture = writePicture("ball.png", png(296, 128, ball(296, 128)));
await loadPicture(page, picture);
await setControls(page, { levels: 4, bars: [70, 130, 185], options: { dither: "floyd-steinberg", pages: true, format: "c" } });
await page.screenshot({ path: path.join(out, "web-page.png") });

const header = await (await import("./support.mjs")).copyHeader(page);
await page.$eval("#readback-text", (area, text) => {
  area.value = text;
  area.dispatchEvent(new Event("input", { bubbles: true }));
}, header);
await page.click("#readback-show");
await page.waitForFunction(() => document.getElementById("readback-picture").width > 0);
const readback = await page.$("#readback");
await readback.screenshot({ path: path.join(out, "web-readback.png") });
await browser.close();
console.log(`written: ${out}/web-page.png, ${out}/web-readback.png`);
