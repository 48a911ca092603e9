'use strict';
// The show live in headless Chromium (SwiftShader), for bench/web_live.sh:
// the time from "Run Demo" to the show's first step and the music time of
// that step, then each part played from 2 s into it for SECONDS, ended
// with Escape, its line of the ?stats table kept and set beside the
// native figure. Args: page URL, seconds per part, render size (the
// page's render-size parameter), the native bench's output (bench/live.sh:
// "SCREEN PART STEPS DRAWN SKIPPED DRAWN/S ...").
const fs = require('fs');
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

// Part name -> drawn frames per second, from bench/live.sh's lines.
function nativeFigures(file) {
  const figures = new Map();
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const f = line.trim().split(/\s+/);
    if (f.length >= 6 && /Part$/.test(f[1]) && Number.isFinite(Number(f[5]))) figures.set(f[1], Number(f[5]));
  }
  return figures;
}

(async () => {
  const [url, secondsText, renderSize, nativeFile] = process.argv.slice(2);
  const seconds = Number(secondsText || 8);
  const size = renderSize ? `render-size=${encodeURIComponent(renderSize)}` : '';
  const native = nativeFile ? nativeFigures(nativeFile) : new Map();
  const browser = await launch();
  try {
    // "Run Demo" on the start screen, Windowed, to the first step.
    {
      const { page, lines } = await openPage(browser);
      await page.setViewport({ width: 800, height: 600 });
      await page.goto(size ? `${url}?${size}` : url, { waitUntil: 'load' });
      await page.waitForSelector('#run-demo', { visible: true });
      await page.click('input[name=windowed]');
      const clicked = Date.now();
      await page.click('#run-demo');
      const first = await waitForLine(lines, (t) => t.startsWith('part introPart'), 120000);
      const musicMs = Number(first.text.split(' ')[2]);
      console.log(
        `Run Demo to the first step: ${((Date.now() - clicked) / 1000).toFixed(2)} s, ` +
          `the music ${(musicMs / 1000).toFixed(2)} s in (${first.text})`,
      );
      await page.close();
    }
    // size: the render size at the end (the automatic size changes it).
    const head = ['part'.padEnd(18), 'steps', 'drawn', 'skipped', 'drawn/s', 'native', 'ratio', 'size'];
    console.log(head.map((h, i) => (i ? h.padStart(7) : h)).join(' '));
    for (const [name, start] of PARTS) {
      const { page, lines } = await openPage(browser);
      await page.setViewport({ width: 800, height: 600 });
      await page.goto(`${url}?windowed&stats&start=${start}${size ? '&' + size : ''}`, { waitUntil: 'load' });
      let row;
      try {
        await waitForLine(lines, (t) => t.startsWith(`part ${name}`), 180000);
        await sleep(seconds * 1000);
        await page.bringToFront();
        await page.keyboard.press('Escape');
        row = await waitForLine(lines, (t) => t.startsWith(name + ' '), 30000);
      } catch (err) {
        console.log(`${name.padEnd(18)} (no figures: ${err.message})`);
        await page.close();
        continue;
      }
      const [, steps, drawn, skipped, perSecond] = row.text.split(/\s+/);
      const theirs = native.get(name);
      const ratio = theirs ? (Number(perSecond) / theirs).toFixed(2) : '-';
      const sizes = lines.map((l) => /^plinthador: rendering at (\d+x\d+)/.exec(l.text)).filter(Boolean);
      const last = sizes.length ? sizes[sizes.length - 1][1] : '-';
      const cells = [name.padEnd(18), steps, drawn, skipped, perSecond, theirs ? theirs.toFixed(2) : '-', ratio, last];
      console.log(cells.map((c, i) => (i ? String(c).padStart(7) : c)).join(' '));
      await page.close();
    }
  } finally {
    await browser.close();
  }
})().catch((err) => {
  console.error(`FAILED: ${err.message}`);
  process.exit(1);
});
