#!/usr/bin/env node
// The playground tab's memory and keys for large scripts: a script of the
// arithmetic mix (gen.py) of each size is put in the editor of a fresh
// page, analysed, typed in, then run, and the tab's proportional set size
// (PSS, of chromium's renderer processes, from /proc) is read at each step,
// over the fresh page's, with the memory of each worker's vesk. Between
// sizes it says what each further byte of script costs: the first analysis
// and run of any script cost some tens of MiB of their own (the engine
// compiling more of the page and of vesk), which the smallest size shows.
// The keys are twenty, typed at a human pace (250 ms apart) at the end of
// the script: for each, the time from its keydown to the next frame, and
// the longest task on the page's main thread meanwhile. Goals: every key
// under 100 ms, no task over 50 ms. Last, a run that streams 5 MB of
// output: Stop pressed as it begins answers in under 100 ms, and no task
// takes more than 100 ms while the whole run's output is shown. And a link
// of 2.2 M characters whose script would inflate to 750 MB, opened and
// refused: the tab grows by at most 1.5 times the 64 MiB it inflates a
// link to (its resident memory at its highest). The exit status is 1 when
// a goal is missed.
//
//   node bench/page_memory.js PLAYGROUND_DIR [MEGABYTES ...]
//
// Sizes default to 1, 5 and 16. Needs Linux, chromium and web/node_modules,
// as the page's test does.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { findChromium, launchArgs, loadPlaywright, serve } = require('../tests/web/browser');

const MiB = 1 << 20;

// The PIDs below `pid`, itself included.
function processTree(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    try {
      const fields = fs.readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ');
      const parent = Number(fields[1]);
      children.set(parent, [...(children.get(parent) || []), Number(entry)]);
    } catch {
      // not a process, or one that ended
    }
  }
  const found = [pid];
  for (let i = 0; i < found.length; i++) {
    found.push(...(children.get(found[i]) || []));
  }
  return found;
}

// The PSS of the renderers below `ancestor`, in bytes.
function rendererBytes(ancestor) {
  let total = 0;
  for (const pid of processTree(ancestor)) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) {
        continue;
      }
      const pss = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      total += Number(pss[1]) * 1024;
    } catch {
      // ended
    }
  }
  return total;
}

// Each renderer's resident bytes below `ancestor`, by PID: now (VmRSS), or
// at their highest so far (VmHWM).
function resident(ancestor, field) {
  const found = new Map();
  for (const pid of processTree(ancestor)) {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) {
        const kB = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
        found.set(pid, Number(kB[1]) * 1024);
      }
    } catch {
      // ended
    }
  }
  return found;
}

// A link whose script would inflate to 750 MB: zeros, with a byte of noise
// every 2,600, compressed to 2.2 M characters.
function hugeLink() {
  return new Promise((resolve, reject) => {
    const deflater = zlib.createDeflateRaw({ level: 9 });
    const parts = [];
    deflater.on('data', (part) => parts.push(part));
    deflater.on('end', () => resolve(Buffer.concat(parts).toString('base64url')));
    deflater.on('error', reject);
    let seed = 1;
    for (let i = 0; i < 750; i++) {
      const block = Buffer.alloc(MiB);
      for (let j = 0; j < block.length; j += 2600) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        block[j] = seed >>> 24;
      }
      deflater.write(block);
    }
    deflater.end();
  });
}

// The huge link opened in a page already open, which refuses it: the
// tab's growth at its highest meanwhile. Goal: within 1.5 times the bound
// of 64 MiB that the page inflates a link's script to.
async function linked(browser, pid, url) {
  const link = await hugeLink();
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  await collect(page);
  const before = resident(pid, 'VmRSS');
  await page.evaluate((hash) => { location.hash = hash; }, `#z=${link}`);
  await page.waitForFunction(() => /larger than/.test(document.getElementById('status').textContent),
    null, { timeout: 600000 });
  let growth = 0;
  for (const [renderer, highest] of resident(pid, 'VmHWM')) {
    growth = Math.max(growth, highest - (before.get(renderer) ?? highest));
  }
  await page.close();
  const met = growth <= 1.5 * 64 * MiB;
  console.log(`a link of ${(link.length / 1e6).toFixed(1)} M characters that would inflate to 750 MB, ` +
    `refused: the tab grew by ${(growth / MiB).toFixed(0)} MiB at most (goal 96, 1.5 times the bound): ` +
    `${met ? 'met' : 'NOT met'}`);
  return met;
}

// The arithmetic mix of `megabytes`, as the speed benchmarks make it.
function script(megabytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vesk-page-memory-'));
  try {
    execFileSync('python3', [path.join(__dirname, 'gen.py'), 'arith', String(megabytes * 1e6),
      path.join(dir, 'mix')]);
    return fs.readFileSync(path.join(dir, 'mix.vsk'), 'utf8');
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
}

// Every collector the page has: its own, and its workers'.
async function collect(page) {
  await page.evaluate(() => gc());
  for (const worker of page.workers()) {
    await worker.evaluate(() => gc()).catch(() => {});
  }
}

// The bytes of vesk's memory in each of the page's workers that has one.
const vesks = (page) => Promise.all(page.workers().map((worker) => worker
  .evaluate(() => (typeof vesk === 'object' && vesk !== null ? vesk.HEAPU8.length : 0))
  .catch(() => 0)));

// The highest PSS read every 50 ms until `stop()`, which returns it.
function sampled(pid) {
  let highest = rendererBytes(pid);
  const timer = setInterval(() => {
    highest = Math.max(highest, rendererBytes(pid));
  }, 50);
  return {
    stop() {
      clearInterval(timer);
      return Math.max(highest, rendererBytes(pid));
    },
  };
}

// Collects, then reads the PSS every two seconds until it stops falling
// (the engine gives freed memory back over some seconds), for 30 s at most.
async function settled(page, pid) {
  await collect(page);
  let last = rendererBytes(pid);
  for (let waited = 0; waited < 30000; waited += 2000) {
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await collect(page);
    const now = rendererBytes(pid);
    if (now > last - MiB) {
      return Math.min(now, last);
    }
    last = now;
  }
  return last;
}

// Keeps the longest task on the page's main thread from now on in
// window.longestTask (a PerformanceObserver's long tasks, 50 ms or more; 0
// when there was none).
const watchLongTasks = (page) => page.evaluate(() => {
  window.longestTask = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.longestTask = Math.max(window.longestTask, entry.duration);
    }
  }).observe({ type: 'longtask' });
});

// Twenty keys typed 250 ms apart at the end of the script: the time from
// each keydown to the next frame, and the longest task meanwhile (a
// PerformanceObserver's long tasks, 50 ms or more; 0 when there was none).
async function keys(page) {
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  // The jump to the end lays out the script's last lines first, which is
  // no key typed.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() =>
    requestAnimationFrame(resolve))));
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await watchLongTasks(page);
  const latencies = [];
  for (let i = 0; i < 20; i++) {
    await page.evaluate(() => {
      window.keyLatency = new Promise((resolve) => {
        playground.editor.view.contentDOM.addEventListener('keydown', () => {
          const pressed = performance.now();
          requestAnimationFrame(() => resolve(performance.now() - pressed));
        }, { once: true, capture: true });
      });
    });
    await page.keyboard.type('x');
    latencies.push(await page.evaluate(() => window.keyLatency));
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  return { latencies, longestTask: await page.evaluate(() => window.longestTask) };
}

// A run whose output streams in, 5 MB of it: the time from pressing Stop,
// as its first output shows, to the page saying it stopped; then the same
// run to its end, and the longest task on the page's main thread while its
// output is shown.
async function streamed(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  await page.evaluate(() => playground.editor.setText(
    'print "a line of output that the page shows as it comes";\n'.repeat(90000)));
  await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()),
    null, { timeout: 600000 });
  await watchLongTasks(page);
  // Stop as soon as the output begins to stream in.
  const stopIn = await page.evaluate(() => new Promise((resolve, reject) => {
    const status = document.getElementById('status');
    let pressed = null;
    const observer = new MutationObserver(() => {
      if (pressed === null && document.getElementById('output').textContent.length > 0) {
        if (!/^running/.test(status.textContent)) {
          observer.disconnect();
          reject(new Error(`the run ended before Stop could be pressed: ${status.textContent}`));
          return;
        }
        pressed = performance.now();
        document.getElementById('stop').click();
      } else if (pressed !== null && /^stopped/.test(status.textContent)) {
        observer.disconnect();
        resolve(performance.now() - pressed);
      }
    });
    observer.observe(document.getElementById('results'), { childList: true, subtree: true, characterData: true });
    observer.observe(status, { childList: true, subtree: true, characterData: true });
    document.getElementById('run').click();
  }));
  await page.click('#run');
  await page.waitForFunction(() => /^exit status/.test(document.getElementById('status').textContent),
    null, { timeout: 600000 });
  const longestTask = await page.evaluate(() => window.longestTask);
  await page.close();
  return { stopIn, longestTask };
}

// Whether the streamed run met its goals, which it says.
function showStreamed({ stopIn, longestTask }) {
  const met = stopIn < 100 && longestTask <= 100;
  console.log(`a run streaming 5 MB of output: Stop answered in ${stopIn.toFixed(0)} ms (goal under 100), ` +
    `longest task ${longestTask === 0 ? 'under 50 ms' : `${longestTask.toFixed(0)} ms`} (goal 100 at most): ` +
    `${met ? 'met' : 'NOT met'}`);
  return met;
}

// The tab's memory over a fresh page's for a script of `megabytes`: just
// after its analysis, once that settles, just after its run, and once that
// settles; with the page's objects and the memory of each worker's vesk.
async function measure(browser, pid, url, megabytes) {
  const source = script(megabytes);
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const cdp = await page.context().newCDPSession(page);
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  const ready = await settled(page, pid);
  const found = { megabytes, bytes: source.length, ready };
  const read = async (step, bytes) => {
    const heaps = (await vesks(page)).filter((size) => size > 0);
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    found[step] = bytes - ready;
    found[`${step} details`] = `the page's objects ${(usedSize / MiB).toFixed(0)} MiB, vesk in the ` +
      `workers ${heaps.map((size) => (size / MiB).toFixed(0)).join(' + ')} MiB`;
  };
  const started = performance.now();
  let peak = sampled(pid);
  await page.evaluate((text) => playground.editor.setText(text), source);
  await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()),
    null, { timeout: 600000 });
  found.analysedIn = performance.now() - started;
  await read('analysed', rendererBytes(pid));
  found.peaks = [peak.stop() - ready];
  await read('analysed, settled', await settled(page, pid));
  found.keys = await keys(page);
  peak = sampled(pid);
  await page.click('#run');
  await page.waitForFunction(() => /^exit status/.test(document.getElementById('status').textContent),
    null, { timeout: 600000 });
  await read('run', rendererBytes(pid));
  found.peaks.push(peak.stop() - ready);
  await read('run, settled', await settled(page, pid));
  await page.close();
  return found;
}

const steps = ['analysed', 'analysed, settled', 'run', 'run, settled'];

// Whether the keys met their goals, which it says.
function showKeys(found) {
  const { latencies, longestTask } = found.keys;
  const slowest = Math.max(...latencies);
  const sorted = [...latencies].sort((a, b) => a - b);
  const met = slowest < 100 && longestTask <= 50;
  console.log(`  20 keys 250 ms apart: median ${sorted[10].toFixed(1)} ms, slowest ${slowest.toFixed(1)} ms ` +
    `(goal under 100), longest task ${longestTask === 0 ? 'under 50 ms' : `${longestTask.toFixed(0)} ms`} ` +
    `(goal 50 at most): ${met ? 'met' : 'NOT met'}`);
  return met;
}

function show(found) {
  console.log(`${found.megabytes} MB (${(found.bytes / MiB).toFixed(1)} MiB), a fresh page at ` +
    `${(found.ready / MiB).toFixed(0)} MiB, analysed in ${(found.analysedIn / 1000).toFixed(1)} s, ` +
    `at most +${(found.peaks[0] / MiB).toFixed(0)} MiB while pasted and analysed and ` +
    `+${(found.peaks[1] / MiB).toFixed(0)} while run:`);
  for (const step of steps) {
    const more = found[step];
    console.log(`  ${step.padEnd(18)} +${(more / MiB).toFixed(0).padStart(4)} MiB ` +
      `(${(more / found.bytes).toFixed(1).padStart(5)}x the script); ${found[`${step} details`]}`);
  }
}

async function main() {
  const [playground, ...sizes] = process.argv.slice(2);
  const chromium = findChromium();
  const playwright = loadPlaywright();
  if (!playground || chromium === null || playwright === null) {
    console.error('usage: page_memory.js PLAYGROUND_DIR [MEGABYTES ...], with chromium and ' +
      'web/node_modules (npm ci --prefix web)');
    return 2;
  }
  const server = await serve(path.resolve(playground));
  const browser = await playwright.chromium.launch({ executablePath: chromium,
    args: launchArgs(['--js-flags=--expose-gc']) });
  try {
    const pid = process.pid;  // the browser is a child of this one
    const url = `http://127.0.0.1:${server.address().port}/`;
    let before = null;
    let met = true;
    for (const megabytes of (sizes.length > 0 ? sizes : ['1', '5', '16']).map(Number)) {
      const found = await measure(browser, pid, url, megabytes);
      show(found);
      met = showKeys(found) && met;
      if (before !== null) {
        const grown = (step) => ((found[step] - before[step]) / (found.bytes - before.bytes)).toFixed(1);
        console.log(`  from ${before.megabytes} MB: each further byte of script takes ` +
          `${grown('analysed, settled')} once analysed, ${grown('run, settled')} once run`);
      }
      before = found;
    }
    met = showStreamed(await streamed(browser, url)) && met;
    met = (await linked(browser, pid, url)) && met;
    return met ? 0 : 1;
  } finally {
    await browser.close();
    server.stop();
  }
}

main().then((status) => process.exit(status), (error) => {
  console.error(error);
  process.exit(1);
});
