'use strict';
// Draws frames in the page's frame mode (index.html?frame=SECONDS) and saves
// the canvas as DIR/SECONDS.png (800x600).
// Args: base URL, DIR, SECONDS...
// Prints one line a frame: "frame SECONDS ok TAKEN" or
// "frame SECONDS failed TAKEN REASON" (TAKEN: seconds from load to the frame).
const path = require('path');
const { launch, openPage, waitForTitle } = require('./browser');

const FRAME_TIMEOUT_MS = 300000;

async function main() {
  const [base, dir, ...times] = process.argv.slice(2);
  const browser = await launch();
  let failed = false;
  try {
    for (const seconds of times) {
      const { page, lines } = await openPage(browser);
      await page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1 });
      const t0 = Date.now();
      let result;
      try {
        await page.goto(`${base}index.html?frame=${seconds}`);
        const title = await waitForTitle(page, (t) => t === 'frame ready' || t.startsWith('frame failed'), FRAME_TIMEOUT_MS);
        const taken = ((Date.now() - t0) / 1000).toFixed(1);
        if (title !== 'frame ready') throw new Error(title);
        const size = await page.$eval('#canvas', (c) => [c.width, c.height, c.clientWidth, c.clientHeight].join(' '));
        if (size !== '800 600 800 600') throw new Error(`canvas is ${size} (buffer w h, CSS w h), not 800x600`);
        const canvas = await page.$('#canvas');
        await canvas.screenshot({ path: path.join(dir, `${seconds}.png`) });
        result = `ok ${taken}`;
      } catch (err) {
        failed = true;
        result = `failed ${((Date.now() - t0) / 1000).toFixed(1)} ${err.message.split('\n')[0]}`;
        for (const l of lines.slice(-20)) console.log(`  console ${l.type}: ${l.text}`);
      }
      console.log(`frame ${seconds} ${result}`);
      await page.close();
    }
  } finally {
    await browser.close();
  }
  process.exitCode = failed ? 1 : 0;
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
