'use strict';
// The page's own behaviour, engine aside: the start screen and its
// defaults, the errors it reports (a missing file, no WebGL 2, a bad URL
// parameter) and the download's progress.
// Args: base URL serving full/ (the build), no-music/ and no-gfx/ (the build
// without that file); the build's folder (for the files' sizes).
// Prints "ok: CASE" or "FAILED: CASE: WHY" a case.
const fs = require('fs');
const path = require('path');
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

// Each case gets a fresh page; run(page) throws to fail.
function cases(base, buildDir) {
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
    {
      name: 'Run Demo without music.ogg: an ERROR box names it, then the start screen',
      async run(page) {
        await page.goto(`${base}no-music/index.html`);
        await waitForVisible(page, '#run-demo');
        await page.click('#run-demo');
        await waitForVisible(page, '#error-box');
        const box = await page.$eval('#error-box', (b) => b.innerText);
        expect(/^ERROR\b/.test(box.trim()), `the box is not captioned ERROR: ${JSON.stringify(box)}`);
        expect(/music\.ogg/.test(box) && /404/.test(box), `the box does not name music.ogg and 404: ${JSON.stringify(box)}`);
        await page.click('#error-ok');
        await waitForVisible(page, '#setup-form');
        expect(!(await visible(page, '#error-box')), 'OK left the box open');
        // A full-screen request from the click may come true after the error.
        await page
          .waitForFunction(() => !document.fullscreenElement, { timeout: 2000 })
          .catch(() => expect(false, 'the page stayed full screen'));
      },
    },
    {
      name: 'a bad URL parameter (?bpp=24): an ERROR box, then the start screen',
      async run(page) {
        await page.goto(`${base}full/index.html?bpp=24`);
        await waitForVisible(page, '#error-box');
        const box = await page.$eval('#error-box', (b) => b.innerText);
        expect(/bpp/.test(box) && /24/.test(box), `the box does not name the parameter: ${JSON.stringify(box)}`);
        expect(await visible(page, '#setup-form'), 'no start screen behind the box');
      },
    },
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
      name: 'the progress bar counts every byte up to 100 %',
      async run(page) {
        const bytes = ['gfx.dat', 'sce.dat', 'music.ogg'].reduce((n, f) => n + fs.statSync(path.join(buildDir, f)).size, 0);
        await page.evaluateOnNewDocument(() => {
          window.progressSeen = [];
          document.addEventListener('DOMContentLoaded', () => {
            const text = document.getElementById('progress-text');
            new MutationObserver(() => window.progressSeen.push(text.textContent)).observe(text, {
              childList: true,
              characterData: true,
              subtree: true,
            });
          });
        });
        await page.goto(`${base}full/index.html?frame=20`);
        await waitForTitle(page, frameSettled, TIMEOUT_MS);
        const seen = await page.evaluate(() => window.progressSeen);
        const mb = (bytes / 1e6).toFixed(1);
        const last = seen[seen.length - 1];
        expect(last === `${mb} MB of ${mb} MB, 100 %`, `last progress "${last}", wanted ${mb} MB, 100 %`);
        // Texts without a percentage come before every file's size is known.
        const percents = seen.map((t) => /, (\d+) %$/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
        expect(percents.some((p) => p < 100), `no progress below 100 %: ${JSON.stringify(seen.slice(0, 5))}`);
        expect(percents.every((p, i) => i === 0 || p >= percents[i - 1]), 'the percentage went backwards');
      },
    },
  ];
}

async function main() {
  const [base, buildDir] = process.argv.slice(2);
  const browser = await launch();
  let failed = false;
  try {
    for (const c of cases(base, buildDir)) {
      const { page, lines } = await openPage(browser);
      try {
        await c.run(page);
        console.log(`ok: ${c.name}`);
      } catch (err) {
        failed = true;
        console.log(`FAILED: ${c.name}: ${err.message.split('\n')[0]}`);
        for (const l of lines.slice(-15)) console.log(`  console ${l.type}: ${l.text}`);
      }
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
