// What the tests of the parser, the printer and the program share: one
// parse of a source, made both ways of reading, and its rendering, made
// both ways of rendering.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ast_string.h"
#include "globals.h"
#include "parser.h"
#include "program.h"
#include "scanner.h"

namespace vesk {

using Texts = std::vector<std::string>;

inline Texts texts(const ParseErrors& errors) {
    Texts out;
    for (const ParseError& e : errors) {
        out.push_back(e.Error());
    }
    return out;
}

inline bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// One parse, with what its statements and errors refer to: the source and
// the names. Every parse is made twice, reading the expressions' bytes in
// place and reading tokens only, which must give the same program and
// errors; every rendering twice, backward and by the walk alone, which must
// give the same text.
struct Parse {
    explicit Parse(std::string_view text, int maxDepth = maxNesting,
                   Reading reading = Reading::FromBytes)
        : source(text),
          scanner(source),
          errors(newParser(scanner, program, globals, maxDepth, reading).parse()) {
        if (reading == Reading::FromBytes) {
            const Parse tokens(text, maxDepth, Reading::TokensOnly);
            EXPECT_TRUE(sameBytes(program.code(), tokens.program.code())) << source;
            EXPECT_EQ(program.strings(), tokens.program.strings()) << source;
            EXPECT_EQ(texts(errors), texts(tokens.errors)) << source;
        }
    }

    std::string rendering() const {
        const std::string text = AstStringer(globals).String(program);
        EXPECT_EQ(AstStringer(globals, Renderer::WalkOnly).String(program), text) << source;
        return text;
    }

    std::string source;
    Scanner scanner;
    Globals globals;
    Program program;
    ParseErrors errors;
};

inline std::string rendered(std::string_view source) { return Parse(source).rendering(); }

inline Texts errors(std::string_view source, int maxDepth = maxNesting) {
    return texts(Parse(source, maxDepth).errors);
}

// A source served a line a window, as a file is read.
inline Scanner::Refill linesOf(const std::string& source) {
    return [&source, end = std::size_t{0}](
               const char* from, std::string_view) mutable -> std::optional<std::string_view> {
        const std::size_t begin =
            from == nullptr ? 0 : static_cast<std::size_t>(from - source.data());
        const std::size_t newline = source.find('\n', end);
        end = newline == std::string::npos ? source.size() : newline + 1;
        return std::string_view(source).substr(begin, end - begin);
    };
}

}  // namespace vesk
