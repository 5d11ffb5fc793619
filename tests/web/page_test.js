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
const strict = require('node:assert/strict');
const path = require('node:path');
const { findChromium, launchArgs, loadPlaywright, root, serve } = require('./browser');

const [playground, screenshot] = process.argv.slice(2);
const phoneScreenshot = screenshot.replace(/(\.png)?$/, '-phone.png');
const darkScreenshot = screenshot.replace(/(\.png)?$/, '-dark.png');

// The relative luminance of a computed colour, "rgb(r, g, b)", from 0 for
// black to 1 for white.
const luminance = (colour) => {
  const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((c) => {
    const v = Number(c) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};

// The colours of the page and of the editor's parts, with the editor's
// text selected and its cursor shown.
const colours = async (page) => {
  await page.click('.cm-content');
  await page.keyboard.press('Control+a');
  await page.waitForSelector('.cm-selectionBackground');
  await page.waitForSelector('.cm-cursor', { state: 'attached' });
  return page.evaluate(() => {
    const of = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
    return { page: of('body', 'backgroundColor'), editor: of('.cm-editor', 'backgroundColor'),
      gutter: of('.cm-gutters', 'backgroundColor'), text: of('.cm-line', 'color'),
      cursor: of('.cm-cursor', 'borderLeftColor'),
      selection: of('.cm-selectionBackground', 'backgroundColor') };
  });
};
const SKIP = 77;

// Every check that fails is reported where it stands, and the test goes on
// to the next: one failure hides no other. Anything else that is thrown (a
// wait that times out) ends the test. The run fails if any check did.
const checks = { passed: 0, failed: 0 };
const assert = new Proxy(strict, {
  get(target, name) {
    const check = target[name];
    if (typeof check !== 'function') {
      return check;
    }
    return (...args) => {
      try {
        const result = check.apply(target, args);
        ++checks.passed;
        return result;
      } catch (error) {
        if (!(error instanceof strict.AssertionError)) {
          throw error;
        }
        ++checks.failed;
        const where = (error.stack || '').split('\n').find((line) => line.includes('page_test.js'));
        console.log(`FAIL: ${error.message}\n  ${(where || '').trim()}`);
        return undefined;
      }
    };
  },
});

// The tree pane, a node a line, indented by depth: its kind and label.
const treeLines = (page) => page.$$eval('#tree .node', (nodes) => nodes.map((node) => {
  const depth = Number(node.dataset.depth);
  const part = (selector) => node.querySelector(`:scope > ${selector}`).textContent;
  return `${'  '.repeat(depth)}${part('.kind')} ${part('code')}`.trimEnd();
}));

// The editor's text, and a new one put in it.
const textOf = (page) => page.evaluate(() => playground.editor.text());
const setText = (page, text) => page.evaluate((t) => playground.editor.setText(t), text);

// The raw base64url of a script, as links made before compression hold it.
const rawLink = (text) => Buffer.from(text, 'utf8').toString('base64url');

// The serious and critical accessibility violations axe-core finds.
async function violations(page) {
  // Evaluated rather than added as a script, which the page's
  // Content-Security-Policy would block.
  const axePath = require.resolve('axe-core/axe.min.js', { paths: [path.join(root, 'web')] });
  await page.evaluate(require('node:fs').readFileSync(axePath, 'utf8'));
  const found = await page.evaluate(async () => (await axe.run(document)).violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
  return found;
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
  tree: ['VarStmt var greeting', '  Literal "Hello"',
    'PrintStmt print', '  Binary +', '    Variable greeting', '    Literal ", world"',
    'PrintStmt print', '  Binary /', '    Literal 1', '    Literal 3',
    'PrintStmt print', '  Binary -', '    Variable greeting', '    Literal 1',
    'PrintStmt print', '  Literal "never"'],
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
  const playwright = loadPlaywright();
  if (playwright === null) {
    console.log('FAIL: playwright-core is missing: run "npm ci --prefix web" in the source tree');
    return 1;
  }
  const server = await serve(path.resolve(playground));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await playwright.chromium.launch({ executablePath: chromium, args: launchArgs() });
  try {
    // A zone far from UTC, 45 minutes off the hour, shows whose time the
    // log's stamps are.
    const context = await browser.newContext({ timezoneId: 'Pacific/Chatham',
      viewport: { width: 1280, height: 800 } });
    // What the page's Content-Security-Policy blocks, and every request
    // that fails, are problems.
    await context.addInitScript(() => {
      window.blocked = [];
      document.addEventListener('securitypolicyviolation',
        (event) => window.blocked.push(`${event.violatedDirective} ${event.blockedURI}`));
    });
    const problems = [];
    context.on('response', (response) => {
      if (response.status() >= 400) {
        problems.push(`${response.status()} for ${response.url()}`);
      }
    });
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]');
    assert.match(await textOf(page), /A short tour of Vesk/, 'the tour is loaded first');
    assert.match(await textOf(page), /press Run \(Ctrl-Enter\) in the playground/, 'the tour says how to run it here');
    assert.equal(await page.inputValue('#examples'), 'tour.vsk', 'the menu names the tour');
    // Before the first run, Output says how to run the script; Run stands
    // out from the other buttons.
    assert.equal(await page.locator('#output-hint').isVisible() &&
      await page.textContent('#output-hint'), 'Press Run (Ctrl+Enter) to run the script: what it prints shows here.');
    const [runColour, stopColour] = await page.$$eval('#run, #share',
      (buttons) => buttons.map((b) => getComputedStyle(b).backgroundColor));
    assert.notEqual(runColour, stopColour, 'Run is the primary button');

    // Vesk's own scanner and parser highlight the script and mark its
    // errors as it is typed, without running it.
    await setText(page, 'var a = "t\u00ebxt \u{1F600}" + 12; // a "note"\nprint a\nprint 1;');
    await page.waitForFunction(() => document.querySelector('.cm-content .tok-string') !== null &&
      document.querySelector('.cm-lintRange-error') !== null);
    const highlighted = await page.evaluate(() => Object.fromEntries(
      ['keyword', 'name', 'string', 'number', 'operator', 'comment'].map((kind) => [kind,
        [...document.querySelectorAll(`.cm-content .tok-${kind}`)].map((n) => n.textContent)])));
    assert.deepEqual(highlighted, { keyword: ['var', 'print', 'print'], name: ['a', 'a'],
      string: ['"t\u00ebxt \u{1F600}"'], number: ['12', '1'], operator: ['=', '+'], comment: ['// a "note"'] });
    assert.equal(await page.$$eval('.cm-lintRange-error', (nodes) => nodes.map((n) => n.textContent).join('')),
      'print', 'the parse error names the second print');
    assert.equal(await page.locator('.cm-gutter-lint .cm-lint-marker-error').count(), 1,
      'a mark in the gutter');
    assert.equal(await page.textContent('#status'), '', 'nothing ran');
    // A scan error is marked on the character it names, however far along
    // its line.
    await setText(page, 'print 1 + \u{1F600} + 2;\nprint "open');
    await page.waitForFunction(() => document.querySelectorAll('.cm-lintRange-error').length === 2);
    assert.deepEqual(await page.$$eval('.cm-lintRange-error', (nodes) => nodes.map((n) => n.textContent)),
      ['\u{1F600}', '"open'], 'each scan error marks what it names');

    // An error's tooltip, shown by hovering its mark in the text or in the
    // gutter, leaves the line it explains in view and stays within the
    // editor: below the line, above it at the editor's foot, shifted left
    // at its right edge.
    const tooltipCases = [
      ['print 1;\nprint 2 +;', 2, '.cm-lintRange-error', 'below'],
      ['print 1;\nprint 2 +;', 2, '.cm-lint-marker-error', 'below'],
      ['print 1;\n'.repeat(36) + 'print 2 +;', 37, '.cm-lintRange-error', 'above'],
      [`print 1;\nvar ${'n'.repeat(20)} = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 1 * ;`, 2,
        '.cm-lintRange-error', 'below'],
    ];
    for (const [text, line, mark, side] of tooltipCases) {
      await setText(page, text);
      await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()));
      await page.hover(mark);
      await page.waitForSelector('.cm-tooltip');
      const boxes = await page.evaluate((number) => {
        const box = (node) => node.getBoundingClientRect().toJSON();
        return { tooltip: box(document.querySelector('.cm-tooltip')),
          line: box(playground.editor.view.domAtPos(playground.editor.view.state.doc.line(number).from)
            .node.parentElement.closest('.cm-line')),
          editor: box(document.querySelector('.cm-editor')) };
      }, line);
      const where = `the tooltip of ${mark} on line ${line} of ${JSON.stringify(text.slice(-30))}`;
      assert.ok(side === 'below' ? boxes.tooltip.top >= boxes.line.bottom
        : boxes.tooltip.bottom <= boxes.line.top, `${where} is ${side} its line: ${JSON.stringify(boxes)}`);
      assert.ok(boxes.tooltip.left >= boxes.editor.left && boxes.tooltip.right <= boxes.editor.right &&
        boxes.tooltip.bottom <= boxes.editor.bottom, `${where} is within the editor: ${JSON.stringify(boxes)}`);
      await page.mouse.move(0, 0);
      await page.waitForSelector('.cm-tooltip', { state: 'detached' });
    }

    // The tree is the parser's: a string holding parentheses stays whole.
    // Hovering a node marks its source; the cursor marks the node it is in.
    await setText(page, 'print "a)(b";\nvar n = -(1);');
    await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()));
    assert.deepEqual(await treeLines(page), ['PrintStmt print', '  Literal "a)(b"',
      'VarStmt var n', '  Unary -', '    Grouping ( )', '      Literal 1']);
    await page.hover('#tree .node[data-depth="1"] code');
    assert.equal(await page.$$eval('.cm-shown', (nodes) => nodes.map((n) => n.textContent).join('')),
      '"a)(b"');
    await page.evaluate(() => playground.editor.view.dispatch({ selection: { anchor: 24 } }));
    assert.deepEqual(await page.$$eval('#tree .current', (nodes) => nodes.map((n) => n.dataset.index)),
      ['5'], 'the literal 1 holds the cursor');
    // The tree is a tree view for the keyboard: one stop for Tab, the
    // arrows move from node to node and show each one's source, and Enter
    // selects it in the editor.
    await page.focus('#tree');
    const active = () => page.evaluate(() => ({
      node: document.getElementById('tree').getAttribute('aria-activedescendant'),
      shown: [...document.querySelectorAll('.cm-shown')].map((n) => n.textContent).join(''),
    }));
    assert.deepEqual(await active(), { node: 'node-5', shown: '1' }, 'the node at the cursor first');
    for (const [key, node, shown] of [['Home', 'node-0', 'print "a)(b";'], ['ArrowDown', 'node-1', '"a)(b"'],
      ['End', 'node-5', '1'], ['ArrowUp', 'node-4', '(1)']]) {
      await page.keyboard.press(key);
      const now = await active();
      assert.equal(now.node, node, key);
      assert.ok(shown.startsWith(now.shown) && now.shown.length > 0, `${key}: ${now.shown}`);
    }
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => {
      const { from, to } = playground.editor.view.state.selection.main;
      return [playground.editor.slice(from, to), playground.editor.view.hasFocus];
    }), ['(1)', true], 'Enter selects the node\'s source');

    // Output is tied to its source: hovering a line of it marks the print
    // that made it, hovering a print marks its lines, and hovering a log
    // entry marks its line.
    await setText(page, 'print 1;\nvar a = "x";\nprint a + "\ny";\nprint 3;\nprint -nil;');
    await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()));
    await page.click('#run');
    await page.waitForFunction(() => /^exit status 1/.test(document.getElementById('status').textContent));
    await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()));
    const pointAt = (selector, text) => page.evaluate(([where, wanted]) => {
      const walker = document.createTreeWalker(document.querySelector(where), NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const at = node.data.indexOf(wanted);
        if (at >= 0) {
          const range = document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + 1);
          const box = range.getBoundingClientRect();
          return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
        }
      }
      return null;
    }, [selector, text]);
    const shownSource = () => page.$$eval('.cm-shown', (nodes) => nodes.map((n) => n.textContent).join(''));
    for (const [line, source] of [['y', 'print a + "\ny";'], ['3', 'print 3;']]) {
      const { x, y } = await pointAt('#output', `${line}\n`);
      await page.mouse.move(x, y);
      assert.equal((await shownSource()).replace(/\s/g, ''), source.replace(/\s/g, ''), `Output's ${line}`);
    }
    const print3 = await pointAt('.cm-content', '3');
    await page.mouse.move(print3.x, print3.y);
    assert.equal(await page.evaluate(() => [...(CSS.highlights.get('vesk-made') ?? [])].map(String).join('')),
      '3\n', 'the print marks its line of Output');
    await page.hover('#log .entry');
    assert.equal(await shownSource(), 'print -nil;', 'the entry marks its line');
    await page.mouse.move(0, 0);
    // In a tree longer than its pane, the node moved to shows whole below
    // the pane's heading, which stays in place: after End, then Home.
    await setText(page, 'print 1;\n'.repeat(300));
    await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()));
    await page.focus('#tree');
    for (const key of ['End', 'Home']) {
      await page.keyboard.press(key);
      const place = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
        const node = document.querySelector('#tree .node.active').getBoundingClientRect();
        const heading = document.querySelector('#tree-pane h2').getBoundingClientRect();
        const pane = document.getElementById('tree-pane').getBoundingClientRect();
        resolve({ top: node.top, bottom: node.bottom, below: heading.bottom, end: pane.bottom });
      })));
      assert.ok(place.top >= place.below - 1 && place.bottom <= place.end + 1,
        `after ${key} the node shows below the heading: ${JSON.stringify(place)}`);
    }

    // Type the script, then run it with Ctrl-Enter.
    await setText(page, script);
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type(typedLast);
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => /^exit status/.test(document.getElementById('status').textContent));
    assert.match(await page.textContent('#status'), /^exit status 1 · \d+ ms$/);
    assert.equal(await page.textContent('#output'), expected.output);
    assert.equal(await page.textContent('#rendering'), expected.rendering);
    // The rendering is laid out a statement a line, and copied as it is.
    assert.deepEqual(await page.$eval('#rendering', (pane) => {
      const range = document.createRange();
      range.selectNodeContents(pane);
      const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0)
        .map((r) => Math.round(r.top))).size;
      const selection = getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      const copied = selection.toString();
      selection.removeAllRanges();
      return { marks: pane.querySelectorAll('.statement-end').length, lines, copied };
    }), { marks: 4, lines: 5, copied: expected.rendering.trimEnd() }, 'a statement a line');
    await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()));
    assert.deepEqual(await treeLines(page), expected.tree);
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

    // The runtime error is marked on its operator; the entry's line number
    // moves the editor's cursor to that line and marks it.
    await page.waitForFunction(() => document.querySelector('.cm-lintRange-error') !== null);
    assert.equal(await page.$$eval('.cm-lintRange-error', (nodes) => nodes.map((n) => n.textContent).join('')),
      '-');
    await page.click('#log .entry a');
    const cursor = await page.evaluate(() => ({
      at: playground.editor.view.state.selection.main.head,
      focused: playground.editor.view.hasFocus,
      marked: [...document.querySelectorAll('.cm-jumped')].map((n) => n.textContent),
    }));
    const lineFour = script.split('\n').slice(0, 3).join('\n').length + 1;
    assert.deepEqual(cursor, { at: lineFour, focused: true, marked: ['print greeting - 1;'] });

    // An edit after a run says that its results are of the script before.
    assert.ok(await page.isHidden('#stale'), 'the results are of the script');
    await page.keyboard.type(' ');
    await page.waitForSelector('#stale', { state: 'visible' });

    // The tabs take the arrow keys, Home and End, and are one stop for Tab.
    await page.focus('#tab-run');
    const tabState = () => page.evaluate(() => ({
      focused: document.activeElement.id,
      selected: [...document.querySelectorAll('[role="tab"]')]
        .filter((tab) => tab.getAttribute('aria-selected') === 'true').map((tab) => tab.id),
      stops: [...document.querySelectorAll('[role="tab"]')].filter((tab) => tab.tabIndex === 0)
        .map((tab) => tab.id),
    }));
    for (const [key, tab] of [['ArrowRight', 'tab-console'], ['ArrowRight', 'tab-run'],
      ['End', 'tab-console'], ['ArrowLeft', 'tab-run'], ['ArrowLeft', 'tab-console'], ['Home', 'tab-run']]) {
      await page.keyboard.press(key);
      assert.deepEqual(await tabState(), { focused: tab, selected: [tab], stops: [tab] }, key);
    }

    // A word completes to the reserved words and to the script's names, as
    // the analysis found them.
    await setText(page, 'var greeting = 1;\n// gr\n');
    await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()));
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    const offered = async () => {
      await page.waitForSelector('.cm-tooltip-autocomplete');
      return page.$$eval('.cm-completionLabel', (labels) => labels.map((l) => l.textContent));
    };
    // An option is taken by a click: Enter takes it only once the list has
    // been open for the editor's interaction delay, a time no condition
    // on the page shows.
    const take = () => page.click('.cm-tooltip-autocomplete li[aria-selected="true"]');
    await page.keyboard.type('gr');
    assert.deepEqual(await offered(), ['greeting']);
    await take();
    await page.keyboard.type(' = pri');
    assert.deepEqual(await offered(), ['print']);
    await take();
    assert.equal(await textOf(page), 'var greeting = 1;\n// gr\ngreeting = print');
    // A name just typed completes before any analysis has seen it, and the
    // words offered are those a statement can use (not "for" or "fun"),
    // with the names.
    await setText(page, '');
    await page.click('.cm-content');
    await page.keyboard.type('var farewell = 1;\nfar', { delay: 60 });
    assert.deepEqual(await offered(), ['farewell']);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Enter');
    await page.keyboard.type('f');
    assert.deepEqual((await offered()).sort(), ['false', 'far', 'farewell']);
    await page.keyboard.press('Escape');

    // Brackets and quotes close themselves; Ctrl-/ comments a line out and
    // back in.
    await setText(page, '');
    await page.click('.cm-content');
    await page.keyboard.type('print (1 + "a');
    assert.equal(await textOf(page), 'print (1 + "a")');
    await setText(page, 'print 1;\nprint 2;');
    await page.click('.cm-content');
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Control+/');
    assert.equal(await textOf(page), '// print 1;\nprint 2;');
    await page.keyboard.press('Control+/');
    assert.equal(await textOf(page), 'print 1;\nprint 2;');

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

    // A run begins a session of its own, which the console goes on in, and
    // says so there.
    await page.click('#run');
    await page.waitForFunction(() => /^exit status 0/.test(document.getElementById('status').textContent));
    assert.equal(await page.locator('#output-hint').isVisible(), false, 'no hint once run');
    await page.click('#tab-console');
    assert.ok((await page.textContent('#transcript'))
      .endsWith('> \n(the script ran: the console goes on in its session)\n> '), 'the console says the run');
    // A console line still shows after a print longer than a pane keeps,
    // which shows cut.
    const doubled = ['var s = "xxxxxxxxxxxxxxxx";', ...Array(17).fill('s = s + s;'), 'print s;',
      'print "after";'];
    for (const line of doubled) {
      await page.fill('#line', line);
      await page.press('#line', 'Enter');
      await page.waitForFunction(() => document.getElementById('stop').disabled &&
        document.getElementById('transcript').textContent.endsWith('> '));
    }
    const transcriptText = await page.textContent('#transcript');
    assert.ok(transcriptText.endsWith('> print "after";\n(print after)\nafter\n> '), 'the newest line shows');
    assert.ok(transcriptText.includes(`> print s;\n(print s)\n${'x'.repeat(65536)} … and 2,031,616 ` +
      'more characters of this line\n> print "after";\n'), 'the long line shows cut, with a note');
    assert.ok(transcriptText.length < 1.1 * (1 << 18), 'the pane keeps its bound');
    await page.click('#clear-console');
    assert.equal(await page.textContent('#transcript'), '> ', 'Clear empties the console');

    await page.click('#tab-run');
    assert.ok(await page.isHidden('#console-pane'), 'one tab shows at a time');
    await page.screenshot({ path: screenshot });
    assert.deepEqual(await violations(page), [], 'no serious or critical accessibility violation');

    // A script opens from a file, chosen or dropped on the editor, as an
    // edit that Ctrl-Z undoes, and Save downloads it under its file's name.
    const before = await textOf(page);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#open')]);
    await chooser.setFiles({ name: 'mine.vsk', mimeType: 'text/plain', buffer: Buffer.from('print "opened";\n') });
    await page.waitForFunction(() => playground.editor.text() === 'print "opened";\n');
    assert.equal(await page.textContent('#status'), 'opened mine.vsk');
    await page.click('.cm-content');
    await page.keyboard.press('Control+z');
    assert.equal(await textOf(page), before, 'Ctrl-Z undoes the opening');
    await page.evaluate(() => {
      const files = new DataTransfer();
      files.items.add(new File(['print "dropped";\n'], 'dropped.vsk', { type: 'text/plain' }));
      document.querySelector('.cm-content').dispatchEvent(new DragEvent('drop',
        { dataTransfer: files, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => playground.editor.text() === 'print "dropped";\n');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    assert.equal(download.suggestedFilename(), 'dropped.vsk');
    assert.equal(require('node:fs').readFileSync(await download.path(), 'utf8'), 'print "dropped";\n');
    // Format lays the script out as vesk-fmt does, from Shift-Alt-F or its
    // button, by an edit that Ctrl-Z undoes; a script with errors stays.
    const messy = 'var  a=1;print a+ -2 ; // note\n';
    const tidy = 'var a = 1;\nprint a + -2; // note\n';
    await page.evaluate((text) => playground.editor.setText(text), messy);
    await page.click('.cm-content');
    await page.keyboard.press('Shift+Alt+F');
    await page.waitForFunction((text) => playground.editor.text() === text, tidy);
    assert.equal(await page.textContent('#status'), 'formatted');
    await page.keyboard.press('Control+z');
    assert.equal(await textOf(page), messy, 'Ctrl-Z undoes the layout');
    await page.click('#format');
    await page.waitForFunction((text) => playground.editor.text() === text, tidy);
    await page.click('#format');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'formatted already');
    await page.evaluate(() => playground.editor.setText('print (;\n'));
    await page.click('#format');
    await page.waitForFunction(() => document.getElementById('status').textContent ===
      'the script has errors, marked in it: it was not formatted');
    assert.equal(await textOf(page), 'print (;\n', 'a script with errors stays as it is');
    // Text size and wrapping are settings, kept for the next visit.
    await page.selectOption('#font-size', '18');
    await page.check('#wrap');
    const editorLooks = () => page.$eval('.cm-content', (n) => [getComputedStyle(n).fontSize,
      n.classList.contains('cm-lineWrapping')]);
    assert.deepEqual(await editorLooks(), ['18px', true]);
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    assert.deepEqual(await editorLooks(), ['18px', true], 'kept for the next visit');
    await page.selectOption('#font-size', '14');
    await page.uncheck('#wrap');
    assert.deepEqual(await editorLooks(), ['14px', false]);

    // The dark scheme, the system's or chosen in the page, darkens the page
    // and every part of the editor; a choice is kept for the next visit.
    const light = await colours(page);
    for (const part of ['page', 'editor', 'gutter', 'selection']) {
      assert.ok(luminance(light[part]) > 0.5, `light ${part}: ${light[part]}`);
    }
    await page.emulateMedia({ colorScheme: 'dark' });
    const dark = await colours(page);
    for (const part of ['page', 'editor', 'gutter', 'selection']) {
      assert.ok(luminance(dark[part]) < 0.1, `dark ${part}: ${dark[part]}`);
    }
    for (const part of ['text', 'cursor']) {
      assert.ok(luminance(dark[part]) > 0.5, `dark ${part}: ${dark[part]}`);
    }
    assert.notEqual(dark.selection, dark.editor, 'the selection shows');
    // Focus rings stand out from the page (3:1 at least) in either scheme,
    // and the editor's search panel is dark in the dark.
    const ringContrast = async () => {
      await page.focus('#share');
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      const [ring, back] = await page.evaluate(() => [getComputedStyle(document.activeElement).outlineColor,
        getComputedStyle(document.body).backgroundColor]);
      const [a, b] = [luminance(ring), luminance(back)].sort((x, y) => y - x);
      return (a + 0.05) / (b + 0.05);
    };
    assert.ok(await ringContrast() >= 3, 'a focus ring stands out in the dark');
    await page.click('.cm-content');
    await page.keyboard.press('Control+f');
    await page.waitForSelector('.cm-panels');
    assert.ok(luminance(await page.$eval('.cm-panels', (n) => getComputedStyle(n).backgroundColor)) < 0.1,
      'the search panel is dark');
    assert.ok(luminance(await page.$eval('.cm-panel input', (n) => getComputedStyle(n).backgroundColor)) < 0.1,
      'its field too');
    await page.keyboard.press('Escape');
    await page.emulateMedia({ colorScheme: 'light' });
    assert.ok(await ringContrast() >= 3, 'a focus ring stands out in the light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: darkScreenshot });
    assert.deepEqual(await violations(page), [], 'no serious or critical violation in the dark');
    await page.selectOption('#theme', 'light');
    assert.ok(luminance((await colours(page)).page) > 0.5, 'light chosen over a dark system');
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    assert.equal(await page.inputValue('#theme'), 'light', 'the choice is kept');
    assert.ok(luminance((await colours(page)).gutter) > 0.5, 'light after a new visit');
    await page.selectOption('#theme', 'dark');
    await page.emulateMedia({ colorScheme: 'light' });
    assert.ok(luminance((await colours(page)).page) < 0.1, 'dark chosen over a light system');
    // The reference follows the choice.
    const darkReference = await context.newPage();
    await darkReference.goto(`${url}reference.html`);
    assert.ok(luminance(await darkReference.$eval('body', (n) => getComputedStyle(n).backgroundColor)) < 0.1,
      'the reference is dark as chosen');
    await darkReference.close();
    await page.selectOption('#theme', '');

    // F1 shows the keys and a link to the language's reference, a page of
    // its own made from the manual; Escape closes it, and the focus goes
    // back to the editor.
    await page.click('.cm-content');
    await page.keyboard.press('F1');
    await page.waitForSelector('#help[open]');
    assert.match(await page.textContent('#help'), /Run the script.*Stop the run/s);
    assert.match(await page.textContent('#help'), /Point at a line of Output.*Console runs a line.*Open and Save.*Format lays/s,
      'the help says more than the keys');
    assert.deepEqual(await violations(page), [], 'no serious or critical violation in the help');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#help', { state: 'hidden' });
    assert.equal(await page.evaluate(() => playground.editor.view.hasFocus), true, 'the focus is back');
    assert.equal(await page.getAttribute('#help a', 'href'), 'reference.html');
    const reference = await context.newPage();
    await reference.goto(`${url}reference.html`);
    assert.deepEqual((await reference.$$eval('h2', (hs) => hs.map((h) => h.textContent))).slice(0, 3),
      ['NAME', 'SYNOPSIS', 'DESCRIPTION']);
    assert.match(await reference.textContent('main'), /Undefined variable 'name'\./);
    assert.deepEqual(await violations(reference), [], 'no serious or critical violation in the reference');
    await reference.close();

    // Output takes the room the other panes leave: the tour's whole output
    // shows. A pane's heading stays in view as it scrolls, and a pane
    // follows its end as it fills; Rendering and Tree fold to their headings.
    await page.selectOption('#examples', 'tour.vsk');
    await page.waitForFunction(() => /A short tour of Vesk/.test(playground.editor.text()));
    await page.click('#run');
    await page.waitForFunction(() => /^exit status/.test(document.getElementById('status').textContent));
    const boxes = await page.$$eval('.pane', (panes) => panes.map((pane) => ({ id: pane.id,
      height: pane.getBoundingClientRect().height, clipped: pane.scrollHeight > pane.clientHeight + 1 })));
    const outputBox = boxes.find((box) => box.id === 'output-pane');
    assert.equal(outputBox.clipped, false, 'the tour\'s output shows whole');
    for (const box of boxes.filter((b) => b !== outputBox)) {
      assert.ok(outputBox.height > box.height, `Output is taller than ${box.id}: ${JSON.stringify(boxes)}`);
    }
    await setText(page, Array.from({ length: 400 }, (_, i) => `print ${i};`).join('\n'));
    await page.click('#run');
    await page.waitForFunction(() => /^exit status/.test(document.getElementById('status').textContent));
    await page.waitForFunction(() => {
      const pane = document.getElementById('output-pane');
      return pane.scrollTop > 0 && pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 4;
    });
    const headingTop = await page.evaluate(() => document.querySelector('#output-pane h2').getBoundingClientRect().top -
      document.getElementById('output-pane').getBoundingClientRect().top);
    assert.ok(Math.abs(headingTop) <= 1, `the heading stays at the pane's top: ${headingTop}`);
    await page.click('#tree-pane .fold');
    assert.equal(await page.getAttribute('#tree-pane .fold', 'aria-expanded'), 'false');
    assert.ok(await page.isHidden('#tree'), 'the tree is folded');

    // The splitter sets the script's share of the width.
    const editorWidth = async () => (await page.locator('#editor-pane').boundingBox()).width /
      (await page.locator('main').boundingBox()).width;
    await page.focus('#splitter');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.getAttribute('#splitter', 'aria-valuenow'), '40');
    assert.ok(Math.abs(await editorWidth() - 0.4) < 0.02, `the script takes 40 %: ${await editorWidth()}`);

    // Tab indents in the editor; after Escape it moves on to the next control.
    await setText(page, 'print 1;');
    await page.click('.cm-content');
    await page.keyboard.press('Tab');
    assert.match(await textOf(page), /^\s+print 1;$/, 'Tab indents');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => playground.editor.view.hasFocus), false,
      'Escape then Tab leaves the editor');

    // Choosing an example can be undone.
    await setText(page, 'print "mine";');
    await page.selectOption('#examples', 'tour.vsk');
    await page.waitForFunction(() => /A short tour of Vesk/.test(playground.editor.text()));
    await page.click('.cm-content');
    await page.keyboard.press('Control+z');
    assert.equal(await textOf(page), 'print "mine";', 'Ctrl-Z brings the script back');

    // The deepest nesting the language allows runs in every page: it takes
    // vesk's own memory, not the worker's stack.
    const deep = `print ${'('.repeat(9999)}-1${')'.repeat(9999)};`;
    for (let i = 0; i < 3; i++) {
      const fresh = await context.newPage();
      fresh.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
      await fresh.goto(`${url}#src=${rawLink(deep)}`);
      await fresh.waitForSelector('body[data-ready="true"]');
      await fresh.click('#run');
      await fresh.waitForFunction(() => /^(exit status|the run was cut off)/.test(
        document.getElementById('status').textContent));
      const status = await fresh.textContent('#status');
      assert.match(status, /^exit status 0/, `page ${i + 1}`);
      assert.equal(await fresh.textContent('#output'), '-1\n', `page ${i + 1}`);
      assert.equal(await fresh.$$eval('#log .entry', (nodes) => nodes.length), 0, `page ${i + 1}`);
      await fresh.close();
    }

    // The address holds the script, compressed: a new page opened at it has
    // it; so does one at a link of the plain form made before.
    await setText(page, script + typedLast);
    await page.waitForFunction(() => document.body.dataset.addressed === 'true');
    assert.match(page.url(), /#z=[A-Za-z0-9_-]+$/);
    const shared = await context.newPage();
    for (const link of [page.url(), `${url}#src=${rawLink(script + typedLast)}`]) {
      await shared.goto('about:blank');
      await shared.goto(link);
      await shared.waitForSelector('body[data-ready="true"]');
      assert.equal(await textOf(shared), script + typedLast, link.slice(0, 60));
      await shared.click('.cm-content');
      await shared.keyboard.press('Control+z');
      assert.equal(await textOf(shared), script + typedLast, `Ctrl-Z at ${link.slice(0, 60)}`);
    }
    await page.click('#share');
    await page.waitForFunction(() => /^link (copied|selected)/.test(document.getElementById('status').textContent));
    assert.equal(await page.inputValue('#link'), page.url());

    // A script whose link would be too long to open says so instead.
    let noise = '';
    for (let i = 0; noise.length < 200000; i++) {
      noise += ((i * 2654435761) >>> 7).toString(36);
    }
    await setText(page, `print "${noise}";`);
    await page.waitForFunction(() => document.body.dataset.addressed === 'true');
    await page.click('#share');
    await page.waitForFunction(() => /too long for a link/.test(document.getElementById('status').textContent));
    assert.ok(!page.url().includes('#'), 'no broken link in the address');

    // The script is kept in the page's storage: a visit without a link
    // finds it, and so does one at a link that cannot be read or whose
    // script would inflate past its bound, which say so.
    await setText(page, 'print "kept";');
    await page.waitForFunction(() => document.body.dataset.addressed === 'true');
    const zeros = require('node:zlib').deflateRawSync(Buffer.alloc((64 << 20) + 1)).toString('base64url');
    for (const [address, said] of [[url, /^$/], [`${url}#z=not*a*link`, /holds no script that can be read/],
      [`${url}#z=${zeros}`, /larger than 64 MiB: it was not opened/]]) {
      await shared.goto('about:blank');
      await shared.goto(address);
      await shared.waitForSelector('body[data-ready="true"]');
      assert.equal(await textOf(shared), 'print "kept";', address.slice(0, 60));
      assert.match(await shared.textContent('#status'), said, address.slice(0, 60));
      // The script the editor starts with is no edit that Ctrl-Z undoes.
      await shared.click('.cm-content');
      await shared.keyboard.press('Control+z');
      assert.equal(await textOf(shared), 'print "kept";', `Ctrl-Z at ${address.slice(0, 60)}`);
    }
    // A link of 1 MB that would inflate to 750 MB is read only as far as
    // the bound, and not a whole piece of it inflated first.
    const huge = await new Promise((resolve) => {
      const deflater = require('node:zlib').createDeflateRaw({ level: 9 });
      const parts = [];
      deflater.on('data', (part) => parts.push(part));
      deflater.on('end', () => resolve(Buffer.concat(parts)));
      const zeros = Buffer.alloc(1 << 20);
      for (let i = 0; i < 750; i++) {
        deflater.write(zeros);
      }
      deflater.end();
    });
    await shared.goto('about:blank');
    await shared.goto(`${url}#z=${huge.toString('base64url')}`);
    await shared.waitForSelector('body[data-ready="true"]');
    assert.match(await shared.textContent('#status'), /larger than 64 MiB: it was not opened/);
    const read = Number(await shared.evaluate(() => document.body.dataset.linkRead));
    assert.ok(read < huge.length / 8, `${read} of the link's ${huge.length} bytes read`);
    // Emptied, the editor keeps the script kept before for the next visit.
    await shared.click('.cm-content');
    await shared.keyboard.press('Control+a');
    await shared.keyboard.press('Delete');
    await shared.waitForFunction(() => document.body.dataset.addressed === 'true' &&
      playground.editor.length() === 0);
    await shared.goto('about:blank');
    await shared.goto(url);
    await shared.waitForSelector('body[data-ready="true"]');
    assert.equal(await textOf(shared), 'print "kept";', 'the kept script after the editor was emptied');
    // A link pasted into the address of the open page opens its script.
    await shared.evaluate((hash) => { location.hash = hash; }, `#src=${rawLink('print "pasted";')}`);
    await shared.waitForFunction(() => playground.editor.text() === 'print "pasted";');
    assert.deepEqual(await shared.evaluate(() => window.blocked), [], 'nothing was blocked');
    await shared.close();

    // A script of 5 MB goes in, is highlighted and runs, and the page goes
    // on taking keys: the time from a key to the editor's update is printed
    // (speed goals are the benchmarks', not a test's).
    await page.evaluate(() => {
      const line = 'var total = 12 * 34 + 56 - 7 / 8; // arithmetic\n';
      playground.editor.setText(line.repeat(Math.ceil(5e6 / line.length)));
    });
    await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()),
      null, { timeout: 120000 });
    assert.ok(await page.locator('.cm-content .tok-keyword').count() > 0, 'the large script is highlighted');
    await page.click('#run');
    await page.waitForFunction(() => /^exit status 0/.test(document.getElementById('status').textContent),
      null, { timeout: 120000 });
    // Ctrl-. in the editor stops a run: pressed just after Ctrl-Enter, it
    // comes long before vesk is through the 5 MB of this script.
    await page.evaluate(() => playground.editor.setText(
      'print "a line of output that the page shows as it comes";\n'.repeat(90000)));
    await page.click('.cm-content');
    await page.keyboard.press('Control+Enter');
    await page.keyboard.press('Control+.');
    await page.waitForFunction(() => /^stopped/.test(document.getElementById('status').textContent));
    // The same run to its end, its output shown in slices: the longest
    // task meanwhile is printed (the goals are the benchmarks').
    await page.evaluate(() => {
      window.longest = 0;
      window.tasks = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          window.longest = Math.max(window.longest, entry.duration);
        }
      });
      window.tasks.observe({ type: 'longtask' });
    });
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => /^exit status 0/.test(document.getElementById('status').textContent),
      null, { timeout: 120000 });
    // Output followed its end all the while, the note of what it dropped
    // coming and changing above (the browser's scroll anchoring would take
    // that for the reader scrolling up).
    const atEnd = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const pane = document.getElementById('output').closest('.pane');
        resolve(pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 4);
      }))));
    assert.match(await page.textContent('#output'),
      /^… [\d,]+ earlier characters dropped\n(a line of output that the page shows as it comes\n)+$/,
      'earlier output dropped, whole lines at a time');
    assert.ok(await atEnd(), 'Output follows its end after a run of 5 MB of output');
    // A line longer than a pane keeps is shown cut, its start with a note
    // of the rest, never dropped whole; the lines after it are shown too.
    await setText(page, `var s = "x";\n${'s = s + s;\n'.repeat(20)}print s;\nprint "after";`);
    await page.click('#run');
    await page.waitForFunction(() => /^exit status 0/.test(document.getElementById('status').textContent));
    assert.equal(await page.textContent('#output'),
      `${'x'.repeat(65536)} … and 983,040 more characters of this line\nafter\n`, 'a line of 1 MiB');
    const longest = await page.evaluate(() => window.longest);
    console.log(`tasks of 50 ms or more while 5 MB of output streamed in: ${
      longest === 0 ? 'none' : `the longest ${longest.toFixed(0)} ms`}`);
    await page.evaluate(() => {
      const line = 'var total = 12 * 34 + 56 - 7 / 8; // arithmetic\n';
      playground.editor.setText(line.repeat(Math.ceil(5e6 / line.length)));
    });
    await page.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()),
      null, { timeout: 120000 });
    await page.click('.cm-content');
    const latencies = [];
    for (let i = 0; i < 5; i++) {
      await page.evaluate(() => {
        const content = playground.editor.view.contentDOM;
        window.keyLatency = new Promise((resolve) => {
          let pressed = 0;
          content.addEventListener('keydown', () => { pressed = performance.now(); },
            { once: true, capture: true });
          const observer = new MutationObserver(() => {
            observer.disconnect();
            resolve(performance.now() - pressed);
          });
          observer.observe(content, { childList: true, subtree: true, characterData: true });
        });
      });
      await page.keyboard.type('x');
      latencies.push(await page.evaluate(() => window.keyLatency));
    }
    assert.match(await textOf(page), /xxxxx/, 'the keys reached the large script');
    console.log(`a key in a 5 MB script: ${latencies.map((ms) => ms.toFixed(1)).join(', ')} ms`);

    // At a phone's width the panes stack under the editor. On this first
    // visit, vesk's module is fetched once, by the page, which compiles it
    // for both its workers: the one that analyses and the one that runs.
    const fetched = {};
    const countFetch = (request) => {
      const file = new URL(request.url, 'http://x').pathname;
      fetched[file] = (fetched[file] || 0) + 1;
    };
    server.on('request', countFetch);
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 } });
    const moduleFetches = [];
    phone.on('request', (request) => {
      if (request.url().endsWith('/vesk-web.wasm') && request.serviceWorker() === null) {
        moduleFetches.push(request.url());
      }
    });
    const small = await phone.newPage();
    await small.goto(url);
    await small.waitForSelector('body[data-ready="true"]');
    await small.waitForFunction(() => document.body.dataset.analyzed === String(playground.version()));
    assert.equal(await small.evaluate(() => window.scrollY), 0, 'the analysis scrolls no page');
    await small.click('#run');
    await small.waitForFunction(() => /^exit status 0/.test(document.getElementById('status').textContent));
    assert.equal(moduleFetches.length, 1, `vesk's module fetched once: ${moduleFetches}`);
    // On this first visit each file is fetched from the server once, the
    // service worker's keeping them included (the browser's own fetches of
    // the page's icon aside).
    await small.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve));
      }
    });
    server.off('request', countFetch);
    delete fetched['/favicon.svg'];
    assert.deepEqual(Object.entries(fetched).filter(([, times]) => times !== 1), [],
      `each file fetched once: ${JSON.stringify(fetched)}`);
    // Run brings Output, below the editor, into view.
    const outputTop = await small.evaluate(() => document.getElementById('output-pane').getBoundingClientRect().top);
    assert.ok(outputTop >= 0 && outputTop < 844 / 2, `Output in view after Run: at ${outputTop} px`);
    await small.evaluate(() => window.scrollTo(0, 0));
    const editorBox = await small.locator('#editor-pane').boundingBox();
    const resultsBox = await small.locator('#results').boundingBox();
    assert.ok(resultsBox.y >= editorBox.y + editorBox.height - 1, 'the results are under the editor');
    const [logTop, treeTop] = await small.evaluate(() => ['log-pane', 'tree-pane']
      .map((id) => document.getElementById(id).getBoundingClientRect().top));
    assert.ok(logTop < treeTop, `the log comes before the tree: ${logTop}, ${treeTop}`);
    // The tour's output shows whole; the tree, much longer, keeps to half
    // a screen and scrolls within.
    const phonePanes = await small.evaluate(() => Object.fromEntries(['output-pane', 'tree-pane'].map((id) => {
      const pane = document.getElementById(id);
      return [id, { height: pane.getBoundingClientRect().height, clipped: pane.scrollHeight > pane.clientHeight + 1 }];
    })));
    assert.equal(phonePanes['output-pane'].clipped, false, `the output shows whole: ${JSON.stringify(phonePanes)}`);
    assert.ok(phonePanes['tree-pane'].height <= 844 / 2 + 1, `the tree keeps to half: ${JSON.stringify(phonePanes)}`);
    assert.ok(editorBox.width > 350, `the editor takes the width: ${editorBox.width} px`);
    const targets = await small.$$eval('header button:not([hidden]), header select, nav button, .clear',
      (nodes) => nodes.filter((n) => n.offsetParent !== null).map((n) => {
        const box = n.getBoundingClientRect();
        return { id: n.id || n.textContent, height: box.height, width: box.width };
      }));
    for (const target of targets) {
      assert.ok(target.height >= 44 && target.width >= 44, `a finger's target: ${JSON.stringify(target)}`);
    }
    assert.equal(await small.$eval('#line', (n) => getComputedStyle(n).fontSize), '16px',
      'the console line is not zoomed into');
    await small.screenshot({ path: phoneScreenshot, fullPage: true });
    await phone.close();

    // On a Mac the page names Cmd where elsewhere it names Ctrl.
    const mac = await browser.newContext();
    await mac.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'MacIntel' });
      Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => undefined });
    });
    const macPage = await mac.newPage();
    await macPage.goto(url);
    await macPage.waitForSelector('body[data-ready="true"]');
    assert.equal(await macPage.textContent('#output-hint'),
      'Press Run (Cmd+Enter) to run the script: what it prints shows here.');
    assert.deepEqual(await macPage.$$eval('#help kbd.mod', (keys) => [...new Set(keys.map((k) => k.textContent))]),
      ['Cmd'], 'the help names Cmd');
    assert.equal(await macPage.getAttribute('#run', 'title'), 'Run the script (Cmd-Enter)');
    await mac.close();

    // Once the service worker keeps the files, the page reloads and its
    // examples load with the server gone.
    assert.deepEqual(await page.evaluate(() => window.blocked), [],
      'the policy blocked nothing the page uses');

    // The 5 MB script is too long for the page's storage: leaving asks
    // first.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    server.stop();
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.type());
      dialog.accept();
    });
    await page.reload();
    assert.deepEqual(dialogs, ['beforeunload'], 'a script that could not be kept asks before leaving');
    await page.waitForSelector('body[data-ready="true"]');
    assert.equal(await page.getAttribute('#tree-pane .fold', 'aria-expanded'), 'false', 'the fold is kept');
    assert.equal(await page.getAttribute('#splitter', 'aria-valuenow'), '40', 'the split is kept');
    await page.selectOption('#examples', 'tour.vsk');
    await page.waitForFunction(() => /A short tour of Vesk/.test(playground.editor.text()));
    const offline = await context.newPage();
    await offline.goto(`${url}reference.html`);
    assert.equal(await offline.textContent('h1'), 'vesk(1)', 'the reference opens offline too');
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.stop();
  }
  console.log(`page checks: ${checks.passed} passed, ${checks.failed} failed`);
  if (checks.failed > 0) {
    return 1;
  }
  console.log('the page passed in chromium; screenshots:', screenshot, darkScreenshot, phoneScreenshot);
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  console.log(`FAIL: ${error.stack || error}`);
  console.log(`page checks before it: ${checks.passed} passed, ${checks.failed} failed`);
  process.exit(1);
});
