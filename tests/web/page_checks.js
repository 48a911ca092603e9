'use strict';
// The page's own behaviour: the start screen and its defaults, the errors
// it reports (a missing, cut or changed file, a gzip file that does not
// inflate or inflates to other bytes, a damaged scene in the engine's
// words, no WebGL 2, bad URL parameters, a start past the music's end),
// the download's progress and the second visit from the cache, and a host
// that inflates the gzip files on the way.
// Args: base URL serving full/ (the build) and the copies that web_page.sh
// makes; the build's folder (for its manifest); the native show's error
// text for damaged-sce/; the page's music file (music.ogg or music.wav).
// Prints "ok: CASE" or "FAILED: CASE: WHY" a case. Each case has a browser
// context of its own, so nothing is cached from one to the next.
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { launch, openPage, waitForTitle } = require('./browser');

const TIMEOUT_MS = 60000;

const visible = (page, selector) =>
  page.$eval(selector, (e) => !e.closest('[hidden]') && e.getClientRects().length > 0).catch(() => false);

async function waitForVisible(page, selector) {
  const end = Date.now() + TIMEOUT_MS;
  while (!(await visible(page, selector))) {
    if (Date.now() > end) throw new Error(`${selector} did not show`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function expect(cond, why) {
  if (!cond) throw new Error(why);
}

const frameSettled = (t) => t === 'frame ready' || t.startsWith('frame failed');

async function errorText(page) {
  await waitForVisible(page, '#error-box');
  const box = await page.$eval('#error-box', (b) => b.innerText);
  expect(/^ERROR\b/.test(box.trim()), `the box is not captioned ERROR: ${JSON.stringify(box)}`);
  return page.$eval('#error-text', (t) => t.textContent);
}

// The names of the files the page asked the network for.
function watchRequests(page) {
  const names = [];
  page.on('request', (req) => names.push(new URL(req.url()).pathname.split('/').pop()));
  return names;
}

const partLinePrinted = (lines) => lines.some((l) => /^part /.test(l.text));

// Each case gets a fresh page; run(page, lines) throws to fail.
function cases(base, buildDir, nativeWords, musicFile) {
  const manifest = JSON.parse(fs.readFileSync(path.join(buildDir, 'manifest.json'), 'utf8'));
  const size = (name) => manifest.files[name].size;
  // The file the build serves for `name`: name.gz where it compressed it.
  const delivered = (name) => (manifest.files[name + '.gz'] ? name + '.gz' : name);
  const wasm = delivered('plinthador.wasm');
  const gfxPlain = manifest.files['gfx.dat.gz'].inflates;
  const musicSeconds = (manifest.musicMs / 1000).toFixed(1);
  return [
    {
      name: 'the start screen and its defaults',
      async run(page) {
        await page.goto(`${base}full/index.html`);
        await waitForVisible(page, '#setup-form');
        const seen = await page.evaluate(() => {
          const label = (input) => input.closest('label').textContent.trim();
          const radios = [...document.querySelectorAll('#setup-form input[type=radio]')];
          const boxes = [...document.querySelectorAll('#setup-form input[type=checkbox]')];
          return {
            title: document.title,
            heading: document.querySelector('h1').textContent.trim(),
            radios: radios.map((r) => `${label(r)}${r.checked ? ' (checked)' : ''}`).join(', '),
            boxes: boxes.map((b) => `${label(b)}${b.checked ? ' (checked)' : ''}`).join(', '),
            button: [...document.querySelectorAll('#setup-form button')].map((b) => b.textContent.trim()).join(', '),
          };
        });
        const want = {
          title: 'The Plinthador',
          heading: 'The Plinthador',
          radios: '16 Bpp, 32 Bpp (checked)',
          boxes: 'Windowed',
          button: 'Run Demo',
        };
        for (const k of Object.keys(want)) expect(seen[k] === want[k], `${k}: "${seen[k]}", wanted "${want[k]}"`);
        expect(!(await visible(page, '#canvas')), 'the canvas shows beside the start screen');
      },
    },
    ...[
      ['no-music', musicFile],
      ['no-wasm', wasm],
    ].map(([folder, file]) => ({
      name: `Run Demo without ${file}: an ERROR box names it, then the start screen`,
      async run(page) {
        await page.goto(`${base}${folder}/index.html`);
        await waitForVisible(page, '#run-demo');
        await page.click('#run-demo');
        const text = await errorText(page);
        expect(text.includes(file) && /404/.test(text), `the box does not name ${file} and 404: ${JSON.stringify(text)}`);
        await page.click('#error-ok');
        await waitForVisible(page, '#setup-form');
        expect(!(await visible(page, '#error-box')), 'OK left the box open');
        // A full-screen request from the click may come true after the error.
        await page
          .waitForFunction(() => !document.fullscreenElement, { timeout: 2000 })
          .catch(() => expect(false, 'the page stayed full screen'));
      },
    })),
    // A download that differs from the manifest: the file, what was
    // expected, what came and what to do; the show does not start, and
    // the files after a failed program (`unfetched`) are not downloaded.
    ...[
      [
        'cut-wasm',
        wasm,
        `${size(wasm)} bytes were expected and ${Math.floor(size(wasm) / 2)} came`,
        [delivered('gfx.dat'), delivered('sce.dat'), musicFile],
      ],
      ['changed-gfx', 'gfx.dat.gz', `SHA-256 ${manifest.files['gfx.dat.gz'].sha256.slice(0, 16)}... was expected and `],
      // These two match the manifest; what they inflate to does not.
      ['gz-cut', 'gfx.dat.gz', 'gzip data was expected, and what came does not inflate ('],
      ['gz-other', 'gfx.dat.gz', `it inflates to a different gfx.dat: SHA-256 ${gfxPlain.sha256.slice(0, 16)}... was expected and `],
    ].map(([folder, file, why, unfetched = []]) => ({
      name: `${folder}: the ERROR box names ${file} and what came`,
      async run(page, lines) {
        const requested = watchRequests(page);
        await page.goto(`${base}${folder}/index.html?windowed`);
        const text = await errorText(page);
        const want = `${file} is damaged: ${why}`;
        expect(text.startsWith(want) && /Reload the page/.test(text), `the box says ${JSON.stringify(text)}, wanted "${want}..."`);
        expect(!partLinePrinted(lines), 'the show started');
        if (unfetched.length > 0) await page.waitForNetworkIdle({ idleTime: 500 });
        const fetched = requested.filter((n) => unfetched.includes(n));
        expect(fetched.length === 0, `downloaded ${fetched.join(', ')} after the failure`);
      },
    })),
    {
      name: 'a host that sends gfx.dat.gz with "Content-Encoding: gzip", so that it comes inflated: the show starts',
      async run(page, lines) {
        const plain = zlib.gunzipSync(fs.readFileSync(path.join(buildDir, 'gfx.dat.gz')));
        await page.setRequestInterception(true);
        page.on('request', (req) => {
          if (req.url().endsWith('/gfx.dat.gz')) req.respond({ status: 200, contentType: 'application/gzip', body: plain });
          else req.continue();
        });
        await page.goto(`${base}full/index.html?windowed`);
        const end = Date.now() + TIMEOUT_MS;
        while (!partLinePrinted(lines)) {
          expect(!(await visible(page, '#error-box')), `the ERROR box says ${await page.$eval('#error-text', (t) => t.textContent)}`);
          expect(Date.now() < end, 'no part line');
          await new Promise((r) => setTimeout(r, 100));
        }
      },
    },
    {
      name: "a damaged sce.dat from the build: the box gives the native show's words",
      async run(page) {
        await page.goto(`${base}damaged-sce/index.html?windowed`);
        const text = await errorText(page);
        expect(text === nativeWords, `the box says ${JSON.stringify(text)}, natively ${JSON.stringify(nativeWords)}`);
      },
    },
    // URL parameters the page refuses before downloading the data; echoed
    // values are cut short.
    ...[
      ['bpp=24', 'bpp must be 16 or 32 (not "24").'],
      ['start=330&windowed', `Cannot start at 330 s: the music is ${musicSeconds} s long`],
      [`start=1${'0'.repeat(30)}&windowed`, `Cannot start at 10000000000000000198... s: the music is ${musicSeconds} s long`],
      // 60 kB: Python's web server refuses a request line of 64 kB.
      [`start=${'x'.repeat(60000)}`, `start needs a number of seconds, 0 or more (not "${'x'.repeat(37)}...").`],
    ].map(([query, want]) => ({
      name: `?${query.slice(0, 30)}: the ERROR box says "${want.slice(0, 60)}", then the start screen`,
      async run(page) {
        const requested = watchRequests(page);
        await page.goto(`${base}full/index.html?${query}`);
        const text = await errorText(page);
        expect(text === want, `the box says ${JSON.stringify(text.slice(0, 200))}`);
        await waitForVisible(page, '#setup-form');
        const data = requested.filter((n) => /\.(dat|wav|ogg|wasm)(\.gz)?$/.test(n));
        expect(data.length === 0, `downloaded ${data.join(', ')}`);
      },
    })),
    {
      name: 'frame mode without gfx.dat: the title names it',
      async run(page) {
        await page.goto(`${base}no-gfx/index.html?frame=20`);
        const title = await waitForTitle(page, frameSettled, TIMEOUT_MS);
        expect(/^frame failed: .*gfx\.dat/.test(title), `title "${title}"`);
      },
    },
    {
      name: 'frame mode without WebGL 2: the title says so',
      async run(page) {
        await page.evaluateOnNewDocument(() => {
          const getContext = HTMLCanvasElement.prototype.getContext;
          HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
            return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
          };
        });
        await page.goto(`${base}full/index.html?frame=20`);
        const title = await waitForTitle(page, frameSettled, TIMEOUT_MS);
        expect(/^frame failed: .*WebGL 2/.test(title), `title "${title}"`);
      },
    },
    {
      name: 'the progress bar counts every byte up to 100 % and names what it waits for; a second visit reads the cache',
      async run(page) {
        const startFiles = ['plinthador.wasm', 'plinthador.js', 'gfx.dat', 'sce.dat', musicFile];
        const sent = startFiles.map(delivered);
        const bytes = sent.reduce((n, f) => n + size(f), 0);
        await page.evaluateOnNewDocument(() => {
          window.progressSeen = [];
          document.addEventListener('DOMContentLoaded', () => {
            const note = () =>
              window.progressSeen.push(
                `${document.getElementById('progress-text').textContent} | ${document.getElementById('progress-wait').textContent}`,
              );
            new MutationObserver(note).observe(document.getElementById('loading'), {
              childList: true,
              characterData: true,
              subtree: true,
            });
          });
        });
        const requested = watchRequests(page);
        await page.goto(`${base}full/index.html?frame=20`);
        expect((await waitForTitle(page, frameSettled, TIMEOUT_MS)) === 'frame ready', 'no frame');
        const fetched = requested.filter((n) => sent.includes(n));
        expect(JSON.stringify(fetched) === JSON.stringify(sent), `fetched ${fetched.join(', ')}, wanted ${sent.join(', ')}`);
        for (const f of ['plinthador.wasm', 'plinthador.js', 'gfx.dat'])
          expect(delivered(f) === f + '.gz', `the build does not compress ${f}`);
        const seen = await page.evaluate(() => window.progressSeen);
        const mb = (bytes / 1e6).toFixed(1);
        const full = seen.filter((t) => t.startsWith(`${mb} MB of ${mb} MB, 100 % |`));
        expect(full.length > 0, `no "${mb} MB of ${mb} MB, 100 %" in ${JSON.stringify(seen.slice(-3))}`);
        const percents = seen.map((t) => /, (\d+) % \|/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
        expect(percents.some((p) => p < 100), `no progress below 100 %: ${JSON.stringify(seen.slice(0, 5))}`);
        expect(percents.every((p, i) => i === 0 || p >= percents[i - 1]), 'the percentage went backwards');
        const waits = [...new Set(seen.map((t) => t.split(' | ')[1]).filter(Boolean))];
        const order = startFiles.map((f) => `Waiting for ${f}`);
        expect(
          JSON.stringify(waits.filter((w) => order.includes(w))) === JSON.stringify(order),
          `waited for ${JSON.stringify(waits)}`,
        );

        const before = requested.length;
        await page.reload();
        expect((await waitForTitle(page, frameSettled, TIMEOUT_MS)) === 'frame ready', 'no frame on the second visit');
        const again = requested.slice(before).filter((n) => /(\.(dat|wav|ogg|wasm)|^plinthador\.js)(\.gz)?$/.test(n));
        expect(again.length === 0, `the second visit downloaded ${again.join(', ')}`);
      },
    },
  ];
}

async function main() {
  const [base, buildDir, nativeWords, musicFile] = process.argv.slice(2);
  const browser = await launch();
  let failed = false;
  try {
    for (const c of cases(base, buildDir, nativeWords, musicFile)) {
      const context = await browser.createBrowserContext();
      const { page, lines } = await openPage(context);
      try {
        await c.run(page, lines);
        console.log(`ok: ${c.name}`);
      } catch (err) {
        failed = true;
        console.log(`FAILED: ${c.name}: ${err.message.split('\n')[0]}`);
        for (const l of lines.slice(-15)) console.log(`  console ${l.type}: ${l.text.slice(0, 300)}`);
      }
      await context.close();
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
