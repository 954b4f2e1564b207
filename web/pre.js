// The page's side of the game (joined to the emscripten output by --pre-js): the URL options as
// the command line, the saves on IndexedDB, the loading bar and what the page shows at the end.
(function () {
  // ?autoplay=levels&levels=0-0 -> --autoplay=levels --levels=0-0; ?headless -> --headless.
  // "steps" is the page's own: how many fixed frames a scripted or autoplayed run plays each
  // time the browser draws (default 1). ?replay=URL fetches a recording (one the desktop wrote,
  // say) from beside the page and plays it, as --replay plays a file.
  var args = [];
  var replayUrl = null, replayFile = null;
  new URLSearchParams(window.location.search).forEach(function (value, key) {
    if (key === 'steps') {
      Module.skySteps = parseInt(value, 10) || 1;
      return;
    }
    if (key === 'replay' && value !== '') {
      replayUrl = value;
      var name = value.split(/[?#]/)[0].split('/').pop().replace(/[^A-Za-z0-9._-]/g, '_');
      replayFile = '/replays/' + (/^[A-Za-z0-9]/.test(name) ? name : 'recording.replay');
      args.push('--replay=' + replayFile);
      return;
    }
    args.push(value === '' ? '--' + key : '--' + key + '=' + value);
  });
  Module.arguments = args;
  Module.canvas = document.getElementById('canvas');
  Module.print = function (text) { console.log(text); };
  Module.printErr = function (text) { console.error(text); };

  var bar = document.getElementById('bar');
  var status = document.getElementById('status');
  Module.setStatus = function (text) {
    // emscripten reports "Downloading data... (done/total)".
    var m = text.match(/\((\d+(\.\d+)?)\/(\d+)\)/);
    if (m && bar) bar.style.width = (100 * parseInt(m[1], 10) / parseInt(m[3], 10)) + '%';
    if (status) status.textContent = text ? 'Loading…' : '';
  };

  // The home folder holds the saved values, settings and consent answer: on IndexedDB, read in
  // before the game starts and written through after each commit.
  var home = '/home/web_user';
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdirTree(home);
    FS.mount(IDBFS, {}, home);
    addRunDependency('skyrescue-saves');
    FS.syncfs(true, function (err) {
      if (err) console.error('skyrescue: the saved games could not be read: ' + err);
      removeRunDependency('skyrescue-saves');
    });
  });
  if (replayUrl) {
    Module.preRun.push(function () {
      addRunDependency('skyrescue-replay');
      fetch(replayUrl).then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.arrayBuffer();
      }).then(function (bytes) {
        FS.mkdirTree('/replays');
        FS.writeFile(replayFile, new Uint8Array(bytes));
      }).catch(function (err) {
        // The game then says that the file is missing, and plays nothing.
        console.error('skyrescue: the replay ' + replayUrl + ' could not be fetched: ' + err);
      }).finally(function () { removeRunDependency('skyrescue-replay'); });
    });
  }
  var flushing = false, again = false;
  Module.skyFlushSaves = function () {
    if (flushing) { again = true; return; }
    flushing = true;
    FS.syncfs(false, function (err) {
      flushing = false;
      if (err) console.error('skyrescue: the game could not be saved: ' + err);
      Module.skyFlushes = (Module.skyFlushes || 0) + 1;
      if (again) { again = false; Module.skyFlushSaves(); }
    });
  };
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist();

  Module.skyStarted = function () {
    document.getElementById('loading').style.display = 'none';
    document.body.classList.add('playing');
  };
  Module.skyEnded = function (code, isQuit) {
    var end = document.getElementById('end');
    document.getElementById('end-text').textContent =
      isQuit ? 'Thanks for playing!' : code === 3 ? 'This browser has no WebGL2.' :
      'The game has ended.';
    end.style.display = 'flex';
    window.skyExitCode = code;
  };
})();
