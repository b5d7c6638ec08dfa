// The page's other ways to fly, besides the keyboard and the mouse: touch
// controls, a gamepad (the Gamepad API), and the screen kept awake while
// flying. Each hands its input to the program as the keyboard and the mouse
// do (talvexPage.input): key codes into the queue, motion in counts of the
// mouse driver, buttons held. The page's "how to fly" shows the ways this
// device has.
'use strict';

const talvexControls = (function () {
  const $ = (id) => document.getElementById(id);

  // A drag on the picture is mouse motion: 4 counts a CSS pixel. The
  // flight turns 0.001 rad a count, so a swipe across a phone held upright
  // (360 to 412 CSS pixels) turns 1.44 to 1.65 rad: about a quarter turn.
  const COUNTS_PER_PIXEL = 4;
  // The stick at full deflection turns 1 rad/s (1000 counts a second), as
  // the terminal's edge turning does; a little deflection does nothing.
  const STICK_COUNTS_PER_SECOND = 1000;
  const DEAD_ZONE = 0.15;
  // Keys the controls send.
  const ENTER = 13, SPACE = 32, ESC = 27;
  // Mouse buttons.
  const LEFT = 1, RIGHT = 2;

  let input;

  function hasWay(way) { document.body.classList.add('has-' + way); }

  // --- touch ----------------------------------------------------------
  function isTouch(e) { return e.pointerType === 'touch' || e.pointerType === 'pen'; }

  // Dragging anywhere on the flight's stage but its buttons turns: the
  // picture and the black around it. Only the first finger steers.
  function wireDrag(stage) {
    let drag = null;
    stage.addEventListener('pointerdown', (e) => {
      if (!isTouch(e)) return;
      input.touched();
      hasWay('touch');
      if (drag || e.target.closest('button')) return;
      e.preventDefault();
      // A tap while the autopilot flies takes the flight over.
      if (input.autopilotFlies()) input.tap();
      drag = { id: e.pointerId, x: e.clientX, y: e.clientY };
      if (stage.setPointerCapture) stage.setPointerCapture(e.pointerId);
    });
    stage.addEventListener('pointermove', (e) => {
      if (!drag || e.pointerId !== drag.id) return;
      if (input.state === 'flying')
        input.motion((e.clientX - drag.x) * COUNTS_PER_PIXEL, (e.clientY - drag.y) * COUNTS_PER_PIXEL);
      drag.x = e.clientX;
      drag.y = e.clientY;
    });
    const end = (e) => { if (drag && e.pointerId === drag.id) drag = null; };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) stage.addEventListener(type, end);
    stage.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  // Faster and Slower act as the mouse's left and right button while a
  // finger (or the mouse) holds them.
  const holding = { faster: new Set(), slower: new Set() };
  function touchButtons() {
    return (holding.faster.size ? LEFT : 0) | (holding.slower.size ? RIGHT : 0);
  }
  function wireHold(button, set) {
    const update = () => {
      button.classList.toggle('held', set.size > 0);
      input.setButtons('touch', touchButtons());
    };
    button.addEventListener('pointerdown', (e) => {
      if (isTouch(e)) input.touched();
      e.preventDefault();
      if (button.setPointerCapture) button.setPointerCapture(e.pointerId);
      set.add(e.pointerId);
      update();
    });
    const release = (e) => {
      if (set.delete(e.pointerId)) update();
    };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(type, release);
  }

  // A button acts as it is pressed (pointerdown), not at the click that
  // may follow: a tap just after a swipe gets no click at all. The
  // keyboard's Enter or space on it still clicks (a click of detail 0).
  function onPress(button, act) {
    button.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      if (isTouch(e)) input.touched();
      e.preventDefault();
      act();
    });
    button.addEventListener('click', (e) => { if (e.detail === 0) act(); });
  }

  // End asks for a second tap within a few seconds, so a thumb that slips
  // off Faster does not end the flight.
  const END_ASKS_MS = 3000;
  function wireEnd(button) {
    let asked = 0;
    let timer = 0;
    const calm = () => {
      asked = 0;
      button.classList.remove('asking');
      button.textContent = 'End';
    };
    onPress(button, () => {
      clearTimeout(timer);
      if (asked && performance.now() - asked < END_ASKS_MS) {
        calm();
        input.key(ESC);
        return;
      }
      asked = performance.now();
      button.classList.add('asking');
      button.textContent = 'End?';
      timer = setTimeout(calm, END_ASKS_MS);
    });
    input.onState((state) => { if (state !== 'flying') calm(); });
  }

  // A tap on the console passes the key wait, as a key does (Enter, as
  // the end of piped input does natively); so does the Fly button.
  function wireTap(consoleEl) {
    let down = null;
    consoleEl.addEventListener('pointerdown', (e) => {
      if (!isTouch(e)) return;
      input.touched();
      hasWay('touch');
      down = { id: e.pointerId, x: e.clientX, y: e.clientY };
    });
    consoleEl.addEventListener('pointerup', (e) => {
      if (!down || e.pointerId !== down.id) return;
      const moved = Math.hypot(e.clientX - down.x, e.clientY - down.y);
      down = null;
      if (moved < 12 && input.state === 'waiting') input.key(ENTER);
    });
    consoleEl.addEventListener('pointercancel', () => { down = null; });
  }

  function wireTouch() {
    wireDrag($('stage'));
    wireHold($('faster'), holding.faster);
    wireHold($('slower'), holding.slower);
    onPress($('stop'), () => input.key(SPACE));
    wireEnd($('end'));
    onPress($('fly'), () => input.key(ENTER));
    wireTap($('console'));
    input.onState((state) => {
      $('fly').hidden = state !== 'waiting';
      // On a phone the Fly button may be below the screen's end.
      if (state === 'waiting' && document.body.classList.contains('has-touch'))
        $('fly').scrollIntoView({ block: 'nearest' });
      if (state !== 'flying') {
        holding.faster.clear();
        holding.slower.clear();
        for (const b of [$('faster'), $('slower')]) b.classList.remove('held');
        input.setButtons('touch', 0);
      }
    });
  }

  // --- gamepad ----------------------------------------------------------
  // Read when the program reads its input (once a frame in flight). In the
  // standard mapping: the left stick turns and tilts as the mouse does
  // (pulled toward you it tilts up), the right trigger or shoulder is the
  // left mouse button (faster), the left ones the right button (slower),
  // the lower face button is space (stop) and Start is Esc (end). Any
  // button passes the key wait, and after the end any button flies again
  // (the pads are then read on the page's own, as the program reads
  // nothing). A reading that is no finite number (a pad's fault) counts as
  // the stick at rest.
  const PAD = { A: 0, LEFT_SHOULDER: 4, RIGHT_SHOULDER: 5, LEFT_TRIGGER: 6, RIGHT_TRIGGER: 7, START: 9 };
  const padButtonsBefore = new Map();  // pad index -> buttons pressed at the last reading
  let padReadAt = null;
  function pressed(button, i) {
    if (!button) return false;
    if (i === PAD.LEFT_TRIGGER || i === PAD.RIGHT_TRIGGER) return button.value > 0.5;
    return button.pressed;
  }
  function padPressed(i) {
    if (input.state === 'ended') input.flyAgain();
    else if (input.state === 'waiting') input.key(ENTER);
    else if (input.state === 'flying' && i === PAD.A) input.key(SPACE);
    else if (input.state === 'flying' && i === PAD.START) input.key(ESC);
  }
  function readPads(now) {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    const seconds = padReadAt === null ? 0 : Math.min(0.1, (now - padReadAt) / 1000);
    padReadAt = now;
    let bits = 0;
    for (const pad of pads) {
      if (!pad || pad.connected === false) continue;
      hasWay('gamepad');
      const axis = (v) => (Number.isFinite(v) ? Math.max(-1, Math.min(1, v)) : 0);
      const x = axis(pad.axes[0]), y = axis(pad.axes[1]);
      const deflection = Math.hypot(x, y);
      if (deflection > DEAD_ZONE && input.state === 'flying') {
        const scale = Math.min(1, (deflection - DEAD_ZONE) / (1 - DEAD_ZONE)) / deflection
          * STICK_COUNTS_PER_SECOND * seconds;
        input.motion(x * scale, y * scale);
      }
      const down = Array.from(pad.buttons, pressed);
      const before = padButtonsBefore.get(pad.index) || [];
      down.forEach((p, i) => { if (p && !before[i]) padPressed(i); });
      padButtonsBefore.set(pad.index, down);
      if (down[PAD.RIGHT_TRIGGER] || down[PAD.RIGHT_SHOULDER]) bits |= LEFT;
      if (down[PAD.LEFT_TRIGGER] || down[PAD.LEFT_SHOULDER]) bits |= RIGHT;
    }
    input.setButtons('gamepad', input.state === 'flying' ? bits : 0);
  }
  // After the end the page reads the pads itself, a few times a second.
  const PAD_READ_ENDED_MS = 50;
  function readPadsWhileEnded() {
    let timer = 0;
    input.onState((state) => {
      clearInterval(timer);
      timer = 0;
      if (state === 'ended' && navigator.getGamepads)
        timer = setInterval(() => readPads(performance.now()), PAD_READ_ENDED_MS);
    });
  }

  // --- the screen kept awake while flying -------------------------------
  let wakeLock = null;
  let wantAwake = false;
  async function keepAwake(on) {
    wantAwake = on;
    if (!navigator.wakeLock) return;
    if (on && !wakeLock && document.visibilityState === 'visible') {
      try {
        const lock = await navigator.wakeLock.request('screen');
        lock.addEventListener('release', () => { if (wakeLock === lock) wakeLock = null; });
        wakeLock = lock;
        if (!wantAwake) keepAwake(false);
      } catch (e) {
        // Refused (battery saver, no permission): the flight goes on.
      }
    } else if (!on && wakeLock) {
      const lock = wakeLock;
      wakeLock = null;
      lock.release().catch(() => {});
    }
  }

  // --- what this device has ----------------------------------------------
  function noteDevice() {
    const media = (q) => window.matchMedia && window.matchMedia(q).matches;
    const touch = media('(pointer: coarse)') || (navigator.maxTouchPoints > 0 && !media('(any-pointer: fine)'));
    if (touch) hasWay('touch');
    // A fine pointer, or nothing told at all (as a desktop may): the mouse
    // and the keys.
    if (media('(any-pointer: fine)') || !touch) {
      hasWay('mouse');
      hasWay('keys');
    }
    document.addEventListener('keydown', () => hasWay('keys'), { once: true });
    const mouseSeen = () => {
      if (input.touchedRecently()) return;  // the browser's mouse after a touch
      hasWay('mouse');
      document.removeEventListener('mousemove', mouseSeen);
    };
    document.addEventListener('mousemove', mouseSeen);
    window.addEventListener('gamepadconnected', () => hasWay('gamepad'));
  }

  return {
    wire(pageInput) {
      input = pageInput;
      noteDevice();
      wireTouch();
      input.onPoll(readPads);
      readPadsWhileEnded();
      input.onState((state) => keepAwake(state === 'flying'));
      document.addEventListener('visibilitychange', () => { if (wantAwake) keepAwake(true); });
    },
    COUNTS_PER_PIXEL,
    STICK_COUNTS_PER_SECOND,
  };
})();
