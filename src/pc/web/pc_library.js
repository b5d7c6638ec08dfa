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
  talvex_page_present: function (frame) {
    Module.talvexRun.present(HEAPU8.subarray(frame, frame + 64000));
  },
  talvex_page_next_key: function () {
    return Module.talvexRun.nextKey();
  },
  talvex_page_pointer: function (state) {
    var p = Module.talvexRun.pointer();
    var i = state >> 2;
    HEAP32[i] = p[0];
    HEAP32[i + 1] = p[1];
    HEAP32[i + 2] = p[2];
    HEAP32[i + 3] = p[3];
    HEAP32[i + 4] = p[4];
  },
  talvex_page_show_cursor: function (shown) {
    Module.talvexRun.showCursor(shown !== 0);
  },
  talvex_page_cancelled: function () {
    return Module.talvexRun.cancelled ? 1 : 0;
  },
  talvex_page_ended: function (status) {
    Module.talvexRun.ended(status);
  },
});
