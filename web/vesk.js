#!/usr/bin/env node
// vesk for node: runs the WebAssembly build as the native program runs,
//   node vesk.js [file]
// with the same streams and exit status. The program runs on a thread of
// its own, so that this one can read the terminal for it (see below).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { PassThrough } = require('node:stream');
const { StringDecoder } = require('node:string_decoder');
const tty = require('node:tty');
const { Worker } = require('node:worker_threads');

// Whether the terminal's type, as TERM names it, is one that can redraw a
// line: a known one, but dumb. Where it is not, the terminal's own line
// editing serves, as natively.
function cursorMoves(type) {
  if (!type || type === 'dumb' || type.includes('/')) {
    return false;
  }
  const folders = [process.env.TERMINFO, path.join(os.homedir(), '.terminfo'),
    ...(process.env.TERMINFO_DIRS || '').split(':'), '/etc/terminfo', '/lib/terminfo',
    '/usr/share/terminfo', '/usr/lib/terminfo'].filter(Boolean);
  const subfolders = [type[0], type.charCodeAt(0).toString(16)];
  return folders.some((folder) => subfolders.some((sub) => fs.existsSync(path.join(folder, sub, type))));
}

// At a terminal, standard input is read on this thread for the program's,
// so that Ctrl-C can end a read that the program waits in: the line being
// typed is discarded, as the terminal has already dropped it, and the
// program prompts again. Where the terminal can redraw a line, the
// prompt's lines are edited here with node's readline, and Ctrl-C is a key
// that discards the line. At other times Ctrl-C ends vesk, as it would.
const terminal = tty.isatty(0) && tty.isatty(2) ?
  { control: new SharedArrayBuffer(20), bytes: new SharedArrayBuffer(1 << 16),
    editing: cursorMoves(process.env.TERM) } : null;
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
  // The line being edited, if any, and the session's lines, newest first.
  let editor = null;
  const history = [];
  // readline takes a chunk of several keys wrongly (typed quickly, or over
  // a slow link: "ab", Left and "x" then Enter in one read gives "abx"), so
  // it reads the terminal's bytes a key at a time: an escape sequence
  // whole, or one character. Standard input flows only while a line is
  // edited.
  let keys = null;
  const keysOf = () => {
    if (keys) {
      return keys;
    }
    keys = new PassThrough();
    keys.isTTY = true;
    keys.setRawMode = (on) => {
      process.stdin.setRawMode(on);
      return keys;
    };
    const decoder = new StringDecoder('utf8');
    const key = /\x1b+(?:\[[0-9;?]*[\x20-\x2f]*[\x40-\x7e]|O[\s\S]|[^\x1b])?|[\s\S]/gu;
    process.stdin.on('data', (chunk) => {
      // A key read before node has seen the window's new size is drawn at
      // the size the window has now.
      process.stderr._refreshSize();
      if (settling) {
        redrawResized();
      }
      for (const [typed] of decoder.write(chunk).matchAll(key)) {
        keys.write(typed);
      }
    });
    process.stdin.on('end', () => keys.end());
    return keys;
  };
  // Tab asks the program what it does in the line (control[0] 2, the
  // line's control[3] bytes in `bytes`, the cursor control[4] bytes in),
  // and readline, given one "completion" that is the text to insert, or
  // none, does it.
  let tabAnswered = null;
  const pressTab = (rl, callback) => {
    const line = Buffer.from(rl.line, 'utf8');
    if (line.length > bytes.length) {
      callback(null, [[], '']);
      return;
    }
    bytes.set(line);
    control[3] = line.length;
    control[4] = Buffer.byteLength(rl.line.slice(0, rl.cursor), 'utf8');
    if (Atomics.compareExchange(control, 0, 0, 2) !== 0) {
      callback(null, [[], '']);
      return;
    }
    Atomics.notify(control, 0);
    tabAnswered = (action) => {
      const [kind, text] = [action[0], action.slice(1)];
      if (kind === 't') {
        callback(null, [['\t'], '']);
        return;
      }
      if (kind === 'i') {
        callback(null, [[text], '']);
        return;
      }
      if (kind === 'l') {
        // The candidates go below the line, which is then drawn again
        // under them.
        process.stderr.write(text);
        rl.prevRows = 0;
        rl._refreshLine();
      } else {
        process.stderr.write('\x07');
      }
      callback(null, [[], '']);
    };
  };
  // After the window changes size, the line is drawn again once the size
  // has held for a moment, or before a key that comes sooner, as natively:
  // terminals rewrap a line that wrapped, keeping the cursor at its
  // character, so the cursor is now as many rows below the prompt's as the
  // new width makes; a space first takes a cursor at the end of a full row
  // onto the next, where readline counts it.
  const settleMilliseconds = 40;
  let settling = null;
  const redrawResized = () => {
    clearTimeout(settling);
    settling = null;
    if (editor) {
      editor.prevRows = editor.getCursorPos().rows;
      process.stderr.write(' ');
      editor._refreshLine();
    }
  };
  process.stderr.on('resize', () => {
    clearTimeout(settling);
    settling = setTimeout(redrawResized, settleMilliseconds);
  });
  const editLine = (prompt, size) => {
    let done = false;
    const finish = (count, line) => {
      if (done) {
        return;
      }
      done = true;
      editor = null;
      history.splice(0, history.length, ...rl.history);
      // Closed, readline gives the terminal back as it found it, before
      // the program writes to it.
      rl.close();
      process.stdin.pause();
      if (line !== undefined) {
        const encoded = Buffer.from(line, 'utf8');
        count = Math.min(encoded.length, size);
        bytes.set(encoded.subarray(0, count));
      }
      answer(count);
    };
    // Tab is the program's own key (see pressTab), and readline's own
    // drawing after a resize gives way to redrawResized.
    const resizeListeners = process.stderr.listeners('resize');
    const rl = readline.createInterface({
      input: keysOf(), output: process.stderr, terminal: true, prompt, history,
      historySize: 1000, removeHistoryDuplicates: true,
      completer: (before, callback) => pressTab(rl, callback),
    });
    for (const listener of process.stderr.listeners('resize')) {
      if (!resizeListeners.includes(listener)) {
        process.stderr.removeListener('resize', listener);
      }
    }
    editor = rl;
    rl.on('line', (line) => finish(0, line));
    rl.on('SIGINT', () => finish(-2));
    rl.on('close', () => finish(-1));
    // Ctrl-Z suspends vesk as SIGTSTP from another program does (below).
    rl.on('SIGTSTP', () => process.kill(process.pid, 'SIGTSTP'));
    process.stdin.resume();
    rl.prompt();
  };
  worker.on('message', (message) => {
    if (message.tab !== undefined) {
      const answered = tabAnswered;
      tabAnswered = null;
      if (answered && editor) {
        answered(message.tab);
      }
      return;
    }
    if (message.editLine !== undefined) {
      editLine(message.editLine, message.size);
      return;
    }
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
  // A signal that ends a program, sent by another one while a line is
  // edited, ends vesk with the terminal given back first.
  const endEditing = (signal) => {
    editor.removeAllListeners('close');
    editor.close();
    process.removeAllListeners(signal);
    process.kill(process.pid, signal);
  };
  for (const signal of ['SIGTERM', 'SIGHUP', 'SIGQUIT']) {
    process.on(signal, () => {
      if (editor) {
        endEditing(signal);
        return;
      }
      process.removeAllListeners(signal);
      process.kill(process.pid, signal);
    });
  }
  // SIGTSTP suspends vesk with the terminal given back; once the shell's
  // fg continues it, the line being edited is drawn again, intact.
  const suspend = () => {
    process.removeListener('SIGTSTP', suspend);
    if (editor) {
      process.stdin.setRawMode(false);
    }
    process.kill(process.pid, 'SIGTSTP'); // the default action: vesk stops here
    process.on('SIGTSTP', suspend);
    if (editor) {
      process.stdin.setRawMode(true);
      process.stderr.write('\r\x1b[J');
      editor.prompt(true);
    }
  };
  process.on('SIGTSTP', suspend);
  process.on('SIGINT', () => {
    if (editor) {
      endEditing('SIGINT');
      return;
    }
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
