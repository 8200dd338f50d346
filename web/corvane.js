// The page around the machine: timing, picture, input (keyboard, touch,
// gamepad), sound, cartridge loading, battery saves, save states, rewind and
// fast-forward, the settings, the library of recent cartridges, full screen.
//
// The machine (corvane-machine.js, our C++ compiled to WebAssembly) runs
// whole frames when asked; everything about time and devices lives here.
"use strict";

(function () {
  const kFps = 60;                  // emulated frames a second, whatever the display rate
  const kMaxFramesPerRefresh = 4;   // further behind than this, the clock is set forward
  const kSampleRate = 44100;
  const kSaveCheck = 250;           // ms between checks whether battery RAM changed
  const kSaveRetry = 5000;          // ms before a store that failed is tried again
  const kSaveRamSize = 0x2000;
  const kScreenWidth = 240, kScreenHeight = 320;
  const kFrameWidth = 256, kFrameHeight = 240;
  const kSideColumn = 150;          // CSS px the touch controls need beside a sideways screen
  const kGap = 6;                   // the layout's padding and gaps (index.html)
  const kStateSlots = 10;           // save-state slots per cartridge, picked with the keys 0-9
  const kRewindFrames = 30 * kFps;  // rewind reaches back half a minute...
  const kRewindBudget = 16 << 20;   // ...in at most this many bytes of differences
  const kFastForwardMs = 10;        // fast-forward runs frames for this long each refresh...
  const kFastForwardMost = 16;      // ...but no more than this many
  const kDoubleTapMs = 350;         // two taps on the picture this close toggle full screen
  const kBuzzMs = 12;               // the vibration of a touch press

  // Pad bits in the order the controller shifts them out.
  const A = 1, B = 2, SELECT = 4, START = 8, UP = 16, DOWN = 32, LEFT = 64, RIGHT = 128;

  // The desktop's default keys.
  const kKeys = {
    ArrowUp: UP, ArrowDown: DOWN, ArrowLeft: LEFT, ArrowRight: RIGHT,
    KeyX: A, KeyZ: B, ShiftRight: SELECT, Enter: START, NumpadEnter: START,
  };

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const ctx2d = canvas.getContext("2d", { alpha: false });
  const statusLine = $("status");

  // The player's settings, kept in localStorage under "corvane." and the name.
  const settings = {
    get(name, fallback) {
      const v = localStorage.getItem("corvane." + name);
      return v === null ? fallback : v;
    },
    set(name, value) { localStorage.setItem("corvane." + name, String(value)); },
  };
  // The picture: "handheld" (the 240x320 screen) or "console" (the whole
  // 256x240 picture), the desktop's View setting under the same name.
  const kViews = { handheld: [kScreenWidth, kScreenHeight], console: [kFrameWidth, kFrameHeight] };
  let view = settings.get("view", "handheld") === "console" ? "console" : "handheld";

  let M = null;            // the machine module
  // The running cartridge: { name, image, key, battery, played, storedRam,
  // mustStore, storing, failedAt }. storedRam is the battery RAM as IndexedDB
  // holds it; failedAt the time the last store failed (null after a success).
  let cart = null;
  let paused = false;      // set by scripts and tests: no frame runs on its own
  let userPaused = false;  // the player's pause (Esc, P, the Pause button)
  const clock = { start: null, frames: 0 };  // the current run of the frame clock
  let keyBits = 0, touchBits = 0, padBits = 0, pad2Bits = 0;
  // Held keys that are no buttons of the pad: rewind and fast-forward.
  const held = { rewind: false, fast: false };
  let rewound = 0;         // frames stepped back since rewind was last held down

  function setStatus(text) { statusLine.textContent = text; }

  // ---- Messages that need the player ---------------------------------------
  // One at a time over the top of the page: an error shown whole until
  // dismissed, or a question with its answers. actions: [{ label, run }];
  // dismissed otherwise (Escape, or another message in its place), it runs
  // onDismiss.
  let noticeDone = null;   // dismisses the message shown, when one is
  function showNotice(kind, text, actions, onDismiss) {
    if (noticeDone) noticeDone(null);
    const box = $("notice"), row = $("notice-actions");
    box.className = kind;
    $("notice-text").textContent = text;
    row.textContent = "";
    let settled = false;
    const done = (run) => {
      if (settled) return;
      settled = true;
      noticeDone = null;
      box.classList.add("hidden");
      if (run) run();
    };
    for (const a of actions) {
      const button = document.createElement("button");
      button.textContent = a.label;
      button.addEventListener("click", () => done(a.run));
      row.appendChild(button);
    }
    noticeDone = () => done(onDismiss);
  }
  function hideNotice() { if (noticeDone) noticeDone(null); $("notice").classList.add("hidden"); }
  // An error: in the status line and whole in the notice, until dismissed.
  function showError(text, more = []) {
    setStatus(text);
    showNotice("error", text, [...more, { label: "OK" }]);
  }
  // A question: true when the player takes the first answer.
  function ask(text, yes) {
    return new Promise((resolve) => {
      showNotice("question", text, [{ label: yes, run: () => resolve(true) }, { label: "Cancel", run: () => resolve(false) }],
                 () => resolve(false));
    });
  }

  // ---- The machine --------------------------------------------------------
  function heap() { return M.HEAPU8; }

  // Runs n frames with the buttons held now and shows the last. The sound
  // is taken every few frames: the machine keeps only a short backlog. Each
  // frame's state goes into the rewind ring.
  function setPads() {
    pollGamepads();
    M._cv_set_pad(keyBits | touchBits | padBits);
    M._cv_set_pad2(pad2Bits);
  }
  function runFrames(n, silent) {
    setPads();
    if (cart) cart.played = true;
    for (let left = n; left > 0; left -= kMaxFramesPerRefresh) {
      M._cv_run_kept_frames(Math.min(left, kMaxFramesPerRefresh));
      takeSound(silent);
    }
    drawScreen();
  }

  // The n frames due now, as the held keys want them: played, run fast
  // (as many as fit in a few milliseconds, silent) or stepped back.
  function advance(n) {
    if (held.rewind) {
      setPads();
      let i = 0;
      while (i < n && M._cv_rewind_step() === 0) i++;
      rewound += i;
      if (i > 0) drawScreen();
      setStatus(i < n ? "Rewind: no older frame is kept" : "Rewinding… " + (rewound / kFps).toFixed(1) + " s");
    } else if (held.fast) {
      const t = performance.now();
      let i = 0;
      do {
        runFrames(1, true);
        i++;
      } while (i < kFastForwardMost && performance.now() - t < kFastForwardMs);
    } else {
      runFrames(n);
    }
  }

  function drawScreen() {
    const [w, h] = kViews[view];
    const ptr = view === "console" ? M._cv_frame_rgba() : M._cv_screen_rgba();
    const pixels = new Uint8ClampedArray(heap().buffer, ptr, w * h * 4);
    ctx2d.putImageData(new ImageData(pixels, w, h), 0, 0);
  }

  function setView(name) {
    view = name === "console" ? "console" : "handheld";
    settings.set("view", view);
    const [w, h] = kViews[view];
    canvas.width = w;
    canvas.height = h;
    fitScreen();
    if (M && cart) drawScreen();
  }

  // ---- Timing: paced by the display's refresh at 60 frames a second --------
  // The frames due at a display refresh at time `now` (ms): frame k of a run
  // of the clock is due (k - 1/2)/60 s after its start, so a 120 Hz display
  // runs one frame every other refresh and a 50 Hz one sometimes two. The
  // half frame keeps a 60 Hz display's refreshes, which come a whole frame
  // apart give or take a little jitter, clear of the moments a frame falls due.
  function framesDue(c, now) {
    if (c.start === null) {
      c.start = now;
      c.frames = 0;
    }
    let due = Math.floor(((now - c.start) * kFps) / 1000 + 0.5) + 1 - c.frames;
    if (due > kMaxFramesPerRefresh) {
      // Back from a hidden tab or a long stall: go on from here rather
      // than race to catch up.
      c.start = now - (c.frames * 1000) / kFps;
      due = 1;
    }
    if (due < 0) due = 0;
    c.frames += due;
    return due;
  }

  function refresh(now) {
    requestAnimationFrame(refresh);
    if (!cart || paused || userPaused) {
      clock.start = null;
      return;
    }
    const due = framesDue(clock, now);
    if (due > 0) advance(due);
  }

  // ---- Screen size: whole multiples of the view in device pixels ------------
  function fitScreen() {
    const hand = $("handheld"), area = $("screen-area");
    const dpr = window.devicePixelRatio || 1;
    const touch = document.body.classList.contains("touch");
    const sideways = touch && window.matchMedia("(orientation: landscape)").matches;
    const tall = (el) => el.offsetHeight;
    let width, height;
    if (sideways) {
      // The screen column takes what the controls on both sides leave.
      width = hand.clientWidth - 2 * kSideColumn * controlSize() - 2 * kGap - 2 * kGap;
      height = hand.clientHeight - 2 * kGap;
    } else {
      // Upright: the screen takes the height the bar and the controls leave
      // (the rows between them are 4 gaps), and the space that is left over
      // lies between the bar and the controls, under the player's thumbs.
      width = hand.clientWidth - 2 * kGap;
      height = hand.clientHeight - 2 * kGap - 4 * kGap - tall($("bar"));
      if (touch) {
        height -= Math.max(tall($("dpad")), tall($("ab"))) + Math.max(tall($("select")), tall($("start")));
      }
    }
    const [w, h] = kViews[view];
    const scale = Math.max(1, Math.floor(Math.min((width * dpr) / w, (height * dpr) / h)));
    const cssWidth = (w * scale) / dpr, cssHeight = (h * scale) / dpr;
    canvas.style.width = cssWidth + "px";
    canvas.style.height = cssHeight + "px";
    area.style.height = cssHeight + "px";
    document.documentElement.style.setProperty("--screen-column", cssWidth + "px");
    const offer = $("offer");
    offer.style.width = cssWidth + "px";
    offer.style.height = cssHeight + "px";
  }

  // ---- Keyboard -------------------------------------------------------------
  // The desktop's keys for states: F5 saves, F7 loads, 0-9 pick the slot;
  // Backspace held rewinds, Tab held runs fast. True when the key was one.
  function stateKeyDown(e) {
    const digit = /^(?:Digit|Numpad)([0-9])$/.exec(e.code);
    if (digit) {
      if (!e.repeat) pickSlot(Number(digit[1]));
    } else if (e.code === "F5") {
      if (!e.repeat) saveState(slot);
    } else if (e.code === "F7") {
      if (!e.repeat) loadState(slot);
    } else if (e.code === "Backspace") {
      holdRewind(true);
    } else if (e.code === "Tab") {
      held.fast = true;
    } else {
      return false;
    }
    return true;
  }
  function releaseHeld() {
    holdRewind(false);
    held.fast = false;
  }
  // Keys typed into the settings and the slot list are theirs (arrows move
  // a slider or pick a slot).
  const ownKeys = (e) => e.target instanceof HTMLSelectElement || e.target instanceof HTMLInputElement;
  window.addEventListener("keydown", (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (ownKeys(e)) return;
    // Space is no key of the game, and never presses a button that has the focus.
    if (e.code === "Space") {
      e.preventDefault();
      return;
    }
    if (e.code === "Escape" || e.code === "KeyP") {
      // Escape first closes what lies over the page.
      if (e.code === "Escape" && closeOverlays()) return;
      if (!e.repeat) togglePause();
      e.preventDefault();
      return;
    }
    const bit = kKeys[e.code];
    if (bit !== undefined) {
      keyBits |= bit;
      controlsUsed();
    } else if (!stateKeyDown(e)) {
      return;
    }
    e.preventDefault();
    startSound();
  });
  window.addEventListener("keyup", (e) => {
    if (e.code === "Space" && !ownKeys(e)) {
      e.preventDefault();
      return;
    }
    const bit = kKeys[e.code];
    if (bit !== undefined) keyBits &= ~bit;
    else if (e.code === "Backspace") holdRewind(false);
    else if (e.code === "Tab") held.fast = false;
    else return;
    e.preventDefault();
  });
  // The key-up of a key held while the page loses focus never arrives.
  window.addEventListener("blur", () => {
    keyBits = 0;
    touchBits = 0;
    releaseHeld();
    pointers.clear();
    showPressed();
  });

  // ---- Touch: every finger on the D-pad or a button counts -----------------
  const pointers = new Map();   // pointerId -> { x, y }

  function bitsAt(x, y) {
    const el = document.elementFromPoint(x, y);
    if (!el) return 0;
    const button = el.closest("[data-bit]");
    if (button) return Number(button.dataset.bit);
    const pad = el.closest(".control#dpad") ? $("dpad").querySelector(".cross") : null;
    if (!pad) return 0;
    const r = pad.getBoundingClientRect();
    const dx = x - (r.left + r.width / 2), dy = y - (r.top + r.height / 2);
    const radius = r.width / 2;
    if (dx * dx + dy * dy < (radius * 0.18) ** 2) return 0;
    // Eight sectors of 45 degrees: a finger between two arms holds both.
    const t = Math.tan(Math.PI / 8);
    let bits = 0;
    if (dx > Math.abs(dy) * t) bits |= RIGHT;
    if (-dx > Math.abs(dy) * t) bits |= LEFT;
    if (dy > Math.abs(dx) * t) bits |= DOWN;
    if (-dy > Math.abs(dx) * t) bits |= UP;
    return bits;
  }

  function updateTouch() {
    let bits = 0;
    for (const p of pointers.values()) bits |= bitsAt(p.x, p.y);
    // A buzz for each press of a button or D-pad arm, where the device can.
    if ((bits & ~touchBits) !== 0 && haptics && navigator.vibrate) navigator.vibrate(kBuzzMs);
    touchBits = bits;
    showPressed();
  }

  function showPressed() {
    for (const el of document.querySelectorAll("[data-bit]")) {
      el.classList.toggle("pressed", (touchBits & Number(el.dataset.bit)) !== 0);
    }
    const cross = $("dpad").querySelector(".cross");
    cross.classList.toggle("pressed-up", (touchBits & UP) !== 0);
    cross.classList.toggle("pressed-down", (touchBits & DOWN) !== 0);
    cross.classList.toggle("pressed-left", (touchBits & LEFT) !== 0);
    cross.classList.toggle("pressed-right", (touchBits & RIGHT) !== 0);
  }

  for (const el of document.querySelectorAll(".control")) {
    el.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      startSound();
      pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
      updateTouch();
    });
  }
  // Moves and releases are followed on the whole page, so a finger that
  // slides off a button releases it and one that slides onto another presses it.
  window.addEventListener("pointermove", (e) => {
    if (!pointers.has(e.pointerId)) return;
    pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    updateTouch();
  });
  for (const type of ["pointerup", "pointercancel"]) {
    window.addEventListener(type, (e) => {
      if (!pointers.delete(e.pointerId)) return;
      updateTouch();
    });
  }
  // Touch screens show the controls (a first touch shows them too).
  function useTouchLayout() {
    if (document.body.classList.contains("touch")) return;
    document.body.classList.add("touch");
    fitScreen();
  }
  if (navigator.maxTouchPoints > 0 || window.matchMedia("(pointer: coarse)").matches) useTouchLayout();
  window.addEventListener("touchstart", () => {
    useTouchLayout();
    showControls();
  }, { passive: true });

  // ---- The touch controls as the player arranges them ----------------------
  let haptics = settings.get("haptics", "on") !== "off";
  function clampSetting(name, low, high, fallback) {
    const v = Number(settings.get(name, fallback));
    return Math.min(high, Math.max(low, Number.isFinite(v) ? v : fallback));
  }
  function controlSize() {
    if (document.body.classList.contains("controls-hidden")) return 1;
    return clampSetting("control-size", 60, 150, 100) / 100;
  }
  function applyControls() {
    const style = document.documentElement.style;
    style.setProperty("--control-size", String(clampSetting("control-size", 60, 150, 100) / 100));
    style.setProperty("--control-opacity", String(clampSetting("control-opacity", 20, 100, 100) / 100));
    fitScreen();
  }
  // Keys or a gamepad in play hide the touch controls (when the setting
  // says so); the next touch shows them again.
  function controlsUsed() {
    if (settings.get("control-autohide", "on") === "off") return;
    if (!document.body.classList.contains("touch") || document.body.classList.contains("controls-hidden")) return;
    touchBits = 0;
    pointers.clear();
    showPressed();
    document.body.classList.add("controls-hidden");
    fitScreen();
  }
  function showControls() {
    if (!document.body.classList.contains("controls-hidden")) return;
    document.body.classList.remove("controls-hidden");
    fitScreen();
  }
  // No long-press menu, selection or double-tap zoom on the handheld.
  document.addEventListener("contextmenu", (e) => e.preventDefault());

  // ---- Gamepads (standard mapping: south is B, east is A) ------------------
  // The first gamepad connected drives player 1, the second player 2, as
  // on the desktop; more are not read.
  function gamepadBits(pad) {
    const held = (i) => pad.buttons[i] !== undefined && pad.buttons[i].pressed;
    const x = pad.axes[0] || 0, y = pad.axes[1] || 0;
    let bits = 0;
    if (held(0)) bits |= B;
    if (held(1)) bits |= A;
    if (held(8)) bits |= SELECT;
    if (held(9)) bits |= START;
    if (held(12) || y < -0.5) bits |= UP;
    if (held(13) || y > 0.5) bits |= DOWN;
    if (held(14) || x < -0.5) bits |= LEFT;
    if (held(15) || x > 0.5) bits |= RIGHT;
    return bits;
  }
  function pollGamepads() {
    padBits = pad2Bits = 0;
    if (!navigator.getGamepads) return;
    const pads = Array.from(navigator.getGamepads()).filter((pad) => pad && pad.connected);
    if (pads[0]) padBits = gamepadBits(pads[0]);
    if (pads[1]) pad2Bits = gamepadBits(pads[1]);
    if (padBits || pad2Bits) controlsUsed();
  }
  window.addEventListener("gamepadconnected", () => startSound());

  // ---- Sound ---------------------------------------------------------------
  // A short queue of samples read at the output's rate. Written by the
  // frames, read by the audio callback; when more than `limit` samples wait,
  // the oldest go, so the delay stays small.
  class SampleQueue {
    constructor(limit, step) {
      this.data = new Float32Array(16384);
      this.mask = this.data.length - 1;
      this.write = 0;
      this.read = 0;     // fractional position, in samples
      this.limit = limit;
      this.step = step;  // input samples per output sample
      this.last = 0;
    }
    push(samples) {
      for (let i = 0; i < samples.length; i++) this.data[(this.write + i) & this.mask] = samples[i];
      this.write += samples.length;
      if (this.write - this.read > this.limit) this.read = this.write - this.limit;
    }
    fill(out) {
      for (let i = 0; i < out.length; i++) {
        if (this.write - this.read >= 1) {
          this.last = this.data[Math.floor(this.read) & this.mask];
          this.read += this.step;
        } else {
          this.last *= 0.995;   // ran dry: fade to silence rather than click
        }
        out[i] = this.last;
      }
    }
  }

  const kQueueLimit = 3 * 735;  // about 50 ms
  const sound = { ctx: null, node: null, gain: null, queue: null, port: null, sent: 0,
                  on: localStorage.getItem("corvane.sound") !== "off" };
  function volume() { return clampSetting("volume", 0, 100, 100) / 100; }

  function startSound() {
    if (!sound.on) return;
    if (sound.ctx) {
      if (sound.ctx.state === "suspended") sound.ctx.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      sound.ctx = new Context({ sampleRate: kSampleRate, latencyHint: "interactive" });
    } catch (e) {
      sound.ctx = new Context();
    }
    const step = kSampleRate / sound.ctx.sampleRate;
    // Every output goes through the volume setting.
    sound.gain = sound.ctx.createGain();
    sound.gain.gain.value = volume();
    sound.gain.connect(sound.ctx.destination);
    const useScriptProcessor = () => {
      sound.queue = new SampleQueue(kQueueLimit, step);
      const node = sound.ctx.createScriptProcessor(1024, 0, 1);
      node.onaudioprocess = (e) => sound.queue.fill(e.outputBuffer.getChannelData(0));
      node.connect(sound.gain);
      sound.node = node;
    };
    if (sound.ctx.audioWorklet && window.AudioWorkletNode) {
      // The worklet's code is made here, so no file beside the page is
      // fetched: a blob URL serves pages from a server; a page opened from
      // file:// (an opaque origin) may load no blob in a worklet, but a
      // data URL.
      const code = SampleQueue.toString() + `
        class CorvaneSound extends AudioWorkletProcessor {
          constructor(options) {
            super();
            const o = options.processorOptions;
            this.queue = new SampleQueue(o.limit, o.step);
            this.port.onmessage = (e) => this.queue.push(e.data);
          }
          process(inputs, outputs) { this.queue.fill(outputs[0][0]); return true; }
        }
        registerProcessor("corvane-sound", CorvaneSound);`;
      const blob = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
      const data = "data:text/javascript;base64," + btoa(code);
      sound.ctx.audioWorklet.addModule(blob).catch(() => sound.ctx.audioWorklet.addModule(data)).then(() => {
        const node = new AudioWorkletNode(sound.ctx, "corvane-sound", {
          numberOfInputs: 0, outputChannelCount: [1], processorOptions: { limit: kQueueLimit, step },
        });
        node.connect(sound.gain);
        sound.node = node;
        sound.port = node.port;
      }).catch(useScriptProcessor);
    } else {
      useScriptProcessor();
    }
    if (sound.ctx.state === "suspended") sound.ctx.resume();
  }

  let soundCapture = null;  // for tests: every sample taken, in order

  // Sends the sound of the frames just run to the output; a silent run
  // (fast-forward) drops it.
  function takeSound(silent) {
    const count = M._cv_sound_count();
    if (soundCapture && count > 0) soundCapture.push(heap().slice(M._cv_sound(), M._cv_sound() + count));
    if (count > 0 && !silent && sound.on && (sound.port || sound.queue) && sound.ctx.state === "running") {
      const bytes = heap().subarray(M._cv_sound(), M._cv_sound() + count);
      const samples = new Float32Array(count);
      for (let i = 0; i < count; i++) samples[i] = (bytes[i] - 128) / 128;
      if (sound.port) sound.port.postMessage(samples, [samples.buffer]);
      else sound.queue.push(samples);
      sound.sent += count;
    }
    M._cv_sound_taken();
  }

  function showSoundButton() { $("sound").textContent = sound.on ? "Sound: on" : "Sound: off"; }
  $("sound").addEventListener("click", () => {
    sound.on = !sound.on;
    localStorage.setItem("corvane.sound", sound.on ? "on" : "off");
    showSoundButton();
    if (sound.on) startSound();
    else if (sound.ctx) sound.ctx.suspend();
  });
  // Browsers let sound start only from a user's action: any key or touch.
  for (const type of ["pointerdown", "touchend", "keydown"]) window.addEventListener(type, startSound, true);

  // ---- Battery saves, states and the library in IndexedDB -------------------
  // "saves": one record per cartridge under its image key (and the save an
  // import replaced under the key and "#replaced"); "states": one record per
  // cartridge and slot under the image key, "#" and the slot; "library": the
  // cartridges the player keeps, under the image key.
  const kStores = ["saves", "states", "library"];
  const store = {
    db: null,
    opening: null,
    open() {
      if (this.opening) return this.opening;
      this.opening = new Promise((resolve) => {
        let request;
        try {
          request = indexedDB.open("corvane", 3);
        } catch (e) {
          resolve(null);
          return;
        }
        // Version 1 had the saves only; the states came beside them, then the library.
        request.onupgradeneeded = () => {
          for (const name of kStores) {
            if (!request.result.objectStoreNames.contains(name)) request.result.createObjectStore(name);
          }
        };
        request.onsuccess = () => { this.db = request.result; resolve(this.db); };
        request.onerror = () => resolve(null);
      });
      return this.opening;
    },
    // Settles when the transaction has completed: what it wrote is stored.
    async request(mode, action, name = "saves") {
      const db = await this.open();
      if (!db) throw new Error("no storage in this browser");
      return new Promise((resolve, reject) => {
        const tx = db.transaction(name, mode);
        const r = action(tx.objectStore(name));
        tx.oncomplete = () => resolve(r.result);
        tx.onerror = tx.onabort = () => reject(tx.error || new Error("storage failed"));
      });
    },
    get(key, name) { return this.request("readonly", (s) => s.get(key), name); },
    put(key, value, name) { return this.request("readwrite", (s) => s.put(value, key), name); },
    remove(key, name) { return this.request("readwrite", (s) => s.delete(key), name); },
    keys(range, name) { return this.request("readonly", (s) => s.getAllKeys(range), name); },
    all(name) { return this.request("readonly", (s) => s.getAll(), name); },
  };

  // The record key: a hash of the whole image.
  async function imageKey(image) {
    if (window.crypto && crypto.subtle) {
      try {
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", image));
        return "sha256:" + Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
      } catch (e) { /* not available here: fall through */ }
    }
    // FNV-1a in two 32-bit lanes, where the browser offers no digest.
    let h1 = 0x811c9dc5, h2 = 0x01000193 ^ image.length;
    for (let i = 0; i < image.length; i++) {
      h1 = Math.imul(h1 ^ image[i], 0x01000193);
      h2 = Math.imul(h2 ^ image[i], 0x5bd1e995);
    }
    return "fnv:" + (h1 >>> 0).toString(16).padStart(8, "0") + (h2 >>> 0).toString(16).padStart(8, "0");
  }

  const toBase64 = (bytes) => {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const fromBase64 = (text) => Uint8Array.from(atob(text), (ch) => ch.charCodeAt(0));

  function encodeSave() {
    const size = M._cv_encode_save();
    return heap().slice(M._cv_save_file(), M._cv_save_file() + size);
  }
  function saveRam() { return heap().subarray(M._cv_save_ram(), M._cv_save_ram() + kSaveRamSize); }
  function saveRamChanged(c) {
    if (c.mustStore || !c.storedRam) return true;
    const now = saveRam();
    for (let i = 0; i < kSaveRamSize; i++) if (now[i] !== c.storedRam[i]) return true;
    return false;
  }

  // The save also goes into localStorage, synchronously, each time it is
  // stored: a page that goes (a reload, a navigation, the browser quitting)
  // before IndexedDB has completed leaves it there, and the next start takes
  // it when it is newer than IndexedDB's record.
  const fallbackKey = (key) => "corvane.save." + key;
  function keepFallback(c, data, time) {
    try {
      localStorage.setItem(fallbackKey(c.key), JSON.stringify({ name: c.name, time, data: toBase64(data) }));
    } catch (e) { /* full or refused: IndexedDB alone keeps it */ }
  }
  function readFallback(key) {
    try {
      const r = JSON.parse(localStorage.getItem(fallbackKey(key)) || "null");
      return r && typeof r.time === "number" && typeof r.data === "string" ? { time: r.time, data: fromBase64(r.data) } : null;
    } catch (e) {
      return null;
    }
  }
  function dropFallback(key, time) {
    const r = readFallback(key);
    if (r && r.time <= time) localStorage.removeItem(fallbackKey(key));
  }

  // Stores the battery RAM when it differs from what IndexedDB holds. It
  // counts as stored once the transaction has completed; a store asked for
  // while one is under way follows it. True when this call stored it.
  async function storeSave() {
    const c = cart;
    if (!c || !c.battery) return false;
    if (c.storing) {
      await c.storing.catch(() => {});
      if (cart !== c) return false;
      return storeSave();
    }
    if (!saveRamChanged(c)) return false;
    const ram = saveRam().slice(), data = encodeSave(), time = Date.now();
    c.mustStore = false;
    keepFallback(c, data, time);
    c.storing = store.put(c.key, { name: c.name, data, time });
    try {
      await c.storing;
      c.storedRam = ram;
      c.failedAt = null;
      dropFallback(c.key, time);
      return true;
    } catch (e) {
      // Said once; the checks try again now and then, and localStorage
      // keeps the save meanwhile.
      c.mustStore = true;
      if (c.failedAt === null) showError("Cannot store the save: " + e.message);
      c.failedAt = Date.now();
      return false;
    } finally {
      c.storing = null;
    }
  }
  // Checked a few times a second: a game's save is stored soon after it
  // writes it, and a game that keeps writing is stored at this pace.
  setInterval(() => {
    const c = cart;
    if (!c || !c.battery || c.storing || (c.failedAt !== null && Date.now() - c.failedAt < kSaveRetry)) return;
    if (saveRamChanged(c)) storeSave();
  }, kSaveCheck);
  // The page going: the save into localStorage at once, IndexedDB as far as it gets.
  function saveBeforeLeaving() {
    if (!cart || !cart.battery || !saveRamChanged(cart)) return;
    keepFallback(cart, encodeSave(), Date.now());
    storeSave();
  }
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") saveBeforeLeaving();
  });
  // A hidden page runs no frames (the display sends no refreshes): the
  // sound output rests meanwhile.
  document.addEventListener("visibilitychange", () => {
    if (!sound.ctx) return;
    if (document.visibilityState === "hidden") sound.ctx.suspend();
    else if (sound.on) sound.ctx.resume();
  });
  window.addEventListener("pagehide", saveBeforeLeaving);

  // The stored save of an image: IndexedDB's record or localStorage's,
  // whichever is newer. { data, fromFallback } or null.
  async function storedSaveOf(key) {
    let record = null;
    try {
      record = await store.get(key);
    } catch (e) { /* no storage: only the fallback, if any */ }
    const fallback = readFallback(key);
    if (fallback && (!record || !(record.time >= fallback.time))) return { data: fallback.data, fromFallback: true };
    return record ? { data: record.data, fromFallback: false } : null;
  }

  // The files beside a cartridge, named as the desktop names them.
  function stemOf(name) { return name.replace(/\.[^.\/\\]*$/, ""); }
  function saveName(name) { return stemOf(name) + ".srm"; }

  // Offers bytes as a file to keep: through the system's share sheet where
  // the browser has one that takes files, else as a download.
  async function offerFile(bytes, fileName) {
    if (navigator.share && navigator.canShare) {
      const file = new File([bytes], fileName, { type: "application/octet-stream" });
      let can = false;
      try {
        can = navigator.canShare({ files: [file] });
      } catch (e) { /* no sharing of files here */ }
      if (can) {
        try {
          await navigator.share({ files: [file], title: fileName });
          return "shared";
        } catch (e) {
          // The player closed the share sheet: nothing more to do.
          if (e && e.name === "AbortError") return "cancelled";
        }
      }
    }
    download(bytes, fileName);
    return "downloaded";
  }
  function download(bytes, fileName) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  $("export").addEventListener("click", async () => {
    if (!cart || !cart.battery) return;
    await storeSave();
    await offerFile(encodeSave(), saveName(cart.name));
  });
  $("import").addEventListener("click", async () => {
    if (!cart || !cart.battery) return;
    if (!(await mayReplaceGame("Import a save? " + cart.name + " starts again with it, and the play since its last save state is lost.",
                               "Choose the save…"))) return;
    $("import-input").click();
  });
  $("import-input").addEventListener("change", async (e) => {
    const file = e.target.files[0];
    e.target.value = "";
    if (file && cart) await importSave(new Uint8Array(await file.arrayBuffer()), file.name);
  });

  // What a file to import is: { save } a save file of ours, { raw } the
  // 8192 bytes of battery RAM other emulators keep, or null.
  function readSaveFile(data) {
    if (data.length === 0 || data.length > M._cv_save_file_room()) return data.length === kSaveRamSize ? { raw: data } : null;
    heap().set(data, M._cv_save_file());
    const kind = M._cv_save_file_kind(data.length);
    return kind === 1 ? { save: data } : kind === 2 ? { raw: data } : null;
  }

  // Imports a save file (ours, or a raw 8192-byte battery RAM file): the
  // cartridge starts afresh with it, as a game reads its battery RAM at
  // power-on, and it is stored. Anything else is refused and changes nothing.
  // The save it replaces is kept, so that one action brings it back.
  async function importSave(data, fileName) {
    if (!cart || !cart.battery) return false;
    const c = cart;
    const given = readSaveFile(data);
    if (!given) {
      showError("Cannot import " + fileName + ": it is neither a save file of this page (" + saveName(c.name) +
                ") nor a battery RAM file of 8192 bytes (it has " + data.length + "). The save is unchanged.");
      return false;
    }
    const replaced = encodeSave();
    try {
      await store.put(c.key + "#replaced", { name: c.name, data: replaced, time: Date.now() });
    } catch (e) { /* kept in memory below all the same */ }
    if (!(await start(c.image, c.name, given))) return false;
    await storeSave();
    const undo = async () => {
      if (!cart || cart.key !== c.key) return;
      await start(c.image, c.name, { save: replaced });
      await storeSave();
      setStatus("The save from before the import is back for " + c.name);
    };
    setStatus("Imported " + fileName + " for " + c.name);
    showNotice("info", "Imported " + fileName + " for " + c.name + ". The save it replaced is kept.",
               [{ label: "Bring back the replaced save", run: undo }, { label: "OK" }]);
    return true;
  }
  // ---- Save states: ten slots per cartridge ---------------------------------
  // A slot's record: { name, slot, data, picture, time }. data is the
  // machine state, in the format the desktop and the runner read; picture
  // is the 256x240 frame it was taken after, which no state holds, kept so
  // that a loaded state shows its picture at once rather than a frame later.
  let slot = Math.min(kStateSlots - 1, Math.max(0, Number(localStorage.getItem("corvane.slot")) || 0));
  let filledSlots = new Set();

  function slotKey(c, n) { return c.key + "#" + n; }
  function stateName(name, n) { return stemOf(name) + ".st" + n; }

  // The machine state now, with its picture; null before the first frame.
  function takeState() {
    const room = M._cv_state_capacity();
    const ptr = M._malloc(Math.max(1, room));
    const size = M._cv_save_state(ptr, room);
    const data = heap().slice(ptr, ptr + size);
    M._free(ptr);
    if (!size) return null;
    const frame = M._cv_frame_buffer();
    return { data, picture: heap().slice(frame, frame + M._cv_frame_buffer_size()) };
  }

  // Restores a state and shows its picture when one is given. null when it
  // was restored, else the machine's reason for refusing it: a refused state
  // changes nothing and the game goes on.
  function putState(data, picture, restore = M._cv_restore_state) {
    if (!(data instanceof Uint8Array)) data = new Uint8Array(0);
    const ptr = M._malloc(Math.max(1, data.length));
    heap().set(data, ptr);
    const status = restore(ptr, data.length);
    M._free(ptr);
    if (status !== 0) return M.UTF8ToString(M._cv_state_error_text());
    if (picture instanceof Uint8Array && picture.length === M._cv_frame_buffer_size()) {
      heap().set(picture, M._cv_frame_buffer());
      M._cv_show_frame();
    }
    drawScreen();
    return null;
  }

  async function saveState(n) {
    if (!cart) return false;
    const c = cart;
    const state = takeState();
    if (!state) {
      setStatus("No state to save yet: no frame has run");
      return false;
    }
    try {
      await store.put(slotKey(c, n), { name: c.name, slot: n, data: state.data, picture: state.picture,
                                       time: Date.now() }, "states");
    } catch (e) {
      showError("Cannot store state " + n + ": " + e.message);
      return false;
    }
    if (cart !== c) return false;
    filledSlots.add(n);
    showSlots();
    setStatus("State " + n + " saved");
    return true;
  }

  async function loadState(n) {
    if (!cart) return false;
    const c = cart;
    let record;
    try {
      record = await store.get(slotKey(c, n), "states");
    } catch (e) {
      showError("Cannot read state " + n + ": " + e.message);
      return false;
    }
    if (cart !== c) return false;
    if (!record) {
      setStatus("State " + n + " is empty");
      return false;
    }
    const refused = putState(record.data, record.picture);
    if (refused) {
      showError("Cannot load state " + n + ": " + refused);
      return false;
    }
    setStatus("State " + n + " loaded");
    return true;
  }

  function pickSlot(n) {
    slot = n;
    localStorage.setItem("corvane.slot", String(n));
    showSlots();
    setStatus("Slot " + n + (filledSlots.has(n) ? " · a state is saved" : " · empty"));
  }

  function showSlots() {
    const list = $("slot");
    for (const option of list.options) {
      const n = Number(option.value);
      option.textContent = "Slot " + n + (filledSlots.has(n) ? " ✓" : "");
    }
    list.value = String(slot);
  }

  // Which slots of the cartridge hold a state, read once it starts.
  async function findFilledSlots(c) {
    let keys = [];
    try {
      keys = await store.keys(IDBKeyRange.bound(c.key + "#", c.key + "#\uffff"), "states");
    } catch (e) { /* no storage: every slot shows empty */ }
    if (cart !== c) return;
    filledSlots = new Set(keys.map((k) => Number(k.slice(c.key.length + 1))));
    showSlots();
  }

  function holdRewind(on) {
    if (on === held.rewind) return;
    held.rewind = on;
    if (on) rewound = 0;
    else if (rewound > 0) setStatus("Rewound " + (rewound / kFps).toFixed(1) + " s");
  }

  // The rewind and fast-forward buttons act while a finger or the mouse
  // holds them, as the keys do.
  function holdFast(on) { held.fast = on; }
  for (const [id, hold] of [["rewind", holdRewind], ["fast", holdFast]]) {
    const button = $(id);
    const release = () => {
      button.classList.remove("pressed");
      hold(false);
    };
    button.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      button.setPointerCapture(e.pointerId);
      button.classList.add("pressed");
      hold(true);
    });
    for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) button.addEventListener(type, release);
  }

  $("slot").addEventListener("change", (e) => {
    pickSlot(Number(e.target.value));
    e.target.blur();
  });
  $("save-state").addEventListener("click", () => saveState(slot));
  $("load-state").addEventListener("click", () => loadState(slot));
  $("export-state").addEventListener("click", async () => {
    if (!cart) return;
    const c = cart, n = slot;
    let record = null;
    try {
      record = await store.get(slotKey(c, n), "states");
    } catch (e) { /* reported below as empty */ }
    if (!record) {
      setStatus("State " + n + " is empty: nothing to export");
      return;
    }
    await offerFile(record.data, stateName(c.name, n));
  });
  $("import-state").addEventListener("click", () => $("import-state-input").click());
  $("import-state-input").addEventListener("change", async (e) => {
    const file = e.target.files[0];
    e.target.value = "";
    if (file && cart) await importState(new Uint8Array(await file.arrayBuffer()), file.name);
  });

  // Imports a state file (the desktop's NAME.st0-9, the runner's
  // --save-state): the game goes on from it, and it is kept in the slot
  // picked now. A state the machine refuses is neither loaded nor kept.
  async function importState(data, fileName) {
    if (!cart) return false;
    const c = cart, n = slot;
    const refused = putState(data, null);
    if (refused) {
      showError("Cannot import " + fileName + ": " + refused);
      return false;
    }
    try {
      await store.put(slotKey(c, n), { name: c.name, slot: n, data, picture: null, time: Date.now() }, "states");
    } catch (e) {
      showError("Cannot store state " + n + ": " + e.message);
      return false;
    }
    if (cart === c) {
      filledSlots.add(n);
      showSlots();
    }
    setStatus("Imported " + fileName + " into slot " + n);
    return true;
  }

  // ---- Loading a cartridge --------------------------------------------------
  // Starts an image with its stored save, or with the one given: { save }
  // a save file, { raw } 8192 bytes of battery RAM. A file that does not
  // load leaves the running game as it was.
  let loadCount = 0;
  async function start(image, name, given) {
    try {
      return await startImage(image, name, given);
    } finally {
      loadCount++;
    }
  }
  async function startImage(image, name, given) {
    // The running cartridge's save is stored and it stops while the next
    // one is made ready; what it was is kept, to go on with should the next
    // one not load.
    const previous = cart;
    let before = null;
    if (previous) {
      await storeSave();
      before = { state: takeState(), ram: saveRam().slice() };
    }
    cart = null;
    const key = await imageKey(image);
    const stored = given === undefined ? await storedSaveOf(key) : null;
    if (!loadImage(image)) {
      const reason = M.UTF8ToString(M._cv_error_text());
      if (previous) {
        resume(previous, before);
        showError("Cannot open " + name + ": " + reason + "\n" + previous.name + " goes on.");
      } else {
        M._cv_rewind_stop();
        ctx2d.fillRect(0, 0, canvas.width, canvas.height);
        $("offer").classList.remove("hidden");
        showCartButtons();
        showError("Cannot open " + name + ": " + reason);
      }
      return false;
    }
    const c = { name, image, key, battery: M._cv_has_battery() === 1, played: false,
                storedRam: null, mustStore: false, storing: null, failedAt: null };
    cart = c;
    // Rewind starts empty with each cartridge; without the memory for it
    // the game plays on and Backspace finds nothing to go back to.
    M._cv_rewind_start(kRewindFrames, kRewindBudget);
    filledSlots = new Set();
    showSlots();
    findFilledSlots(c);
    let restored = false;
    if (c.battery) {
      const data = given ? given.save : stored && stored.data;
      if (given && given.raw) {
        saveRam().set(given.raw.subarray(0, kSaveRamSize));
        restored = true;
      } else if (data && data.length) {
        const room = M._cv_save_file_room();
        heap().set(data.subarray(0, room), M._cv_save_file());
        M._cv_restore_save(Math.min(data.length, room));
        restored = true;
      }
      // What IndexedDB holds: a save given here or found only in
      // localStorage is stored at the next check.
      c.storedRam = saveRam().slice();
      c.mustStore = !!given || !!(stored && stored.fromFallback);
    }
    clock.start = null;
    setPause(false);
    localStorage.setItem("corvane.visited", "1");
    $("offer").classList.add("hidden");
    showCartButtons();
    setStatus(name + (c.battery ? (restored ? " · save restored" : " · battery save") : ""));
    drawScreen();
    return true;
  }

  function loadImage(image) {
    const ptr = M._malloc(Math.max(1, image.length));
    heap().set(image, ptr);
    const status = M._cv_load(ptr, image.length);
    M._free(ptr);
    return status === 0;
  }

  // Back to the game that ran before a file that did not load: its image
  // again, then its state (which holds its battery RAM), or its battery RAM
  // alone when no frame had run. The rewind ring, which the machine keeps
  // across loads, goes on with it.
  function resume(previous, before) {
    loadImage(previous.image);
    if (before.state) {
      putState(before.state.data, before.state.picture, M._cv_resume_state);
    } else {
      saveRam().set(before.ram);
      drawScreen();
    }
    cart = previous;
    clock.start = null;
    showCartButtons();
  }

  function showCartButtons() {
    $("export").disabled = $("import").disabled = !(cart && cart.battery);
    for (const id of ["slot", "save-state", "load-state", "export-state", "import-state", "rewind", "fast", "pause",
                      "reset"]) {
      $(id).disabled = !cart;
    }
  }

  // Whether the running game may be replaced: at once when nothing of it
  // would be lost, else when the player says so.
  async function mayReplaceGame(question, yes) {
    if (!cart || !cart.played) return true;
    return ask(question, yes);
  }

  async function openFile(file) {
    if (!file) return false;
    const image = new Uint8Array(await file.arrayBuffer());
    const started = await start(image, file.name);
    if (started) offerLibrary(cart);
    return started;
  }

  function demoImage() {
    const text = atob(window.CorvaneDemoImage || "");
    const image = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) image[i] = text.charCodeAt(i);
    return image;
  }
  function startDemo() { return start(demoImage(), "demo.nes"); }

  const fileInput = $("file-input");
  fileInput.addEventListener("change", async () => {
    const file = fileInput.files[0];
    fileInput.value = "";
    await openFile(file);
  });
  for (const id of ["open", "offer-open"]) $(id).addEventListener("click", () => fileInput.click());
  for (const id of ["demo", "offer-demo"]) {
    $(id).addEventListener("click", async () => {
      if (await mayReplaceGame("Start the demo? " + (cart && cart.name) + " stops, and the play since its last save state is lost.",
                               "Start the demo")) await startDemo();
    });
  }

  // Drag and drop anywhere on the page.
  document.addEventListener("dragover", (e) => {
    e.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", (e) => {
    if (e.relatedTarget === null) document.body.classList.remove("dragging");
  });
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    document.body.classList.remove("dragging");
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file) openFile(file);
  });

  // ---- The library: recently played cartridges ------------------------------
  // Kept in IndexedDB by the image's hash, with the name and the time last
  // played, once the player has agreed (asked at the first cartridge opened;
  // the setting changes it later).
  async function keepInLibrary(c) {
    try {
      await store.put(c.key, { name: c.name, image: c.image, time: Date.now() }, "library");
    } catch (e) {
      showError("Cannot keep " + c.name + " in the library: " + e.message);
    }
    showLibrary();
  }
  function offerLibrary(c) {
    const choice = settings.get("library", "");
    if (choice === "on") {
      keepInLibrary(c);
    } else if (choice === "") {
      showNotice("question", "Keep " + c.name + " in this browser's library, so that it starts again with one tap? " +
                 "Cartridges you open later are kept too (Settings changes this).", [
        { label: "Keep my cartridges", run: () => { settings.set("library", "on"); showSettings(); if (cart === c) keepInLibrary(c); } },
        { label: "No", run: () => { settings.set("library", "off"); showSettings(); } },
      ]);
    }
  }
  async function libraryEntries() {
    try {
      const keys = await store.keys(undefined, "library");
      const records = await store.all("library");
      return records.map((r, i) => ({ key: keys[i], name: r.name, image: r.image, time: r.time }))
        .sort((a, b) => b.time - a.time);
    } catch (e) {
      return [];
    }
  }
  async function playFromLibrary(entry) {
    if (!(await mayReplaceGame("Start " + entry.name + "? " + (cart && cart.name) +
                               " stops, and the play since its last save state is lost.", "Start " + entry.name))) return false;
    closeOverlays();
    const started = await start(entry.image, entry.name);
    if (started) await keepInLibrary(cart);
    return started;
  }
  // The list in the library panel, newest first; the welcome screen offers
  // it when it holds anything.
  async function showLibrary() {
    const entries = await libraryEntries();
    const list = $("library-list");
    list.textContent = "";
    for (const entry of entries) {
      const item = document.createElement("li");
      const play = document.createElement("button");
      play.className = "play";
      play.textContent = entry.name;
      const when = document.createElement("span");
      when.className = "when";
      when.textContent = "played " + new Date(entry.time).toLocaleString();
      play.appendChild(when);
      play.addEventListener("click", () => playFromLibrary(entry));
      const remove = document.createElement("button");
      remove.className = "remove";
      remove.textContent = "Remove";
      remove.title = "Remove " + entry.name + " from the library (its saves and states stay)";
      remove.addEventListener("click", async () => {
        try {
          await store.remove(entry.key, "library");
        } catch (e) {
          showError("Cannot remove " + entry.name + ": " + e.message);
        }
        showLibrary();
      });
      item.append(play, remove);
      list.appendChild(item);
    }
    $("library-empty").classList.toggle("hidden", entries.length > 0);
    $("offer-library").classList.toggle("hidden", entries.length === 0);
    return entries.length;
  }
  for (const id of ["library", "offer-library"]) {
    $(id).addEventListener("click", () => {
      $("settings-panel").classList.add("hidden");
      $("library-panel").classList.remove("hidden");
      showLibrary();
    });
  }
  $("library-close").addEventListener("click", () => $("library-panel").classList.add("hidden"));

  // ---- Pause, full screen, settings -------------------------------------------
  function setPause(on) {
    userPaused = !!on && !!cart;
    $("pause").textContent = userPaused ? "Go on" : "Pause";
    $("pause").classList.toggle("on", userPaused);
  }
  function togglePause() {
    if (!cart) return;
    setPause(!userPaused);
    setStatus(userPaused ? "Paused · Esc or P goes on" : cart.name);
  }
  $("pause").addEventListener("click", togglePause);

  // The console's reset button: the game starts again with its RAM and
  // battery save kept (holding Backspace goes back across it).
  function softReset() {
    if (!cart) return;
    M._cv_soft_reset();
    setStatus(cart.name + " · reset");
  }
  $("reset").addEventListener("click", softReset);

  // Full screen keeps the way the device is held: the page lays itself out
  // for both, so the orientation it has is locked rather than changed.
  async function toggleFullScreen() {
    if (document.fullscreenElement) {
      if (screen.orientation && screen.orientation.unlock) {
        try { screen.orientation.unlock(); } catch (e) { /* nothing locked */ }
      }
      await document.exitFullscreen().catch(() => {});
      return;
    }
    const root = document.documentElement;
    if (!root.requestFullscreen) {
      showError("Full screen is not available in this browser");
      return;
    }
    const held = screen.orientation && screen.orientation.type;
    try {
      await root.requestFullscreen({ navigationUI: "hide" });
    } catch (e) {
      showError("Cannot go full screen: " + e.message);
      return;
    }
    if (held && screen.orientation.lock) screen.orientation.lock(held).catch(() => {});
  }
  $("fullscreen").addEventListener("click", toggleFullScreen);
  document.addEventListener("fullscreenchange", () => {
    $("fullscreen").classList.toggle("on", !!document.fullscreenElement);
    fitScreen();
  });
  // A double tap (or double click) on the picture.
  let lastTap = null;
  $("screen-area").addEventListener("pointerup", (e) => {
    if (e.target.closest("button")) return;
    const now = performance.now();
    if (lastTap && now - lastTap.time < kDoubleTapMs && Math.hypot(e.clientX - lastTap.x, e.clientY - lastTap.y) < 40) {
      lastTap = null;
      toggleFullScreen();
    } else {
      lastTap = { time: now, x: e.clientX, y: e.clientY };
    }
  });

  function showSettings() {
    $("set-view").value = view;
    $("set-volume").value = String(Math.round(volume() * 100));
    $("set-haptics").checked = haptics;
    $("set-control-size").value = String(clampSetting("control-size", 60, 150, 100));
    $("set-control-opacity").value = String(clampSetting("control-opacity", 20, 100, 100));
    $("set-control-autohide").checked = settings.get("control-autohide", "on") !== "off";
    $("set-library").checked = settings.get("library", "") === "on";
  }
  $("settings").addEventListener("click", () => {
    showSettings();
    $("library-panel").classList.add("hidden");
    $("settings-panel").classList.toggle("hidden");
  });
  $("settings-close").addEventListener("click", () => $("settings-panel").classList.add("hidden"));
  $("set-view").addEventListener("change", (e) => setView(e.target.value));
  $("set-volume").addEventListener("input", (e) => {
    settings.set("volume", e.target.value);
    if (sound.gain) sound.gain.gain.value = volume();
  });
  $("set-haptics").addEventListener("change", (e) => {
    haptics = e.target.checked;
    settings.set("haptics", haptics ? "on" : "off");
  });
  for (const name of ["control-size", "control-opacity"]) {
    $("set-" + name).addEventListener("input", (e) => {
      settings.set(name, e.target.value);
      applyControls();
    });
  }
  $("set-control-autohide").addEventListener("change", (e) => {
    settings.set("control-autohide", e.target.checked ? "on" : "off");
    if (!e.target.checked) showControls();
  });
  $("set-library").addEventListener("change", (e) => settings.set("library", e.target.checked ? "on" : "off"));
  // A setting once changed gives the focus back, so the keys go to the game again.
  for (const el of $("settings-panel").querySelectorAll("input, select")) el.addEventListener("change", () => el.blur());

  // Closes the panels and the message over the page; true when one was open.
  function closeOverlays() {
    let closed = false;
    for (const id of ["notice", "settings-panel", "library-panel"]) {
      if (!$(id).classList.contains("hidden")) closed = true;
    }
    hideNotice();
    $("settings-panel").classList.add("hidden");
    $("library-panel").classList.add("hidden");
    return closed;
  }

  // A clicked button gives the focus back, so Enter and the arrows go to
  // the game and never press the button again.
  for (const button of document.querySelectorAll("button")) {
    button.addEventListener("click", () => button.blur());
  }

  // ---- Start-up ---------------------------------------------------------------
  window.addEventListener("resize", fitScreen);
  setView(view);
  applyControls();
  showSoundButton();
  showSettings();
  showLibrary();
  if (!localStorage.getItem("corvane.visited")) $("offer-first").classList.remove("hidden");
  else $("offer-first").classList.add("hidden");

  const ready = CorvaneMachine().then(async (module) => {
    M = module;
    setStatus("Open a cartridge, or drop one on the page");
    requestAnimationFrame(refresh);
    if (location.hash === "#demo") await startDemo();
  }).catch((e) => {
    showError("The machine cannot start in this browser: " + e);
    throw e;
  });
  window.addEventListener("hashchange", () => { if (M && location.hash === "#demo") startDemo(); });

  // The page keeps working offline once visited (not from file://, where
  // there is nothing to cache and no service worker).
  if ("serviceWorker" in navigator && location.protocol.startsWith("http")) {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }

  // ---- For scripts and tests: the same paths the page itself uses ------------
  const b64 = toBase64;
  window.corvane = {
    ready,
    setPaused(value) { paused = !!value; },
    step(n) { if (cart) advance(n); return M ? M._cv_frames_run() : 0; },
    pad() { pollGamepads(); return keyBits | touchBits | padBits; },
    // The canvas as shown: 240x320 in the handheld view, 256x240 in the console view.
    screenPixels() { return b64(ctx2d.getImageData(0, 0, canvas.width, canvas.height).data); },
    pad2() { pollGamepads(); return pad2Bits; },
    view() { return view; },
    paused() { return userPaused; },
    softReset,
    libraryNames() { return libraryEntries().then((entries) => entries.map((e) => e.name)); },
    framePixels() {
      const ptr = M._cv_frame_rgba();
      return b64(heap().subarray(ptr, ptr + kFrameWidth * kFrameHeight * 4));
    },
    workRam() { const p = M._cv_work_ram(); return b64(heap().subarray(p, p + 0x800)); },
    saveRam() { const p = M._cv_save_ram(); return b64(heap().subarray(p, p + 0x2000)); },
    cartridge() { return cart && { name: cart.name, key: cart.key, battery: cart.battery }; },
    loadCount() { return loadCount; },
    framesDue,
    captureSound(on) { soundCapture = on ? [] : null; },
    capturedSound() {
      const parts = soundCapture || [];
      const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
      let at = 0;
      for (const p of parts) { all.set(p, at); at += p.length; }
      return b64(all);
    },
    soundOutput() {
      if (!sound.ctx) return null;
      return { state: sound.ctx.state, rate: sound.ctx.sampleRate, sent: sound.sent, volume: sound.gain.gain.value,
               kind: sound.port ? "worklet" : sound.queue ? "script-processor" : "starting" };
    },
    // True when the battery RAM as it stands is stored (by this call or before it).
    async storeSave() {
      await storeSave();
      return !!cart && cart.battery && !cart.storing && !saveRamChanged(cart);
    },
    async storedSave() {
      const r = cart && (await store.get(cart.key));
      return r ? b64(r.data) : null;
    },
    async exportSave() {
      if (!cart || !cart.battery) return null;
      await storeSave();
      return b64(encodeSave());
    },
    startDemo,
    saveState,
    loadState,
    slot() { return slot; },
    async storedState(n) {
      const r = cart && (await store.get(slotKey(cart, n), "states"));
      return r ? b64(r.data) : null;
    },
    // Replaces the bytes of a stored state, the rest of its record kept.
    async writeStoredState(n, text) {
      const key = slotKey(cart, n);
      const r = await store.get(key, "states");
      r.data = Uint8Array.from(atob(text), (ch) => ch.charCodeAt(0));
      await store.put(key, r, "states");
    },
    rewindDepth() { return M._cv_rewind_depth(); },
    rewindBytes() { return M._cv_rewind_bytes(); },
    // Frames a second with nothing paced: the frames, the screen and the
    // sound as the page does them, timed over n frames.
    bench(n) {
      const t = performance.now();
      for (let i = 0; i < n; i++) runFrames(1);
      return (n * 1000) / (performance.now() - t);
    },
    // The same for the machine alone (with its screen copy and sound mixing).
    benchMachine(n) {
      const t = performance.now();
      for (let i = 0; i < n; i += 4) {
        M._cv_run_frames(Math.min(4, n - i));
        M._cv_sound_taken();
      }
      return (n * 1000) / (performance.now() - t);
    },
  };
})();
