'use strict';
// Shared by the browser test drivers: headless Chromium on SwiftShader, or
// with PLINTH_BROWSER=firefox headless Firefox ESR over WebDriver BiDi
// (WebGL 2 on llvmpipe, which needs an X display: tests/web/common.bash
// gives it an Xvfb), through puppeteer-core (from the setup's .web/
// folder, via NODE_PATH).
const puppeteer = require('puppeteer-core');

const FIREFOX = process.env.PLINTH_BROWSER === 'firefox';

const FLAGS = [
  '--no-sandbox',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--autoplay-policy=no-user-gesture-required',
  // Nothing but the test's own page touches the network.
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-domain-reliability',
  '--disable-sync',
  '--disable-default-apps',
  '--no-first-run',
  '--no-default-browser-check',
  '--metrics-recording-only',
  // A page waiting in the background keeps its timers and frames.
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
];

// Firefox's counterparts of Chromium's flags: sound without a click, and
// nothing but the test's page on the network.
const FIREFOX_PREFS = {
  'media.autoplay.default': 0,
  'media.autoplay.block-webaudio': false,
  'app.update.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.enabled': false,
  'network.captive-portal-service.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
};

// extra: more of puppeteer's launch options (userDataDir for a profile).
function launch(extra = {}) {
  if (FIREFOX)
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      extraPrefsFirefox: FIREFOX_PREFS,
      defaultViewport: { width: 1024, height: 768, deviceScaleFactor: 1 },
      protocolTimeout: 600000,
      ...extra,
    });
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, // the new headless mode
    args: FLAGS,
    defaultViewport: { width: 1024, height: 768, deviceScaleFactor: 1 },
    protocolTimeout: 600000,
    ...extra,
  });
}

// A page (of a browser or a browser context) whose console lines (with
// their time, ms since the test began) are collected in `lines`; `echo`
// also prints them.
async function openPage(browser, { echo = false } = {}) {
  const page = await browser.newPage();
  const lines = [];
  const started = Date.now();
  const note = (type, text) => {
    lines.push({ type, text, ms: Date.now() - started });
    if (echo) console.log(`  [${((Date.now() - started) / 1000).toFixed(1)} s ${type}] ${text}`);
  };
  page.on('console', (msg) => note(msg.type(), msg.text()));
  page.on('pageerror', (err) => note('pageerror', err.message));
  page.on('response', (res) => {
    if (res.status() >= 400) note('http', `${res.status()} ${res.url()}`);
  });
  return { page, lines };
}

// Resolves to the title once pred(title) holds; rejects after timeoutMs.
async function waitForTitle(page, pred, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const title = await page.title();
    if (pred(title)) return title;
    if (Date.now() > end) throw new Error(`timed out; the title is "${title}"`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

module.exports = { launch, openPage, waitForTitle };
