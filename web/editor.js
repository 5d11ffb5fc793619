// The playground's editor: CodeMirror 6, bundled by esbuild into the
// playground's editor.js, which defines VeskEditor.create(parent, options).
// It highlights the tokens and comments and marks the errors that vesk
// itself found (the page asks its worker for them); it has no grammar of
// its own.
import {
  autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap, completionStatus,
  startCompletion,
} from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab, isolateHistory } from '@codemirror/commands';
import { bracketMatching } from '@codemirror/language';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { highlightSelectionMatches, searchKeymap } from '@codemirror/search';
import { Compartment, EditorState, StateEffect, StateField, Transaction } from '@codemirror/state';
import {
  Decoration, EditorView, ViewPlugin, drawSelection, highlightActiveLine,
  highlightActiveLineGutter, highlightSpecialChars, keymap, lineNumbers, tooltips,
} from '@codemirror/view';
import vocabulary from '../editors/playground/words.json';

// The classes of the highlighting codes that the module gives each token.
const tokenClasses = ['tok-punctuation', 'tok-operator', 'tok-name', 'tok-string', 'tok-number',
  'tok-keyword', 'tok-constant', 'tok-comment'].map((name) => Decoration.mark({ class: name }));

// New tokens, for the document as it is now, in the compact form that
// vesk's analysis makes (analysis.h's Findings): `packed` a Uint16 a token
// (its class in the low 3 bits, then 5 bits of the gap from the end of the
// token before, then 8 bits of its length; a gap of 31 or a length of 255
// means that the value is the next one of `overflow`, an Int32Array), and
// `blocks` two numbers for each 64 tokens (the end of the token before the
// block, and where the block's values begin in `overflow`). So a token
// takes about two bytes, not twelve. `names` the names that the tokens
// use, each once and followed by a newline.
const setTokens = StateEffect.define();

const noTokens = { packed: new Uint16Array(0), blocks: new Int32Array(0), overflow: new Int32Array(0),
  names: '' };

// The tokens as last found, and the edits made since, through which their
// places are mapped until the next analysis arrives.
const tokenField = StateField.define({
  create: () => ({ tokens: noTokens, since: null }),
  update(value, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setTokens)) {
        value = { tokens: effect.value, since: null };
      }
    }
    if (transaction.docChanged) {
      const since = value.since ? value.since.composeDesc(transaction.changes.desc)
        : transaction.changes.desc;
      value = { tokens: value.tokens, since };
    }
    return value;
  },
});

// Calls `visit(class, start, end)` for each token that ends after
// `position`, in order, until it returns false.
function tokensAfter({ packed, blocks, overflow }, position, visit) {
  // The last block that begins at or before `position`: the tokens before
  // it end there or earlier.
  let low = 0;
  let high = blocks.length / 2;
  while (high - low > 1) {
    const middle = (low + high) >> 1;
    if (blocks[2 * middle] <= position) {
      low = middle;
    } else {
      high = middle;
    }
  }
  let end = blocks[2 * low];
  let more = blocks[2 * low + 1];
  for (let i = 64 * low; i < packed.length; i++) {
    const word = packed[i];
    const gap = (word >> 3) & 31;
    const start = end + (gap === 31 ? overflow[more++] : gap);
    const length = word >> 8;
    end = start + (length === 255 ? overflow[more++] : length);
    if (end > position && !visit(word & 7, start, end)) {
      return;
    }
  }
}

// Calls `visit(class, start, end)` for each token of the last analysis
// from `from` to `to` of the document as it is now, in order, its places
// mapped through the edits since; a token that the edits emptied is none.
function tokensBetween(state, from, to, visit) {
  const { tokens, since } = state.field(tokenField);
  const back = since ? since.invertedDesc : null;
  const oldTo = back ? back.mapPos(to, 1) : to;
  tokensAfter(tokens, back ? back.mapPos(from, -1) : from, (code, start, end) => {
    if (start >= oldTo) {
      return false;
    }
    if (since) {
      start = since.mapPos(start, 1);
      end = since.mapPos(end, -1);
    }
    if (start < end) {
      visit(code, start, end);
    }
    return true;
  });
}

// Only the visible tokens are decorated, so that a script of megabytes
// highlights as fast as a short one.
function visibleTokens(view) {
  const marks = [];
  for (const { from, to } of view.visibleRanges) {
    tokensBetween(view.state, from, to, (code, start, end) => marks.push(tokenClasses[code].range(start, end)));
  }
  return Decoration.set(marks, true);
}

const highlighting = ViewPlugin.fromClass(class {
  constructor(view) {
    this.decorations = visibleTokens(view);
  }

  update(update) {
    const arrived = update.transactions.some((t) => t.effects.some((e) => e.is(setTokens)));
    if (arrived || update.docChanged || update.viewportChanged) {
      this.decorations = visibleTokens(update.view);
    }
  }
}, { decorations: (plugin) => plugin.decorations });

// One mark that an effect sets, or clears with null: `decorate(value)`
// makes its decoration; an edit moves it, or clears it unless `keep`.
function singleMark(decorate, keep) {
  const set = StateEffect.define();
  const field = StateField.define({
    create: () => Decoration.none,
    update(value, transaction) {
      for (const effect of transaction.effects) {
        if (effect.is(set)) {
          return effect.value === null ? Decoration.none : Decoration.set([decorate(effect.value)]);
        }
      }
      if (!transaction.docChanged) {
        return value;
      }
      return keep ? value.map(transaction.changes) : Decoration.none;
    },
    provide: (f) => EditorView.decorations.from(f),
  });
  return { set, field };
}

// The line that a log entry's number took the editor to, until the next
// edit; the source of the tree's node under the pointer.
const jumped = singleMark((start) => Decoration.line({ class: 'cm-jumped' }).range(start), false);
const shown = singleMark(({ from, to }) => Decoration.mark({ class: 'cm-shown' }).range(from, to),
  true);

// Line `number` of `doc`, the first or last where there is none.
const lineAt = (doc, number) => doc.line(Math.min(Math.max(number, 1), doc.lines));

// Completion: at a word, the words that a statement can begin or hold and
// the names of the script, as the last analysis found them and as typed
// since; none inside a string or a comment. The other reserved words
// (and, class, else, for, fun, if, or, return, super, this, while) are
// kept for later: the parser takes none of them.
const tokenOf = { string: 3, comment: 7 };
const usable = new Set(['false', 'nil', 'print', 'true', 'var']);
const offeredWords = vocabulary.reserved.filter((word) => usable.has(word))
  .map((label) => ({ label, type: 'keyword' }));
const reservedWords = new Set(vocabulary.reserved);
const namesFound = new WeakMap();  // the names of each analysis, each once

function namesOf(state) {
  const { tokens } = state.field(tokenField);
  if (!namesFound.has(tokens)) {
    namesFound.set(tokens, tokens.names.split('\n').slice(0, -1)
      .map((label) => ({ label, type: 'variable' })));
  }
  return namesFound.get(tokens);
}

// The words of the lines edited since the last analysis, outside strings
// and comments as far as a line shows them: the names typed that no
// analysis has seen yet. The first 64 KiB of such lines are read.
const typedReach = 64 << 10;
function namesTypedSince(state) {
  const { since } = state.field(tokenField);
  const found = new Set();
  if (since === null) {
    return found;
  }
  let left = typedReach;
  since.iterChangedRanges((fromA, toA, fromB, toB) => {
    if (left <= 0) {
      return;
    }
    const from = state.doc.lineAt(fromB).from;
    const to = Math.min(state.doc.lineAt(toB).to, from + left);
    left -= to - from;
    const text = state.doc.sliceString(from, to).replace(/"[^"\n]*"?|\/\/.*/g, ' ');
    for (const [word] of text.matchAll(/[A-Za-z_][A-Za-z_0-9]*/g)) {
      if (!reservedWords.has(word)) {
        found.add(word);
      }
    }
  });
  return found;
}

// The places of the tokens of `line` whose text is `text`, by the tokens
// of the last analysis mapped through the edits since.
function tokensOnLine(state, line, text) {
  const found = [];
  tokensBetween(state, line.from, line.to, (code, from, to) => {
    if (from >= line.from && to <= line.to && state.doc.sliceString(from, to) === text) {
      found.push({ from, to });
    }
  });
  return found;
}

// Whether `position` is inside a string or a comment, by the tokens of the
// last analysis mapped through the edits since.
function inStringOrComment(state, position) {
  const { tokens, since } = state.field(tokenField);
  const map = (p, side) => (since === null ? p : since.mapPos(p, side));
  let inside = false;
  tokensAfter(tokens, Math.max(0, position - 4096), (kind, start, end) => {
    if (map(start, 1) >= position) {
      return false;
    }
    if ((kind === tokenOf.string || kind === tokenOf.comment) && position <= map(end, -1)) {
      inside = true;
      return false;
    }
    return true;
  });
  return inside;
}

function completions(context) {
  const word = context.matchBefore(/[A-Za-z_][A-Za-z_0-9]*/);
  if (word === null || (word.from === word.to && !context.explicit) ||
      inStringOrComment(context.state, context.pos)) {
    return null;
  }
  const typed = word.text;
  const names = namesOf(context.state);
  const known = new Set(names.map((option) => option.label));
  const typedNames = [...namesTypedSince(context.state)].filter((name) => !known.has(name))
    .map((label) => ({ label, type: 'variable' }));
  return { from: word.from, options: offeredWords.concat(names, typedNames)
    .filter((option) => option.label !== typed), validFor: /^[A-Za-z_0-9]*$/ };
}

// What the editor's commands know of the language: a comment runs from
// "//" to the end of its line (Ctrl-/ toggles it), and a parenthesis or a
// quote typed closes itself.
const languageData = EditorState.languageData.of(() => [{
  commentTokens: { line: '//' },
  closeBrackets: { brackets: ['(', '"'] },
}]);

// Encodes `doc` as UTF-8 a piece at a time rather than joined into one
// string first: a Uint8Array, as long as the text is when it is ASCII, that
// may view a longer buffer of its own. A generator that yields after each
// megabyte when `pausing`, and returns the bytes; without, it yields them.
function* encode(doc, pausing) {
  const encoder = new TextEncoder();
  let bytes = new Uint8Array(doc.length);
  let used = 0;
  for (let from = 0; from < doc.length;) {
    let to = Math.min(from + (1 << 20), doc.length);
    let piece = doc.sliceString(from, to);
    const last = piece.charCodeAt(piece.length - 1);
    if (to < doc.length && last >= 0xd800 && last < 0xdc00) {
      to -= 1;  // a pair's first half: the pair goes in the next piece
      piece = piece.slice(0, -1);
    }
    for (;;) {
      const { read, written } = encoder.encodeInto(piece, bytes.subarray(used));
      used += written;
      if (read === piece.length) {
        break;
      }
      piece = piece.slice(read);
      const grown = new Uint8Array(Math.max(2 * bytes.length, used + 3 * piece.length));
      grown.set(bytes.subarray(0, used));
      bytes = grown;
    }
    from = to;
    if (pausing && from < doc.length) {
      yield null;
    }
  }
  if (pausing) {
    return bytes.subarray(0, used);
  }
  yield bytes.subarray(0, used);
  return null;
}

// The spelling of each kind of token that has one, by the kind's name as
// the log names it.
export const { spellings } = vocabulary;

// An editor in `parent` holding `text`. `onChange()` follows every edit,
// `onCursor(position)` every move of the cursor; `onRun()` is Ctrl-Enter,
// `onStop()` Ctrl-. (period) and `onFormat()` Shift-Alt-F.
export function create(parent, { text = '', onChange = () => {}, onCursor = () => {},
  onRun = () => {}, onStop = () => {}, onFormat = () => {}, label = 'Script' }) {
  const wrapping = new Compartment();
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        lineNumbers(),
        wrapping.of([]),
        highlightActiveLineGutter(),
        highlightSpecialChars(),
        history(),
        drawSelection(),
        bracketMatching(),
        closeBrackets(),
        autocompletion({ override: [completions] }),
        languageData,
        highlightActiveLine(),
        highlightSelectionMatches(),
        lintGutter(),
        // An error's or a completion's tooltip stays within the editor, off
        // the results beside it (style.css keeps it off its line, too).
        tooltips({ tooltipSpace: (editor) => editor.dom.getBoundingClientRect() }),
        tokenField,
        highlighting,
        jumped.field,
        shown.field,
        keymap.of([
          { key: 'Mod-Enter', run: () => { onRun(); return true; } },
          { key: 'Mod-.', run: () => { onStop(); return true; } },
          { key: 'Shift-Alt-f', run: () => { onFormat(); return true; } },
          ...closeBracketsKeymap, ...completionKeymap, ...defaultKeymap, ...searchKeymap, ...historyKeymap, indentWithTab,
        ]),
        EditorView.contentAttributes.of({ 'aria-label': label }),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) {
            onChange();
          }
          if (update.selectionSet) {
            onCursor(update.state.selection.main.head);
          }
        }),
      ],
    }),
  });
  return {
    view,
    text: () => view.state.doc.toString(),
    length: () => view.state.doc.length,
    slice: (from, to) => view.state.doc.sliceString(from, to),
    // The text as UTF-8, encoded a piece at a time rather than joined into
    // one string first: a Uint8Array, as long as the text is when it is
    // ASCII, that may view a longer buffer of its own.
    utf8() {
      return encode(view.state.doc, null).next().value;
    },
    // The same, a megabyte at a time, each in a task of its own; null when
    // `stale()` says, between two pieces, that the text is no longer needed.
    async utf8InPieces(stale) {
      const pieces = encode(view.state.doc, true);
      for (let step = pieces.next(); ; step = pieces.next()) {
        if (step.done) {
          return step.value;
        }
        await new Promise((resolve) => setTimeout(resolve));
        if (stale()) {
          return null;
        }
      }
    },
    // Replaces the whole text as one edit of its own, which Ctrl-Z undoes.
    setText(replacement) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: replacement },
        selection: { anchor: 0 }, scrollIntoView: true, annotations: isolateHistory.of('full') });
    },
    // Makes the text `replacement` by one edit of its own, which Ctrl-Z
    // undoes: of the part between what the two texts begin and end with
    // alike, so that the cursor keeps its place in the rest.
    reshape(replacement) {
      const current = view.state.doc.toString();
      let start = 0;
      const shorter = Math.min(current.length, replacement.length);
      while (start < shorter && current[start] === replacement[start]) {
        start += 1;
      }
      let end = 0;
      while (end < shorter - start &&
             current[current.length - 1 - end] === replacement[replacement.length - 1 - end]) {
        end += 1;
      }
      if (start === current.length && start === replacement.length) {
        return;
      }
      view.dispatch({ changes: { from: start, to: current.length - end,
        insert: replacement.slice(start, replacement.length - end) },
      userEvent: 'format', scrollIntoView: true, annotations: isolateHistory.of('full') });
    },
    // Puts in the text that the editor starts with, outside the history
    // of edits: no Ctrl-Z takes it away.
    startWith(text) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text },
        selection: { anchor: 0 }, scrollIntoView: true, annotations: Transaction.addToHistory.of(false) });
    },
    focus: () => view.focus(),
    // Long lines wrap at the editor's width, or scroll.
    wrapLines(on) {
      view.dispatch({ effects: wrapping.reconfigure(on ? EditorView.lineWrapping : []) });
    },
    // Puts the cursor at the start of line `line`, shows and marks it.
    jumpToLine(line) {
      const start = lineAt(view.state.doc, line).from;
      view.dispatch({ selection: { anchor: start }, effects: [jumped.set.of(start),
        EditorView.scrollIntoView(start, { y: 'center' })] });
      view.focus();
    },
    // New tokens, and with them names: an open list of completions is
    // made again.
    setTokens(tokens) {
      view.dispatch({ effects: setTokens.of(tokens) });
      if (completionStatus(view.state) !== null) {
        startCompletion(view);
      }
    },
    // Marks the text from `from` to `to`, or nothing when `from` is null.
    show(from, to) {
      const length = view.state.doc.length;
      const range = from === null || Math.min(to, length) <= Math.min(from, length) ? null
        : { from: Math.min(from, length), to: Math.min(to, length) };
      view.dispatch({ effects: range ? [shown.set.of(range), EditorView.scrollIntoView(range.from, { y: 'nearest' })]
        : shown.set.of(null) });
    },
    // Marks `errors`, each {from, to, message} or {line, message}: a
    // token's places, or for an error that names no token its line; with
    // `token`, the tokens of that line of that text, where there are any.
    setErrors(errors) {
      const doc = view.state.doc;
      const diagnostics = errors.flatMap((error) => {
        if (error.line !== undefined) {
          const line = lineAt(doc, error.line);
          const marks = error.token === undefined ? [] : tokensOnLine(view.state, line, error.token);
          return (marks.length > 0 ? marks : [line]).map(({ from, to }) =>
            ({ from, to, severity: 'error', message: error.message }));
        }
        const from = Math.min(error.from, doc.length);
        return { from, to: Math.min(Math.max(error.to, from), doc.length), severity: 'error',
          message: error.message };
      });
      view.dispatch(setDiagnostics(view.state, diagnostics));
    },
  };
}
