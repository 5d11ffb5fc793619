// Before the program starts under node: how deep the engine's stack that
// vesk.js gave this thread lets vesk nest, when it did.
if (typeof require === 'function') {
  const { workerData } = require('node:worker_threads');
  if (workerData && workerData.engineStackLevels) {
    Module['engineStackLevels'] = workerData.engineStackLevels;
  }
}

// A file that is not a regular one, such as a pipe named /dev/stdin, is
// read where it stands: the runtime's reads would ask for positions, which
// only regular files have.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(() => {
  const fs = require('node:fs');
  const open = FS.open;
  FS.open = function (...args) {
    const stream = open.apply(this, args);
    if (stream.nfd !== undefined && !fs.fstatSync(stream.nfd).isFile()) {
      stream.seekable = false;
    }
    return stream;
  };
});
