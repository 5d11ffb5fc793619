#!/usr/bin/env node
// vesk for node: runs the WebAssembly build as the native program runs,
//   node vesk.js [file]
// with the same streams and exit status. The program runs on a thread of
// its own, because only a thread's stack can be sized: the main thread's
// is too small for the deepest nesting the language allows.
'use strict';
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const stackMiB = 64;
const worker = new Worker(path.join(__dirname, 'vesk-node.js'), {
  argv: process.argv.slice(2),
  workerData: { engineStackBytes: stackMiB * 1024 * 1024 },
  resourceLimits: { stackSizeMb: stackMiB },
});
worker.on('error', (error) => {
  process.stderr.write(`vesk: ${error && error.message}\n`);
  process.exitCode = 1;
});
worker.on('exit', (status) => {
  process.exit(process.exitCode || status);
});
