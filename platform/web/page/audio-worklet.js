// SPDX-License-Identifier: MIT
// The show's sound on the audio rendering thread: a queue of 16-bit stereo samples at the
// context's rate (49,716 Hz), filled by the page, played as it is.
'use strict';

// The page renders about 100 ms ahead; more than this in the queue is dropped, oldest first
// (the page was held up while the context was stopped, or the two clocks drifted apart).
const maxQueuedFrames = Math.round(49716 * 0.13);
const reportEveryFrames = 49716 / 8;

class QxFeeder extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = []; // Int16Array, interleaved stereo
    this.offset = 0;  // frames of chunks[0] already played
    this.queued = 0;  // frames
    this.received = 0;
    this.played = 0;
    this.dropped = 0;
    this.underruns = 0;
    this.loudFrames = 0; // received frames above -40 dBFS
    this.peak = 0;
    this.sinceReport = 0;
    this.port.onmessage = (e) => this.take(e.data);
  }

  take(samples) {
    const frames = samples.length >> 1;
    for (let i = 0; i < samples.length; i += 2) {
      const a = Math.max(Math.abs(samples[i]), Math.abs(samples[i + 1])) / 32768;
      if (a > 0.01) this.loudFrames++;
      if (a > this.peak) this.peak = a;
    }
    this.chunks.push(samples);
    this.queued += frames;
    this.received += frames;
    while (this.queued > maxQueuedFrames && this.chunks.length > 1) {
      const first = (this.chunks[0].length >> 1) - this.offset;
      this.chunks.shift();
      this.offset = 0;
      this.queued -= first;
      this.dropped += first;
    }
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    let i = 0;
    while (i < left.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const frames = chunk.length >> 1;
      while (i < left.length && this.offset < frames) {
        left[i] = chunk[2 * this.offset] / 32768;
        right[i] = chunk[2 * this.offset + 1] / 32768;
        i++;
        this.offset++;
      }
      if (this.offset >= frames) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    const played = i;
    if (played < left.length && this.received > 0) this.underruns++;
    for (; i < left.length; i++) {
      left[i] = 0;
      right[i] = 0;
    }
    this.queued -= played;
    this.played += played;
    this.sinceReport += left.length;
    if (this.sinceReport >= reportEveryFrames) {
      this.sinceReport = 0;
      this.port.postMessage({
        received: this.received, played: this.played, dropped: this.dropped,
        queued: this.queued, underruns: this.underruns, loudFrames: this.loudFrames,
        peak: this.peak,
      });
    }
    return true;
  }
}

registerProcessor('qx-feeder', QxFeeder);
