#include "prompt.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "lexer.h"
#include "token.h"

namespace vesk {

std::optional<host::Completions> completionsOf(std::string_view beforeCursor,
                                               const Globals& globals) {
    if (std::count(beforeCursor.begin(), beforeCursor.end(), '"') % 2 == 1) {
        return std::nullopt;
    }
    std::size_t start = beforeCursor.size();
    while (start > 0 && lexer::isWordByte(beforeCursor[start - 1])) {
        --start;
    }
    const std::string_view prefix = beforeCursor.substr(start);
    if (prefix.empty() || lexer::isAsciiDigit(prefix[0])) {
        return std::nullopt;
    }
    host::Completions found{prefix.size(), {}};
    const auto consider = [&](std::string_view name) {
        if (name.starts_with(prefix)) {
            found.candidates.emplace_back(name);
        }
    };
    for (const auto& [word, kind] : keywords) {
        consider(word);
    }
    globals.forEachName(consider);
    std::vector<std::string>& candidates = found.candidates;
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return found;
}

Prompt::Prompt(const Globals& globals)
    : atTerminal(host::isTerminal(standardInput) && host::isTerminal(standardError)),
      editor(atTerminal ? host::lineEditor(promptText,
                                           [&globals](std::string_view beforeCursor) {
                                               return completionsOf(beforeCursor, globals);
                                           })
                        : nullptr) {}

LineRead Prompt::next() {
    LineRead read;
    if (editor) {
        read = nextEdited();
    } else {
        // From before the prompt is shown, a Ctrl-C waits for the read.
        std::optional<host::InterruptibleReads> interrupts;
        if (atTerminal) {
            interrupts.emplace();
        }
        // A prompt that cannot be shown does not stop the reading.
        (void)writeAll(standardError, promptText);
        read = reader.next(atTerminal);
        if (read.status == LineRead::Status::Interrupted) {
            host::discardTypedInput(standardInput);
        }
        // A line that fills what the terminal holds may have been cut there:
        // it is too long, as a longer one would be, and never runs cut.
        const std::size_t held = atTerminal ? host::terminalLineLimit(standardInput) : 0;
        if (read.status == LineRead::Status::Line && held > 0 && read.line.size() >= held) {
            read = {LineRead::Status::TooLong, {}, 0};
        }
    }
    // The shell's prompt goes on a line of its own.
    if (atTerminal && read.status == LineRead::Status::EndOfInput) {
        (void)writeAll(standardError, "\n");
    }
    return read;
}

// A line from the editor, under the line reader's rules and bound.
LineRead Prompt::nextEdited() {
    const host::EditedLine edited = editor->next();
    switch (edited.status) {
    case host::EditedLine::Status::Line:
        if (edited.text.size() > maxLineLength) {
            return {LineRead::Status::TooLong, {}, 0};
        }
        return {LineRead::Status::Line, trimLineEnd(edited.text), 0};
    case host::EditedLine::Status::EndOfInput: return {LineRead::Status::EndOfInput, {}, 0};
    case host::EditedLine::Status::Failed: return {LineRead::Status::Failed, {}, edited.errnum};
    case host::EditedLine::Status::Interrupted: return {LineRead::Status::Interrupted, {}, 0};
    }
    return {};
}

}  // namespace vesk
