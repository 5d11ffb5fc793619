// The playground page: an editor for a script, Run and Stop, the run's
// output, rendering and log side by side, and a console that is vesk's
// prompt. vesk runs in a worker (worker.js); the script is kept in the
// page's address, after "#src=", so that a link shares it.
'use strict';

const $ = (id) => document.getElementById(id);
const source = $('source');
const gutter = $('gutter');

// A pane shows at most this much of a stream; the rest is counted.
const shownBytes = 1 << 20;
// The tree is indented only for renderings up to this size.
const indentedBytes = 256 << 10;

// --- The script in the address --------------------------------------------

function encodeScript(text) {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) {
    binary += String.fromCharCode(byte);
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function decodeScript(encoded) {
  const binary = atob(encoded.replace(/-/g, '+').replace(/_/g, '/'));
  return new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
}

function scriptInAddress() {
  const match = /^#src=([A-Za-z0-9_-]*)$/.exec(location.hash);
  if (!match) {
    return null;
  }
  try {
    return decodeScript(match[1]);
  } catch {
    return null;
  }
}

let addressTimer = 0;
function keepInAddress() {
  clearTimeout(addressTimer);
  addressTimer = setTimeout(() => {
    history.replaceState(null, '', `#src=${encodeScript(source.value)}`);
  }, 250);
}

// --- The editor -------------------------------------------------------------

let numbered = 0;
function number() {
  const lines = source.value.split('\n').length;
  if (numbered !== lines) {
    numbered = lines;
    gutter.textContent = Array.from({ length: lines }, (_, i) => i + 1).join('\n') + '\n';
  }
  gutter.scrollTop = source.scrollTop;
}

function setScript(text) {
  source.value = text;
  number();
  keepInAddress();
}

// Puts the cursor at the start of line `line` and shows it.
function jumpToLine(line) {
  const lines = source.value.split('\n');
  const index = Math.min(Math.max(line, 1), lines.length) - 1;
  let at = 0;
  for (let i = 0; i < index; i++) {
    at += lines[i].length + 1;
  }
  source.focus();
  source.setSelectionRange(at, at);
  const height = parseFloat(getComputedStyle(source).lineHeight) || 20;
  source.scrollTop = Math.max(0, index * height - source.clientHeight / 3);
  number();
}

source.addEventListener('input', () => {
  $('examples').value = '';
  number();
  keepInAddress();
});
source.addEventListener('scroll', () => {
  gutter.scrollTop = source.scrollTop;
});
source.addEventListener('keydown', (event) => {
  if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    source.setRangeText('    ', source.selectionStart, source.selectionEnd, 'end');
    number();
    keepInAddress();
  }
});
document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    run();
  }
});

// --- Streams into panes -----------------------------------------------------

// Text appended to an element up to shownBytes, decoded as UTF-8 across
// writes; what does not fit is counted in a note after it.
class Pane {
  constructor(element) {
    this.element = element;
    this.clear();
  }

  clear() {
    this.element.textContent = '';
    this.text = document.createTextNode('');
    this.element.append(this.text);
    this.decoder = new TextDecoder();
    this.bytes = 0;
    this.hidden = 0;
    this.note = null;
  }

  append(bytes) {
    const room = Math.max(0, shownBytes - this.bytes);
    if (room > 0) {
      const shown = bytes.length <= room ? bytes : bytes.subarray(0, room);
      this.text.appendData(this.decoder.decode(shown, { stream: true }));
    }
    this.bytes += bytes.length;
    this.hidden += Math.max(0, bytes.length - room);
    if (this.hidden > 0) {
      if (this.note === null) {
        this.note = document.createElement('span');
        this.note.className = 'more';
      }
      this.note.textContent = `\n… and ${this.hidden.toLocaleString()} more bytes`;
      this.element.append(this.note);
    }
  }
}

const output = new Pane($('output'));
const rendering = new Pane($('rendering'));
const transcript = new Pane($('transcript'));
const logPane = $('log');
let renderingBytes = [];
let logEntries = 0;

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
  if (match) {
    const link = document.createElement('a');
    link.href = '#';
    link.textContent = match[2];
    link.title = `Go to line ${match[2]}`;
    link.addEventListener('click', (event) => {
      event.preventDefault();
      jumpToLine(Number(match[2]));
    });
    entry.append(match[1], link, match[3]);
  } else {
    entry.textContent = text;
  }
  logPane.append(entry);
}

// --- The indented tree ------------------------------------------------------

// The rendering's statements, one a line, each too long for its line
// broken into its operands, one a line under it. The rendering does not
// quote strings, so a string holding parentheses can mislead this view.
function indent(text) {
  const tokens = text.match(/\(|\)|[^()\s]+|\s+/g) || [];
  let at = 0;
  function form() {
    const items = [];
    at++;  // (
    while (at < tokens.length && tokens[at] !== ')') {
      if (tokens[at] === '(') {
        items.push(form());
      } else if (/^\s+$/.test(tokens[at])) {
        at++;
      } else {
        items.push(tokens[at++]);
      }
    }
    at++;  // )
    return items;
  }
  const flat = (node) => (Array.isArray(node) ? `(${node.map(flat).join(' ')})` : node);
  function show(node, depth) {
    const pad = '  '.repeat(depth);
    const one = flat(node);
    if (!Array.isArray(node) || one.length + pad.length <= 72 || node.length < 2) {
      return pad + one;
    }
    // The operator stays with the plain operands that follow it, such as
    // a declaration's name.
    const [head, ...rest] = node;
    let first = flat(head);
    while (rest.length > 0 && !Array.isArray(rest[0])) {
      first += ` ${rest.shift()}`;
    }
    if (rest.length === 0) {
      return pad + one;
    }
    return `${pad}(${first}\n${rest.map((n) => show(n, depth + 1)).join('\n')})`;
  }
  const lines = [];
  let loose = '';
  while (at < tokens.length) {
    if (tokens[at] === '(') {
      if (loose.trim()) {
        lines.push(loose.trim());
      }
      loose = '';
      lines.push(show(form(), 0));
    } else {
      loose += tokens[at++];
    }
  }
  if (loose.trim()) {
    lines.push(loose.trim());
  }
  return lines.join('\n');
}

function showTree() {
  const size = renderingBytes.reduce((sum, b) => sum + b.length, 0);
  if (size > indentedBytes) {
    $('tree').textContent = `(not indented: the rendering has ${size.toLocaleString()} bytes)`;
    return;
  }
  const all = new Uint8Array(size);
  let offset = 0;
  for (const bytes of renderingBytes) {
    all.set(bytes, offset);
    offset += bytes.length;
  }
  $('tree').textContent = indent(new TextDecoder().decode(all));
}

// --- The worker -------------------------------------------------------------

let worker = null;
let busy = null;  // 'run' or 'line' while one is under way
let started = 0;
const status = $('status');

function startWorker() {
  worker = new Worker('worker.js');
  worker.onerror = (event) => {
    status.textContent = `vesk's worker failed: ${event.message}`;
  };
  worker.onmessage = ({ data }) => {
    if (data.type === 'writes') {
      for (const [fd, bytes] of data.writes) {
        received(fd, bytes);
      }
    } else if (data.type === 'done') {
      finished(data.status, data.lost);
    } else if (data.type === 'failed') {
      status.textContent = `vesk did not load: ${data.message}`;
    }
  };
}

function received(fd, bytes) {
  if (busy === 'line') {
    transcript.append(bytes);
    $('transcript').scrollTop = $('transcript').scrollHeight;
    return;
  }
  if (fd === 1) {
    output.append(bytes);
  } else if (fd === 2) {
    rendering.append(bytes);
    if (renderingBytes.reduce((sum, b) => sum + b.length, 0) <= indentedBytes) {
      renderingBytes.push(bytes);
    }
  } else {
    addEntry(bytes);
  }
}

function finished(exitStatus, lost) {
  const ms = Math.round(performance.now() - started);
  if (lost) {
    restart();
  }
  if (busy === 'run') {
    showTree();
    status.textContent = lost
      ? `the run was cut off: ${lost}; the console starts a new session`
      : `exit status ${exitStatus} · ${ms} ms`;
  } else if (lost || exitStatus !== 0) {
    const why = lost ? `the line was cut off: ${lost}` : `the prompt ended with status ${exitStatus}`;
    transcript.append(new TextEncoder().encode(`\n(${why}: a new session starts)\n`));
    if (!lost) {
      restart();
    }
  }
  if (busy === 'line') {
    prompt();
  }
  busy = null;
  $('stop').disabled = true;
}

function run() {
  if (busy) {
    return;
  }
  showTab('run');
  output.clear();
  rendering.clear();
  renderingBytes = [];
  $('tree').textContent = '';
  logPane.textContent = '';
  logEntries = 0;
  busy = 'run';
  started = performance.now();
  status.textContent = 'running…';
  $('stop').disabled = false;
  worker.postMessage({ type: 'run', source: source.value });
}

function restart() {
  worker.terminate();
  startWorker();
}

function stop() {
  if (!busy) {
    return;
  }
  const was = busy;
  restart();
  busy = null;
  $('stop').disabled = true;
  status.textContent = 'stopped: the console starts a new session';
  if (was === 'run') {
    showTree();
  } else {
    transcript.append(new TextEncoder().encode('\n(stopped: a new session starts)\n'));
    prompt();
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

function showTab(name) {
  const onRun = name === 'run';
  $('tab-run').setAttribute('aria-selected', String(onRun));
  $('tab-console').setAttribute('aria-selected', String(!onRun));
  $('run-panes').hidden = !onRun;
  $('console-pane').hidden = onRun;
  if (!onRun) {
    line.focus();
  }
}

$('tab-run').addEventListener('click', () => showTab('run'));
$('tab-console').addEventListener('click', () => showTab('console'));
$('run').addEventListener('click', run);
$('stop').addEventListener('click', stop);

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
    if (menu.value) {
      setScript(await (await fetch(`examples/${menu.value}`)).text());
    }
  });
  return names;
}

async function start() {
  startWorker();
  prompt();
  const names = await loadExamples();
  const shared = scriptInAddress();
  if (shared !== null) {
    setScript(shared);
  } else if (names.includes('tour.vsk')) {
    $('examples').value = 'tour.vsk';
    setScript(await (await fetch('examples/tour.vsk')).text());
  }
  document.body.dataset.ready = 'true';
}

start();
