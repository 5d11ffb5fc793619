// The playground's compressor, a worker: deflates a script for the page's
// address, and inflates a link's, off the page's thread. From the page
// {bytes, bound}, to the page {deflated}: the bytes deflated, or null once
// they pass `bound` bytes, where the compressing stops. From the page
// {bytes, bound, inflate: true}, to the page {inflated, fed}: the bytes
// inflated, or null past `bound`, and how many of them went in; or
// {failed: true} where they do not inflate.
'use strict';

// Puts `bytes` through `stream` (a CompressionStream or a
// DecompressionStream) `piece` bytes at a time, each piece through before
// the next goes in, handing what comes out to `take` as it comes, and
// stops once more than `bound` bytes have come out: what it holds meanwhile
// stays near the bound, however far the whole would go. Resolves to
// {over, fed}, whether it stopped so and how many bytes went in; rejects
// where the stream fails.
async function throughBounded(stream, bytes, bound, piece, take) {
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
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
      take(value);
    }
  })();
  reading.catch(() => {});  // awaited below, once the input is in
  let fed = 0;
  try {
    while (fed < bytes.length && !over) {
      const part = bytes.subarray(fed, fed + piece);
      await writer.write(part);
      fed += part.length;
    }
    if (!over) {
      await writer.close();
    }
  } catch (error) {
    if (!over) {
      throw error;
    }
  }
  await reading;
  if (over) {
    writer.abort().catch(() => {});
  }
  return { over, fed };
}

const joined = async (pieces) => new Uint8Array(await new Blob(pieces).arrayBuffer());

// `bytes` deflated, or null as soon as they pass `bound` bytes: the rest is
// never compressed, so a script far too long for a link costs little.
async function deflate(bytes, bound) {
  const pieces = [];
  const { over } = await throughBounded(new CompressionStream('deflate-raw'), bytes, bound, 1 << 16,
    (piece) => pieces.push(piece));
  return { deflated: over ? null : await joined(pieces) };
}

// `bytes` inflated, or null past `bound` bytes, a few KiB at a time: a
// piece inflates to a few MiB at most. They are inflated once to be
// counted, holding nothing, so that a link refused costs little, and once
// more to be kept.
async function inflate(bytes, bound) {
  const piece = 4 << 10;
  const counted = await throughBounded(new DecompressionStream('deflate-raw'), bytes, bound, piece,
    () => {});
  if (counted.over) {
    return { inflated: null, fed: counted.fed };
  }
  const pieces = [];
  await throughBounded(new DecompressionStream('deflate-raw'), bytes, bound, piece,
    (part) => pieces.push(part));
  return { inflated: await joined(pieces), fed: counted.fed };
}

// One request at a time, so that the answers come in the order asked.
let done = Promise.resolve();
onmessage = ({ data: { bytes, bound, inflate: inflating } }) => {
  done = done.then(async () => {
    let answer;
    try {
      answer = inflating ? await inflate(bytes, bound) : await deflate(bytes, bound);
    } catch {
      answer = { failed: true };
    }
    const made = answer.deflated ?? answer.inflated;
    postMessage(answer, made ? [made.buffer] : []);
  });
};
