// SPDX-License-Identifier: MIT
// The page around the show: loads the data files, draws the show's frames into the canvas,
// feeds its sound to an AudioWorklet, passes keys on, and keeps the picture at 4:3.
'use strict';

(function () {
  const width = 720;
  const height = 400;
  const rate = 49716;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const hint = document.getElementById('hint');
  const status = document.getElementById('status');
  const fullscreenButton = document.getElementById('fullscreen');
  const notes = [];

  function note(text) {
    notes.push(text);
    status.textContent = notes.join(' ');
  }

  // What a test or a curious person can read from the console: window.qxPage.
  const state = {
    firstPictureMs: null, // since the page's navigation began
    animationFrames: 0,
    frameWorkMs: [], // the page's work in each of the last animation frames (sound and picture)
    soundWorkMs: 0,  // all the time spent rendering and posting sound
    frames: 0,
    exitCode: null,
    sound: 'starting',
    worklet: null, // the worklet's last report
    postedFrames: 0,
    started: false,
    failed: null,
  };
  window.qxPage = state;

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    state.failed = 'no WebAssembly';
    hint.textContent = '';
    status.textContent = 'This browser cannot run WebAssembly, so the show cannot play here. ' +
      'Any current browser with WebAssembly enabled can.';
    return;
  }

  // ---- picture: a 720x400 canvas shown at 4:3 in the largest box that fits, black around it
  const context = canvas.getContext('2d', { alpha: false });
  let image = null; // an ImageData over the module's frame buffer: nothing is copied into it
  function layout() {
    const w = stage.clientWidth;
    const h = stage.clientHeight;
    const shownWidth = Math.max(1, Math.floor(Math.min(w, (h * 4) / 3)));
    canvas.style.width = shownWidth + 'px';
    canvas.style.height = Math.floor((shownWidth * 3) / 4) + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => note('Fullscreen is not allowed here.'));
    }
  }
  fullscreenButton.addEventListener('click', () => {
    resumeSound();
    toggleFullscreen();
    fullscreenButton.blur();
  });

  // ---- sound: an AudioContext at the FM chip's own rate, fed by an AudioWorklet
  let audio = null;
  let feeder = null;
  function noSound(why) {
    state.sound = 'none';
    audio = null;
    feeder = null;
    note('No sound: ' + why + '; the show runs silent.');
  }
  async function setUpSound() {
    if (typeof AudioContext !== 'function' || typeof AudioWorkletNode !== 'function') {
      noSound('this browser has no AudioWorklet');
      return;
    }
    try {
      audio = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
      if (!audio.audioWorklet) throw new Error('no AudioWorklet');
      await audio.audioWorklet.addModule('audio-worklet.js');
      feeder = new AudioWorkletNode(audio, 'qx-feeder', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      });
      feeder.port.onmessage = (e) => { state.worklet = e.data; };
      feeder.connect(audio.destination);
      state.sound = audio.state;
      audio.onstatechange = () => { if (audio) state.sound = audio.state; };
    } catch (e) {
      noSound('this browser cannot play sound at ' + rate + ' Hz through an AudioWorklet (' +
        (e && e.message ? e.message : e) + ')');
    }
  }
  // Browsers start sound only after a key or a click on the page: the gate's key is one.
  function resumeSound() {
    if (audio && audio.state !== 'running') audio.resume().catch(() => {});
  }
  const soundReady = setUpSound();

  function pumpAudio() {
    if (!state.started) return;
    const begin = performance.now();
    renderSound();
    state.soundWorkMs += performance.now() - begin;
  }
  function renderSound() {
    const keep = feeder !== null;
    const frames = Module._qx_web_audio(keep ? 1 : 0);
    if (frames <= 0 || !keep) return;
    // A copy of the 16-bit samples goes to the worklet, which scales them on its own thread.
    const at = Module._qx_web_audio_buffer() >> 1;
    const samples = Module.HEAP16.slice(at, at + 2 * frames);
    feeder.port.postMessage(samples, [samples.buffer]);
    state.postedFrames += frames;
  }

  function drawFrame() {
    if (!state.started) return;
    const at = Module._qx_web_frame();
    if (at === 0) return;
    // The module's memory never grows, so the view stays valid for the page's life.
    if (image === null || image.data.buffer !== Module.HEAPU8.buffer) {
      image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, at, width * height * 4),
        width, height);
    }
    context.putImageData(image, 0, 0);
    state.frames++;
    if (state.firstPictureMs === null) state.firstPictureMs = performance.now();
  }
  function onAnimationFrame() {
    const begin = performance.now();
    pumpAudio();
    drawFrame();
    state.animationFrames++;
    state.frameWorkMs.push(performance.now() - begin);
    if (state.frameWorkMs.length > 1200) state.frameWorkMs.splice(0, 600);
    if (state.exitCode === null) requestAnimationFrame(onAnimationFrame);
  }

  // ---- keys: every keydown goes to the show's keyboard; the show decides what the page keeps
  window.addEventListener('keydown', (e) => {
    resumeSound();
    if (!state.started || state.exitCode !== null) return;
    const mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.shiftKey ? 4 : 0) | (e.metaKey ? 8 : 0);
    const buffer = Module._qx_web_key_buffer();
    Module.stringToUTF8(e.key, buffer, 64);
    Module.stringToUTF8(e.code || '', buffer + 64, 64);
    const result = Module._qx_web_key(buffer, buffer + 64, mods);
    if (result & 1) e.preventDefault();
    if (result & 2) toggleFullscreen();
    if (hint.textContent && (result & 1)) hint.textContent = '';
  });
  window.addEventListener('pointerdown', resumeSound);

  // The debug hook of the browser test: the show's state, and the canvas's own pixels.
  state.show = () => JSON.parse(Module.UTF8ToString(Module._qx_web_debug()));
  state.pixels = () => {
    const rgba = context.getImageData(0, 0, width, height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };

  // ---- the data files, into the virtual file system before the show starts; a file that
  // cannot be fetched is left out, and the show does what it does on a PC without it
  async function fetchData(name) {
    try {
      const response = await fetch(name, { cache: 'no-cache' });
      if (!response.ok) return null;
      return new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      return null;
    }
  }

  window.Module = {
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    preRun: [() => {
      Module.addRunDependency('qx-data');
      Promise.all([fetchData('qx-ends.dat'), fetchData('qx-ends.snd'), soundReady])
        .then(([picture, song]) => {
          if (picture) Module.FS.writeFile('/qx-ends.dat', picture);
          if (song) Module.FS.writeFile('/qx-ends.snd', song);
          Module.removeRunDependency('qx-data');
        });
    }],
    qxShowStarts: () => {
      state.started = true;
      if (!notes.length) status.textContent = '';
      requestAnimationFrame(onAnimationFrame);
      // Sound keeps coming when frames do not (a hidden tab draws nothing); the lead of
      // about 100 ms covers the gaps between two calls.
      state.audioTimer = setInterval(pumpAudio, 25);
    },
    qxShowEnded: (code) => {
      drawFrame();
      state.exitCode = code;
      clearInterval(state.audioTimer);
      hint.textContent = '';
      note('The show has ended (exit code ' + code + '). Reload the page to see it again.');
    },
    onAbort: (what) => {
      state.failed = String(what);
      note('The show stopped with an error: ' + what);
    },
  };

  const script = document.createElement('script');
  script.src = 'qx-ends.js';
  script.onerror = () => { state.failed = 'qx-ends.js'; note('qx-ends.js could not be loaded.'); };
  document.body.appendChild(script);
})();
