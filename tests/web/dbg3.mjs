import * as s from "./support.mjs";
const browser = await s.startBrowser(); const page = await s.openPage(browser);
page.on("console", m => console.log(m.text()));
const f = s.writePicture(`p.png`, s.png(1920, 1080, s.testPixels(1920, 1080)));
await s.loadPicture(page, f);
for (let i = 0; i < 4; ++i) console.log((await s.setControls(page, { bars: [60 + (i % 2)] })).milliseconds);
await browser.close();
