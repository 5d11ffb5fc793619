// The playground page: an editor for a script, Run and Stop, the run's
// output, rendering and log side by side, and a console that is vesk's
// prompt. vesk runs in a worker (worker.js); the script is kept in the
// page's address, compressed after "#z=", so that a link shares it, and in
// the page's storage, so that the next visit finds it; a service worker
// (sw.js) keeps the page's files for use offline.
'use strict';

const $ = (id) => document.getElementById(id);

// A pane keeps at most about this many characters of a stream, the newest;
// what it drops is counted. A pane's text, laid out, costs the tab far more
// than its characters: a million of them took some 40 MiB.
const shownCharacters = 1 << 18;
// The Tree pane shows the statements of about this many nodes at most.
const shownNodes = 5000;
// The longest link that browsers open reliably; a script whose compressed
// form is longer is not put in the address.
const longestLink = 64 << 10;

// --- The script in the address --------------------------------------------

function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The bytes of base64url `text`, decoded where they stand: a link of
// megabytes is not copied on the way. Throws a SyntaxError where `text` is
// no base64url.
const base64UrlDigits = (() => {
  const digits = new Int8Array(128).fill(-1);
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  for (let i = 0; i < alphabet.length; i++) {
    digits[alphabet.charCodeAt(i)] = i;
  }
  return digits;
})();
function fromBase64Url(text) {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 0x3d) {
    --end;  // padding, which links made elsewhere may have
  }
  if (end % 4 === 1) {
    throw new SyntaxError('not base64url');
  }
  const bytes = new Uint8Array(Math.floor(end * 3 / 4));
  let bits = 0;
  let count = 0;
  let at = 0;
  for (let i = 0; i < end; i++) {
    const code = text.charCodeAt(i);
    const digit = code < 128 ? base64UrlDigits[code] : -1;
    if (digit < 0) {
      throw new SyntaxError('not base64url');
    }
    bits = (bits << 6) | digit;
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes[at++] = (bits >> count) & 0xff;
    }
  }
  return bytes;
}

// A link's script inflates to at most this many bytes: a few bytes of link
// can stand for gigabytes.
const largestInflated = 64 << 20;

// `bytes` inflated, or null past `bound` bytes, where the inflating stops
// (in the compressor's worker, below). How many went in is left in the
// page's data (linkRead), for tests.
async function inflate(bytes, bound) {
  const { inflated, fed, failed } = await askCompressor({ bytes, bound, inflate: true }, [bytes.buffer]);
  if (failed) {
    throw new TypeError('no deflated data');
  }
  document.body.dataset.linkRead = String(fed);
  return inflated;
}

// The script of the address: "#z=" compressed, or "#src=" as links made
// before compression hold it, plain. Its text, or null with what is wrong
// with the link; nothing at all when the address names no script.
async function scriptInAddress() {
  const match = /^#(z|src)=(.*)$/.exec(location.hash);
  if (!match) {
    return { text: null, problem: null };
  }
  const unreadable = { text: null, problem: 'this link holds no script that can be read' };
  try {
    const bytes = fromBase64Url(match[2]);
    const plain = match[1] === 'z' ? await inflate(bytes, largestInflated) : bytes;
    if (plain === null) {
      return { text: null, problem: `this link's script is larger than ` +
        `${(largestInflated >> 20).toLocaleString()} MiB: it was not opened` };
    }
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(plain), problem: null };
  } catch {
    return unreadable;
  }
}

// Opens the script the address names, if any, in the editor; a link that
// cannot be read says so and leaves the editor as it is. Whether it opened
// one.
// The editor starts with the script of the address, or takes it as an
// edit when it changes later.
async function openAddress(starting) {
  const { text, problem } = await scriptInAddress();
  if (problem !== null) {
    status.textContent = problem;
  }
  if (text === null) {
    return false;
  }
  if (starting) {
    editor.startWith(text);
  } else {
    editor.setText(text);
  }
  return true;
}

// --- The script in the page's storage ---------------------------------------

// The page's storage holds a few MB; a longer script is not tried.
const longestKept = 2 << 20;
const keptKey = 'vesk-script';
// Whether the editor's script is kept, so that leaving the page loses
// nothing.
let kept = true;

function keepScript() {
  try {
    // An empty editor keeps the script kept before, which the next visit
    // brings back: emptied, the editor may have lost it.
    if (editor.length() === 0) {
      kept = true;
      return;
    }
    if (editor.length() > longestKept) {
      throw new RangeError('too long to keep');
    }
    localStorage.setItem(keptKey, editor.text());
    kept = true;
  } catch {
    // An older script kept would come back in its place.
    try {
      localStorage.removeItem(keptKey);
    } catch {
      // no storage at all
    }
    kept = false;
  }
}

function keptScript() {
  return keptText(keptKey);
}

// What the page's storage keeps under `key`: its text, or null where it
// keeps none or there is no storage; or the object that a setting's JSON
// makes, or {}.
function keptText(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function keptSetting(key) {
  try {
    return JSON.parse(keptText(key) || '{}');
  } catch {
    return {};
  }
}

// Keeps a setting's `text` under `key`: for this visit only where there is
// no storage, or no room in it.
function keepSetting(key, text) {
  try {
    localStorage.setItem(key, text);
  } catch {
    // kept for this visit only
  }
}

// Leaving the page with a script that could not be kept asks first.
window.addEventListener('beforeunload', (event) => {
  if (!kept) {
    event.preventDefault();
    event.returnValue = '';
  }
});

// The link to the script, or null when it would be too long to open.
let link = null;

// The most bytes whose base64url takes `longestLink` characters at most.
const longestDeflated = Math.floor(longestLink * 3 / 4);

// The address's compression, and a link's inflation, run in a worker of
// their own (deflate.js), so that a long script never holds up the page.
// Each request is answered in turn.
const compressor = new Worker('deflate.js');
const compressed = [];  // the resolvers of the requests, oldest first
compressor.onmessage = ({ data }) => compressed.shift()(data);
const askCompressor = (request, transfer = []) => new Promise((resolve) => {
  compressed.push(resolve);
  compressor.postMessage(request, transfer);
});

// Puts the script, `bytes`, in the address.
async function updateAddress(bytes) {
  const edited = version;
  const { deflated } = await askCompressor({ bytes, bound: longestDeflated });
  if (edited !== version) {
    return;  // edited meanwhile: the edit's own update follows
  }
  if (deflated === null) {
    link = null;
    history.replaceState(null, '', location.pathname);
  } else {
    const encoded = toBase64Url(deflated);
    link = `${location.origin}${location.pathname}#z=${encoded}`;
    history.replaceState(null, '', `#z=${encoded}`);
  }
  $('share').title = link ? 'Copy a link to this script'
    : 'The script is too long for a link: compressed, it takes more than the ' +
      `${longestLink.toLocaleString()} characters that browsers open`;
  document.body.dataset.addressed = 'true';
}

async function shareLink() {
  await updateAddress(editor.utf8());
  if (link === null) {
    status.textContent = $('share').title;
    return;
  }
  const shown = $('link');
  shown.value = link;
  shown.hidden = false;
  shown.select();
  try {
    await navigator.clipboard.writeText(link);
    status.textContent = 'link copied';
  } catch {
    status.textContent = 'link selected: copy it';
  }
}

// --- The editor -------------------------------------------------------------

// The editor (editor.js): Ctrl-Enter runs; Tab indents, and Escape then Tab
// moves on. Its highlighting and error marks come from vesk's own scanner
// and parser, in a worker of their own, a moment after each edit; the
// runtime errors of the last run are marked too.
let choosing = false;  // an example is being put in
let version = 0;
let settleTimer = 0;
let runtimeErrors = [];
let foundErrors = [];
let analyzer = null;

const editor = VeskEditor.create($('editor'), {
  onRun: () => run(),
  onStop: () => stop(),
  onFormat: () => format(),
  onCursor: (position) => markNodeAt(position),
  onChange: () => {
    version += 1;
    // The marks shown move with the edit until the analysis of the new
    // text replaces them.
    runtimeErrors = [];
    foundErrors = [];
    if (!choosing) {
      $('examples').value = '';
    }
    if (ran) {
      $('stale').hidden = false;
    }
    document.body.dataset.addressed = 'false';
    clearTimeout(settleTimer);
    settleTimer = setTimeout(settle, 150);
  },
});

// A moment after the last edit the script is encoded once, a piece a task,
// for its analysis and for the address.
async function settle() {
  const edited = version;
  const bytes = await editor.utf8InPieces(() => edited !== version);
  if (bytes === null) {
    return;  // edited meanwhile: the edit's own settle follows
  }
  analyze(bytes);
  updateAddress(bytes);
  keepScript();
}

// For tests and the console of the browser's developer tools.
window.playground = { editor, version: () => version };

// vesk's module, compiled once, and a worker that runs it.
const veskModule = fetch('vesk-web.wasm').then((response) => {
  if (!response.ok) {
    throw new Error(`vesk-web.wasm: ${response.status} ${response.statusText}`);
  }
  return response.headers.get('Content-Type') === 'application/wasm' ? WebAssembly.compileStreaming(response)
    : response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
});

// The workers' script, fetched once for all of them: vesk's glue and
// worker.js, as one script of the page's own (a blob).
const workerScript = Promise.all(['vesk-web.js', 'worker.js'].map(async (file) => {
  const response = await fetch(file);
  if (!response.ok) {
    throw new Error(`${file}: ${response.status} ${response.statusText}`);
  }
  return response.text();
})).then(([glue, own]) => URL.createObjectURL(new Blob([glue, '\n', own], { type: 'text/javascript' })));

// A worker of that script, which starts once the script is in: until then
// what is posted to it waits, and a handler or an end given to it holds.
class VeskWorker {
  constructor() {
    this.onmessage = null;
    this.onerror = null;
    this.worker = null;
    this.waiting = [];
    this.ended = false;
    workerScript.then((url) => {
      if (this.ended) {
        return;
      }
      this.worker = new Worker(url);
      this.worker.onmessage = (event) => this.onmessage?.(event);
      this.worker.onerror = (event) => this.onerror?.(event);
      for (const [message, transfer] of this.waiting) {
        this.worker.postMessage(message, transfer);
      }
      this.waiting = null;
    }, (error) => this.onerror?.({ message: error.message }));
  }

  postMessage(message, transfer = []) {
    if (this.worker) {
      this.worker.postMessage(message, transfer);
    } else if (this.waiting) {
      this.waiting.push([message, transfer]);
    }
  }

  terminate() {
    this.ended = true;
    this.worker?.terminate();
  }
}

function newVeskWorker() {
  const started = new VeskWorker();
  veskModule.then((module) => started.postMessage({ type: 'module', module }),
    (error) => started.postMessage({ type: 'module', error: String(error) }));
  return started;
}

function startAnalyzer() {
  analyzer = newVeskWorker();
  analyzer.onmessage = ({ data }) => {
    if (data.type === 'formatted') {
      formatted(data);
      return;
    }
    if (data.type !== 'analysis') {
      return;
    }
    // A worker that was cut off is of no further use; one that analysed a
    // long script gives its memory back by ending, since WebAssembly's
    // never shrinks.
    if (data.lost || data.large) {
      analyzer.terminate();
      startAnalyzer();
    }
    if (data.lost || data.version !== version) {
      return;  // a newer analysis is on its way
    }
    editor.setTokens(data.tokens);
    showErrors(data.errors.map((e) => ({ ...e, message: e.text })));
    showTree(data.tree, nodeCount(data.tree) >= shownNodes);
    document.body.dataset.analyzed = String(version);
  };
}

// Format lays the script out as vesk-fmt does, in the analysis's worker,
// by one edit that Ctrl-Z undoes; a script with errors stays as it is.
function format() {
  analyzer.postMessage({ type: 'format', bytes: editor.utf8(), version });
}

function formatted(data) {
  if (data.lost) {
    analyzer.terminate();
    startAnalyzer();
  }
  if (data.version !== version) {
    return;  // edited meanwhile: the layout is of a text gone
  }
  if (data.bytes === null) {
    status.textContent = data.lost ? `the script could not be formatted: ${data.lost}`
      : 'the script has errors, marked in it: it was not formatted';
    return;
  }
  const text = new TextDecoder().decode(data.bytes);
  status.textContent = text === editor.text() ? 'formatted already' : 'formatted';
  editor.reshape(text);
}

// Has the worker analyse the script, `bytes`, which it is sent a copy of.
function analyze(bytes) {
  analyzer.postMessage({ type: 'analyze', bytes, version, maxNodes: shownNodes });
}

function showErrors(errors) {
  foundErrors = errors;
  editor.setErrors([...foundErrors, ...runtimeErrors]);
}

document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) &&
      !event.target.closest('.cm-editor')) {
    event.preventDefault();
    run();
  }
});

// --- Streams into panes -----------------------------------------------------

// Text appended to an element, decoded as UTF-8 across writes. Past its
// bound it keeps the newest text: the oldest quarter goes, and a note
// before the text counts what went.
// Follows the end of a scrolled element as text is added or the element
// is resized, unless the reader has scrolled up from it; scrolling back
// down follows again. The scroll is made once a frame at most.
class Follower {
  constructor(scroller) {
    this.scroller = scroller;
    this.following = true;
    this.scheduled = false;
    this.placed = 0;  // where the page scrolled it last
    // A scroll event comes a frame after the scroll, when more text may
    // have come: only a place above the one the page scrolled to is the
    // reader's scrolling up.
    scroller.addEventListener('scroll', () => {
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 4) {
        this.following = true;
      } else if (scroller.scrollTop < this.placed - 1) {
        this.following = false;
      }
    });
    // A pane that the panes beside it make smaller, as they fill, stays at
    // its end while it follows.
    new ResizeObserver(() => {
      if (this.following) {
        this.toEnd();
      }
    }).observe(scroller);
  }

  toEnd() {
    this.scroller.scrollTop = this.scroller.scrollHeight;
    this.placed = this.scroller.scrollTop;
  }

  added() {
    if (this.following && !this.scheduled) {
      this.scheduled = true;
      requestAnimationFrame(() => {
        this.scheduled = false;
        if (this.following) {
          this.toEnd();
        }
      });
    }
  }

  restart() {
    this.following = true;
    this.placed = 0;
  }
}

// A line longer than this is shown cut: its start, and a note of how much
// more of it there was.
const longestLine = shownCharacters >> 2;

class Pane {
  constructor(element) {
    this.element = element;
    this.follower = new Follower(element.closest('.pane') || element);
    this.clear();
  }

  clear() {
    this.element.textContent = '';
    this.note = document.createElement('span');
    this.note.className = 'more';
    this.note.hidden = true;
    this.text = document.createTextNode('');
    this.element.append(this.note, this.text);
    this.decoder = new TextDecoder();
    this.dropped = 0;
    this.droppedLines = 0;
    this.shown = 0;       // the characters of the text nodes
    this.lineLength = 0;  // those of the last line shown
    this.cut = null;      // the last line's note, while it is cut
    this.follower.restart();
  }

  // Lays the first line out a statement a line: a mark after each
  // statement's rendering but the last, at `breaks` (in characters), that
  // breaks the line where it is shown and adds nothing to the text copied.
  breakStatements(breaks) {
    let node = this.note.nextSibling;
    if (this.dropped > 0 || node === null || node.nodeType !== Node.TEXT_NODE) {
      return;  // the line's start is gone
    }
    const newline = node.data.indexOf('\n');
    const lineEnd = newline < 0 ? node.data.length : newline;
    let start = 0;  // of `node` in the line
    for (const at of breaks) {
      if (at >= lineEnd) {
        break;
      }
      const rest = node.splitText(at - start);
      if (this.text === node) {
        this.text = rest;  // the text that writes go on in stays the last
      }
      const mark = document.createElement('span');
      mark.className = 'statement-end';
      node.after(mark);
      node = rest;
      start = at;
    }
  }

  append(bytes) {
    this.write(this.decoder.decode(bytes, { stream: true }));
    this.follower.added();
    if (this.shown > shownCharacters) {
      this.dropEarliest(this.shown - Math.floor(shownCharacters * 3 / 4));
    }
  }

  // Adds `added`, each line cut at longestLine characters.
  write(added) {
    let kept = '';
    for (let at = 0; at < added.length;) {
      const newline = added.indexOf('\n', at);
      const end = newline < 0 ? added.length : newline;
      if (this.cut === null) {
        const taken = Math.min(longestLine - this.lineLength, end - at);
        kept += added.slice(at, at + taken);
        this.lineLength += taken;
        if (taken < end - at) {
          this.startCut(kept);
          kept = '';
          this.cut.count += end - at - taken;
        }
      } else {
        this.cut.count += end - at;
      }
      if (newline < 0) {
        break;
      }
      if (this.cut !== null) {
        this.showCut();
        this.cut = null;
      }
      kept += '\n';
      this.lineLength = 0;
      at = newline + 1;
    }
    this.text.appendData(kept);
    this.shown += kept.length;
    if (this.cut !== null) {
      this.showCut();
    }
  }

  // Cuts the last line after `kept`: a note follows it, and the next line
  // goes into a text of its own after the note.
  startCut(kept) {
    this.text.appendData(kept);
    this.shown += kept.length;
    const note = document.createElement('span');
    note.className = 'more';
    this.text = document.createTextNode('');
    this.element.append(note, this.text);
    this.cut = { note, count: 0 };
  }

  showCut() {
    const { note, count } = this.cut;
    note.textContent = ` … and ${count.toLocaleString()} more characters of this line`;
  }

  // Drops the earliest `drop` characters or a few more, to the start of a
  // line, and the notes of cut lines among them: what stays goes from the
  // start of a line.
  dropEarliest(drop) {
    let dropped = 0;
    let node = this.note.nextSibling;
    while (node !== null && node !== this.text) {
      const next = node.nextSibling;
      if (node.nodeType === Node.TEXT_NODE) {
        const newline = node.data.indexOf('\n', Math.max(drop - dropped, 0));
        if (newline >= 0) {
          this.droppedLines += linesIn(node.data, newline + 1);
          node.deleteData(0, newline + 1);
          dropped += newline + 1;
          break;
        }
        this.droppedLines += linesIn(node.data, node.length);
        dropped += node.length;
      }
      node.remove();
      node = next;
    }
    if (node === this.text) {
      // The last text, whose last line goes on: what stays starts at the
      // first line after the drop, or else at the line the drop is in.
      const from = Math.max(drop - dropped, 0);
      const after = node.data.indexOf('\n', from);
      const cut = (after >= 0 ? after : node.data.lastIndexOf('\n', from)) + 1;
      this.droppedLines += linesIn(node.data, cut);
      node.deleteData(0, cut);
      dropped += cut;
    }
    this.shown -= dropped;
    this.dropped += dropped;
    this.note.textContent = `… ${this.dropped.toLocaleString()} earlier characters dropped\n`;
    this.note.hidden = false;
  }

  // The texts of the stream, in order (not the notes).
  texts() {
    return [...this.element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE);
  }

  // The line of the stream, counted from its first, dropped ones included,
  // at `offset` in text `node` of the pane; null where that is no text.
  lineAt(node, offset) {
    let lines = this.droppedLines;
    for (const text of this.texts()) {
      if (text === node) {
        return lines + linesIn(text.data, offset);
      }
      lines += linesIn(text.data, text.length);
    }
    return null;
  }

  // The shown part of lines `first` to `end` (not included) of the stream,
  // as a range; null where none of them shows.
  rangeOfLines(first, end) {
    const range = document.createRange();
    let line = this.droppedLines;
    let started = false;
    for (const text of this.texts()) {
      for (let at = 0; ;) {
        if (!started && line >= first) {
          range.setStart(text, at);
          started = true;
        }
        if (started && line >= end) {
          range.setEnd(text, at);
          return range;
        }
        const newline = text.data.indexOf('\n', at);
        if (newline < 0) {
          break;
        }
        at = newline + 1;
        line += 1;
      }
    }
    if (!started) {
      return null;
    }
    const last = this.texts().at(-1);
    range.setEnd(last, last.length);
    return range;
  }
}

// The newlines in the first `length` characters of `text`.
function linesIn(text, length) {
  let count = 0;
  for (let at = text.indexOf('\n'); at >= 0 && at < length; at = text.indexOf('\n', at + 1)) {
    count += 1;
  }
  return count;
}

const output = new Pane($('output'));
const rendering = new Pane($('rendering'));
const transcript = new Pane($('transcript'));
// --- Output tied to its source ---------------------------------------------

// Which print of the run made each line of Output: the script has no loops
// or calls, so its prints run in the order they stand, once each, and the
// k-th print of the run is the k-th print statement of its tree. Hovering
// a line of Output marks its statement in the editor, and hovering a print
// statement marks its lines in Output; hovering a log entry marks its line.
// Only while the run's results are those of the script as it stands.
const printed = {
  starts: [],  // the first line of each print of the run
  lines: 0,
  clear() {
    this.starts = [];
    this.lines = 0;
  },
  add(counts) {
    for (const count of counts ?? []) {
      this.starts.push(this.lines);
      this.lines += count;
    }
  },
  // The print that made line `line`, or null.
  ofLine(line) {
    let low = 0;
    let high = this.starts.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.starts[middle] <= line) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low > 0 && line < this.lines ? low - 1 : null;
  },
  linesOf(print) {
    return [this.starts[print], this.starts[print + 1] ?? this.lines];
  },
};

// Whether the panes show a run of the script as the tree has it.
const tied = () => ran && $('stale').hidden && busy !== 'run' &&
  document.body.dataset.analyzed === String(version);

// The print statements of the tree, in order, as nodes: found once for
// each tree, not at each move of the pointer.
const printsFound = new WeakMap();
function printStatements() {
  if (!printsFound.has(treeNodes)) {
    const printCode = 10 + statementKinds.indexOf('PrintStmt');
    const found = [];
    for (let index = 0; index < nodeCount(treeNodes); index++) {
      const node = treeNode(treeNodes, index);
      if (node.code === printCode) {
        found.push(node);
      }
    }
    printsFound.set(treeNodes, found);
  }
  return printsFound.get(treeNodes);
}

function markLines(range) {
  if (typeof CSS === 'undefined' || !CSS.highlights) {
    return;
  }
  if (range === null) {
    CSS.highlights.delete('vesk-made');
  } else {
    CSS.highlights.set('vesk-made', new Highlight(range));
  }
}

$('output').addEventListener('mousemove', (event) => {
  const place = document.caretPositionFromPoint?.(event.clientX, event.clientY);
  const line = place && tied() ? output.lineAt(place.offsetNode, place.offset) : null;
  const print = line === null ? null : printed.ofLine(line);
  const statement = print === null ? undefined : printStatements()[print];
  if (statement) {
    editor.show(statement.from, statement.to);
  } else {
    editor.show(null);
  }
});
$('output').addEventListener('mouseleave', () => editor.show(null));
$('editor').addEventListener('mousemove', (event) => {
  const position = tied() ? editor.view.posAtCoords({ x: event.clientX, y: event.clientY }) : null;
  const print = position === null ? -1
    : printStatements().findIndex((node) => node.from <= position && position <= node.to);
  markLines(print < 0 || print >= printed.starts.length ? null : output.rangeOfLines(...printed.linesOf(print)));
});
$('editor').addEventListener('mouseleave', () => markLines(null));

const logPane = $('log');
const logFollower = new Follower($('log-pane'));
let logEntries = 0;

function clearLog() {
  logPane.textContent = '';
  logEntries = 0;
  logFollower.restart();
}

// The text of the token that a runtime error's entry names, as far as
// the entry tells it: an operator's spelling ("[4][MINUS]"), or the name
// of an undefined variable. The editor marks it where that line has it.
function tokenOfEntry(text) {
  const kind = /^\S+ \S+ RuntimeError \[\d+\]\[(\w+)\]/.exec(text);
  if (kind && VeskEditor.spellings[kind[1]] !== undefined) {
    return VeskEditor.spellings[kind[1]];
  }
  const name = /Undefined variable '([A-Za-z_][A-Za-z_0-9]*)'/.exec(text);
  return name ? name[1] : undefined;
}

// One log entry, whose line number jumps to that line of the script.
function addEntry(bytes) {
  logEntries += 1;
  if (logEntries > 1000) {
    if (logEntries === 1001) {
      const more = document.createElement('div');
      more.className = 'more';
      more.textContent = '… and more entries';
      logPane.append(more);
    }
    return;
  }
  const text = new TextDecoder().decode(bytes);
  const entry = document.createElement('div');
  entry.className = 'entry';
  const match = /^(\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d \w+Error \[)(\d+)(\].*)$/s.exec(text);
  if (match && busy === 'run' && text.slice(20).startsWith('RuntimeError') &&
      !runtimeErrors.some((e) => e.line === Number(match[2]))) {
    runtimeErrors.push({ line: Number(match[2]), token: tokenOfEntry(text),
      message: text.slice(20).replace(/\n$/, '') });
    showErrors(foundErrors);
  }
  if (match) {
    // Hovering the entry marks its line in the editor.
    const line = Number(match[2]);
    entry.addEventListener('mouseenter', () => {
      if (tied()) {
        const { doc } = editor.view.state;
        const { from, to } = doc.line(Math.min(Math.max(line, 1), doc.lines));
        editor.show(from, to);
      }
    });
    entry.addEventListener('mouseleave', () => editor.show(null));
    const link = document.createElement('a');
    link.href = '#';
    link.textContent = match[2];
    link.title = `Go to line ${match[2]}`;
    link.addEventListener('click', (event) => {
      event.preventDefault();
      editor.jumpToLine(Number(match[2]));
    });
    entry.append(match[1], link, match[3]);
  } else {
    entry.textContent = text;
  }
  logPane.append(entry);
  logFollower.added();
}

// --- The tree -------------------------------------------------------------

// The parsed statements as vesk's parser built them, from the editor's
// analysis: a node a line, its children indented under it. The lines are
// siblings, indented by their depth up to a bound: a page cannot lay out
// elements nested as deeply as expressions may be. Hovering or
// selecting a node marks its source; the node that covers the cursor most
// closely is marked in turn.
const statementKinds = ['ExprStmt', 'PrintStmt', 'VarStmt'];
const expressionKinds = ['Assign', 'Binary', 'Grouping', 'Literal', 'Unary', 'Variable'];
const maxIndent = 40;  // levels of depth that indent further
let treeNodes = new Int32Array(0);
let treeElements = [];
let currentNode = null;

function labelOf(kind, head) {
  switch (kind) {
    case 'VarStmt': return `var ${head}`;
    case 'PrintStmt': return 'print';
    case 'ExprStmt': return '';
    case 'Assign': return `${head} =`;
    case 'Grouping': return '( )';
    default: return head;
  }
}

// The pane's lines stay from one analysis to the next, and a line changes
// only where the tree did: an edit in a long script lays out again the
// lines it changed, not thousands.
const treeMore = document.createElement('div');
treeMore.className = 'more';
treeMore.textContent = '… the rest is not shown';
treeMore.hidden = true;
$('tree').after(treeMore);

function treeLine(index) {
  const element = document.createElement('div');
  element.dataset.index = String(index);
  element.id = `node-${index}`;
  element.setAttribute('role', 'treeitem');
  const name = document.createElement('span');
  name.className = 'kind';
  element.append(name, ' ', document.createElement('code'));
  return element;
}

function setText(element, text) {
  if (element.textContent !== text) {
    element.textContent = text;
  }
}

// The analysis's tree as its worker sends it: per node, in pre-order, six
// numbers (analysis.h's Findings::nodes): its kind's code, the places it
// spans, those of the token that heads it, and its count of children. The
// one reader of that layout.
const nodeSize = 6;
const nodeCount = (nodes) => nodes.length / nodeSize;
const treeNode = (nodes, index) => {
  const at = index * nodeSize;
  return { code: nodes[at], from: nodes[at + 1], to: nodes[at + 2], headFrom: nodes[at + 3],
    headTo: nodes[at + 4], children: nodes[at + 5] };
};

function showTree(nodes, cut) {
  markNode(null);
  treeNodes = nodes;
  const added = document.createDocumentFragment();
  // Children go under the innermost node that still expects some.
  const open = [{ left: Infinity }];
  for (let index = 0; index < nodeCount(nodes); index++) {
    const { code, headFrom, headTo, children } = treeNode(nodes, index);
    const kind = code >= 10 ? statementKinds[code - 10] : expressionKinds[code];
    if (index === treeElements.length) {
      treeElements.push(treeLine(index));
      added.append(treeElements[index]);
    }
    const element = treeElements[index];
    element.classList.add('node');
    element.classList.toggle('statement', code >= 10);
    setText(element.firstChild, kind);
    setText(element.lastChild, labelOf(kind, editor.slice(headFrom, headTo)));
    while (open[open.length - 1].left === 0) {
      open.pop();
    }
    open[open.length - 1].left -= 1;
    const depth = String(open.length - 1);
    if (element.dataset.depth !== depth) {
      element.dataset.depth = depth;
      element.setAttribute('aria-level', String(open.length));
      element.style.paddingLeft = `${Math.min(open.length - 1, maxIndent) * 1.4}em`;
    }
    if (children > 0) {
      open.push({ left: children });
    }
  }
  for (const gone of treeElements.splice(nodeCount(nodes))) {
    gone.remove();
  }
  $('tree').append(added);
  treeMore.hidden = !cut;
  if (activeNode !== null && activeNode >= treeElements.length) {
    activate(null);
  }
}

// The keyboard walks the tree as a tree view: the pane is one stop for
// Tab, the arrow keys, Home and End move from node to node, showing each
// one's source, and Enter selects that source in the editor.
let activeNode = null;
function activate(index) {
  if (activeNode !== null && treeElements[activeNode]) {
    treeElements[activeNode].classList.remove('active');
    treeElements[activeNode].removeAttribute('aria-selected');
  }
  activeNode = index;
  if (index === null) {
    $('tree').removeAttribute('aria-activedescendant');
    return;
  }
  const element = treeElements[index];
  element.classList.add('active');
  element.setAttribute('aria-selected', 'true');
  $('tree').setAttribute('aria-activedescendant', element.id);
  element.scrollIntoView({ block: 'nearest' });
  const { from, to } = treeNode(treeNodes, index);
  editor.show(from, to);
}

$('tree').addEventListener('focus', () => {
  if (activeNode === null && treeElements.length > 0) {
    activate(currentNode ?? 0);
  }
});
$('tree').addEventListener('blur', () => editor.show(null));
$('tree').addEventListener('keydown', (event) => {
  const last = treeElements.length - 1;
  if (last < 0) {
    return;
  }
  const at = activeNode ?? 0;
  const to = { ArrowDown: Math.min(at + 1, last), ArrowUp: Math.max(at - 1, 0), Home: 0,
    End: last }[event.key];
  if (to !== undefined) {
    event.preventDefault();
    activate(to);
  } else if (event.key === 'Enter') {
    event.preventDefault();
    selectNode(at);
  }
});

function selectNode(node) {
  const { from, to } = treeNode(treeNodes, node);
  editor.view.dispatch({ selection: { anchor: from, head: to } });
  editor.focus();
}

function nodeOf(event) {
  const element = event.target.closest('#tree .node');
  return element ? Number(element.dataset.index) : null;
}

$('tree').addEventListener('mouseover', (event) => {
  const node = nodeOf(event);
  if (node !== null) {
    const { from, to } = treeNode(treeNodes, node);
    editor.show(from, to);
  }
});
$('tree').addEventListener('mouseleave', () => editor.show(null));
$('tree').addEventListener('click', (event) => {
  const node = nodeOf(event);
  if (node !== null) {
    selectNode(node);
  }
});

// Marks the innermost node around `position`: in pre-order, the last one
// that covers it.
function markNodeAt(position) {
  let found = null;
  for (let index = 0; index < nodeCount(treeNodes); index++) {
    const { from, to } = treeNode(treeNodes, index);
    if (from <= position && position <= to) {
      found = index;
    }
  }
  markNode(found);
  if (found !== null) {
    showInPane(treeElements[found]);
  }
}

// Scrolls the tree's pane, and only it, so that `element` shows below the
// pane's heading: the cursor's moves never scroll the page.
function showInPane(element) {
  const pane = $('tree-pane');
  const box = pane.getBoundingClientRect();
  const top = box.top + pane.querySelector('h2').offsetHeight;
  const shown = element.getBoundingClientRect();
  if (shown.top < top) {
    pane.scrollTop -= top - shown.top;
  } else if (shown.bottom > box.bottom) {
    pane.scrollTop += shown.bottom - box.bottom;
  }
}

// Marks node `index` of the tree pane, or none.
function markNode(index) {
  if (currentNode !== null && treeElements[currentNode]) {
    treeElements[currentNode].classList.remove('current');
  }
  currentNode = index;
  if (index !== null) {
    treeElements[index].classList.add('current');
  }
}

// --- The worker -------------------------------------------------------------

let worker = null;
let busy = null;  // 'run' or 'line' while one is under way
let started = 0;
const status = $('status');

function startWorker() {
  worker = newVeskWorker();
  worker.onerror = (event) => {
    status.textContent = `vesk's worker failed: ${event.message}`;
  };
  worker.onmessage = ({ data }) => {
    if (data.type === 'writes' || data.type === 'done') {
      data.next = 0;
      pendingWrites.push(data);
      if (pendingWrites.length === 1) {
        setTimeout(showWrites);
      }
    } else if (data.type === 'failed') {
      status.textContent = `vesk did not load: ${data.message}`;
    }
  };
}

// What the worker wrote, and the end of its run, shown in slices of a few
// milliseconds, each a task of its own: during a run that writes fast, keys
// and Stop still answer at once.
const pendingWrites = [];
function showWrites() {
  const until = performance.now() + 8;
  while (pendingWrites.length > 0 && performance.now() < until) {
    const data = pendingWrites[0];
    if (data.type === 'done') {
      pendingWrites.shift();
      if (data.breaks) {
        rendering.breakStatements(data.breaks);
      }
      finished(data.status, { lost: data.lost ?? null });
      continue;
    }
    for (; data.next < data.writes.length && performance.now() < until; data.next += 1) {
      received(...data.writes[data.next]);
    }
    if (data.next === data.writes.length) {
      pendingWrites.shift();
    }
  }
  if (pendingWrites.length > 0) {
    setTimeout(showWrites);
  }
}

function received(fd, bytes, lines) {
  if (busy === 'line') {
    transcript.append(bytes);
    $('transcript').scrollTop = $('transcript').scrollHeight;
    return;
  }
  if (fd === 1) {
    printed.add(lines);
    output.append(bytes);
  } else if (fd === 2) {
    rendering.append(bytes);
  } else {
    addEntry(bytes);
  }
}

// The end of a run or a console line: `lost` when the engine cut it off,
// `stopped` when Stop did. Either, and a console line whose prompt ended,
// ends the session too: the worker starts again with a new one.
function finished(exitStatus, { lost = null, stopped = false } = {}) {
  const ms = Math.round(performance.now() - started);
  const was = busy;
  busy = null;
  $('stop').disabled = true;
  const ended = lost !== null || stopped || (was === 'line' && exitStatus !== 0);
  if (ended) {
    worker.terminate();
    startWorker();
  }
  if (was === 'run') {
    status.textContent = stopped ? 'stopped: the console starts a new session'
      : lost ? `the run was cut off: ${lost}; the console starts a new session`
        : `exit status ${exitStatus} · ${ms} ms`;
    // The run began a session of its own, which the console goes on in:
    // the lines typed before are gone with theirs.
    if (consoleUsed) {
      consoleUsed = false;
      transcript.append(new TextEncoder().encode(ended ? '\n(the script ran and stopped: a new session starts)\n'
        : '\n(the script ran: the console goes on in its session)\n'));
      prompt();
    }
    return;
  }
  if (ended) {
    const why = stopped ? 'stopped' : lost ? `the line was cut off: ${lost}`
      : `the prompt ended with status ${exitStatus}`;
    transcript.append(new TextEncoder().encode(`\n(${why}: a new session starts)\n`));
  }
  prompt();
}

// Whether the panes show a run's results, which an edit makes stale.
let ran = false;
// Whether lines were typed at the console since the last run.
let consoleUsed = false;

function run() {
  if (busy) {
    return;
  }
  ran = true;
  $('stale').hidden = true;
  $('output-hint').hidden = true;
  showTab('run');
  // Where Output is off the screen or low on it (at a phone's width,
  // zoomed in), it comes up into view.
  const box = $('output-pane').getBoundingClientRect();
  if (box.top < 0 || box.top > window.innerHeight / 2) {
    $('output-pane').scrollIntoView({ block: 'start' });
  }
  output.clear();
  printed.clear();
  rendering.clear();
  clearLog();
  busy = 'run';
  started = performance.now();
  status.textContent = 'running…';
  $('stop').disabled = false;
  runtimeErrors = [];
  showErrors(foundErrors);
  const bytes = editor.utf8();
  worker.postMessage({ type: 'run', bytes, longestLine }, [bytes.buffer]);
}

function stop() {
  if (busy) {
    pendingWrites.length = 0;  // the worker that wrote them is ended
    finished(1, { stopped: true });
  }
}

// --- The console ------------------------------------------------------------

const typed = [];
let recalled = 0;
const line = $('line');

function prompt() {
  transcript.append(new TextEncoder().encode('> '));
}

$('prompt').addEventListener('submit', (event) => {
  event.preventDefault();
  if (busy) {
    return;
  }
  const text = line.value;
  line.value = '';
  if (text !== '' && typed[typed.length - 1] !== text) {
    typed.push(text);
  }
  recalled = typed.length;
  transcript.append(new TextEncoder().encode(`${text}\n`));
  consoleUsed = true;
  busy = 'line';
  started = performance.now();
  $('stop').disabled = false;
  worker.postMessage({ type: 'line', line: text });
});

line.addEventListener('keydown', (event) => {
  if (event.key === 'ArrowUp' && recalled > 0) {
    recalled -= 1;
  } else if (event.key === 'ArrowDown' && recalled < typed.length) {
    recalled += 1;
  } else {
    return;
  }
  event.preventDefault();
  line.value = typed[recalled] ?? '';
  line.setSelectionRange(line.value.length, line.value.length);
});

// The tabs follow the ARIA pattern: the selected one is the tablist's one
// stop for Tab, and the arrow keys, Home and End select and focus another.
// Chosen with the pointer, the console's tab puts the cursor in its line.
const tabs = ['run', 'console'];
function showTab(name, { focusTab = false } = {}) {
  const onRun = name === 'run';
  for (const tab of tabs) {
    const button = $(`tab-${tab}`);
    button.setAttribute('aria-selected', String(tab === name));
    button.tabIndex = tab === name ? 0 : -1;
  }
  $('run-panes').hidden = !onRun;
  $('console-pane').hidden = onRun;
  if (focusTab) {
    $(`tab-${name}`).focus();
  } else if (!onRun) {
    line.focus();
  }
}

for (const tab of tabs) {
  $(`tab-${tab}`).addEventListener('click', () => showTab(tab));
}
document.querySelector('[role="tablist"]').addEventListener('keydown', (event) => {
  const at = tabs.indexOf(event.target.id.replace(/^tab-/, ''));
  const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: tabs.length - 1 }[event.key];
  if (at < 0 || to === undefined) {
    return;
  }
  event.preventDefault();
  showTab(tabs[(to + tabs.length) % tabs.length], { focusTab: true });
});
$('run').addEventListener('click', run);
$('stop').addEventListener('click', stop);
$('share').addEventListener('click', shareLink);
$('clear-output').addEventListener('click', () => output.clear());
$('clear-rendering').addEventListener('click', () => rendering.clear());
$('clear-log').addEventListener('click', clearLog);
$('clear-console').addEventListener('click', () => {
  transcript.clear();
  if (!busy) {
    prompt();
  }
});

// --- The layout ---------------------------------------------------------------

// The Rendering and Tree panes fold to their headings; the splitter sets
// the script's share of the width, by pointer or by the arrow keys. Both
// are kept for the next visit.
const layoutKey = 'vesk-layout';
const layout = { folded: [], split: 50, ...keptSetting(layoutKey) };

function keepLayout() {
  keepSetting(layoutKey, JSON.stringify(layout));
}

for (const button of document.querySelectorAll('.fold')) {
  const pane = button.closest('.pane');
  const name = button.getAttribute('aria-controls');
  const label = button.getAttribute('aria-label').replace(/^Hide /, '');
  const fold = (folded) => {
    pane.classList.toggle('folded', folded);
    button.setAttribute('aria-expanded', String(!folded));
    button.textContent = folded ? 'Show' : 'Hide';
    button.setAttribute('aria-label', `${folded ? 'Show' : 'Hide'} ${label}`);
  };
  fold(layout.folded.includes(name));
  button.addEventListener('click', () => {
    const folded = !pane.classList.contains('folded');
    fold(folded);
    layout.folded = layout.folded.filter((n) => n !== name).concat(folded ? [name] : []);
    keepLayout();
  });
}

const splitter = $('splitter');
function split(percent) {
  layout.split = Math.round(Math.min(80, Math.max(20, percent)));
  document.querySelector('main').style.setProperty('--split', `${layout.split}%`);
  splitter.setAttribute('aria-valuenow', String(layout.split));
}
split(layout.split);
splitter.addEventListener('pointerdown', (event) => {
  splitter.setPointerCapture(event.pointerId);
  const box = document.querySelector('main').getBoundingClientRect();
  const move = (e) => split((e.clientX - box.left) / box.width * 100);
  splitter.addEventListener('pointermove', move);
  splitter.addEventListener('pointerup', () => {
    splitter.removeEventListener('pointermove', move);
    keepLayout();
  }, { once: true });
});
splitter.addEventListener('keydown', (event) => {
  const step = { ArrowLeft: -5, ArrowRight: 5 }[event.key];
  if (step !== undefined) {
    event.preventDefault();
    split(layout.split + step);
    keepLayout();
  }
});

// --- Help -------------------------------------------------------------------

// F1 and the Help button show the keys and a link to the reference; Escape
// or Close puts the focus back where it was.
function showHelp() {
  if (!$('help').open) {
    $('help').showModal();
  }
}
$('help-button').addEventListener('click', showHelp);
document.addEventListener('keydown', (event) => {
  if (event.key === 'F1') {
    event.preventDefault();
    showHelp();
  }
});

// --- The theme ----------------------------------------------------------------

// The system's light or dark scheme, or the one chosen, which is kept for
// the next visit.
const themeKey = 'vesk-theme';

function showTheme(theme) {
  if (theme === 'light' || theme === 'dark') {
    document.documentElement.dataset.theme = theme;
  } else {
    delete document.documentElement.dataset.theme;
  }
  $('theme').value = document.documentElement.dataset.theme || '';
}

showTheme(keptText(themeKey));
$('theme').addEventListener('change', () => {
  showTheme($('theme').value);
  keepSetting(themeKey, $('theme').value);
});

// --- Files and settings ------------------------------------------------------

// A script opened from a file, chosen or dropped on the editor, replaces
// the editor's as an edit that Ctrl-Z undoes; Save downloads the script,
// under the name of the file it came from, if any.
let fileName = 'script.vsk';

async function openFile(file) {
  try {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(await file.arrayBuffer());
    editor.setText(text);
    fileName = file.name;
    status.textContent = `opened ${file.name}`;
  } catch {
    status.textContent = `${file.name} holds no text in UTF-8: it was not opened`;
  }
}

$('open').addEventListener('click', () => $('open-file').click());
$('open-file').addEventListener('change', () => {
  const [file] = $('open-file').files;
  if (file) {
    openFile(file);
  }
  $('open-file').value = '';
});
$('editor').addEventListener('dragover', (event) => {
  if ([...event.dataTransfer.types].includes('Files')) {
    event.preventDefault();
  }
});
$('editor').addEventListener('drop', (event) => {
  const [file] = event.dataTransfer.files;
  if (file) {
    event.preventDefault();
    event.stopPropagation();
    openFile(file);
  }
}, true);
$('format').addEventListener('click', () => format());
$('save').addEventListener('click', () => {
  const url = URL.createObjectURL(new Blob([editor.utf8()], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
});

// The editor's text size and wrapping, kept for the next visit.
const settingsKey = 'vesk-editor';

function showSettings({ fontSize = 14, wrap = false }) {
  $('font-size').value = String(fontSize);
  $('wrap').checked = wrap;
  document.documentElement.style.setProperty('--editor-font-size', `${fontSize}px`);
  editor.wrapLines(wrap);
}

showSettings(keptSetting(settingsKey));
for (const id of ['font-size', 'wrap']) {
  $(id).addEventListener('change', () => {
    const settings = { fontSize: Number($('font-size').value), wrap: $('wrap').checked };
    showSettings(settings);
    keepSetting(settingsKey, JSON.stringify(settings));
  });
}

// --- The examples -----------------------------------------------------------

async function loadExamples() {
  const names = await (await fetch('examples/index.json')).json();
  const menu = $('examples');
  for (const name of names) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name.replace(/\.vsk$/, '');
    menu.append(option);
  }
  menu.addEventListener('change', async () => {
    if (!menu.value) {
      return;
    }
    const chosen = menu.value;
    try {
      const text = await (await fetch(`examples/${chosen}`)).text();
      choosing = true;
      editor.setText(text);
    } catch (error) {
      status.textContent = `the example ${chosen} could not be loaded: ${error.message}`;
    } finally {
      choosing = false;
    }
  });
  return names;
}

// On a Mac the keys go with Cmd where elsewhere they go with Ctrl, and the
// page says so.
if (/Mac|iPhone|iPad/.test(navigator.userAgentData?.platform ?? navigator.platform)) {
  for (const key of document.querySelectorAll('kbd.mod')) {
    key.textContent = 'Cmd';
  }
  for (const button of [$('run'), $('stop')]) {
    button.title = button.title.replace('Ctrl-', 'Cmd-');
  }
}

async function start() {
  startWorker();
  startAnalyzer();
  prompt();
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch(() => {
      // the page works without it, only not offline
    });
  }
  const names = await loadExamples();
  // The script a link names, else the one kept from the last visit, else
  // the tour: the editor's starting text, which no undo takes away.
  const keptText = keptScript();
  if (!(await openAddress(true))) {
    if (keptText !== null) {
      editor.startWith(keptText);
    } else if (names.includes('tour.vsk')) {
      choosing = true;
      $('examples').value = 'tour.vsk';
      editor.startWith(await (await fetch('examples/tour.vsk')).text());
      choosing = false;
    }
  }
  // A link pasted into the address of the open page.
  window.addEventListener('hashchange', () => {
    openAddress(false);
  });
  document.body.dataset.ready = 'true';
}

start();
