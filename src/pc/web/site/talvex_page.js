// The page's PC for talvex: the text console, the mode 13h canvas, the
// keyboard and the pointer, and the runs of the program (the bundled
// catalogue first; a file chosen or dropped on the page starts it again).
// Touch, the gamepad and the screen's wake lock are in talvex_controls.js;
// loading the program and the catalogues in talvex_site.js.
//
// Each run is a fresh instance of the program (the createTalvex that
// talvex_site.js loaded) with the catalogue written into its file system as
// talvex.dat. The program pulls keys and pointer motion from here when it
// waits; nothing calls into the program from an event. Other input sources
// (touch, gamepad) reach it the same way, through the key queue and the
// pointer (talvexPage.input).
//
// Esc and pointer lock: while the pointer is locked the browser keeps the
// first Esc to itself and releases the lock instead. A lock released while
// the page keeps the focus, and not at the program's own request, is
// therefore taken as Esc (judged 50 ms after the release, since the focus
// may leave just after or just before the lock); an Esc key and a release arriving
// together count as one Esc. A lock lost with the focus (another window,
// another tab) is no Esc: a click on the picture takes the pointer again.
'use strict';

const talvexPage = (function () {
  const WIDTH = 320, HEIGHT = 200;
  const $ = (id) => document.getElementById(id);
  let consoleEl, stage, canvas, ctx, frameCanvas, frameCtx, frameImage, framePixels, statusEl, againButton, noticeEl;
  let stageNoticeEl, screenshotButton;

  // The key queue as the page fills it (codes 0..255) and the pointer.
  // Buttons are held by each source apart (bit 0 left, bit 1 right, bit 2
  // middle), and the program sees them all together.
  const keys = [];
  const pointer = { dx: 0, dy: 0, x: 0, y: 0 };
  const buttons = { mouse: 0, touch: 0, gamepad: 0 };
  // A tap on the picture while the autopilot flies: the middle button
  // (which the program does not use) for one reading, so the PC sees the
  // user's hand and gives the flight over.
  const MIDDLE = 4;
  let tapped = false;
  let held = false;          // test hook: input is kept back while held
  let mode = 0x03;
  let cursorHidden = false;  // the program hid the cursor: a click locks the pointer
  let lockExitRequested = false;
  let lastEscape = { at: -1e9, source: '' };
  let focusChanges = 0;          // focus and visibility changes so far
  const RELEASE_JUDGED_MS = 50;  // how long after a lock release it is judged

  let run = null;            // the current run
  let catalogue = null;      // { bytes, name, notice } of the current run
  let program = null;        // { create, instantiateWasm } from talvex_site.js
  let shots = 0;             // screenshots downloaded

  // --- what the page is doing, in words ------------------------------
  // loading, waiting (the program waits for a key on the console), flying
  // (mode 13h), console (text mode after a flight), ended.
  let state = 'loading';
  let stateText = 'loading';
  const stateListeners = [];
  // An error's words show in the colour of an error.
  function setState(s, text, error) {
    if (s === state && text === stateText && statusEl.classList.contains('error') === !!error) return;
    state = s;
    stateText = text;
    statusEl.textContent = text;
    statusEl.classList.toggle('error', !!error);
    consoleEl.classList.toggle('waiting', s === 'waiting');
    for (const f of stateListeners) f(s);
  }
  let noteTimer = 0;
  function note(text) {  // a passing message in the status line
    statusEl.textContent = text;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { statusEl.textContent = stateText; }, 2500);
  }

  // --- console --------------------------------------------------------
  // Bytes gather in a buffer and reach the page at most once an animation
  // frame, and at once before the program waits for a key or changes mode,
  // so a catalogue of a million comment lines (a million dots) costs one
  // append, not a million growing copies and layouts. The view keeps the
  // last CONSOLE_KEPT characters; what the program wrote stays whole in
  // the run's transcript.
  const CONSOLE_KEPT = 1 << 20;
  function byteBuffer() {
    return {
      bytes: new Uint8Array(256),
      length: 0,
      push(b) {
        if (this.length + b.length > this.bytes.length) {
          let size = this.bytes.length;
          while (size < this.length + b.length) size *= 2;
          const bigger = new Uint8Array(size);
          bigger.set(this.bytes.subarray(0, this.length));
          this.bytes = bigger;
        }
        this.bytes.set(b, this.length);
        this.length += b.length;
      },
      take() {
        const out = this.bytes.slice(0, this.length);
        this.length = 0;
        return out;
      },
    };
  }
  let unshown = byteBuffer();
  let flushAsked = false;
  let decoder = new TextDecoder('utf-8');
  let shownLength = 0;  // characters in the console view
  function showText(bytes) {
    unshown.push(bytes);
    if (!flushAsked) {
      flushAsked = true;
      requestAnimationFrame(flushText);
    }
  }
  function flushText() {
    flushAsked = false;
    if (unshown.length === 0) return;
    // Control bytes other than tab and line end show as '?', as on a
    // terminal, so text from a catalogue cannot garble the page.
    const bytes = unshown.take();
    for (let i = 0; i < bytes.length; i++) {
      const c = bytes[i];
      if ((c < 0x20 && c !== 9 && c !== 10 && c !== 13) || c === 0x7f) bytes[i] = 0x3f;
    }
    let text = decoder.decode(bytes, { stream: true }).replace(/\r/g, '');
    if (text.length > CONSOLE_KEPT) text = text.slice(text.length - CONSOLE_KEPT);
    consoleEl.append(text);
    shownLength += text.length;
    while (shownLength > CONSOLE_KEPT && consoleEl.firstChild !== consoleEl.lastChild) {
      shownLength -= consoleEl.firstChild.textContent.length;
      consoleEl.firstChild.remove();
    }
    consoleEl.scrollTop = consoleEl.scrollHeight;
  }
  function clearText() {
    unshown.length = 0;
    shownLength = 0;
    consoleEl.textContent = '';
  }

  // --- screen ---------------------------------------------------------
  let lut = new Uint32Array(256);
  const shown = new Uint8Array(WIDTH * HEIGHT);  // the frame as the canvas shows it
  let shownWhole = false;                        // false: draw it all next time
  function setPalette(rgb) {
    for (let i = 0; i < 256; i++)
      lut[i] = (rgb[3 * i] | (rgb[3 * i + 1] << 8) | (rgb[3 * i + 2] << 16) | (0xff << 24)) >>> 0;
    shownWhole = false;
  }

  // Sharp pixels at any size: the frame is drawn at the largest whole
  // multiple of 320 across and of 200 down that fits the canvas's 4:3 box
  // in the screen's pixels (the two apart, since a pixel of mode 13h is
  // taller than wide), with no smoothing; the browser's last step to the
  // box is less than a pixel and unsmoothed too (image-rendering:
  // pixelated), so the picture holds the frame's colours and no others.
  function fitCanvas() {
    const box = canvas.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    const across = Math.max(1, Math.floor(box.width * dpr / WIDTH + 1e-6));
    const down = Math.max(1, Math.floor(box.height * dpr / HEIGHT + 1e-6));
    if (canvas.width !== across * WIDTH || canvas.height !== down * HEIGHT) {
      canvas.width = across * WIDTH;
      canvas.height = down * HEIGHT;
    }
    blit(0, HEIGHT);
  }
  function blit(top, rows) {
    const k = canvas.height / HEIGHT;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(frameCanvas, 0, top, WIDTH, rows, 0, top * k, canvas.width, rows * k);
  }
  // The rows from the first to the last that differ from what is shown,
  // or null when none does.
  function changedRows(frame) {
    if (!shownWhole) return [0, HEIGHT - 1];
    const aligned = (frame.byteOffset & 3) === 0;
    const a = aligned ? new Uint32Array(frame.buffer, frame.byteOffset, WIDTH * HEIGHT / 4) : frame;
    const b = aligned ? new Uint32Array(shown.buffer) : shown;
    const perRow = aligned ? WIDTH / 4 : WIDTH;
    const differs = (y) => {
      for (let i = y * perRow, end = i + perRow; i < end; i++)
        if (a[i] !== b[i]) return true;
      return false;
    };
    let top = 0;
    while (top < HEIGHT && !differs(top)) top++;
    if (top === HEIGHT) return null;
    let bottom = HEIGHT - 1;
    while (bottom > top && !differs(bottom)) bottom--;
    return [top, bottom];
  }
  // Only the band of rows that changed is converted to colours and drawn;
  // a frame like the last costs one comparison.
  function present(frame) {
    const band = changedRows(frame);
    if (band) {
      const [top, bottom] = band;
      for (let i = top * WIDTH, end = (bottom + 1) * WIDTH; i < end; i++)
        framePixels[i] = lut[frame[i]];
      shown.set(frame.subarray(top * WIDTH, (bottom + 1) * WIDTH), top * WIDTH);
      shownWhole = true;
      frameCtx.putImageData(frameImage, 0, 0, 0, top, WIDTH, bottom - top + 1);
      blit(top, bottom - top + 1);
    }
    // The run's first frame is one a screenshot can be of.
    if (run.frames++ === 0) screenshotButton.disabled = false;
    if (typeof window.talvexFrameHook === 'function')
      window.talvexFrameHook(frame.slice(), run.frames, performance.now());
  }
  function setMode(m) {
    flushText();
    mode = m;
    const graphics = m === 0x13;
    stage.hidden = !graphics;
    consoleEl.hidden = graphics;
    document.body.classList.toggle('flying', graphics);
    if (graphics) {
      framePixels.fill(lut[0]);
      shown.fill(0);
      shownWhole = false;
      frameCtx.putImageData(frameImage, 0, 0);
      fitCanvas();
      canvas.focus();
      setState('flying', 'flying');
    } else {
      showCursor(true);
      showStageNotice('');
      if (state === 'flying') setState('console', 'running');
    }
  }

  // --- pointer ----------------------------------------------------------
  function locked() { return document.pointerLockElement === canvas; }
  function showCursor(shown) {
    cursorHidden = !shown;
    if (shown && locked()) {
      lockExitRequested = true;
      document.exitPointerLock();
    }
  }
  // Raw motion where the browser offers it (one count a count of the
  // mouse, no pointer acceleration), the ordinary lock where it does not.
  let lockRaw = null;  // how the last lock was asked for: true raw, false plain
  function lockPointer() {
    const plain = () => {
      lockRaw = false;
      const q = canvas.requestPointerLock();
      if (q && q.catch) q.catch(() => {});
    };
    let p;
    try {
      p = canvas.requestPointerLock({ unadjustedMovement: true });
    } catch (e) {
      plain();
      return;
    }
    if (p && p.then) {
      lockRaw = true;
      p.catch(plain);
    } else {
      lockRaw = false;  // a browser whose lock takes no options
    }
  }
  const buttonBit = (b) => (b === 0 ? 1 : b === 2 ? 2 : b === 1 ? 4 : 0);
  let posX = 0, posY = 0;    // position in frame pixels (fractional)
  let inputLog = null;        // test hook: every pointer reading handed over
  const pollers = [];         // input sources read when the program reads
  let polledAt = -1e9;
  function poll() {
    const now = performance.now();
    if (now - polledAt < 2) return;
    polledAt = now;
    for (const f of pollers) f(now);
  }
  function takePointer() {
    poll();
    let dx = 0, dy = 0;
    if (!held) {
      dx = Math.trunc(pointer.dx);
      dy = Math.trunc(pointer.dy);
      pointer.dx -= dx;
      pointer.dy -= dy;
    }
    const reading = [dx, dy, buttons.mouse | buttons.touch | buttons.gamepad | (tapped ? MIDDLE : 0),
                     pointer.x, pointer.y, arrowsHeld];
    tapped = false;
    if (inputLog) inputLog.push(reading);
    return reading;
  }
  function noteMotion(e) {
    if (locked()) {
      pointer.dx += e.movementX;
      pointer.dy += e.movementY;
      const box = canvas.getBoundingClientRect();
      posX = Math.min(WIDTH - 1, Math.max(0, posX + e.movementX * WIDTH / box.width));
      posY = Math.min(HEIGHT - 1, Math.max(0, posY + e.movementY * HEIGHT / box.height));
    } else if (e.target === canvas) {
      const box = canvas.getBoundingClientRect();
      posX = Math.min(WIDTH - 1, Math.max(0, (e.clientX - box.left) * WIDTH / box.width));
      posY = Math.min(HEIGHT - 1, Math.max(0, (e.clientY - box.top) * HEIGHT / box.height));
    }
    pointer.x = Math.floor(posX);
    pointer.y = Math.floor(posY);
  }

  // One Esc for a key press and a lock release that come together.
  function escapeFrom(source) {
    const now = performance.now();
    const twin = lastEscape.source !== source && now - lastEscape.at < 500;
    lastEscape = { at: twin ? -1e9 : now, source: twin ? '' : source };
    return !twin;
  }

  // --- keyboard -------------------------------------------------------
  // The PC's table of named keys (Enter, the arrows, F1 ...), as the
  // program gives it at its start: name -> codes.
  let named = {};
  const browserKeeps = { F5: true, F11: true, F12: true };  // reload, full screen, tools
  function keyCodes(e) {
    if (e.key === 'Tab' && e.shiftKey) return [0, 15];
    if (e.key in named) return named[e.key];
    if (e.ctrlKey && !e.altKey && /^[a-zA-Z]$/.test(e.key)) return [e.key.toLowerCase().charCodeAt(0) - 96];
    if (e.key.length === 1 && !e.metaKey && (!e.ctrlKey || e.altKey)) {
      const c = e.key.charCodeAt(0);
      return c < 256 ? [c] : null;
    }
    return null;
  }
  // Arrow keys held turn the view (the PC moves the mouse while they are).
  const arrowBits = { ArrowLeft: 1, ArrowRight: 2, ArrowUp: 4, ArrowDown: 8 };
  let arrowsHeld = 0;
  // The host's own keys, for the PC: 1 full screen, 2 screenshot, 3 recording.
  const hostKeys = [];
  const HOST_SCREENSHOT = 2, HOST_RECORD = 3;
  let printScreenDown = false;
  function onKeyDown(e) {
    if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (e.key === 'PrintScreen') {
      e.preventDefault();
      printScreenDown = true;
      if (!e.repeat) hostKeys.push(e.ctrlKey ? HOST_RECORD : HOST_SCREENSHOT);
      return;
    }
    if (!run || run.status !== null || e.isComposing) return;
    // Ctrl+F5, and Ctrl+F6, Ctrl+Shift+F5 or Ctrl+Alt+F5, where the system
    // keeps PrintScreen.
    if ((e.key === 'F5' || e.key === 'F6') && e.ctrlKey) {
      e.preventDefault();
      if (!e.repeat) hostKeys.push(e.key === 'F6' || e.altKey || e.shiftKey ? HOST_RECORD : HOST_SCREENSHOT);
      return;
    }
    // Tab walks the page's controls but in flight; Enter and space on a
    // control are that control's.
    if (e.key === 'Tab' && mode !== 0x13) return;
    if ((e.key === 'Enter' || e.key === ' ') && e.target instanceof Element
        && e.target.closest('button, a, input')) return;
    if (e.key in arrowBits) arrowsHeld |= arrowBits[e.key];
    const codes = keyCodes(e);
    if (!codes) return;
    if (!(e.key in browserKeeps) && !(e.ctrlKey && !e.altKey)) e.preventDefault();
    if (e.key === 'Escape' && !escapeFrom('key')) return;
    keys.push(...codes);
  }
  function onKeyUp(e) {
    if (e.key in arrowBits) arrowsHeld &= ~arrowBits[e.key];
    // Some systems deliver PrintScreen only as it is let go.
    if (e.key === 'PrintScreen') {
      e.preventDefault();
      if (!printScreenDown) hostKeys.push(e.ctrlKey ? HOST_RECORD : HOST_SCREENSHOT);
      printScreenDown = false;
    }
  }

  // --- full screen and screenshots -------------------------------------
  // Full screen is of the whole page, so it shows what the page shows:
  // the console at the key wait and after the end, the picture filling it
  // while flying.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  // The frame as it looked on a 4:3 screen: each pixel a block of 5 x 6.
  function screenshotCanvas() {
    const big = document.createElement('canvas');
    big.width = WIDTH * 5;
    big.height = HEIGHT * 6;
    const c = big.getContext('2d');
    c.imageSmoothingEnabled = false;
    c.drawImage(frameCanvas, 0, 0, big.width, big.height);
    return big;
  }
  // The PC writes the pictures (the same indexed PNG as everywhere); the
  // page asks for one and hands what the PC made to the browser.
  function screenshot() { if (run && run.frames > 0) hostKeys.push(HOST_SCREENSHOT); }
  function download(name, bytes) {
    const type = name.endsWith('.gif') ? 'image/gif' : 'image/png';
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    shots++;
    if (typeof window.talvexDownloadHook === 'function') window.talvexDownloadHook(name, bytes);
  }

  // --- runs -----------------------------------------------------------
  function resetMachine() {
    keys.length = 0;
    hostKeys.length = 0;
    arrowsHeld = 0;
    pointer.dx = pointer.dy = 0;
    buttons.mouse = buttons.touch = buttons.gamepad = 0;
    if (locked()) { lockExitRequested = true; document.exitPointerLock(); }
    cursorHidden = false;
    clearText();
    decoder = new TextDecoder('utf-8');
    consoleEl.hidden = false;
    stage.hidden = true;
    document.body.classList.remove('flying');
    showStageNotice('');
    screenshotButton.disabled = true;
    mode = 0x03;
  }

  // The page's notice under the controls (a share link's failure, a new
  // version); error: in the colour of an error.
  function showNotice(text, error) {
    noticeEl.textContent = text || '';
    noticeEl.hidden = !text;
    noticeEl.classList.toggle('error', !!error);
  }
  // The PC's notice over the bottom of the flight's picture, where it is
  // seen in full screen and on a phone's stage too; never in the frame.
  function showStageNotice(text) {
    stageNoticeEl.textContent = text || '';
    stageNoticeEl.hidden = !text;
  }

  // The program's end in words.
  function endedWords(status) {
    if (status === 1) return 'flight ended: Esc';
    if (status === 0) return 'ended: no catalogue to fly through (status 0)';
    return 'ended: status ' + status;
  }

  // ?autopilot in the page's address: the autopilot flies each run
  // (?autopilot=SEED: with that seed, the same flight every time).
  // A minute without a key at the key wait, and the autopilot flies (the
  // attract mode) until the user takes over. (Tests shorten it with
  // window.talvexAttractMs.)
  function autopilotAsked() {
    const attract = typeof window.talvexAttractMs === 'number' ? window.talvexAttractMs : 60000;
    const params = new URLSearchParams(window.location.search);
    if (!params.has('autopilot')) return [0, 0, 0, attract];
    const seed = params.get('autopilot');
    return /^[0-9]{1,10}$/.test(seed) && Number(seed) <= 4294967295 ? [1, 1, Number(seed), attract] : [1, 0, 0, attract];
  }
  // What the PC says of who flies, shown in the status line for as long as
  // it says it.
  const flightSayings = /^(autopilot: |the stars are behind you)/;
  // On a touch screen the autopilot's notice speaks of touch.
  function forThisDevice(said) {
    if (!document.body.classList.contains('has-touch')) return said;
    if (/^autopilot: /.test(said)) return 'autopilot: tap or move to take over';
    if (/^the stars are behind you/.test(said)) return 'the stars are behind you: drag to turn round';
    return said;
  }

  function startRun(bytes, name, notice) {
    if (run) run.cancelled = true;
    showStageNotice('');
    resetMachine();
    catalogue = { bytes, name, notice };
    showNotice(notice);
    const transcript = byteBuffer();
    const r = {
      cancelled: false,
      status: null,
      frames: 0,
      transcript,   // every console byte, as the program wrote it
      name,
      live() { return !r.cancelled && run === r; },
      consoleWrite(b) {
        if (!r.live()) return;
        transcript.push(b);
        showText(b);
      },
      consoleClear() { if (r.live()) clearText(); },
      setMode(m) { if (r.live()) setMode(m); },
      setPalette(rgb) { if (r.live()) setPalette(rgb); },
      present(frame) { if (r.live()) present(frame); },
      nextKey() {
        if (!r.live()) return -1;
        // The key wait is told before the pads are read, so a button
        // pressed as it began passes it.
        if (mode !== 0x13) {
          flushText();
          if (state !== 'waiting')
            setState('waiting', autopilotAsked()[0] ? 'the autopilot flies in a moment: press a key or tap to fly yourself'
                                                   : 'press a key or tap to fly');
        }
        poll();
        if (held || keys.length === 0) return -1;
        return keys.shift();
      },
      nextHostKey() {
        if (!r.live() || hostKeys.length === 0) return 0;
        return hostKeys.shift();
      },
      pointer() { return r.live() ? takePointer() : [0, 0, 0, 0, 0, 0]; },
      setKeys(table) { if (r.live()) named = table; },
      autopilot() { return autopilotAsked(); },
      setTitle(text) {
        if (!r.live()) return;
        document.title = text;
        // What the PC notes in passing (a picture saved, a recording) shows
        // in the status line too.
        const said = text.replace(/^talvex - /, '');
        if (/^(saved|recording|not recording|nothing recorded|screenshot not saved)/.test(said)) note(said);
        else if (mode === 0x13 && state === 'flying') {
          const saying = flightSayings.test(said) ? forThisDevice(said) : '';
          setState('flying', saying || 'flying');
        }
      },
      // The PC's hint while the key wait lasts, in the status line; the
      // status before it comes back with the key. At the key wait before
      // the flight the page says it its own way already, touch included.
      hint(text) {
        if (!r.live()) return;
        if (text && state === 'waiting') return;
        if (text) {
          if (r.beforeHint === undefined) r.beforeHint = statusEl.textContent;
          setState(state, text);
        } else if (r.beforeHint !== undefined) {
          setState(state, r.beforeHint);
          r.beforeHint = undefined;
        }
      },
      saved(name, bytes) { if (r.live()) download(name, bytes); },
      // What the PC tells over the picture (a capture saved, the autopilot,
      // an empty sky); the PC says when it goes.
      notice(text) { if (r.live()) showStageNotice(forThisDevice(text)); },
      showCursor(shown) { if (r.live()) showCursor(shown); },
      ended(status) {
        if (!r.live()) return;
        r.status = status;
        flushText();
        setMode(0x03);
        setState('ended', endedWords(status));
        screenshotButton.disabled = true;  // the picture is gone with the program
        againButton.hidden = false;
        againButton.focus();
      },
    };
    run = r;
    againButton.hidden = true;
    setState('loading', 'loading ' + name + (bytes ? '' : ' (not found)'));
    program.create({
      talvexRun: r,
      instantiateWasm: program.instantiateWasm,
      preRun: [function (M) {
        if (bytes) M.FS.writeFile('/talvex.dat', bytes);
      }],
      onAbort: (what) => { if (r.live()) setState('ended', 'talvex stopped: ' + what, true); },
      print: (t) => console.log(t),
      printErr: (t) => console.warn(t),
    }).catch((err) => {
      if (r.live()) setState('ended', 'talvex could not start: ' + err, true);
    });
    return r;
  }

  // A file opened or dropped is judged as a shared catalogue is
  // (talvexSite.refusal): one that is surely no catalogue is told in words,
  // and the program then finds no talvex.dat.
  function startWithFile(file) {
    if (!file) return;
    file.arrayBuffer().then((buf) => {
      const bytes = new Uint8Array(buf);
      const why = typeof talvexSite === 'object' ? talvexSite.refusal(bytes, file.type) : '';
      if (why) startRun(null, file.name, 'The catalogue ' + file.name + ' ' + why + '.');
      else startRun(bytes, file.name, '');
    });
  }

  function wire() {
    consoleEl = $('console');
    stage = $('stage');
    canvas = $('screen');
    statusEl = $('status');
    againButton = $('again');
    noticeEl = $('notice');
    stageNoticeEl = $('stage-notice');
    screenshotButton = $('screenshot');
    ctx = canvas.getContext('2d', { alpha: false, desynchronized: true });
    frameCanvas = document.createElement('canvas');
    frameCanvas.width = WIDTH;
    frameCanvas.height = HEIGHT;
    frameCtx = frameCanvas.getContext('2d', { willReadFrequently: true });
    frameImage = frameCtx.createImageData(WIDTH, HEIGHT);
    framePixels = new Uint32Array(frameImage.data.buffer);
    canvas.tabIndex = 0;

    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('keyup', onKeyUp);
    document.addEventListener('mousemove', noteMotion);
    canvas.addEventListener('mousedown', (e) => {
      e.preventDefault();
      canvas.focus();
      if (input.touchedRecently()) return;  // the browser's mouse after a touch
      if (cursorHidden && !locked()) {
        // This click takes the pointer; it is no button press.
        lockPointer();
        return;
      }
      buttons.mouse |= buttonBit(e.button);
    });
    document.addEventListener('mouseup', (e) => { buttons.mouse &= ~buttonBit(e.button); });
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    document.addEventListener('pointerlockchange', () => {
      if (locked()) return;
      buttons.mouse = 0;
      if (lockExitRequested) {
        lockExitRequested = false;
        return;
      }
      if (mode !== 0x13 || !run || run.status !== null)
        return;
      // The browser releases the lock a few milliseconds before the page
      // loses the focus to another window or tab (or just after), so the
      // release counts as Esc only when the page had the focus then, kept
      // it for a moment after, and the moment was not stretched by the
      // page being in the background.
      if (!document.hasFocus() || document.visibilityState !== 'visible')
        return;
      const released = performance.now();
      const changes = focusChanges;
      const r = run;
      setTimeout(() => {
        if (run !== r || r.status !== null || mode !== 0x13 || locked()) return;
        const kept = focusChanges === changes && performance.now() - released < 10 * RELEASE_JUDGED_MS;
        if (kept && escapeFrom('lock')) keys.push(27);
      }, RELEASE_JUDGED_MS);
    });
    const focusChanged = () => { focusChanges++; };
    window.addEventListener('blur', () => { focusChanged(); arrowsHeld = 0; });
    window.addEventListener('focus', focusChanged);
    document.addEventListener('visibilitychange', focusChanged);
    new ResizeObserver(() => { if (!stage.hidden) fitCanvas(); }).observe(canvas);

    $('open').addEventListener('click', () => $('choose').click());
    $('choose').addEventListener('change', (e) => { startWithFile(e.target.files[0]); e.target.value = ''; });
    $('fullscreen').addEventListener('click', toggleFullscreen);
    $('screenshot').addEventListener('click', screenshot);
    againButton.addEventListener('click', flyAgain);
    document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      document.body.classList.remove('dragging');
      startWithFile(e.dataTransfer.files[0]);
    });
  }

  function flyAgain() {
    if (catalogue && run && run.status !== null) startRun(catalogue.bytes, catalogue.name, catalogue.notice);
  }

  // Other input sources (touch, gamepad) hand their input to the program
  // here, as the keyboard and the mouse do: key codes into the queue,
  // motion in counts, buttons held.
  let lastTouch = -1e9;
  const input = {
    key(...codes) {
      if (run && run.status === null) keys.push(...codes);
    },
    motion(dx, dy) {
      pointer.dx += dx;
      pointer.dy += dy;
    },
    setButtons(source, bits) { buttons[source] = bits; },
    get state() { return state; },
    onState(f) { stateListeners.push(f); },
    onPoll(f) { pollers.push(f); },
    touched() { lastTouch = performance.now(); },
    touchedRecently() { return performance.now() - lastTouch < 1000; },
    flyAgain,
    tap() { tapped = true; },
    autopilotFlies() { return state === 'flying' && /^autopilot: /.test(stateText); },
  };

  return {
    wire,
    useProgram(p) { program = p; },
    startRun,
    showNotice,
    showStageNotice,
    setStatus(text, error) { setState(state, text, error); },
    input,
    // For tests and scripts that drive the page.
    get run() { return run; },
    hold(on) { held = !!on; },
    pendingKeys() { return keys.slice(); },
    pendingMotion() { return [pointer.dx, pointer.dy]; },
    logPointer(on) { inputLog = on ? [] : null; },
    get pointerLog() { return inputLog; },
    get lockRaw() { return lockRaw; },
    get catalogueBytes() { return catalogue ? catalogue.bytes : null; },
    transcript() { return run ? run.transcript.bytes.slice(0, run.transcript.length) : new Uint8Array(0); },
    get frameCanvas() { return frameCanvas; },
    screenshotCanvas,
  };
})();
