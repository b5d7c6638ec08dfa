// The site around the page: it loads the program and the catalogue, takes
// a catalogue from a share link (?catalogue=URL), and installs the service
// worker that keeps the site for use with no network.
//
// The program (talvex.js, talvex.wasm) and the bundled catalogue come
// gzipped (.gz), so the first load is small on any static host, and are
// unpacked here with the browser's DecompressionStream; a host that sends
// them with Content-Encoding: gzip has unpacked them already, which their
// first bytes tell. The catalogue is also packed by columns
// (catalogue_pack.py says how); it is written back here byte for byte.
// Browsers without DecompressionStream get the plain files.
'use strict';

const talvexSite = (function () {
  const PACKED = typeof DecompressionStream === 'function';
  const SHARED_MOST_BYTES = 16 * 1024 * 1024;
  const SHARED_WAIT_MS = 30000;

  async function fetchBytes(name) {
    const response = await fetch(name);
    if (!response.ok) {
      const error = new Error(name + ': HTTP ' + response.status);
      error.status = response.status;
      throw error;
    }
    return new Uint8Array(await response.arrayBuffer());
  }

  async function gunzip(bytes) {
    if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes;
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // --- the program ------------------------------------------------------
  function runScript(text, name) {
    return new Promise((resolve, reject) => {
      const url = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
      const script = document.createElement('script');
      script.src = url;
      script.onload = () => { URL.revokeObjectURL(url); resolve(); };
      script.onerror = () => { URL.revokeObjectURL(url); reject(new Error(name + ' did not run')); };
      document.head.appendChild(script);
    });
  }

  // The program compiled once; every run is a new instance of it.
  async function loadProgram() {
    const suffix = PACKED ? '.gz' : '';
    const [js, wasm] = await Promise.all([
      fetchBytes('talvex.js' + suffix).then(gunzip),
      fetchBytes('talvex.wasm' + suffix).then(gunzip),
    ]);
    const module = await WebAssembly.compile(wasm);
    await runScript(js, 'talvex.js');
    return {
      create: window.createTalvex,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then(
          (instance) => receive(instance, module),
          (error) => talvexPage.setStatus('talvex could not start: ' + error));
        return {};
      },
    };
  }

  // --- the bundled catalogue ----------------------------------------------
  function formatNumber(value, decimals) {
    const sign = value < 0 ? '-' : '';
    const a = Math.abs(value);
    if (decimals === 0) return sign + a;
    const scale = 10 ** decimals;
    return sign + Math.floor(a / scale) + '.' + String(a % scale).padStart(decimals, '0');
  }

  // The catalogue's bytes from talvex.dat.gz, unzipped (catalogue_pack.py).
  function unpackCatalogue(p) {
    if (p.length < 5 || String.fromCharCode(p[0], p[1], p[2], p[3]) !== 'TVXC')
      throw new Error('not a packed catalogue');
    if (p[4] === 0) return p.slice(5);
    const view = new DataView(p.buffer, p.byteOffset, p.byteLength);
    let pos = 5;
    const headLength = view.getUint32(pos, true);
    pos += 4;
    const head = p.subarray(pos, pos + headLength);
    pos += headLength;
    const rows = view.getUint32(pos, true), columns = p[pos + 4], end = p[pos + 5] ? '\r\n' : '\n';
    pos += 6;
    const specs = [];
    for (let c = 0; c < columns; c++, pos += 6)
      specs.push({ decimals: p[pos], size: p[pos + 1], base: view.getInt32(pos + 2, true) });
    const values = specs.map((s) => new Float64Array(rows).fill(s.base));
    const most = Math.max(...specs.map((s) => s.size));
    for (let k = 0; k < most; k++)
      specs.forEach((s, c) => {
        if (k >= s.size) return;
        if (pos + rows > p.length) throw new Error('packed catalogue cut short');
        const column = values[c], weight = 2 ** (8 * k);
        for (let i = 0; i < rows; i++) column[i] += p[pos + i] * weight;
        pos += rows;
      });
    const lines = new Array(rows);
    const fields = new Array(columns);
    for (let i = 0; i < rows; i++) {
      for (let c = 0; c < columns; c++) fields[c] = formatNumber(values[c][i], specs[c].decimals);
      lines[i] = fields.join(' ') + end;
    }
    const records = new TextEncoder().encode(lines.join(''));
    const out = new Uint8Array(head.length + records.length);
    out.set(head);
    out.set(records, head.length);
    return out;
  }

  async function loadBundled() {
    const name = 'talvex.dat';
    try {
      if (!PACKED) return { bytes: await fetchBytes(name), name };
      return { bytes: unpackCatalogue(await gunzip(await fetchBytes(name + '.gz'))), name };
    } catch (e) {
      // No catalogue beside the page: the program says so itself.
      const notice = e.status === 404 || e instanceof TypeError ? '' : 'The bundled catalogue could not be read: ' + e.message;
      return { bytes: null, name, notice };
    }
  }

  // --- share links: ?catalogue=URL -----------------------------------------
  // The address is only ever fetched as data (no credentials, no referrer)
  // and its bytes only written to the program's file system as talvex.dat:
  // nothing of it is run or shown as markup. Only http and https are taken,
  // at most SHARED_MOST_BYTES. A failure is told in words, and the program
  // then finds no talvex.dat and reports its own load error.
  class Refused extends Error {}

  // Types that are surely no text catalogue. Servers often send .dat files
  // as application/octet-stream, so the bytes are looked at too.
  const NOT_TEXT = /^(image|audio|video|font|model)\/|^application\/(pdf|zip|gzip|x-gzip|x-tar|x-bzip2|x-xz|x-7z-compressed|wasm|vnd\.)/;
  function looksBinary(bytes) {
    // UTF-16 text has NUL bytes too, after its byte order mark.
    if ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff)) return false;
    return bytes.subarray(0, 4096).indexOf(0) >= 0;
  }
  const megabytes = (n) => (n / (1024 * 1024)).toFixed(1) + ' MB';
  const HTML = /^text\/html|^application\/xhtml/;
  // Why bytes of that type are surely no catalogue ('' when they may be
  // one): for a shared catalogue and a file opened on the page alike.
  function refusal(bytes, type) {
    type = (type || '').toLowerCase();
    if (NOT_TEXT.test(type)) return 'is not text but ' + type.split(';')[0];
    if (HTML.test(type)) return 'is a web page (' + type.split(';')[0] + '), not a catalogue';
    if (looksBinary(bytes)) return 'is not text (it holds NUL bytes)';
    return '';
  }

  async function readLimited(response, controller) {
    const reader = response.body.getReader();
    const parts = [];
    let total = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > SHARED_MOST_BYTES) {
        controller.abort();
        throw new Refused('is too large: more than ' + megabytes(SHARED_MOST_BYTES) + ', the most a shared catalogue may have');
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(total);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  async function fetchShared(url) {
    const controller = new AbortController();
    let late = false;
    const timer = setTimeout(() => { late = true; controller.abort(); }, SHARED_WAIT_MS);
    const tooLate = () => new Refused('did not come within ' + SHARED_WAIT_MS / 1000 + ' s');
    const options = { credentials: 'omit', referrerPolicy: 'no-referrer', cache: 'no-cache', redirect: 'follow' };
    try {
      let response;
      try {
        response = await fetch(url, { ...options, mode: 'cors', signal: controller.signal });
      } catch (e) {
        if (late) throw tooLate();
        // Out of reach, or the server does not let other pages read it
        // (CORS): a request that asks to read nothing tells the two apart.
        let reached = false;
        try {
          await fetch(url, { ...options, mode: 'no-cors', cache: 'no-store', signal: controller.signal });
          reached = true;
        } catch (e2) {
          reached = false;
        }
        throw new Refused(reached
          ? 'was refused: its server does not let other pages read it (no CORS header Access-Control-Allow-Origin)'
          : 'could not be reached (no network, or no such server)');
      }
      if (response.status === 404 || response.status === 410)
        throw new Refused('was not found (HTTP ' + response.status + ')');
      if (!response.ok)
        throw new Refused('could not be fetched: HTTP ' + response.status + ' ' + response.statusText);
      const type = (response.headers.get('Content-Type') || '').toLowerCase();
      if (NOT_TEXT.test(type))
        throw new Refused('is not text but ' + type.split(';')[0]);
      if (HTML.test(type))
        throw new Refused('is a web page (' + type.split(';')[0] + '), not a catalogue');
      const length = Number(response.headers.get('Content-Length'));
      if (length > SHARED_MOST_BYTES)
        throw new Refused('is too large: ' + megabytes(length) + ' (a shared catalogue may have at most '
                          + megabytes(SHARED_MOST_BYTES) + ')');
      const bytes = await readLimited(response, controller);
      const why = refusal(bytes, '');
      if (why) throw new Refused(why);
      return bytes;
    } catch (e) {
      if (e instanceof Refused) throw e;
      if (late) throw tooLate();
      throw new Refused('could not be read: ' + e.message);
    } finally {
      clearTimeout(timer);
      controller.abort();
    }
  }

  // The name a shared catalogue goes by: the last part of its address's
  // path, decoded where it decodes (a bare % stays as it is).
  function fileName(url) {
    const last = url.pathname.split('/').pop() || '';
    let name = last;
    try {
      name = decodeURIComponent(last);
    } catch (e) {
      // Not percent-encoded text (100%.dat): the name as written.
    }
    return name || url.host;
  }

  async function loadShared(address) {
    const name = 'talvex.dat';
    let url;
    try {
      url = new URL(address, location.href);
    } catch (e) {
      return { bytes: null, name, notice: 'The shared catalogue "' + address + '" is not a web address.' };
    }
    const say = (why) => ({ bytes: null, name, notice: 'The shared catalogue ' + url.href + ' ' + why + '.' });
    if (url.protocol !== 'https:' && url.protocol !== 'http:')
      return say('is not loaded: only http and https addresses are');
    if (url.username || url.password)
      return say('is not loaded: an address with a user name or password is not');
    if (location.protocol === 'https:' && url.protocol === 'http:')
      return say('is not loaded: this page is https, and browsers load no http files into it');
    talvexPage.setStatus('fetching the catalogue from ' + url.host);
    try {
      const bytes = await fetchShared(url.href);
      const file = fileName(url);
      return { bytes, name: file, notice: '' };
    } catch (e) {
      return say(e instanceof Refused ? e.message : 'could not be loaded: ' + e);
    }
  }

  // --- the service worker ---------------------------------------------------
  function installWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    const hadOne = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadOne) talvexPage.showNotice('A new version of talvex is ready: reload the page to use it.');
    });
    navigator.serviceWorker.register('talvex_sw.js').catch((e) => console.warn('service worker: ' + e));
  }

  // The page's own scripts (talvex_page.js, talvex_controls.js), packed
  // as the program is, run in order.
  const PAGE_SCRIPTS = ['talvex_page.js', 'talvex_controls.js'];
  async function loadPage() {
    const suffix = PACKED ? '.gz' : '';
    const texts = await Promise.all(PAGE_SCRIPTS.map((name) => fetchBytes(name + suffix).then(gunzip)));
    for (let i = 0; i < texts.length; i++) await runScript(texts[i], PAGE_SCRIPTS[i]);
  }

  // Words in the status line before the page's scripts run.
  function sayError(text) {
    const status = document.getElementById('status');
    status.textContent = text;
    status.classList.add('error');
  }

  // Opened from a file (file://), the page can fetch nothing: it says so,
  // and how to serve the folder instead.
  const SERVE = 'python3 -m http.server --bind 127.0.0.1 8000';
  function openedFromFile() {
    sayError('talvex cannot start from a file: it needs a web server');
    // Nothing here can work: the console stays empty, the controls do nothing.
    document.getElementById('console').hidden = true;
    for (const id of ['open', 'fullscreen']) document.getElementById(id).disabled = true;
    const notice = document.getElementById('notice');
    notice.classList.add('error');
    const command = document.createElement('code');
    command.textContent = SERVE;
    notice.append('This page was opened as a file, and browsers load no program into a page from file:// '
                  + 'addresses. Serve its folder: in that folder run ', command,
                  ' and open http://127.0.0.1:8000/ in the browser.');
    notice.hidden = false;
  }

  async function start() {
    if (location.protocol === 'file:') {
      openedFromFile();
      return;
    }
    try {
      await loadPage();
    } catch (e) {
      sayError('talvex could not be loaded: ' + e.message);
      return;
    }
    talvexPage.wire();
    talvexControls.wire(talvexPage.input);
    talvexPage.setStatus('loading the program');
    // An empty share link (?catalogue=) is the bundled catalogue.
    const shared = new URLSearchParams(location.search).get('catalogue');
    const catalogue = shared ? loadShared(shared) : loadBundled();
    let program;
    try {
      program = await loadProgram();
    } catch (e) {
      talvexPage.setStatus('talvex could not be loaded: ' + e.message, true);
      return;
    }
    talvexPage.useProgram(program);
    const c = await catalogue;
    talvexPage.startRun(c.bytes, c.name, c.notice);
    installWorker();
  }

  return { start, unpackCatalogue, refusal };
})();

talvexSite.start();
