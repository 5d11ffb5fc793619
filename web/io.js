// The gathering write as POSIX has it, in place of the runtime's, which
// writes the pieces after one that went out only in part, and which, when
// a later piece cannot be written, reports none of the bytes that were.
// Here the pieces go in order up to the first partial write, and an error
// after some bytes is the count of those bytes. A host that shows the
// streams itself, such as the playground page, sets Module.onWrite(fd,
// pieces): standard output and error, and any descriptor above them that
// the runtime does not know, then reach it, each write as its pieces of
// bytes.
mergeInto(LibraryManager.library, {
  fd_write__deps: ['$FS', '$SYSCALLS'],
  fd_write__sig: 'iiiii',
  fd_write: function (fd, iov, iovcnt, pnum) {
    var written = 0;
    if (Module['onWrite'] && (fd === 1 || fd === 2 || (fd > 2 && !FS.getStream(fd)))) {
      var pieces = [];
      for (var i = 0; i < iovcnt; i++) {
        var at = HEAPU32[(iov + i * 8) >>> 2];
        var size = HEAPU32[(iov + i * 8 + 4) >>> 2];
        pieces.push(HEAPU8.slice(at, at + size));
        written += size;
      }
      Module['onWrite'](fd, pieces);
      HEAPU32[pnum >>> 2] = written;
      return 0;
    }
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      for (var k = 0; k < iovcnt; k++) {
        var base = HEAPU32[(iov + k * 8) >>> 2];
        var length = HEAPU32[(iov + k * 8 + 4) >>> 2];
        var done = FS.write(stream, HEAP8, base, length);
        written += done;
        if (done < length) {
          break;
        }
      }
    } catch (e) {
      if (typeof FS === 'undefined' || !(e instanceof FS.ErrnoError)) {
        throw e;
      }
      if (written === 0) {
        return e.errno;
      }
    }
    HEAPU32[pnum >>> 2] = written;
    return 0;
  },

  // Standard input at a terminal under node is read by the launcher's
  // thread, which turns Ctrl-C into an interrupted read (see vesk.js):
  // Module.readTerminal(heap, at, size) answers with the count of bytes
  // read, or the name of the error.
  fd_read__deps: ['$FS', '$SYSCALLS', '$ERRNO_CODES'],
  fd_read__sig: 'iiiii',
  fd_read: function (fd, iov, iovcnt, pnum) {
    if (fd === 0 && Module['readTerminal']) {
      var got = Module['readTerminal'](HEAPU8, HEAPU32[iov >>> 2], HEAPU32[(iov + 4) >>> 2]);
      if (typeof got === 'string') {
        return ERRNO_CODES[got] || {{{ cDefine('EIO') }}};
      }
      HEAPU32[pnum >>> 2] = got;
      return 0;
    }
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      HEAPU32[pnum >>> 2] = SYSCALLS.doReadv(stream, iov, iovcnt);
      return 0;
    } catch (e) {
      if (typeof FS === 'undefined' || !(e instanceof FS.ErrnoError)) {
        throw e;
      }
      return e.errno;
    }
  },
});
