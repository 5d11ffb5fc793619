#!/usr/bin/env node
// vesk for node: runs the WebAssembly build as the native program runs,
//   node vesk.js [file]
// with the same streams and exit status. The program runs on a thread of
// its own, because only a thread's stack can be sized: the main thread's
// is too small for the deepest nesting the language allows.
'use strict';
const path = require('node:path');
const { Worker } = require('node:worker_threads');

// A level of nesting takes under 0.5 KiB of the engine's stack in node 20
// (the parser's of parentheses, the costliest walk): 64 MiB hold the
// 10,000 levels the language allows many times over.
const stackMiB = 64;
const worker = new Worker(path.join(__dirname, 'vesk-node.js'), {
  argv: process.argv.slice(2),
  workerData: { engineStackLevels: (stackMiB * 1024) / 2 },
  resourceLimits: { stackSizeMb: stackMiB },
});
worker.on('error', (error) => {
  process.stderr.write(`vesk: ${error && error.message}\n`);
  process.exitCode = 1;
});
worker.on('exit', (status) => {
  process.exit(process.exitCode || status);
});
