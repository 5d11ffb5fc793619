#!/usr/bin/env node
// vesk for node: runs the WebAssembly build as the native program runs,
//   node vesk.js [file]
// with the same streams and exit status. The program runs on a thread of
// its own, so that this one can read the terminal for it (see below).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const tty = require('node:tty');
const { Worker } = require('node:worker_threads');

// At a terminal, standard input is read on this thread for the program's,
// so that Ctrl-C can end a read that the program waits in: the line being
// typed is discarded, as the terminal has already dropped it, and the
// program prompts again. At other times Ctrl-C ends vesk, as it would.
const terminal = tty.isatty(0) && tty.isatty(2) ?
  { control: new SharedArrayBuffer(12), bytes: new SharedArrayBuffer(1 << 16) } : null;
const worker = new Worker(path.join(__dirname, 'vesk-node.js'), {
  argv: process.argv.slice(2),
  workerData: { terminal },
});
if (terminal) {
  serveTerminal(terminal);
}

function serveTerminal({ control: sharedControl, bytes: sharedBytes }) {
  const control = new Int32Array(sharedControl);
  const bytes = new Uint8Array(sharedBytes);
  let asked = 0; // bytes the program waits for; 0 when it waits for none
  let reading = false; // a read of the terminal under way
  let early = null; // what a read brought after its asker stopped waiting
  // A terminal in non-blocking mode answers EAGAIN, and the program asks
  // again after a moment: a Ctrl-C in that moment answers its next read.
  let retrying = false;
  let interrupted = false;
  const answer = (count) => {
    asked = 0;
    retrying = count === -os.constants.errno.EAGAIN;
    control[1] = count;
    Atomics.store(control, 0, 1);
    Atomics.notify(control, 0);
  };
  const deliver = () => {
    if (early.error) {
      answer(-(os.constants.errno[early.error.code] || os.constants.errno.EIO));
      early = null;
      return;
    }
    const count = Math.min(asked, early.data.length);
    bytes.set(early.data.subarray(0, count));
    early = count < early.data.length ? { data: early.data.subarray(count) } : null;
    answer(count);
  };
  worker.on('message', (message) => {
    if (!message.terminalRead) {
      return;
    }
    asked = message.terminalRead;
    if (interrupted || Atomics.compareExchange(control, 2, 2, 1) === 2) {
      interrupted = false;
      answer(-os.constants.errno.EINTR);
    } else if (early) {
      deliver();
    } else if (!reading) {
      reading = true;
      const buffer = Buffer.alloc(asked);
      fs.read(0, buffer, 0, asked, null, (error, count) => {
        reading = false;
        early = error ? { error } : { data: buffer.subarray(0, count) };
        if (asked) {
          deliver();
        }
      });
    }
  });
  process.on('SIGINT', () => {
    if (asked) {
      answer(-os.constants.errno.EINTR);
      return;
    }
    // Between the tries of a non-blocking read, or between the prompt and
    // its read (control[2] goes from 1, at the prompt, to 2), the next read
    // is answered as interrupted.
    if (retrying) {
      interrupted = true;
      return;
    }
    if (Atomics.compareExchange(control, 2, 1, 2) === 1) {
      return;
    }
    process.removeAllListeners('SIGINT');
    process.kill(process.pid, 'SIGINT');
  });
}
worker.on('error', (error) => {
  process.stderr.write(`vesk: ${error && error.message}\n`);
  process.exitCode = 1;
});
worker.on('exit', (status) => {
  process.exit(process.exitCode || status);
});
