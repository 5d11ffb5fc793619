#!/usr/bin/env node
// The playground page in a real browser: headless chromium, driven by
// playwright-core, against the page served from the build.
//
//   node page_test.js PLAYGROUND_DIR SCREENSHOT
//
// Chromium is looked for as $VESK_CHROMIUM, else chromium or
// chromium-browser on PATH; without one the test is skipped (status 77),
// saying so. playwright-core comes from web/node_modules (npm ci --prefix web).
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const [playground, screenshot] = process.argv.slice(2);
const SKIP = 77;

function findChromium() {
  if (process.env.VESK_CHROMIUM) {
    return process.env.VESK_CHROMIUM;
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.vsk': 'text/plain; charset=utf-8',
};

// A static server of the playground folder, as python3 -m http.server is.
function serve(dir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const script = [
  'var greeting = "Hello";',
  'print greeting + ", world";',
  'print 1 / 3;',
  'print greeting - 1;',
  'print "never";',
].join('\n');
const typedLast = '\n// typed';

const expected = {
  output: 'Hello, world\n0.3333333333333333\n',
  rendering: '(var greeting Hello)(print (+ greeting , world))(print (/ 1 3))' +
    '(print (- greeting 1))(print never)\n',
  tree: '(var greeting Hello)\n(print (+ greeting , world))\n(print (/ 1 3))\n' +
    '(print (- greeting 1))\n(print never)',
  entry: 'RuntimeError [4][MINUS] Error: Operands must be numbers: Hello - 1\n',
};

// The browser's local time, as the log writes it.
const localStamp = () => {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}/${two(d.getMonth() + 1)}/${two(d.getDate())} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
};

async function main() {
  const chromium = findChromium();
  if (chromium === null) {
    console.log('SKIP: no chromium (set VESK_CHROMIUM, or install Debian\'s chromium package)');
    return SKIP;
  }
  let playwright;
  try {
    playwright = require(require.resolve('playwright-core', { paths: [path.join(root, 'web')] }));
  } catch {
    console.log('FAIL: playwright-core is missing: run "npm ci --prefix web" in the source tree');
    return 1;
  }
  const server = await serve(path.resolve(playground));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await playwright.chromium.launch({
    executablePath: chromium,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    // A zone far from UTC, 45 minutes off the hour, shows whose time the
    // log's stamps are.
    const context = await browser.newContext({ timezoneId: 'Pacific/Chatham',
      viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]');
    assert.match(await page.inputValue('#source'), /A short tour of Vesk/, 'the tour is loaded first');

    // Type the script, then run it with Ctrl-Enter.
    await page.fill('#source', script);
    await page.focus('#source');
    await page.keyboard.press('Control+End');
    await page.keyboard.type(typedLast);
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => /^exit status/.test(document.getElementById('status').textContent));
    assert.match(await page.textContent('#status'), /^exit status 1 · \d+ ms$/);
    assert.equal(await page.textContent('#output'), expected.output);
    assert.equal(await page.textContent('#rendering'), expected.rendering);
    assert.equal(await page.textContent('#tree'), expected.tree);
    const entries = await page.$$eval('#log .entry', (nodes) => nodes.map((n) => n.textContent));
    const now = await page.evaluate(`(${localStamp})()`);
    assert.equal(entries.length, 2, 'the error is logged when found and again at the end');
    for (const entry of entries) {
      const stamp = entry.slice(0, 19);
      assert.equal(entry.slice(19), ` ${expected.entry}`);
      assert.match(stamp, /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d$/);
      const seconds = (s) => Date.parse(s.replace(/\//g, '-').replace(' ', 'T') + 'Z') / 1000;
      assert.ok(Math.abs(seconds(stamp) - seconds(now)) <= 5,
        `the stamp ${stamp} is the browser's local time, ${now}`);
    }

    // The entry's line number moves the editor's cursor to that line.
    await page.click('#log .entry a');
    const cursor = await page.evaluate(() => {
      const s = document.getElementById('source');
      return { at: s.selectionStart, focused: document.activeElement === s };
    });
    const lineFour = script.split('\n').slice(0, 3).join('\n').length + 1;
    assert.deepEqual(cursor, { at: lineFour, focused: true });

    // The console goes on in the script's globals, a line at a time.
    await page.click('#tab-console');
    for (const line of ['var n = 41;', 'print n + 1;', 'print greeting;']) {
      await page.fill('#line', line);
      await page.press('#line', 'Enter');
      await page.waitForFunction(() => document.getElementById('stop').disabled &&
        document.getElementById('transcript').textContent.endsWith('> '));
    }
    assert.equal(await page.textContent('#transcript'),
      '> var n = 41;\n(var n 41)\n> print n + 1;\n(print (+ n 1))\n42\n' +
      '> print greeting;\n(print greeting)\nHello\n> ');
    await page.press('#line', 'ArrowUp');
    assert.equal(await page.inputValue('#line'), 'print greeting;', 'Up recalls the last line');

    await page.click('#tab-run');
    assert.ok(await page.isHidden('#console-pane'), 'one tab shows at a time');
    await page.screenshot({ path: screenshot });

    // Nesting deeper than the worker's stack holds is running out of
    // memory, as it is for vesk wherever its stack is short.
    const deep = `print ${'('.repeat(5000)}1${')'.repeat(5000)};`;
    await page.fill('#source', deep);
    await page.click('#run');
    await page.waitForFunction(() => /^exit status/.test(document.getElementById('status').textContent));
    const deepLog = await page.$$eval('#log .entry', (nodes) => nodes.map((n) => n.textContent.slice(19)));
    assert.deepEqual(deepLog, [' out of memory\n']);
    await page.fill('#source', script + typedLast);

    // The address holds the script: a new page opened at it has it.
    await page.waitForFunction(() => location.hash.startsWith('#src='));
    const shared = await context.newPage();
    await shared.goto(page.url());
    await shared.waitForSelector('body[data-ready="true"]');
    assert.equal(await shared.inputValue('#source'), script + typedLast);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.close();
  }
  console.log('the page passed in chromium; screenshot:', screenshot);
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  console.log(`FAIL: ${error.stack || error}`);
  process.exit(1);
});
