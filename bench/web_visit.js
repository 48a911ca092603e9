'use strict';
// One first and one second visit (bench/web_visit.sh): the page on an
// emulated 20 Mbit/s line with 40 ms latency, "Windowed" ticked, "Run Demo"
// clicked; the time to the first "part" console line. The second visit is
// a new browser on the same profile, as a visitor coming back.
// Args: the page's URL, the profile folder.
const { launch, openPage } = require('../tests/web/browser');

const LINE = { offline: false, latency: 40, downloadThroughput: 20e6 / 8, uploadThroughput: 5e6 / 8 };
const GOALS_S = { first: 6, second: 3 };
const TIMEOUT_MS = 300000;

async function visit(url, profile, which) {
  const browser = await launch({ userDataDir: profile });
  try {
    const { page, lines } = await openPage(browser);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', LINE);
    let bytes = 0;
    const names = new Map(); // request id -> file name
    const timeline = []; // [ms since the click, what]
    let clicked = 0;
    const note = (what) => clicked && timeline.push([Date.now() - clicked, what]);
    cdp.on('Network.requestWillBeSent', (e) => names.set(e.requestId, e.request.url.split('/').pop().split('?')[0]));
    cdp.on('Network.loadingFinished', (e) => {
      bytes += e.encodedDataLength;
      note(`${names.get(e.requestId)} in (${(e.encodedDataLength / 1e6).toFixed(2)} MB over the line)`);
    });
    page.on('console', (msg) => {
      if (/^plinthador: rendering at/.test(msg.text())) note('the engine runs: the splash, then the parts load');
    });
    await page.goto(url);
    await page.waitForSelector('#run-demo', { visible: true });
    await page.click('input[name=windowed]');
    const from = lines.length;
    clicked = Date.now();
    await page.click('#run-demo');
    const end = clicked + TIMEOUT_MS;
    let first;
    while (!(first = lines.slice(from).find((l) => /^part /.test(l.text)))) {
      const failed = lines.slice(from).find((l) => /^ERROR: /.test(l.text));
      if (failed) throw new Error(failed.text);
      if (Date.now() > end) throw new Error('no part line within 300 s');
      await new Promise((r) => setTimeout(r, 20));
    }
    const seconds = (Date.now() - clicked) / 1000; // within the 20 ms of a poll
    console.log(
      `${which} visit: "${first.text}" ${seconds.toFixed(2)} s after Run Demo ` +
        `(goal ${GOALS_S[which]} s; ${(bytes / 1e6).toFixed(1)} MB over the line)`,
    );
    for (const [ms, what] of timeline) console.log(`  ${(ms / 1000).toFixed(2).padStart(6)} s  ${what}`);
  } finally {
    await browser.close();
  }
}

async function main() {
  const [url, profile] = process.argv.slice(2);
  await visit(url, profile, 'first');
  await visit(url, profile, 'second');
}

main().catch((err) => {
  console.error(`FAILED: ${err.message}`);
  process.exit(1);
});
