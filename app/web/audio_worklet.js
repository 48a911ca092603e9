'use strict';
// The show's sound on the browser's audio thread: "plinth-output" plays the
// chunks the main thread posts through the port (Float32Array, stereo
// interleaved, -1..1), in order, and outputs silence when none is there.
// It reports {played, underruns, time} through the port about every 1024
// frames: played counts the frames taken from chunks, underruns the times
// the queue ran dry after the first chunk came, time is the audio clock
// (currentTime, s) of the report. The message 'close' ends it.
class PlinthOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = []; // chunks not yet played out
    this.offset = 0; // frames of queue[0] already played
    this.played = 0;
    this.underruns = 0;
    this.dry = false; // the last quantum found the queue empty
    this.fed = false; // a chunk has come
    this.closed = false;
    this.sinceReport = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'close') this.closed = true;
      else {
        this.queue.push(event.data);
        this.fed = true;
      }
    };
  }

  process(inputs, outputs) {
    if (this.closed) return false;
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const frames = left.length;
    let done = 0;
    while (done < frames && this.queue.length > 0) {
      const chunk = this.queue[0];
      const take = Math.min(frames - done, chunk.length / 2 - this.offset);
      for (let i = 0; i < take; i++) {
        left[done + i] = chunk[2 * (this.offset + i)];
        right[done + i] = chunk[2 * (this.offset + i) + 1];
      }
      done += take;
      this.offset += take;
      if (this.offset * 2 >= chunk.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    left.fill(0, done);
    if (right !== left) right.fill(0, done);
    this.played += done;
    const dry = done < frames && this.fed;
    if (dry && !this.dry) this.underruns++;
    this.dry = dry;
    this.sinceReport += frames;
    if (this.sinceReport >= 1024) {
      this.sinceReport = 0;
      this.port.postMessage({ played: this.played, underruns: this.underruns, time: currentTime });
    }
    return true;
  }
}

registerProcessor('plinth-output', PlinthOutput);
