// The language server: the protocol's requests and notifications, answered
// from the analysis of each open document.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vesk::lsp {

class Server {
public:
    // Each message goes out through `send` as its JSON text.
    explicit Server(std::function<void(std::string_view)> send);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Takes the body of one message: a malformed one is answered at once
    // and a cancellation noted; any other waits for work().
    void take(std::string_view body);
    // Answers a message whose header was malformed.
    void malformed(std::string_view problem);

    // Handles the messages taken, in order, then publishes the diagnostics
    // of each document that they changed: a burst of changes is analysed
    // once.
    void work();

    // The status of the process once exit has come: 0 after shutdown.
    std::optional<int> exitStatus() const;
    // The status when the input ends before exit.
    int statusAtEndOfInput() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace vesk::lsp
