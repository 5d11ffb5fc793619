/*
 * Keeps a document's bytes beside a sorted index of where its lines start, and converts between
 * byte offsets and line-and-character positions with it. Construction, edit() and replace() set
 * the bytes and then rebuild the index, which the conversions rely on being current. Columns are
 * counted by walking a line's bytes in UTF-16 units, or taken directly as byte counts in UTF-8.
 * Positions and offsets out of range are clamped rather than refused.
 */
#include "document.h"

#include <algorithm>
#include <cstring>

namespace vesk::lsp {
namespace {

// The units that the byte at the start of a character takes: none for a
// byte that continues one, two for the first of four bytes (a character
// beyond the 16-bit plane), one for any other.
std::int64_t utf16Units(unsigned char byte) {
    return (byte & 0xc0) == 0x80 ? 0 : byte >= 0xf0 ? 2 : 1;
}

}  // namespace

Document::Document(std::string text, std::int64_t version)
    : bytes(std::move(text)), edition(version) {
    findLines();
}

void Document::findLines() {
    // The first entry is 0 even for an empty text, so lineOf() finds a line for every offset.
    // "a\nb\n" gives 0, 2 and 4: a final newline opens an empty last line.
    lineStarts.assign(1, 0);
    for (const char *at = bytes.data(), *end = at + bytes.size();;) {
        const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (newline == nullptr) {
            break;
        }
        at = static_cast<const char*>(newline) + 1;
        lineStarts.push_back(static_cast<std::size_t>(at - bytes.data()));
    }
}

std::size_t Document::lineOf(std::size_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) -
                                    lineStarts.begin() - 1);
}

std::int64_t Document::unitsBetween(std::size_t from, std::size_t to, Encoding encoding) const {
    if (encoding == Encoding::Utf8) {
        return static_cast<std::int64_t>(to - from);
    }
    std::int64_t units = 0;
    for (std::size_t at = from; at < to; ++at) {
        units += utf16Units(static_cast<unsigned char>(bytes[at]));
    }
    return units;
}

std::size_t Document::offsetOf(Position position, Encoding encoding) const {
    if (position.line < 0) {
        return 0;
    }
    const auto line = static_cast<std::size_t>(position.line);
    if (line >= lineStarts.size()) {
        return bytes.size();
    }
    const std::size_t start = lineStarts[line];
    const std::size_t end = line + 1 < lineStarts.size() ? lineStarts[line + 1] - 1 : bytes.size();
    if (encoding == Encoding::Utf8) {
        return start + std::min(end - start, static_cast<std::size_t>(
                                                 std::max<std::int64_t>(position.character, 0)));
    }
    std::int64_t units = 0;
    std::size_t at = start;
    while (at < end) {
        // The whole character: its first byte and those that continue it.
        std::size_t next = at + 1;
        while (next < end && utf16Units(static_cast<unsigned char>(bytes[next])) == 0) {
            ++next;
        }
        const std::int64_t width = utf16Units(static_cast<unsigned char>(bytes[at]));
        // A character is passed when the position covers it whole: character 1 before a two-unit
        // character gives its first byte. A stray continuing byte has width 0 but is weighed as 1
        // here, so the walk stops at it once the units are used up.
        if (units + std::max<std::int64_t>(width, 1) > position.character) {
            break;
        }
        units += width;
        at = next;
    }
    return at;
}

Position Document::positionOf(std::size_t offset, Encoding encoding) const {
    offset = std::min(offset, bytes.size());
    const std::size_t line = lineOf(offset);
    return {static_cast<std::int64_t>(line), unitsBetween(lineStarts[line], offset, encoding)};
}

Position Document::Places::at(std::size_t to) {
    to = std::min(to, document.bytes.size());
    const std::size_t line = static_cast<std::size_t>(position.line);
    // Counting goes on from the last place if the new one is further along the same line;
    // otherwise it restarts at the line's start.
    const bool onLine = to >= offset && (line + 1 >= document.lineStarts.size() ||
                                         to < document.lineStarts[line + 1]);
    if (onLine) {
        position.character += document.unitsBetween(offset, to, encoding);
    } else {
        position = document.positionOf(to, encoding);
    }
    offset = to;
    return position;
}

void Document::edit(Position from, Position to, std::string_view text, Encoding encoding,
                    std::int64_t version) {
    const std::size_t first = offsetOf(from, encoding);
    // A range whose end precedes its start becomes an insertion at the start. Both offsets are
    // found before the bytes change, while the index still fits them.
    const std::size_t last = std::max(first, offsetOf(to, encoding));
    bytes.replace(first, last - first, text);
    edition = version;
    findLines();
}

void Document::replace(std::string text, std::int64_t version) {
    bytes = std::move(text);
    edition = version;
    findLines();
}

}  // namespace vesk::lsp
