// The program's side of the web PC: each call hands over to the page's PC
// (Module.talvexRun, set by talvex_page.js for every run of the program).
mergeInto(LibraryManager.library, {
  talvex_page_console_write: function (text, length) {
    Module.talvexRun.consoleWrite(HEAPU8.slice(text, text + length));
  },
  talvex_page_console_clear: function () {
    Module.talvexRun.consoleClear();
  },
  talvex_page_set_mode: function (mode) {
    Module.talvexRun.setMode(mode);
  },
  talvex_page_set_palette: function (rgb) {
    Module.talvexRun.setPalette(HEAPU8.slice(rgb, rgb + 768));
  },
  talvex_page_set_keys: function (json) {
    Module.talvexRun.setKeys(JSON.parse(UTF8ToString(json)));
  },
  talvex_page_present: function (frame) {
    Module.talvexRun.present(HEAPU8.subarray(frame, frame + 64000));
  },
  talvex_page_next_key: function () {
    return Module.talvexRun.nextKey();
  },
  talvex_page_next_host_key: function () {
    return Module.talvexRun.nextHostKey();
  },
  talvex_page_pointer: function (state) {
    var p = Module.talvexRun.pointer();
    var i = state >> 2;
    for (var k = 0; k < 6; k++)
      HEAP32[i + k] = p[k] | 0;
  },
  talvex_page_show_cursor: function (shown) {
    Module.talvexRun.showCursor(shown !== 0);
  },
  talvex_page_set_title: function (title) {
    Module.talvexRun.setTitle(UTF8ToString(title));
  },
  talvex_page_notice: function (text) {
    Module.talvexRun.notice(UTF8ToString(text));
  },
  talvex_page_hint: function (text) {
    Module.talvexRun.hint(UTF8ToString(text));
  },
  talvex_page_saved: function (path) {
    var name = UTF8ToString(path);
    var bytes = FS.readFile(name);
    // The page keeps the file now; the program's memory need not.
    FS.unlink(name);
    Module.talvexRun.saved(name.replace(/^.*\//, ''), bytes);
  },
  talvex_page_autopilot: function (state) {
    var a = Module.talvexRun.autopilot();
    var i = state >> 2;
    for (var k = 0; k < 4; k++)
      HEAP32[i + k] = a[k] | 0;
  },
  talvex_page_cancelled: function () {
    return Module.talvexRun.cancelled ? 1 : 0;
  },
  talvex_page_ended: function (status) {
    Module.talvexRun.ended(status);
  },
});
