'use strict';
// The show played live from the URL and again from the start screen.
//  1. index.html?start=245: the page asks for a click (full screen needs
//     one), then the console shows "part terminalScenePart MS STEP" with
//     249000 <= MS <= 249300; Escape brings back the start screen.
//  2. "Windowed" ticked and "Run Demo" clicked on that same page: the show
//     plays again (a "part" line) without downloading the data again, the
//     canvas fits the viewport at 4:3 with a drawing buffer of its size
//     times devicePixelRatio, follows a viewport change, and Escape brings
//     back the start screen.
// Args: base URL. Prints what it saw; exits 1 on the first failure.
const { launch, openPage } = require('./browser');

const PART_TIMEOUT_MS = 240000;
const BACK_TIMEOUT_MS = 5000;
const TERMINAL_MS = [249000, 249300];

const seconds = (ms) => (ms / 1000).toFixed(1) + ' s';

async function waitFor(what, timeoutMs, probe) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${seconds(timeoutMs)} waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const visible = (page, selector) =>
  page.$eval(selector, (e) => !e.closest('[hidden]') && e.getClientRects().length > 0).catch(() => false);

async function backToStartScreen(page) {
  const t0 = Date.now();
  await page.keyboard.press('Escape');
  await waitFor('the start screen after Escape', BACK_TIMEOUT_MS, async () =>
    (await visible(page, '#setup-form')) && !(await visible(page, '#canvas')),
  );
  console.log(`ok: Escape brought back the start screen in ${seconds(Date.now() - t0)}`);
}

async function canvasBox(page) {
  return page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, bufferWidth: c.width, bufferHeight: c.height };
  });
}

// The largest 4:3 box in the viewport, centred, with a buffer of its size times dpr.
async function checkFit(page, width, height, dpr) {
  await page.setViewport({ width, height, deviceScaleFactor: dpr });
  const cssWidth = Math.min(width, Math.floor((height * 4) / 3));
  const cssHeight = Math.round((cssWidth * 3) / 4);
  const want = {
    left: Math.floor((width - cssWidth) / 2),
    top: Math.floor((height - cssHeight) / 2),
    width: cssWidth,
    height: cssHeight,
    bufferWidth: cssWidth * dpr,
    bufferHeight: cssHeight * dpr,
  };
  let box;
  try {
    await waitFor(`the canvas to fit ${width}x${height} at ratio ${dpr}`, 2000, async () => {
      box = await canvasBox(page);
      return Object.keys(want).every((k) => Math.abs(box[k] - want[k]) <= 1);
    });
  } catch {
    throw new Error(`viewport ${width}x${height}, ratio ${dpr}: canvas ${JSON.stringify(box)}, wanted ${JSON.stringify(want)}`);
  }
  console.log(`ok: viewport ${width}x${height} at ratio ${dpr}: canvas ${box.width}x${box.height} at ${box.left},${box.top}, buffer ${box.bufferWidth}x${box.bufferHeight}`);
}

async function main() {
  const base = process.argv[2];
  const browser = await launch();
  const { page, lines } = await openPage(browser);
  const dataRequests = [];
  page.on('request', (req) => {
    if (/\/(gfx\.dat|sce\.dat|music\.(wav|ogg)|plinthador\.wasm)(\.gz)?$/.test(req.url())) dataRequests.push(req.url());
  });
  const partLines = (from) => lines.slice(from).filter((l) => l.type === 'log' && /^part /.test(l.text));
  try {
    await page.setViewport({ width: 1024, height: 768, deviceScaleFactor: 1 });
    await page.goto(`${base}index.html?start=245`);
    const loaded = Date.now();
    // Only the console until the click: puppeteer's evaluations count as
    // user gestures, which would let the page go full screen by itself.
    const asked = await waitFor('"Click to start" or a part line', PART_TIMEOUT_MS, async () =>
      lines.find((l) => /^plinthador: waiting for a click|^part /.test(l.text)),
    );
    if (asked.text.startsWith('part ')) throw new Error('the show started full screen without a click');
    console.log(`ok: "${asked.text}" ${seconds(Date.now() - loaded)} after loading`);
    if (!(await visible(page, '#click-to-start'))) throw new Error('"Click to start" is not visible');
    await page.click('#click-to-start');
    const clicked = Date.now();
    const terminal = await waitFor('part terminalScenePart', PART_TIMEOUT_MS, async () =>
      partLines(0).find((l) => l.text.startsWith('part terminalScenePart ')),
    );
    console.log('part lines:');
    for (const l of partLines(0)) console.log(`  ${l.text}`);
    const ms = Number(terminal.text.split(' ')[2]);
    console.log(`terminalScenePart at music ${ms} ms, ${seconds(Date.now() - clicked)} after the click`);
    if (!(ms >= TERMINAL_MS[0] && ms <= TERMINAL_MS[1]))
      throw new Error(`terminalScenePart began at ${ms} ms, outside ${TERMINAL_MS.join('..')}`);
    const fullscreen = await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
    console.log(`full screen element: ${fullscreen || 'none'}`);
    await backToStartScreen(page);

    const requestsBefore = dataRequests.length;
    const linesBefore = lines.length;
    await page.click('input[name=windowed]');
    await page.click('#run-demo');
    const rerun = Date.now();
    const first = await waitFor('a part line from the second run', PART_TIMEOUT_MS, async () => partLines(linesBefore)[0]);
    console.log(`ok: the second run printed "${first.text}" ${seconds(Date.now() - rerun)} after Run Demo`);
    if (dataRequests.length !== requestsBefore)
      throw new Error(`the second run downloaded again: ${dataRequests.slice(requestsBefore).join(' ')}`);
    await checkFit(page, 1000, 600, 2);
    await checkFit(page, 640, 900, 1.5);
    await backToStartScreen(page);
  } catch (err) {
    console.log(`FAILED: ${err.message}`);
    console.log('console:');
    for (const l of lines.slice(-40)) console.log(`  [${seconds(l.ms)} ${l.type}] ${l.text}`);
    process.exitCode = 1;
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
