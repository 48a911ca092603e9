'use strict';
// A tab hidden across a part change: index.html?windowed&start=244 plays
// from 244 s; from the moment the show goes live the page gets no frame
// callbacks (as a hidden tab gets none) until 10.6 s later, music time
// 254.6 s, while its sound plays on. The steps that then catch up must
// each see the music time of their own step, so the terminal scene's
// hand-over falls on its own step, 7470 (249 s), within one step.
// Args: base URL. Prints what it saw; exits 1 on a failure.
const { launch, openPage } = require('./browser');

const PART_TIMEOUT_MS = 240000;
const HIDDEN_MS = 10600;
const TERMINAL_STEP = 7470;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs in the page before its scripts: holds every frame callback asked
// for while window.plinthHidden is set, and sets it when the seek reports
// the flowers, the part that plays at 244 s: the seek's frame callback
// then ends with the show live, and asks for the first callback held.
function holdFrames() {
  const request = window.requestAnimationFrame.bind(window);
  const held = [];
  window.plinthHidden = false;
  window.plinthHiddenAt = 0; // when the first callback was held
  window.requestAnimationFrame = (callback) => {
    if (!window.plinthHidden) return request(callback);
    if (!held.length && !window.plinthHiddenAt) window.plinthHiddenAt = performance.now();
    held.push(callback);
    return 0;
  };
  window.plinthShow = () => {
    window.plinthHidden = false;
    for (const callback of held.splice(0)) request(callback);
  };
  const log = console.log.bind(console);
  console.log = (...args) => {
    if (/^part flowersPart /.test(String(args[0]))) window.plinthHidden = true;
    log(...args);
  };
}

async function main() {
  const base = process.argv[2];
  const browser = await launch();
  const { page, lines } = await openPage(browser);
  const partLines = () => lines.filter((l) => l.type === 'log' && /^part /.test(l.text));
  try {
    await page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1 });
    await page.evaluateOnNewDocument(holdFrames);
    await page.goto(`${base}index.html?windowed&start=244`);
    const end = Date.now() + PART_TIMEOUT_MS;
    while (!(await page.evaluate(() => window.plinthHiddenAt))) {
      if (Date.now() > end) throw new Error('the show did not reach the flowers');
      await sleep(50);
    }
    const hiddenLines = partLines().length;
    await sleep(HIDDEN_MS);
    const hiddenFor = await page.evaluate(() => {
      window.plinthShow();
      return performance.now() - window.plinthHiddenAt;
    });
    console.log(`ok: no frame callbacks for ${(hiddenFor / 1000).toFixed(1)} s from the show's start at 244 s`);
    let terminal;
    while (!(terminal = partLines().find((l) => l.text.startsWith('part terminalScenePart ')))) {
      if (Date.now() > end) throw new Error('no hand-over to the terminal scene');
      await sleep(50);
    }
    console.log('part lines:');
    for (const l of partLines()) console.log(`  ${l.text}`);
    if (partLines().indexOf(terminal) < hiddenLines) throw new Error('the terminal scene began before the tab was hidden');
    const [, , ms, step] = terminal.text.split(' ').map(Number);
    console.log(`terminalScenePart at step ${step}, music ${ms} ms`);
    if (Math.abs(step - TERMINAL_STEP) > 1)
      throw new Error(`the terminal scene began at step ${step}, not ${TERMINAL_STEP} within one step`);
  } catch (err) {
    console.log(`FAILED: ${err.message}`);
    console.log('console:');
    for (const l of lines.slice(-30)) console.log(`  [${(l.ms / 1000).toFixed(1)} s ${l.type}] ${l.text}`);
    process.exitCode = 1;
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
