// The playground's compressor, a worker: deflates a script for the page's
// address off the page's thread. From the page {bytes, bound}; to the page
// {deflated}, the bytes deflated, or null once they pass `bound` bytes,
// where the compressing stops.
'use strict';

// `bytes` deflated, or null as soon as they pass `bound` bytes: the rest is
// never compressed, so a script far too long for a link costs little. The
// input goes in a piece at a time, each compressed in a short task of its
// own.
async function deflate(bytes, bound) {
  const stream = new CompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const pieces = [];
  let length = 0;
  let over = false;
  const reading = (async () => {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        return;
      }
      length += value.length;
      if (length > bound) {
        over = true;
        reader.cancel().catch(() => {});
        return;
      }
      pieces.push(value);
    }
  })();
  const piece = 1 << 16;
  for (let at = 0; at < bytes.length && !over; at += piece) {
    await writer.write(bytes.subarray(at, at + piece)).catch(() => {});
  }
  if (over) {
    writer.abort().catch(() => {});
  } else {
    await writer.close().catch(() => {});
  }
  await reading;
  return over ? null : new Uint8Array(await new Blob(pieces).arrayBuffer());
}

// One request at a time, so that the answers come in the order asked.
let done = Promise.resolve();
onmessage = ({ data: { bytes, bound } }) => {
  done = done.then(async () => {
    const deflated = await deflate(bytes, bound);
    postMessage({ deflated }, deflated === null ? [] : [deflated.buffer]);
  });
};
