'use strict';
// The show live in headless Chromium (SwiftShader), for bench/web_live.sh:
// the time from "Run Demo" to the show's first step, then each part played
// from 2 s into it for SECONDS, ended with Escape, its line of the ?stats
// table kept. Args: page URL, seconds per part.
const path = require('path');
const { launch, openPage } = require(path.join(__dirname, '..', 'tests', 'web', 'browser.js'));

const PARTS = [
  ['introPart', 0], ['dataScenePart', 52], ['hiddenMessagePart', 136], ['portraitScenePart', 182],
  ['flowersPart', 218], ['terminalScenePart', 251], ['greetingsPart', 274],
];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitForLine(lines, pred, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const hit = lines.find((l) => pred(l.text));
    if (hit) return hit;
    if (Date.now() > end) throw new Error('timed out waiting for a console line');
    await sleep(50);
  }
}

(async () => {
  const [url, secondsText] = process.argv.slice(2);
  const seconds = Number(secondsText || 8);
  const browser = await launch();
  try {
    // "Run Demo" on the start screen, Windowed, to the first step.
    {
      const { page, lines } = await openPage(browser);
      await page.setViewport({ width: 800, height: 600 });
      await page.goto(url, { waitUntil: 'load' });
      await page.waitForSelector('#run-demo', { visible: true });
      await page.click('input[name=windowed]');
      const clicked = Date.now();
      await page.click('#run-demo');
      const first = await waitForLine(lines, (t) => t.startsWith('part introPart'), 120000);
      console.log(`Run Demo to the first step: ${((Date.now() - clicked) / 1000).toFixed(1)} s (${first.text})`);
      await page.close();
    }
    console.log(`${'part'.padEnd(18)} ${'steps'.padStart(6)} ${'drawn'.padStart(6)} ${'skipped'.padStart(7)} ${'drawn/s'.padStart(7)}`);
    for (const [name, start] of PARTS) {
      const { page, lines } = await openPage(browser);
      await page.setViewport({ width: 800, height: 600 });
      await page.goto(`${url}?windowed&stats&start=${start}`, { waitUntil: 'load' });
      await waitForLine(lines, (t) => t.startsWith(`part ${name}`), 180000);
      await sleep(seconds * 1000);
      await page.keyboard.press('Escape');
      const row = await waitForLine(lines, (t) => t.startsWith(name + ' '), 30000);
      console.log(row.text.split(/\s+/).slice(0, 5).map((f, i) => (i ? f.padStart([6, 6, 7, 7][i - 1]) : f.padEnd(18))).join(' '));
      await page.close();
    }
  } finally {
    await browser.close();
  }
})().catch((err) => {
  console.error(`FAILED: ${err.message}`);
  process.exit(1);
});
