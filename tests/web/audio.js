'use strict';
// The page's sound through its AudioWorklet, played live from
// index.html?start=245&windowed&stats ("Click to start" clicked where the
// browser holds the sound back):
//  - the page fetches the music as music.ogg, never music.wav, and the
//    show plays with sound (no "no sound" line);
//  - a 250 ms stall of the main thread during play (at about 246 s):
//    the terminal scene still begins within 300 ms after its marker at
//    249 s, and after Escape the ?stats table ends with
//    "audio underruns: 0";
//  - Escape releases the worklet: the run's AudioContext is closed.
// Args: base URL. Prints what it saw; exits 1 on the first failure.
const { launch, openPage } = require('./browser');

const TIMEOUT_MS = 240000;
const STALL_MS = 250;
const TERMINAL_MS = [249000, 249300];

async function waitFor(what, timeoutMs, probe) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function main() {
  const base = process.argv[2];
  const browser = await launch();
  const { page, lines } = await openPage(browser);
  const requests = [];
  page.on('request', (req) => requests.push(new URL(req.url()).pathname));
  // Keeps every AudioContext the page makes, to see it closed after Escape.
  await page.evaluateOnNewDocument(() => {
    const Made = window.AudioContext;
    window.plinthContexts = [];
    window.AudioContext = class extends Made {
      constructor(...args) {
        super(...args);
        window.plinthContexts.push(this);
      }
    };
  });
  const find = (re) => lines.find((l) => re.test(l.text));
  try {
    await page.goto(`${base}index.html?start=245&windowed&stats`);
    // A browser that holds the sound back until a click (Firefox) asks for one.
    const asked = await waitFor('a part line or a click prompt', TIMEOUT_MS, async () =>
      find(/^part |^plinthador: waiting for a click/),
    );
    if (!asked.text.startsWith('part ')) {
      await page.click('#click-to-start');
      console.log(`ok: clicked "Click to start" (${asked.text})`);
    }
    const flowers = await waitFor('part flowersPart', TIMEOUT_MS, async () => find(/^part flowersPart /));
    console.log(`ok: "${flowers.text}"`);
    // Into the flowers' live play, then the stall.
    await new Promise((r) => setTimeout(r, 1000));
    const stalled = await page.evaluate((ms) => {
      const end = performance.now() + ms;
      while (performance.now() < end);
      return ms;
    }, STALL_MS);
    console.log(`ok: the main thread stalled for ${stalled} ms`);
    const terminal = await waitFor('part terminalScenePart', TIMEOUT_MS, async () => find(/^part terminalScenePart /));
    const ms = Number(terminal.text.split(' ')[2]);
    if (!(ms >= TERMINAL_MS[0] && ms <= TERMINAL_MS[1]))
      throw new Error(`terminalScenePart began at ${ms} ms, outside ${TERMINAL_MS.join('..')}`);
    console.log(`ok: "${terminal.text}"`);
    const silent = find(/no sound/);
    if (silent) throw new Error(`the show played without sound: "${silent.text}"`);
    console.log('ok: the show played with sound');

    await page.keyboard.press('Escape');
    const underruns = await waitFor('the "audio underruns" line', 10000, async () => find(/^audio underruns: /));
    const table = lines.filter((l) => l.type === 'log' && !/^part |^plinthador: /.test(l.text));
    if (table[table.length - 1] !== underruns) throw new Error('"audio underruns" is not the last line of the table');
    if (underruns.text !== 'audio underruns: 0') throw new Error(`after a ${STALL_MS} ms stall: "${underruns.text}"`);
    console.log(`ok: the stats table ends with "${underruns.text}"`);
    const states = await waitFor('the AudioContext closed', 5000, () =>
      page.evaluate(() => window.plinthContexts.every((c) => c.state === 'closed') && window.plinthContexts.map((c) => c.state)),
    );
    console.log(`ok: after Escape the AudioContexts are ${states.join(', ')}`);

    const music = requests.filter((p) => /\/music\.(ogg|wav)$/.test(p));
    if (music.length === 0 || music.some((p) => p.endsWith('.wav'))) throw new Error(`music requests: ${music.join(' ')}`);
    console.log(`ok: the music came as ${music.join(' ')}`);
  } catch (err) {
    console.log(`FAILED: ${err.message}`);
    console.log('console:');
    for (const l of lines.slice(-40)) console.log(`  [${(l.ms / 1000).toFixed(1)} s ${l.type}] ${l.text}`);
    process.exitCode = 1;
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
