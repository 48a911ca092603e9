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
//       "frame ready" or "frame failed: REASON".
(() => {
  const DATA_FILES = ['gfx.dat', 'sce.dat']; // downloaded whole, then the music
  const MUSIC_FILE = 'music.ogg'; // streamed: see page_music.js
  const MUSIC_AHEAD_S = 8; // the show starts with this much music here beyond its start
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

  // ---- Download (once per page load) -------------------------------------------

  const MB = 1e6;
  const formatMb = (bytes) => (bytes / MB).toFixed(1) + ' MB';

  let downloadPromise = null; // resolves to Map name -> Uint8Array
  let onDownloadProgress = null;

  // states: name -> {loaded, total} of one attempt; total is null while
  // unknown (no Content-Length).
  function reportProgress(states) {
    let loaded = 0;
    let total = 0;
    let totalKnown = true;
    for (const state of states.values()) {
      loaded += state.loaded;
      if (state.total === null) totalKnown = false;
      else total += state.total;
    }
    if (onDownloadProgress) onDownloadProgress(loaded, totalKnown ? total : null);
  }

  async function downloadFile(name, states) {
    const state = states.get(name);
    const report = () => {
      if (states === downloadStates) reportProgress(states);
    };
    const fail = (reason) => new PageError(`Could not download ${name}: ${reason}`);
    let response;
    try {
      response = await fetch(name);
    } catch (err) {
      throw fail(`network error (${err.message})`);
    }
    if (!response.ok) throw fail(`HTTP ${response.status} ${response.statusText}`.trim());
    // A compressed response's Content-Length counts the compressed bytes, so
    // the body may outgrow it; the buffer grows then.
    const length = Number(response.headers.get('Content-Length'));
    const encoded = (response.headers.get('Content-Encoding') || 'identity') !== 'identity';
    state.total = Number.isSafeInteger(length) && length > 0 && !encoded ? length : null;
    report();

    let bytes = new Uint8Array(state.total || 1 << 20);
    let size = 0;
    try {
      if (!response.body) {
        bytes = new Uint8Array(await response.arrayBuffer());
        size = bytes.length;
      } else {
        const reader = response.body.getReader();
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
          state.loaded = size;
          report();
        }
      }
    } catch (err) {
      throw fail(`network error (${err.message})`);
    }
    if (state.total !== null && size !== state.total)
      throw fail(`the download stopped at ${size} of ${state.total} bytes`);
    state.loaded = state.total = size;
    report();
    return size === bytes.length ? bytes : bytes.slice(0, size);
  }

  let downloadStates = null; // of the attempt in progress

  // The music as it arrives (PlinthMusic.take). `.checked` rejects with the
  // viewer's message when its download fails; the run in progress ends then.
  async function streamMusic(states) {
    const state = states.get(MUSIC_FILE);
    const fail = (reason) => new PageError(`Could not download ${MUSIC_FILE}: ${reason}`);
    let response;
    try {
      response = await fetch(MUSIC_FILE);
    } catch (err) {
      throw fail(`network error (${err.message})`);
    }
    if (!response.ok) throw fail(`HTTP ${response.status} ${response.statusText}`.trim());
    const length = Number(response.headers.get('Content-Length'));
    const encoded = (response.headers.get('Content-Encoding') || 'identity') !== 'identity';
    state.total = Number.isSafeInteger(length) && length > 0 && !encoded ? length : null;
    const onBytes = (n) => {
      state.loaded = n;
      if (states === downloadStates) reportProgress(states);
    };
    const music = PlinthMusic.take(response, { size: state.total || 0, onBytes });
    music.checked = music.finished.then(
      (bytes) => {
        if (state.total !== null && bytes.length !== state.total)
          throw fail(`the download stopped at ${bytes.length} of ${state.total} bytes`);
      },
      (err) => {
        throw fail(`network error (${err.message})`);
      },
    );
    music.checked.catch((err) => {
      downloadPromise = null; // the next run downloads again
      if (run) failRun(run, err.message);
    });
    return music;
  }

  // The archives, then the music, streamed; a failed download is tried
  // again by the next run.
  function downloadData() {
    if (!downloadPromise) {
      const states = new Map([...DATA_FILES, MUSIC_FILE].map((name) => [name, { loaded: 0, total: null }]));
      downloadStates = states;
      downloadPromise = Promise.all(DATA_FILES.map((name) => downloadFile(name, states))).then(
        async (all) => {
          const files = new Map(DATA_FILES.map((name, i) => [name, all[i]]));
          files.set(MUSIC_FILE, await streamMusic(states));
          return files;
        },
      ).catch(
        (err) => {
          downloadPromise = null;
          throw err;
        },
      );
    }
    return downloadPromise;
  }

  function showProgress(loaded, total) {
    if (total) {
      const fraction = Math.min(loaded / total, 1);
      progressBar.value = fraction;
      progressText.textContent = `${formatMb(loaded)} of ${formatMb(total)}, ${Math.floor(fraction * 100)} %`;
    } else {
      progressBar.removeAttribute('value');
      progressText.textContent = formatMb(loaded);
    }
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

  const hasWebGL2 = () => !!document.createElement('canvas').getContext('webgl2');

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
  // frame (seconds, or -1)}, audioContext, module, phase ('loading',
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
      if (!hasWebGL2()) throw new PageError('This browser does not offer WebGL 2, which the show needs to draw.');
      if (typeof createPlinthador !== 'function') throw new PageError('Could not load plinthador.js.');

      // Within the click: the browser allows sound and full screen only here.
      if (!frame && activated) {
        makeAudioContext(r);
        if (!options.windowed) r.fullscreen = enterFullscreen();
      }

      onDownloadProgress = showProgress;
      loading.hidden = false;
      const files = await downloadData();
      // Frame mode decodes up to its frame at once: it takes the whole music.
      await files.get(MUSIC_FILE).ready(frame ? Infinity : options.start + MUSIC_AHEAD_S);
      onDownloadProgress = null;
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
      await launchEngine(r, files);
    } catch (err) {
      onDownloadProgress = null;
      loading.hidden = true;
      if (!(err instanceof PageError)) console.error(err);
      failRun(r, err.message || String(err));
    }
  }

  async function launchEngine(r, files) {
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
      plinth: hooks,
      print: (text) => console.log(text),
      // Once the show runs, its problems are shown as notices as well; the
      // runtime's own messages before that only go to the console. Not
      // notices: the picture size it reports, and "ERROR: " lines, which
      // come to onError as well.
      printErr: (text) => {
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
    for (const name of DATA_FILES) module.FS.writeFile('/' + name, files.get(name));
    r.music = files.get(MUSIC_FILE);
    r.music.attach(module);
    r.phase = 'playing';
    started = true;
    const status = module.ccall(
      'plinthStart',
      'number',
      ['number', 'number', 'number', 'number', 'number'],
      [options.bpp, options.windowed ? 1 : 0, options.start, options.stats ? 1 : 0, frame ? options.frame : -1],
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
      throw new PageError(`${name} needs a number of seconds, 0 or more (not "${text || ''}").`);
    return seconds;
  }

  // Options from the URL, or null when it has none of the show's parameters.
  function optionsFromUrl(params) {
    const options = { bpp: 32, windowed: false, start: 0, stats: false, frame: -1 };
    if (params.has('frame')) {
      options.frame = parseSeconds('frame', params.get('frame'));
      options.windowed = true;
      return options;
    }
    if (!['windowed', 'fullscreen', 'bpp', 'start', 'stats'].some((p) => params.has(p))) return null;
    if (params.has('bpp')) {
      options.bpp = Number(params.get('bpp'));
      if (options.bpp !== 16 && options.bpp !== 32)
        throw new PageError(`bpp must be 16 or 32 (not "${params.get('bpp')}").`);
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
      { bpp: Number(data.get('bpp')), windowed: data.has('windowed'), start: 0, stats: false, frame: -1 },
      true,
    );
  });

  let urlOptions = null;
  try {
    urlOptions = optionsFromUrl(new URLSearchParams(location.search));
  } catch (err) {
    if (new URLSearchParams(location.search).has('frame')) document.title = 'frame failed: ' + err.message;
    else showError(err.message);
  }
  if (urlOptions && urlOptions.frame >= 0) {
    frameMode = true;
    document.body.classList.add('frame-mode');
  }
  if (urlOptions) startRun(urlOptions, false);
  else showStartScreen();
})();
