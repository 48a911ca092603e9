'use strict';
// The page's music and sound (window.PlinthMusic): the music streamed into
// the engine as it downloads, how far it has come, and the AudioWorklet
// that plays the engine's sound.
//
// PlinthMusic.take(source, {size, onBytes}) takes the music (music.ogg, Ogg
// Vorbis) as a fetch Response, a Uint8Array (from a cache), or an async
// iterable of Uint8Array chunks, and returns a MusicDownload at once:
//   .size         bytes arrived so far
//   .seconds      music time the complete Ogg pages so far reach (the
//                 engine decodes every complete page)
//   .done         all bytes arrived
//   .finished     promise of the whole file (Uint8Array); rejects when the
//                 body fails (a closed connection)
//   .ready(s)     promise: resolves once .seconds >= s or .done
//   .attach(m)    writes what arrived into engine m's file system as
//                 /music.ogg and appends the rest as it comes; the engine
//                 plays /music.wav from there (its .ogg twin), decoding as
//                 far as the bytes go, and waits when they run out
//   .detach()     stops appending (the engine ended)
// onBytes(size) hears of every chunk.
//
// PlinthMusic.showWaiting(container, waiting, download) says on the page
// why the show waits (the engine's plinth.onMusicWaiting).
//
// PlinthMusic.prepareOutput(ctx) loads the worklet's module
// (audio_worklet.js, beside the page) into an AudioContext; the engine's
// audio output uses it once ctx.plinthWorkletReady is true. Resolves either
// way; ctx.plinthWorkletError says why it failed.
(() => {
  const ENGINE_PATH = '/music.ogg';
  const WORKLET_URL = 'audio_worklet.js';
  const RATE = 44100; // Hz; the music's own rate, and its granule positions' unit

  // Reads the complete Ogg pages in bytes[from, size): returns the offset
  // after the last complete page and the largest granule position seen.
  function scanPages(bytes, from, size, granule) {
    let at = from;
    while (at + 27 <= size) {
      if (bytes[at] !== 0x4f || bytes[at + 1] !== 0x67 || bytes[at + 2] !== 0x67 || bytes[at + 3] !== 0x53)
        return { at, granule, broken: true };
      const segments = bytes[at + 26];
      if (at + 27 + segments > size) break;
      let length = 27 + segments;
      for (let i = 0; i < segments; i++) length += bytes[at + 27 + i];
      if (at + length > size) break;
      // The granule position, 64-bit little-endian: the frames decoded by
      // the page's end; -1 (all bits set) where no packet ends on the page.
      const low = bytes[at + 6] | (bytes[at + 7] << 8) | (bytes[at + 8] << 16) | (bytes[at + 9] * 2 ** 24);
      const high = bytes[at + 10] | (bytes[at + 11] << 8) | (bytes[at + 12] << 16) | (bytes[at + 13] * 2 ** 24);
      if (high !== 0xffffffff) granule = Math.max(granule, high * 2 ** 32 + low);
      at += length;
    }
    return { at, granule, broken: false };
  }

  class MusicDownload {
    constructor(size) {
      this.bytes = new Uint8Array(size > 0 ? size : 1 << 20);
      this.size = 0;
      this.seconds = 0;
      this.done = false;
      this.scanned = 0; // bytes of whole pages scanned
      this.granule = 0;
      this.waiters = [];
      this.engine = null; // {fs, stream}: where new bytes are appended
      this.finished = new Promise((resolve, reject) => {
        this.resolveFinished = resolve;
        this.rejectFinished = reject;
      });
      this.finished.catch(() => {});
    }

    append(chunk) {
      if (this.size + chunk.length > this.bytes.length) {
        const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.size + chunk.length));
        grown.set(this.bytes.subarray(0, this.size));
        this.bytes = grown;
      }
      this.bytes.set(chunk, this.size);
      this.size += chunk.length;
      const scan = scanPages(this.bytes, this.scanned, this.size, this.granule);
      this.scanned = scan.at;
      this.granule = scan.granule;
      this.seconds = this.granule / RATE;
      if (this.engine) this.writeToEngine(chunk);
      this.settle();
    }

    finish() {
      this.done = true;
      this.settle();
      this.resolveFinished(this.bytes.subarray(0, this.size));
    }

    settle() {
      this.waiters = this.waiters.filter((w) => {
        if (!this.done && this.seconds < w.seconds) return true;
        w.resolve();
        return false;
      });
    }

    ready(seconds) {
      return new Promise((resolve) => {
        this.waiters.push({ seconds, resolve });
        this.settle();
      });
    }

    writeToEngine(chunk) {
      const { fs } = this.engine;
      try {
        const stream = fs.open(ENGINE_PATH, 'a');
        fs.write(stream, chunk, 0, chunk.length);
        fs.close(stream);
      } catch (err) {
        console.error(`plinthador: the music could not reach the engine (${err.message})`);
        this.engine = null;
      }
    }

    attach(module) {
      module.FS.writeFile(ENGINE_PATH, this.bytes.subarray(0, this.size));
      this.engine = this.done ? null : { fs: module.FS };
    }

    detach() {
      this.engine = null;
    }
  }

  async function pump(download, source, onBytes) {
    const chunk = (bytes) => {
      download.append(bytes);
      if (onBytes) onBytes(download.size);
    };
    try {
      if (source instanceof Uint8Array) {
        chunk(source);
      } else if (typeof Response !== 'undefined' && source instanceof Response) {
        if (!source.body) chunk(new Uint8Array(await source.arrayBuffer()));
        else {
          const reader = source.body.getReader();
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            chunk(value);
          }
        }
      } else {
        for await (const bytes of source) chunk(bytes);
      }
    } catch (err) {
      download.rejectFinished(err);
      return;
    }
    download.finish();
  }

  function take(source, { size = 0, onBytes = null } = {}) {
    const download = new MusicDownload(size);
    pump(download, source, onBytes);
    return download;
  }

  async function prepareOutput(ctx) {
    if (!ctx) return;
    if (ctx.plinthWorkletLoad) return ctx.plinthWorkletLoad;
    ctx.plinthWorkletLoad = (async () => {
      try {
        if (!ctx.audioWorklet) throw new Error('this page has no AudioWorklet (it needs https or this machine)');
        await ctx.audioWorklet.addModule(new URL(WORKLET_URL, document.baseURI).href);
        ctx.plinthWorkletReady = true;
      } catch (err) {
        ctx.plinthWorkletError = err.message || String(err);
        console.error(`plinthador: the audio worklet did not load (${ctx.plinthWorkletError})`);
      }
    })();
    return ctx.plinthWorkletLoad;
  }

  // Shows, in `container`, why the show stands still while `waiting`, and
  // how far the music has come; removes it otherwise.
  let waitingNotice = null;
  let waitingTimer = 0;
  function showWaiting(container, waiting, download) {
    clearInterval(waitingTimer);
    if (waitingNotice) waitingNotice.remove();
    waitingNotice = null;
    if (!waiting) return;
    waitingNotice = document.createElement('div');
    waitingNotice.className = 'notice';
    waitingNotice.id = 'music-waiting';
    const say = () => {
      const came = download ? ` (${download.seconds.toFixed(0)} s of it here)` : '';
      waitingNotice.textContent = `Waiting for the music: the download is slower than the show${came}.`;
    };
    say();
    container.append(waitingNotice);
    waitingTimer = setInterval(say, 500);
  }

  // The last line of the ?stats table: the worklet's underruns in the run
  // that engine `module` played.
  const underrunsLine = (module) => `audio underruns: ${(module && module.plinthAudioUnderruns) || 0}`;

  window.PlinthMusic = { take, prepareOutput, showWaiting, underrunsLine };
})();
