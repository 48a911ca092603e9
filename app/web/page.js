'use strict';
// The page around the engine (plinthador.js, built by Emscripten): the start
// screen, the data's download, the canvas, the AudioContext and the hooks the
// engine calls. Every run gets a new engine instance and a new canvas (so a
// new WebGL context); the downloaded data stays in memory for later runs.
//
// URL parameters, as the desktop's command line:
//   ?windowed ?fullscreen ?bpp=16|32 ?start=SECONDS ?stats
//       skip the start screen and start after the download;
//   ?frame=SECONDS
//       draws that one frame at 800x600, silent; document.title becomes
//       "frame ready" or "frame failed: REASON";
//   ?render-size=WxH|native|auto
//       the picture's size for either start (--render-size); without it,
//       auto where WebGL draws in software, else the canvas's size.
(() => {
  const SAMPLE_RATE = 44100; // Hz; the music's own rate
  const ASPECT = 4 / 3; // width / height of the picture
  const FRAME_WIDTH = 800; // frame mode: CSS pixels and drawing-buffer pixels
  const FRAME_HEIGHT = 600;
  const SOUND_WAIT_MS = 300; // how long resume() may take before the sound counts as held back
  const NOTICE_MS = 12000;
  const MAX_NOTICES = 4;

  const $ = (id) => document.getElementById(id);
  const setupScreen = $('setup');
  const setupForm = $('setup-form');
  const stage = $('stage');
  const loading = $('loading');
  const progressBar = $('progress');
  const progressText = $('progress-text');
  const progressWait = $('progress-wait');
  const clickToStart = $('click-to-start');
  const notices = $('notices');
  const errorBox = $('error-box');
  const errorText = $('error-text');

  // A failure with a message meant for the viewer.
  class PageError extends Error {}

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // ---- Messages ---------------------------------------------------------------

  // The desktop's "ERROR" message box: modal, with an OK button. Errors that
  // come while it is open join its text.
  function showError(text) {
    console.error('ERROR: ' + text);
    const line = document.createElement('p');
    line.textContent = text;
    errorText.append(line);
    if (errorBox.open) return;
    if (typeof errorBox.showModal === 'function') errorBox.showModal();
    else alert('ERROR\n\n' + text);
  }
  errorBox.addEventListener('close', () => {
    errorText.replaceChildren();
    if (!setupScreen.hidden) $('run-demo').focus();
  });

  // A problem that does not stop the show, shown over the picture for a while.
  function showNotice(text) {
    const notice = document.createElement('div');
    notice.className = 'notice';
    notice.textContent = text;
    notices.append(notice);
    while (notices.children.length > MAX_NOTICES) notices.firstElementChild.remove();
    setTimeout(() => notice.remove(), NOTICE_MS);
  }

  // ---- Files: the manifest, checked downloads, the cache (once per page load) --

  // manifest.json (written by scripts/web) gives every file of the folder
  // its size and SHA-256, and the music's length; a gzip file NAME.gz also
  // what it inflates to (`inflates`: name, size, SHA-256). The page takes
  // the program first (so that it compiles while the rest arrives), then
  // the archives, then the music, each checked against the manifest; a file
  // the folder holds as NAME.gz is fetched as that, checked, inflated in the
  // page (no host settings needed) and checked again. The plain bytes are
  // kept in the Cache API under their hash: a second visit reads them from
  // there, whatever caching headers the host sends, and a new build's files
  // replace the old ones.
  const MANIFEST = 'manifest.json';
  const PROGRAM_FILES = ['plinthador.wasm', 'plinthador.js'];
  const ARCHIVES = ['gfx.dat', 'sce.dat'];
  const MUSIC_FILE = 'music.ogg'; // streamed: see page_music.js
  const MUSIC_AHEAD_S = 8; // the show starts with this much music here beyond its start
  const START_FILES = [...PROGRAM_FILES, ...ARCHIVES, MUSIC_FILE]; // in download order; plain names
  const GZIP = '.gz';
  const CACHE_NAME = 'plinthador';
  const ECHO_CHARS = 40; // an echoed value is cut to this many characters
  const RELOAD = 'Reload the page to download it again.';

  const MB = 1e6;
  const formatMb = (bytes) => (bytes / MB).toFixed(1) + ' MB';
  const echo = (text) => {
    const s = String(text);
    return s.length > ECHO_CHARS ? s.slice(0, ECHO_CHARS - 3) + '...' : s;
  };
  const shortHash = (hex) => hex.slice(0, 16);

  async function sha256Hex(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  }
  // Hashes need a secure context (https, or this machine over http).
  const canHash = () => !!(window.crypto && crypto.subtle);

  // The fetch of `name`'s body as bytes; onBytes(count) as they arrive.
  // Throws a PageError naming the file: a failed request, an HTTP error, a
  // connection closed early.
  async function fetchBytes(name, expectedSize, onBytes, init) {
    const fail = (reason) => new PageError(`Could not download ${name}: ${reason}. ${RELOAD}`);
    let response;
    try {
      response = await fetch(name, init);
    } catch (err) {
      throw fail(`network error (${err.message})`);
    }
    if (!response.ok) throw fail(`HTTP ${response.status} ${response.statusText}`.trim());
    let size = 0;
    try {
      if (!response.body) {
        const bytes = new Uint8Array(await response.arrayBuffer());
        onBytes(bytes.length);
        return bytes;
      }
      return await readStream(response.body, expectedSize, (n) => onBytes((size = n)));
    } catch (err) {
      const of = expectedSize > 0 ? ` of ${expectedSize}` : '';
      throw fail(`the connection closed after ${size}${of} bytes (${err.message})`);
    }
  }

  // All of a ReadableStream of Uint8Array chunks, in a buffer of
  // `expectedSize` bytes that grows when more come; onBytes(count) after
  // every chunk. Rejects as the stream does.
  async function readStream(stream, expectedSize, onBytes) {
    let bytes = new Uint8Array(expectedSize > 0 ? expectedSize : 1 << 16);
    let size = 0;
    const reader = stream.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (size + value.length > bytes.length) {
        const grown = new Uint8Array(Math.max(bytes.length * 2, size + value.length));
        grown.set(bytes.subarray(0, size));
        bytes = grown;
      }
      bytes.set(value, size);
      size += value.length;
      onBytes(size);
    }
    return size === bytes.length ? bytes : bytes.slice(0, size);
  }

  // How the plain file `name` comes: the file to fetch (`name` or
  // `name`.gz), its manifest entry (`sent`, the bytes over the line) and
  // the entry of the plain bytes (`plain`; `sent` itself for a file that
  // comes as it is). Null when the manifest names neither.
  function delivery(manifest, name) {
    const gz = manifest.files[name + GZIP];
    if (gz && gz.inflates && gz.inflates.name === name) return { file: name + GZIP, sent: gz, plain: gz.inflates };
    const entry = manifest.files[name];
    return entry ? { file: name, sent: entry, plain: entry } : null;
  }

  // The gzip file `bytes`, inflated by the browser.
  async function inflate(bytes, expectedSize) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return readStream(stream, expectedSize, () => {});
  }
  const isGzip = (bytes) => bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b;

  // Null when `bytes` are what the manifest's `entry` says, else what came
  // instead, for the viewer.
  async function mismatch(bytes, entry) {
    if (bytes.length !== entry.size)
      return `${entry.size} bytes were expected and ${bytes.length} came`;
    if (!canHash()) return null;
    const hash = await sha256Hex(bytes);
    if (hash === entry.sha256) return null;
    return `SHA-256 ${shortHash(entry.sha256)}... was expected and ${shortHash(hash)}... came`;
  }

  async function fetchManifest() {
    const bytes = await fetchBytes(MANIFEST, 0, () => {}, { cache: 'no-cache' });
    const damaged = (why) => new PageError(`${MANIFEST} is damaged: ${why}. ${RELOAD}`);
    let manifest;
    try {
      manifest = JSON.parse(new TextDecoder().decode(bytes));
    } catch (err) {
      throw damaged(err.message);
    }
    if (!manifest || typeof manifest.files !== 'object' || !(manifest.musicMs > 0)) throw damaged('fields are missing');
    const valid = (e) => e && Number.isSafeInteger(e.size) && /^[0-9a-f]{64}$/.test(e.sha256);
    for (const name of START_FILES) {
      const d = delivery(manifest, name);
      if (!d || !valid(d.sent) || !valid(d.plain)) throw damaged(`no size and SHA-256 for ${name}`);
    }
    // The music streams into the engine as it comes: never gzip.
    if (delivery(manifest, MUSIC_FILE).plain !== manifest.files[MUSIC_FILE]) throw damaged(`${MUSIC_FILE} comes compressed`);
    return manifest;
  }

  async function openCache() {
    try {
      return window.caches ? await caches.open(CACHE_NAME) : null;
    } catch {
      return null; // no storage here (a private window, a full disk)
    }
  }
  const cacheKey = (name, entry) => new URL(`${name}?sha256=${entry.sha256}`, location.href).href;

  // A checked copy from the cache, or null; a copy that fails its check is
  // dropped.
  async function cachedFile(cache, name, entry) {
    if (!cache || !canHash()) return null;
    try {
      const key = cacheKey(name, entry);
      const response = await cache.match(key);
      if (!response) return null;
      const bytes = new Uint8Array(await response.arrayBuffer());
      if (!(await mismatch(bytes, entry))) return bytes;
      await cache.delete(key);
    } catch (err) {
      console.warn(`plinthador: the cached ${name} could not be read (${err.message})`);
    }
    return null;
  }

  async function keepInCache(cache, name, entry, bytes) {
    if (!cache || !canHash()) return;
    try {
      await cache.put(cacheKey(name, entry), new Response(bytes));
    } catch (err) {
      console.warn(`plinthador: ${name} could not be kept for the next visit (${err.message})`);
    }
  }

  // Drops the cached files that this build's manifest does not name.
  async function pruneCache(cache, manifest) {
    if (!cache) return;
    const wanted = new Set(START_FILES.map((name) => cacheKey(name, delivery(manifest, name).plain)));
    for (const request of await cache.keys()) if (!wanted.has(request.url)) await cache.delete(request);
  }

  // File `name` from the cache ({bytes, cached: true}, checked), or as it
  // came over the line (as name.gz where the folder has that); `progress`
  // hears of the bytes; `signal` aborts the download.
  async function fetchFile(cache, manifest, name, progress, signal) {
    const { file, sent, plain } = delivery(manifest, name);
    progress.waitingFor(name);
    const cached = await cachedFile(cache, name, plain);
    if (cached) {
      progress.got(name, sent.size);
      return { bytes: cached, cached: true };
    }
    if (sent !== plain && typeof DecompressionStream !== 'function')
      throw new PageError(`This browser cannot inflate ${file}: it has no DecompressionStream (Chrome 80, Firefox 113, Safari 16.4 and later have it).`);
    return { bytes: await fetchBytes(file, sent.size, (n) => progress.got(name, n), { signal }), cached: false };
  }

  // The plain bytes of what fetchFile gave for `name`: checked, inflated,
  // checked again and cached.
  async function checkFile(cache, manifest, name, { bytes, cached }) {
    if (cached) return bytes;
    const { file, sent, plain } = delivery(manifest, name);
    const damaged = (why) => new PageError(`${file} is damaged: ${why}. ${RELOAD}`);
    let wrong = await mismatch(bytes, sent);
    if (sent !== plain && !wrong) {
      try {
        bytes = await inflate(bytes, plain.size);
      } catch (err) {
        throw damaged(`gzip data was expected, and what came does not inflate (${err.message})`);
      }
      const wrongPlain = await mismatch(bytes, plain);
      if (wrongPlain) throw damaged(`it inflates to a different ${name}: ${wrongPlain}`);
    } else if (sent !== plain && !isGzip(bytes) && !(await mismatch(bytes, plain))) {
      wrong = null; // a host that sends .gz files with "Content-Encoding: gzip": the browser inflated it
    }
    if (wrong) throw damaged(wrong);
    await keepInCache(cache, name, plain, bytes);
    return bytes;
  }

  // The music as it arrives (PlinthMusic.take), from the cache or the
  // network; checked and cached once whole. `.checked` rejects with the
  // viewer's message when it fails.
  async function streamMusic(cache, manifest, progress) {
    const entry = manifest.files[MUSIC_FILE];
    progress.waitingFor(MUSIC_FILE);
    let source = await cachedFile(cache, MUSIC_FILE, entry);
    const fromCache = !!source;
    if (!source) {
      try {
        source = await fetch(MUSIC_FILE);
      } catch (err) {
        throw new PageError(`Could not download ${MUSIC_FILE}: network error (${err.message}). ${RELOAD}`);
      }
      if (!source.ok)
        throw new PageError(`Could not download ${MUSIC_FILE}: HTTP ${source.status} ${source.statusText}. ${RELOAD}`.replace(' .', '.'));
    }
    const music = PlinthMusic.take(source, { size: entry.size, onBytes: (n) => progress.got(MUSIC_FILE, n) });
    music.checked = music.finished.then(
      async (bytes) => {
        const wrong = await mismatch(bytes, entry);
        if (wrong) throw new PageError(`${MUSIC_FILE} is damaged: ${wrong}. ${RELOAD}`);
        if (!fromCache) await keepInCache(cache, MUSIC_FILE, entry, bytes.slice());
      },
      (err) => {
        throw new PageError(`Could not download ${MUSIC_FILE}: the connection closed after ${music.size} of ${entry.size} bytes (${err.message}). ${RELOAD}`);
      },
    );
    music.checked.catch((err) => {
      download.promise = null; // the next run downloads again
      if (run) failRun(run, err.message);
    });
    return music;
  }

  // Counts the bytes needed to start: the manifest's sizes, of the music
  // only the share up to the run's needMusic(seconds) (the music arrives in
  // order).
  class Progress {
    constructor(manifest, names, show) {
      this.manifest = manifest;
      this.needed = new Map(names.map((n) => [n, delivery(manifest, n).sent.size]));
      this.loaded = new Map(names.map((n) => [n, 0]));
      this.show = show;
      this.waiting = '';
      this.needMusic(download.musicSeconds);
    }
    needMusic(seconds) {
      const share = Math.min(1, (seconds * 1000) / this.manifest.musicMs);
      this.needed.set(MUSIC_FILE, Math.ceil(this.manifest.files[MUSIC_FILE].size * share));
      this.total = [...this.needed.values()].reduce((sum, n) => sum + n, 0);
      this.report();
    }
    got(name, bytes) {
      this.loaded.set(name, bytes);
      this.report();
    }
    waitingFor(what) {
      this.waiting = what;
      this.report();
    }
    report() {
      let loaded = 0;
      for (const [name, n] of this.loaded) loaded += Math.min(n, this.needed.get(name));
      if (this.show) this.show(loaded, this.total, this.waiting);
    }
  }

  // The download's state; a failed download is tried again by the next run.
  // files: name -> Uint8Array; wasmModule: the compiled program.
  // progress: the Progress of the download in flight, once it has begun;
  // musicSeconds: how much music the next run needs before it starts.
  const download = { manifest: null, promise: null, onProgress: null, progress: null, musicSeconds: MUSIC_AHEAD_S };

  async function manifestOnce() {
    if (!download.manifest) download.manifest = await fetchManifest();
    return download.manifest;
  }

  // Begins the download when none is under way or done: called as the
  // start screen shows (the visitor's choice overlaps the download) and by
  // every run.
  function downloadFiles() {
    if (!download.promise) {
      download.promise = (async () => {
        const manifest = await manifestOnce();
        const progress = new Progress(manifest, START_FILES, (...a) => download.onProgress && download.onProgress(...a));
        download.progress = progress;
        const cache = await openCache();
        // One download at a time, in START_FILES' order: each begins as the
        // one before has come in, while that one is checked, inflated and
        // cached. A failure ends the download under way, and no more begin.
        let line = Promise.resolve();
        let failure = null;
        const stop = new AbortController();
        const onLine = (start) => {
          const started = line.then(() => {
            if (failure) throw failure;
            return start();
          });
          line = started.then(() => {});
          line.catch(() => {}); // the next download hears of a failure; this only marks it handled
          return started;
        };
        const load = (name) => {
          const plain = onLine(() => fetchFile(cache, manifest, name, progress, stop.signal))
            .then((got) => checkFile(cache, manifest, name, got))
            .catch((err) => {
              failure = failure || err;
              stop.abort();
              throw err;
            });
          plain.catch(() => {}); // awaited below, in order
          return plain;
        };
        const loading = new Map([...PROGRAM_FILES, ...ARCHIVES].map((name) => [name, load(name)]));
        const music = onLine(() => streamMusic(cache, manifest, progress));
        music.catch(() => {});
        const files = new Map();
        files.set('plinthador.wasm', await loading.get('plinthador.wasm'));
        // Compiles while the rest arrives.
        const wasmModule = WebAssembly.compile(files.get('plinthador.wasm'));
        wasmModule.catch(() => {});
        files.set('plinthador.js', await loading.get('plinthador.js'));
        loadProgramScript(files.get('plinthador.js'));
        for (const name of ARCHIVES) files.set(name, await loading.get(name));
        files.set(MUSIC_FILE, await music);
        progress.waitingFor('the program to compile');
        let compiled;
        try {
          compiled = await wasmModule;
        } catch (err) {
          throw new PageError(`plinthador.wasm could not be compiled: ${err.message}`);
        }
        await pruneCache(cache, manifest).catch(() => {});
        progress.waitingFor(MUSIC_FILE); // the rest of what the run needs is music
        return { files, wasmModule: compiled };
      })().catch((err) => {
        download.promise = null;
        throw err;
      });
    }
    return download.promise;
  }

  // Runs the checked plinthador.js, which defines createPlinthador.
  function loadProgramScript(bytes) {
    if (typeof createPlinthador === 'function') return;
    const script = document.createElement('script');
    script.textContent = new TextDecoder().decode(bytes);
    document.head.append(script);
    if (typeof createPlinthador !== 'function') throw new PageError(`plinthador.js did not define the program. ${RELOAD}`);
  }

  // The engine's refusal of a start at or past the music's end, in its
  // words (show/run.cpp); '' before the end.
  function startPastMusicEnd(seconds, musicMs) {
    if (!(seconds > 0) || seconds * 1000 < musicMs) return '';
    // As C's "%.3f" without trailing zeros, whole digits however large.
    let time = seconds >= 1e21 ? BigInt(seconds).toString() : seconds.toFixed(3).replace(/\.?0+$/, '');
    if (time.length > 24) time = time.slice(0, 20) + '...';
    return `Cannot start at ${time} s: the music is ${(musicMs / 1000).toFixed(1)} s long`;
  }

  function showProgress(loaded, total, waiting) {
    const fraction = total > 0 ? Math.min(loaded / total, 1) : 0;
    progressBar.value = fraction;
    progressText.textContent = `${formatMb(loaded)} of ${formatMb(total)}, ${Math.floor(fraction * 100)} %`;
    progressWait.textContent = waiting ? `Waiting for ${waiting}` : '';
  }

  // ---- Canvas ------------------------------------------------------------------

  let frameMode = false;

  // The drawing buffer is the displayed size times devicePixelRatio (frame
  // mode: exactly 800x600); the engine reads it every frame. Setting a
  // canvas's width clears it, so only changes are written.
  function fitCanvas() {
    const canvas = $('canvas');
    let width = FRAME_WIDTH;
    let height = FRAME_HEIGHT;
    if (!frameMode) {
      const areaWidth = stage.clientWidth;
      const areaHeight = stage.clientHeight;
      const cssWidth = Math.max(1, Math.floor(Math.min(areaWidth, areaHeight * ASPECT)));
      const cssHeight = Math.max(1, Math.round(cssWidth / ASPECT));
      canvas.style.width = cssWidth + 'px';
      canvas.style.height = cssHeight + 'px';
      canvas.style.left = Math.floor((areaWidth - cssWidth) / 2) + 'px';
      canvas.style.top = Math.floor((areaHeight - cssHeight) / 2) + 'px';
      const ratio = window.devicePixelRatio || 1;
      width = Math.max(1, Math.round(cssWidth * ratio));
      height = Math.max(1, Math.round(cssHeight * ratio));
    }
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  }

  new ResizeObserver(fitCanvas).observe(stage);
  window.addEventListener('resize', fitCanvas);
  // devicePixelRatio changes (zoom, another monitor) without a size change.
  (function watchPixelRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener(
      'change',
      () => {
        fitCanvas();
        watchPixelRatio();
      },
      { once: true },
    );
  })();

  // A new canvas element for a new WebGL context; the old one's context is
  // let go at once rather than when it is collected (browsers cap live contexts).
  function replaceCanvas() {
    const old = $('canvas');
    const canvas = document.createElement('canvas');
    canvas.id = 'canvas';
    canvas.tabIndex = -1;
    // The engine's keys and right clicks, not the browser's.
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    old.replaceWith(canvas);
    fitCanvas();
    const gl = old.getContext('webgl2');
    const lose = gl && gl.getExtension('WEBGL_lose_context');
    if (lose) setTimeout(() => lose.loseContext(), 0);
    return canvas;
  }

  // The WebGL 2 renderer's name (unmasked where the browser allows it), ''
  // when it has none to give, or null without WebGL 2.
  function webgl2Renderer() {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return null;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return name;
  }
  const drawsInSoftware = (renderer) => /SwiftShader|llvmpipe|softpipe/i.test(renderer);

  // ---- Full screen and sound ---------------------------------------------------

  const inFullscreen = () => document.fullscreenElement === stage;

  // Resolves to whether the stage is full screen; needs a click's user
  // activation when it is not already.
  async function enterFullscreen() {
    if (inFullscreen()) return true;
    if (!stage.requestFullscreen) return false;
    try {
      await stage.requestFullscreen({ navigationUI: 'hide' });
      return true;
    } catch {
      return false;
    }
  }

  function makeAudioContext(run) {
    try {
      run.audioContext = new AudioContext({ sampleRate: SAMPLE_RATE });
      run.audioContext.resume().catch(() => {});
      PlinthMusic.prepareOutput(run.audioContext);
    } catch (err) {
      run.audioContext = null;
      const text = `no sound: this browser cannot play ${SAMPLE_RATE} Hz audio (${err.message})`;
      console.error(text);
      showNotice(text);
    }
  }

  // Whether the browser keeps the AudioContext suspended until a click.
  async function soundHeldBack(ctx) {
    if (!ctx || ctx.state === 'running') return false;
    await Promise.race([ctx.resume().catch(() => {}), sleep(SOUND_WAIT_MS)]);
    return ctx.state !== 'running';
  }

  // reasons: what the click is for, for the console.
  function waitForClick(reasons) {
    console.log(`plinthador: waiting for a click to start (${reasons.join(', ')})`);
    clickToStart.hidden = false;
    clickToStart.focus();
    return new Promise((resolve) => {
      clickToStart.addEventListener(
        'click',
        () => {
          clickToStart.hidden = true;
          resolve();
        },
        { once: true },
      );
    });
  }

  // ---- Runs --------------------------------------------------------------------

  // The run in progress, or null. Fields: options {bpp, windowed, start, stats,
  // frame (seconds, or -1), renderSize}, audioContext, module, phase ('loading',
  // 'waiting', 'playing'), ended, frameSettled.
  let run = null;

  function showStartScreen() {
    stage.hidden = true;
    setupScreen.hidden = false;
    if (!errorBox.open) $('run-demo').focus();
  }

  // Back to the start screen; the engine instance and sound are dropped.
  function endRun(r) {
    if (r.ended) return;
    r.ended = true;
    if (run === r) run = null;
    r.module = null;
    if (r.music) r.music.detach();
    PlinthMusic.showWaiting(notices, false);
    if (r.audioContext) r.audioContext.close().catch(() => {});
    if (inFullscreen()) document.exitFullscreen().catch(() => {});
    loading.hidden = true;
    clickToStart.hidden = true;
    replaceCanvas();
    showStartScreen();
  }

  function failRun(r, text) {
    if (r.ended || r.frameSettled) return;
    if (r.options.frame >= 0) {
      settleFrame(r, 'frame failed: ' + text);
      console.error(text);
      return;
    }
    showError(text);
    endRun(r);
  }

  function settleFrame(r, title) {
    if (r.frameSettled) return;
    r.frameSettled = true;
    document.title = title;
  }

  async function startRun(options, activated) {
    if (run) return;
    const r = { options, audioContext: null, module: null, phase: 'loading', ended: false, frameSettled: false };
    run = r;
    const frame = options.frame >= 0;
    setupScreen.hidden = true;
    stage.hidden = false;
    fitCanvas();
    try {
      const renderer = webgl2Renderer();
      if (renderer === null) throw new PageError('This browser does not offer WebGL 2, which the show needs to draw.');
      if (options.renderSize === '' && !frame && drawsInSoftware(renderer)) options.renderSize = 'auto';

      // Within the click: the browser allows sound and full screen only here.
      if (!frame && activated) {
        makeAudioContext(r);
        if (!options.windowed) r.fullscreen = enterFullscreen();
      }

      download.onProgress = showProgress;
      loading.hidden = false;
      const manifest = await manifestOnce();
      const refusal = startPastMusicEnd(Math.max(options.start, options.frame), manifest.musicMs);
      if (refusal) throw new PageError(refusal);
      // Frame mode decodes up to its frame at once: it takes the whole music.
      const musicSeconds = frame ? Infinity : options.start + MUSIC_AHEAD_S;
      download.musicSeconds = musicSeconds;
      if (download.progress) download.progress.needMusic(musicSeconds);
      const loaded = await downloadFiles();
      await loaded.files.get(MUSIC_FILE).ready(musicSeconds);
      download.onProgress = null;
      loading.hidden = true;
      if (r.ended) return;

      if (!frame && !options.windowed && activated && !(await r.fullscreen)) {
        showNotice('Full screen is not available here; the show plays in the page.');
        options.windowed = true;
      }
      if (!frame && !activated) {
        makeAudioContext(r);
        const needSound = await soundHeldBack(r.audioContext);
        const needFullscreen = !options.windowed && !(await enterFullscreen());
        if (r.ended) return;
        if (needSound || needFullscreen) {
          r.phase = 'waiting';
          await waitForClick([needSound && 'sound', needFullscreen && 'full screen'].filter(Boolean));
          if (r.ended) return;
          if (r.audioContext) r.audioContext.resume().catch(() => {});
          if (needFullscreen && !(await enterFullscreen())) {
            showNotice('Full screen is not available here; the show plays in the page.');
            options.windowed = true;
          }
          if (r.ended) return;
        }
      }
      await launchEngine(r, loaded);
    } catch (err) {
      download.onProgress = null;
      loading.hidden = true;
      if (!(err instanceof PageError)) console.error(err);
      failRun(r, err.message || String(err));
    }
  }

  async function launchEngine(r, { files, wasmModule }) {
    const { options } = r;
    const frame = options.frame >= 0;
    const canvas = replaceCanvas();
    const current = () => run === r && !r.ended;
    const hooks = {
      onError: (text) => {
        if (current()) failRun(r, String(text));
      },
      onEnded: (status) => {
        if (!current()) return;
        if (options.stats && !frame) console.log(PlinthMusic.underrunsLine(r.module));
        if (frame) settleFrame(r, `frame failed: the show ended (status ${status}) before the frame was drawn`);
        else endRun(r);
      },
      onMusicWaiting: (waiting) => {
        if (current()) PlinthMusic.showWaiting(notices, waiting, files.get(MUSIC_FILE));
      },
      onFrameReady: () => {
        if (current()) settleFrame(r, 'frame ready');
      },
      onFrameFailed: (reason) => {
        if (current()) settleFrame(r, 'frame failed: ' + reason);
      },
    };
    if (r.audioContext) {
      hooks.audioContext = r.audioContext;
      await PlinthMusic.prepareOutput(r.audioContext);
    }

    let started = false;
    const module = await createPlinthador({
      canvas,
      noInitialRun: true,
      // The program compiled once from the checked download.
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(wasmModule, imports).then(
          (instance) => receive(instance, wasmModule),
          (err) => {
            if (current()) failRun(r, `plinthador.wasm could not be started: ${err.message}`);
          },
        );
        return {};
      },
      plinth: hooks,
      print: (text) => console.log(text),
      // Once the show runs, its problems are shown as notices as well; the
      // runtime's own messages before that only go to the console. Not
      // notices: the picture size it reports, and "ERROR: " lines, which
      // come to onError as well.
      printErr: (line) => {
        // The C library names the program after Emscripten's stand-in argv[0].
        const text = line.replace(/^this\.program: /, '');
        console.error(text);
        const info = /^plinthador: rendering at /.test(text) || text.startsWith('ERROR: ');
        if (started && current() && !frame && !info) showNotice(text);
      },
      onAbort: (what) => {
        if (current()) failRun(r, `The show stopped: ${what}`);
      },
    });
    if (!current()) return;
    r.module = module;
    for (const name of ARCHIVES) module.FS.writeFile('/' + name, files.get(name));
    r.music = files.get(MUSIC_FILE);
    r.music.attach(module);
    r.phase = 'playing';
    started = true;
    const status = module.ccall(
      'plinthStart',
      'number',
      ['number', 'number', 'number', 'number', 'number', 'string'],
      [
        options.bpp,
        options.windowed ? 1 : 0,
        options.start,
        options.stats ? 1 : 0,
        frame ? options.frame : -1,
        options.renderSize,
      ],
    );
    // A failed start was reported through onError already.
    if (status !== 0 && current()) {
      if (frame) settleFrame(r, `frame failed: the show did not start (status ${status})`);
      else endRun(r);
    }
  }

  // Escape or leaving full screen before the engine runs ends the run as the
  // engine does once it plays.
  function cancelBeforePlaying() {
    if (run && run.options.frame < 0 && run.phase !== 'playing') endRun(run);
  }
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && run && run.phase !== 'playing') {
      e.preventDefault();
      cancelBeforePlaying();
    }
  });
  document.addEventListener('fullscreenchange', () => {
    // A request still pending when its run ended comes true afterwards.
    if (inFullscreen() && !run) document.exitFullscreen().catch(() => {});
    else if (!inFullscreen() && run && !run.options.windowed && run.phase !== 'playing') cancelBeforePlaying();
  });

  // ---- Options -----------------------------------------------------------------

  function parseSeconds(name, text) {
    const seconds = text === null || text.trim() === '' ? NaN : Number(text);
    if (!Number.isFinite(seconds) || seconds < 0)
      throw new PageError(`${name} needs a number of seconds, 0 or more (not "${echo(text || '')}").`);
    return seconds;
  }

  // ?render-size, for a start from the URL or the form; '' for the default.
  // The engine checks it.
  const urlRenderSize = new URLSearchParams(location.search).get('render-size') || '';

  // Options from the URL, or null when it has none of the show's parameters.
  function optionsFromUrl(params) {
    const options = { bpp: 32, windowed: false, start: 0, stats: false, frame: -1, renderSize: urlRenderSize };
    if (params.has('frame')) {
      options.frame = parseSeconds('frame', params.get('frame'));
      options.windowed = true;
      return options;
    }
    if (!['windowed', 'fullscreen', 'bpp', 'start', 'stats'].some((p) => params.has(p))) return null;
    if (params.has('bpp')) {
      options.bpp = Number(params.get('bpp'));
      if (options.bpp !== 16 && options.bpp !== 32)
        throw new PageError(`bpp must be 16 or 32 (not "${echo(params.get('bpp'))}").`);
    }
    options.windowed = params.has('windowed');
    if (params.has('start')) options.start = parseSeconds('start', params.get('start'));
    options.stats = params.has('stats');
    return options;
  }

  setupForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const data = new FormData(setupForm);
    startRun(
      {
        bpp: Number(data.get('bpp')),
        windowed: data.has('windowed'),
        start: 0,
        stats: false,
        frame: -1,
        renderSize: urlRenderSize,
      },
      true,
    );
  });

  let urlOptions = null;
  let urlRefused = false;
  try {
    urlOptions = optionsFromUrl(new URLSearchParams(location.search));
  } catch (err) {
    urlRefused = true;
    if (new URLSearchParams(location.search).has('frame')) document.title = 'frame failed: ' + err.message;
    else showError(err.message);
  }
  if (urlOptions && urlOptions.frame >= 0) {
    frameMode = true;
    document.body.classList.add('frame-mode');
  }
  if (urlOptions) {
    startRun(urlOptions, false);
  } else {
    showStartScreen();
    // While the visitor chooses; a failure shows when "Run Demo" asks again.
    if (!urlRefused) downloadFiles().catch(() => {});
  }
})();
