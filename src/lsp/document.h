// An open document of the language server: its text, and the places in it
// as the protocol counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::lsp {

// How a position counts the characters of its line: in UTF-16 units (the
// protocol's default) or in bytes. A document's text is UTF-8, as JSON
// brings it.
enum class Encoding { Utf16, Utf8 };

// A line and a character in it, both from 0. A line ends at a newline.
struct Position {
    std::int64_t line = 0;
    std::int64_t character = 0;
};

class Document {
public:
    Document(std::string text, std::int64_t version);

    const std::string& text() const { return bytes; }
    std::int64_t version() const { return edition; }

    // The byte at a position; a position past its line's end is at the end,
    // and one past the last line at the end of the text.
    std::size_t offsetOf(Position position, Encoding encoding) const;
    // The position of a byte, or of the end of the character that holds it.
    Position positionOf(std::size_t offset, Encoding encoding) const;

    // Puts `text` in place of the bytes between two positions.
    void edit(Position from, Position to, std::string_view text, Encoding encoding,
              std::int64_t version);
    void replace(std::string text, std::int64_t version);

    // Finds positions of bytes in increasing order, each from the last when
    // on the same line: a walk of the tokens of a long line stays linear.
    class Places {
    public:
        Places(const Document& document, Encoding encoding)
            : document(document), encoding(encoding) {}
        Position at(std::size_t offset);

    private:
        const Document& document;
        Encoding encoding;
        std::size_t offset = 0;
        Position position;
    };

private:
    void findLines();
    std::size_t lineOf(std::size_t offset) const;
    // The units of the bytes from `from` up to `to`, on one line.
    std::int64_t unitsBetween(std::size_t from, std::size_t to, Encoding encoding) const;

    std::string bytes;
    std::int64_t edition;
    std::vector<std::size_t> lineStarts;  // the first byte of each line
};

}  // namespace vesk::lsp
