// The language server's command: vesk-lsp, speaking the protocol on
// standard input and output.
#include <csignal>
#include <new>
#include <string_view>

#include "io.h"
#include "protocol.h"
#include "server.h"

namespace {

constexpr std::string_view usage = "Usage: vesk-lsp [--stdio]\n";

int serve() {
    vesk::lsp::MessageReader reader(vesk::standardInput);
    bool writable = true;
    vesk::lsp::Server server([&writable](std::string_view message) {
        writable = writable && vesk::lsp::writeMessage(vesk::standardOutput, message) == 0;
    });
    for (;;) {
        // What has come by now is taken before any of it is handled, so that
        // a cancellation can reach its request and a burst of changes is
        // analysed once.
        do {
            vesk::lsp::Incoming incoming = reader.next();
            switch (incoming.kind) {
            case vesk::lsp::Incoming::Kind::Message: server.take(incoming.body); break;
            case vesk::lsp::Incoming::Kind::Malformed: server.malformed(incoming.problem); break;
            case vesk::lsp::Incoming::Kind::End:
                server.work();
                return server.exitStatus().value_or(server.statusAtEndOfInput());
            }
        } while (reader.ready());
        server.work();
        if (const std::optional<int> status = server.exitStatus()) {
            return *status;
        }
        if (!writable) {
            return 1;  // the client is gone
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            (void)vesk::writeAll(vesk::standardOutput, "vesk-lsp " VESK_VERSION "\n");
            return 0;
        }
        if (arg == "-h" || arg == "--help") {
            (void)vesk::writeAll(vesk::standardOutput,
                                 {usage,
                                  "Serves the Language Server Protocol for Vesk scripts on "
                                  "standard input and output.\n"});
            return 0;
        }
        if (arg != "--stdio") {
            (void)vesk::writeAll(vesk::standardError, usage);
            return 2;
        }
    }
    // An editor that goes away fails the next write, which ends the server
    // with status 1, rather than killing it with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return serve();
    } catch (const std::bad_alloc&) {
        (void)vesk::writeAll(vesk::standardError, "vesk-lsp: out of memory\n");
        return 1;
    }
}
