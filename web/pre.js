// Runs before the game's main: the profile folder lives in IndexedDB (emscripten's
// IDBFS), read back before main starts and written after every settings save.
// Where the browser refuses storage (private browsing, a full disk) the game
// still runs, on a profile that lasts as long as the page, and the log says so.
var Module = typeof Module !== 'undefined' ? Module : {};
Module.arguments = Module.arguments || [];
Module.arguments.push('--data-dir', '/data');
(function () {
  // Only the log level may come from the address: a link must not change a profile.
  var params = new URLSearchParams(globalThis.location ? location.search : '');
  var level = params.get('log');
  if (level && /^(debug|info|warn|error)$/.test(level)) Module.arguments.push('--log-level', level);
})();

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/data');
  var persisted = true;
  try {
    FS.mount(IDBFS, {}, '/data');
  } catch (e) {
    persisted = false;
  }
  var busy = false, again = false;
  Module.profileWriting = function () { return busy || again; };
  Module.persistData = function () {
    if (!persisted) return;
    if (busy) { again = true; return; }
    busy = true;
    // One IndexedDB transaction: a tab closed part-way keeps the last good profile.
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) err_('cannot store the profile in the browser: ' + err);
      if (again) { again = false; Module.persistData(); }
    });
  };
  function err_(text) { (Module.printErr || console.error)(text); }
  if (!persisted) { err_('no browser storage; the profile lasts as long as the page'); return; }
  addRunDependency('profile');
  FS.syncfs(true, function (err) {
    if (err) {
      persisted = false;
      err_('browser storage refused (' + err + '); the profile lasts as long as the page');
    }
    removeRunDependency('profile');
  });
});
