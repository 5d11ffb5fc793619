#include "prompt.h"

#include <optional>

namespace vesk {

Prompt::Prompt(const Globals& globals)
    : atTerminal(host::isTerminal(standardInput) && host::isTerminal(standardError)),
      editor(atTerminal ? host::lineEditor(globals) : nullptr) {}

LineRead Prompt::next() {
    LineRead read;
    if (editor) {
        read = editor->next();
    } else {
        std::optional<host::InterruptibleReads> interrupts;
        if (atTerminal) {
            interrupts.emplace();
        }
        // A prompt that cannot be shown does not stop the reading.
        (void)writeAll(standardError, promptText);
        read = reader.next(atTerminal);
    }
    // The shell's prompt goes on a line of its own.
    if (atTerminal && read.status == LineRead::Status::EndOfInput) {
        (void)writeAll(standardError, "\n");
    }
    return read;
}

}  // namespace vesk
