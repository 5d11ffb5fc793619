// The playground's worker: one vesk session, in which the page's scripts
// and console lines run, so that a long run never holds up the page.
//
// From the page (a script comes as its UTF-8 bytes, a Uint8Array): first
// {type: 'module', module}, vesk's compiled module (see load); then
// {type: 'run', bytes} runs a script in a new session; {type: 'line', line}
// runs a console line in the session as it stands; {type: 'analyze', bytes,
// version, maxNodes} scans and parses a script, running nothing, with a tree
// of about maxNodes nodes at most, and answers {type: 'analysis', version,
// tokens, tree, errors, large}:
// tokens the tokens and comments in the compact form of analysis.h, with
// the names they use, which editor.js reads (`setTokens`: {packed, blocks,
// overflow, names}, names each followed by a newline), tree six
// numbers per node (as analysis.h has them), errors a list of {text, from,
// to}, places in UTF-16 units of the script; `large` when the script was long enough for the memory it took
// to be worth giving back; {type: 'format', bytes, version} lays a script
// out as vesk-fmt does and answers {type: 'formatted', version, bytes}, the
// formatted script's UTF-8, or null when it has errors.
// To the page: {type: 'ready'} once vesk has loaded; {type: 'writes',
// writes: [[fd, bytes, lines], ...]} as the run writes (1 output, 2
// rendering, 3 log; `lines` the count of lines of each print in an output's
// bytes); {type: 'done', status, breaks} when a run or line has ended
// (after a script's run, `breaks` where each statement's rendering ends, in
// UTF-16 units, to the pane's longest line), with `lost`
// set when the module failed, after which this worker is of no further
// use; {type: 'failed', message} when vesk could not load.
// {type: 'run', bytes, longestLine}: `longestLine` bounds the breaks.
// The page starts it as one script after vesk's glue (vesk-web.js), which
// defines createVesk.
'use strict';

let vesk = null;
const waiting = [];
let writes = [];  // [fd, [bytes, ...]]: the pieces of a batch's writes, joined when sent
let pending = 0;  // the bytes in them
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

// Writes go to the page in batches, a few a second while a run lasts, and
// of a MiB at most, so that a run that writes much holds little of it.
const longestBatch = 1 << 20;

function flush() {
  if (writes.length > 0) {
    const batch = writes.map(([fd, parts, lines]) => [fd, join(parts), lines]);
    postMessage({ type: 'writes', writes: batch }, batch.map(([, bytes]) => bytes.buffer));
    writes = [];
    pending = 0;
  }
  flushed = performance.now();
}

// The log's descriptor and the one an analysis logs to: numbers above the
// 4097 files that the module's file system opens at most, so that none of
// its files takes them.
const logDescriptor = 1 << 16;
const analysisDescriptor = logDescriptor + 1;
let analysisEntries = null;  // what an analysis logs, while it lasts

// The newlines in a write's pieces.
function newlines(pieces) {
  let count = 0;
  for (const piece of pieces) {
    for (let at = piece.indexOf(10); at >= 0; at = piece.indexOf(10, at + 1)) {
      count += 1;
    }
  }
  return count;
}

// A write's pieces join the batch: each log entry stays a write of its
// own (3 to the page), adjacent writes of output or rendering become one.
// Each write of output is a print, whose count of lines goes along, so
// that the page can tell which print made a line.
function write(fd, pieces) {
  if (fd === analysisDescriptor) {
    analysisEntries.push(join(pieces));
    return;
  }
  const stream = fd === logDescriptor ? 3 : fd;
  const last = writes[writes.length - 1];
  if (stream !== 3 && last && last[0] === stream) {
    last[1].push(...pieces);
  } else {
    writes.push([stream, pieces, stream === 1 ? [] : null]);
  }
  if (stream === 1) {
    writes[writes.length - 1][2].push(newlines(pieces));
  }
  pending += pieces.reduce((sum, piece) => sum + piece.length, 0);
  if (pending >= longestBatch || performance.now() - flushed > 100) {
    flush();
  }
}

// Calls one of vesk's entry points on `text`, as UTF-8 in vesk's memory.
// Calls `use(at, length)` with `bytes` copied into vesk's memory, and
// returns what it returns; null when that memory has no room for them.
function withBytes(bytes, use) {
  const at = vesk._malloc(Math.max(bytes.length, 1));
  if (at === 0) {
    return null;
  }
  vesk.HEAPU8.set(bytes, at);
  try {
    return use(at, bytes.length);
  } finally {
    vesk._free(at);
  }
}

function call(entry, text) {
  const status = withBytes(new TextEncoder().encode(text), entry);
  if (status === null) {
    vesk._vesk_log_out_of_memory();
    return 1;
  }
  return status;
}

// Runs the script `bytes` in a new session as `vesk script` runs a file:
// from a file of the module's own, read a window at a time, so that vesk's
// memory, which never shrinks, holds no copy of the script.
const scriptPath = '/script.vsk';

function runScript(bytes) {
  vesk._vesk_new_session(logDescriptor);
  vesk.FS.writeFile(scriptPath, bytes, { canOwn: true });
  try {
    return call((path) => vesk._vesk_run_file(path), `${scriptPath}\0`);
  } finally {
    vesk.FS.unlink(scriptPath);
  }
}

function renderingBreaks(bytes, longestLine) {
  return withBytes(bytes, (at, length) => {
    const part = vesk._vesk_rendering_breaks(at, length, longestLine) >> 2;
    const [address, count] = vesk.HEAPU32.subarray(part, part + 2);
    return vesk.HEAPU32.slice(address >> 2, (address >> 2) + count);
  }) ?? new Uint32Array(0);
}

function analyze({ bytes, version, maxNodes }) {
  analysisEntries = [];
  // A script that vesk's memory cannot take in is shown without marks.
  const found = withBytes(bytes, (at, length) => {
    const parts = vesk._vesk_analyze(at, length, maxNodes, analysisDescriptor) >> 2;
    const [tokens, blocks, overflow, places, tree] = [0, 1, 2, 3, 4].map((part) => {
      const [address, count] = vesk.HEAPU32.subarray(parts + 2 * part, parts + 2 * part + 2);
      return part === 0 ? vesk.HEAPU16.slice(address >> 1, (address >> 1) + count)
        : vesk.HEAP32.slice(address >> 2, (address >> 2) + count);
    });
    const [address, count] = vesk.HEAPU32.subarray(parts + 10, parts + 12);
    const names = new TextDecoder().decode(vesk.HEAPU8.subarray(address, address + count));
    return { tokens: { packed: tokens, blocks, overflow, names }, places, tree };
  }) ?? { tokens: { packed: new Uint16Array(0), blocks: new Int32Array(0), overflow: new Int32Array(0),
    names: '' }, places: new Int32Array(0), tree: new Int32Array(0) };
  const decoder = new TextDecoder();
  // Each error logged, scan or parse, names the places that come next.
  const errors = analysisEntries.map((entry, i) => ({
    text: decoder.decode(entry).slice(20).replace(/\n$/, ''),
    from: found.places[2 * i], to: found.places[2 * i + 1],
  })).filter((error) => error.from !== undefined);  // as when memory ran out between the two
  analysisEntries = null;
  const large = bytes.length > (1 << 20);
  const { tokens, tree } = found;
  postMessage({ type: 'analysis', version, tokens, tree, errors, large },
    [tokens.packed.buffer, tokens.blocks.buffer, tokens.overflow.buffer, tree.buffer]);
}

function format({ bytes, version }) {
  const formatted = withBytes(bytes, (at, length) => {
    const part = vesk._vesk_format(at, length) >> 2;
    if (part === 0) {
      return null;
    }
    const [address, count] = vesk.HEAPU32.subarray(part, part + 2);
    return vesk.HEAPU8.slice(address, address + count);
  }) ?? null;
  postMessage({ type: 'formatted', version, bytes: formatted }, formatted ? [formatted.buffer] : []);
}

function handle(message) {
  if (message.type === 'format') {
    try {
      format(message);
    } catch (error) {
      postMessage({ type: 'formatted', version: message.version, bytes: null, lost: String(error) });
      close();
    }
    return;
  }
  if (message.type === 'analyze') {
    try {
      analyze(message);
    } catch (error) {
      // As for a run cut off: this worker is of no further use.
      postMessage({ type: 'analysis', version: message.version, lost: String(error) });
      close();
    }
    return;
  }
  let status;
  let breaks = null;
  try {
    if (message.type === 'run') {
      status = runScript(message.bytes);
      // The file, gone, leaves the bytes as they were.
      breaks = renderingBreaks(message.bytes, message.longestLine);
    } else {
      status = call(vesk._vesk_run_line, message.line);
    }
  } catch (error) {
    // vesk keeps its nesting in its own memory, not on the engine's stack;
    // should the module fail all the same, the run is cut off in the middle
    // and the session cannot go on.
    flush();
    postMessage({ type: 'done', status: 1, lost: String(error) });
    close();
    return;
  }
  flush();
  postMessage({ type: 'done', status, breaks });
}

// vesk's module comes from the page, compiled once for all its workers:
// {type: 'module', module}, or {type: 'module', error} when it could not
// be had. Until it has loaded, what else comes waits.
function load({ module, error }) {
  if (error !== undefined) {
    postMessage({ type: 'failed', message: error });
    return;
  }
  createVesk({
    onWrite: write,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module),
        (failure) => postMessage({ type: 'failed', message: String(failure) }));
      return {};
    },
  }).then(
    (loaded) => {
      vesk = loaded;
      vesk._vesk_new_session(logDescriptor);
      postMessage({ type: 'ready' });
      while (waiting.length > 0) {
        handle(waiting.shift());
      }
    },
    (failure) => postMessage({ type: 'failed', message: String(failure) }),
  );
}

onmessage = ({ data }) => {
  if (data.type === 'module') {
    load(data);
  } else if (vesk === null) {
    waiting.push(data);
  } else {
    handle(data);
  }
};
