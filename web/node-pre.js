// Before the program starts under node, on the thread that vesk.js made.
if (typeof require === 'function') {
  const { workerData, parentPort } = require('node:worker_threads');
  // At a terminal the launcher reads standard input for the program: a
  // read asks it for up to `size` bytes and waits for the answer in
  // `control` ([answered, count or -errno, at the prompt, ...]), the bytes in
  // `bytes`. While the program is at its prompt (1; 2 once Ctrl-C came),
  // Ctrl-C interrupts its read, even one not yet asked for.
  if (workerData && workerData.terminal) {
    const control = new Int32Array(workerData.terminal.control);
    const bytes = new Uint8Array(workerData.terminal.bytes);
    const errnoNames = Object.fromEntries(
      Object.entries(require('node:os').constants.errno).map(([name, number]) => [number, name]));
    Module['readTerminal'] = (heap, at, size) => {
      Atomics.store(control, 0, 0);
      parentPort.postMessage({ terminalRead: Math.min(size, bytes.length) });
      Atomics.wait(control, 0, 0);
      const count = control[1];
      if (count < 0) {
        return errnoNames[-count] || 'EIO';
      }
      heap.set(bytes.subarray(0, count), at);
      return count;
    };
    // At a terminal that can redraw a line, the launcher edits the
    // prompt's lines with node's readline: a call shows `prompt` and waits
    // for the line, whose bytes (up to `size`) it puts at `at`. Returns the
    // count, -1 at the end of input (Ctrl-D on an empty line), -2 when
    // Ctrl-C discarded the line. Meanwhile a Tab (control[0] 2, the line's
    // control[3] bytes in `bytes`, the cursor control[4] bytes in) is
    // answered with what `tab` says the key does.
    if (workerData.terminal.editing) {
      Module['editLine'] = (prompt, at, size, tab) => {
        Atomics.store(control, 0, 0);
        parentPort.postMessage({ editLine: prompt, size: Math.min(size, bytes.length) });
        for (;;) {
          Atomics.wait(control, 0, 0);
          if (Atomics.load(control, 0) !== 2) {
            break;
          }
          const length = Math.max(0, Math.min(control[3], bytes.length));
          const action = tab(bytes.slice(0, length), Math.max(0, Math.min(control[4], length)));
          Atomics.compareExchange(control, 0, 2, 0);
          parentPort.postMessage({ tab: action });
        }
        const count = control[1];
        if (count > 0) {
          HEAPU8.set(bytes.subarray(0, count), at);
        }
        return count;
      };
    }
    Module['interruptible'] = (on) => {
      // A Ctrl-C that no read took came after the prompt's line was read:
      // as natively, it ends vesk, before the line runs.
      if (Atomics.exchange(control, 2, on) === 2 && !on) {
        process.kill(process.pid, 'SIGINT');
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0);
      }
    };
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
