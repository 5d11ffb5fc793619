// The playground's worker: one vesk session, in which the page's scripts
// and console lines run, so that a long run never holds up the page.
//
// From the page: {type: 'run', source} runs a script in a new session;
// {type: 'line', line} runs a console line in the session as it stands.
// To the page: {type: 'ready'} once vesk has loaded; {type: 'writes',
// writes: [[fd, bytes], ...]} as the run writes (1 output, 2 rendering,
// 3 log); {type: 'done', status} when a run or line has ended, with
// `lost` set when the engine's stack ran out all the same, after which
// this worker is of no further use; {type: 'failed', message} when vesk
// could not load.
'use strict';
importScripts('vesk-web.js');

let vesk = null;
const waiting = [];
let writes = [];  // [fd, [bytes, ...]]: the pieces of a batch's writes, joined when sent
let flushed = 0;

// The one place where pieces of bytes are joined.
function join(parts) {
  if (parts.length === 1) {
    return parts[0];
  }
  const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let offset = 0;
  for (const part of parts) {
    all.set(part, offset);
    offset += part.length;
  }
  return all;
}

// Writes go to the page in batches, a few a second while a run lasts.
function flush() {
  if (writes.length > 0) {
    const batch = writes.map(([fd, parts]) => [fd, join(parts)]);
    postMessage({ type: 'writes', writes: batch }, batch.map(([, bytes]) => bytes.buffer));
    writes = [];
  }
  flushed = performance.now();
}

// A write's pieces join the batch: each log entry stays a write of its
// own, adjacent writes of output or rendering become one.
function write(fd, pieces) {
  const last = writes[writes.length - 1];
  if (fd !== 3 && last && last[0] === fd) {
    last[1].push(...pieces);
  } else {
    writes.push([fd, pieces]);
  }
  if (performance.now() - flushed > 100) {
    flush();
  }
}

// Calls one of vesk's entry points on `text`, as UTF-8 in vesk's memory.
function call(entry, text) {
  const bytes = new TextEncoder().encode(text);
  const at = vesk._malloc(Math.max(bytes.length, 1));
  if (at === 0) {
    vesk._vesk_log_out_of_memory();
    return 1;
  }
  vesk.HEAPU8.set(bytes, at);
  try {
    return entry(at, bytes.length);
  } finally {
    vesk._free(at);
  }
}

function handle(message) {
  let status;
  try {
    if (message.type === 'run') {
      vesk._vesk_new_session();
      status = call(vesk._vesk_run_script, message.source);
    } else {
      status = call(vesk._vesk_run_line, message.line);
    }
  } catch (error) {
    // vesk keeps its nesting within the stack measured below; should the
    // engine's stack run out even so, the run is cut off in the middle and
    // the session cannot go on.
    flush();
    postMessage({ type: 'done', status: 1, lost: String(error) });
    close();
    return;
  }
  flush();
  postMessage({ type: 'done', status });
}

// How deeply vesk may nest in this worker, whose engine's stack no page can
// size: a level of the costliest walk, the parser's of parentheses, takes
// the stack of about 14 calls of a small function before the engine has
// optimised it (chromium 156; 7 under node 20). But how deep such calls go
// depends on the tier the engine runs them in, and so does the size of the
// module's frames, which a busy machine leaves unoptimised for longer: the
// room is a third of that estimate, so that deep nesting gives the same
// "out of memory" in every page.
function engineStackLevels() {
  let depth = 0;
  const descend = () => {
    depth += 1;
    descend();
  };
  try {
    descend();
  } catch {
    // the stack's end
  }
  return Math.floor(depth / 42);
}

onmessage = ({ data }) => {
  if (vesk === null) {
    waiting.push(data);
  } else {
    handle(data);
  }
};

createVesk({ onWrite: write, engineStackLevels: engineStackLevels() }).then(
  (module) => {
    vesk = module;
    vesk._vesk_new_session();
    postMessage({ type: 'ready' });
    while (waiting.length > 0) {
      handle(waiting.shift());
    }
  },
  (error) => postMessage({ type: 'failed', message: String(error) }),
);
