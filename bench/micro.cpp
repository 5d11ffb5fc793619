// Microbenchmarks of the pipeline's hot pieces, each on the same generated
// source: scanning, scanning and parsing, rendering, evaluation, and the
// conversions of numbers to and from text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ast_string.h"
#include "interpreter.h"
#include "parser.h"
#include "program.h"
#include "scanner.h"
#include "token.h"
#include "value.h"

namespace {

// About a megabyte of declarations, assignments and arithmetic.
const std::string& source() {
    // Built on the first call and kept for the whole run, since the lexemes of tokens point into
    // this text.
    static const std::string text = [] {
        std::string s;
        for (int i = 0; s.size() < 1'000'000; ++i) {
            const int a = i % 997;
            // From 1 to 89, so the division never meets zero. At i = 1000 the line reads var v0 =
            // 3 + 22 * 7 - 3 / 22; and the names start over after v999.
            const int b = i % 89 + 1;
            s += "var v" + std::to_string(i % 1000) + " = " + std::to_string(a) + " + " +
                 std::to_string(b) + " * 7 - " + std::to_string(a) + " / " + std::to_string(b) +
                 ";\n";
        }
        return s;
    }();
    return text;
}

// To be called after the timing loop, when iterations() holds the final count; each iteration is
// credited with the whole source.
void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
}

void Scan(benchmark::State& state) {
    for (auto _ : state) {
        vesk::Scanner scanner = vesk::newScanner(source());
        while (scanner.next().typ() != vesk::TokenType::EOF_) {
        }
        benchmark::DoNotOptimize(scanner.lastError());
    }
    setBytes(state);
}
BENCHMARK(Scan);

void Parse(benchmark::State& state) {
    // Shared by all iterations, so whatever the first parse enters here is already there for the
    // later ones.
    vesk::Globals globals;
    for (auto _ : state) {
        state.PauseTiming();
        vesk::Scanner scanner = vesk::newScanner(source());
        // On the heap, so that reset() can end its life inside the pause; a plain local would be
        // destroyed after timing resumes.
        auto program = std::make_unique<vesk::Program>();
        state.ResumeTiming();
        const vesk::ParseErrors errors =
            vesk::newParser(scanner, *program, globals, vesk::maxNesting).parse();
        benchmark::DoNotOptimize(program->code().data());
        state.PauseTiming();
        program.reset();  // released outside the timing
        state.ResumeTiming();
    }
    setBytes(state);
}
BENCHMARK(Parse);

// The program of source(), parsed once for the benchmarks that use it.
struct Parsed {
    // The members are initialised before this body, in the order declared, so all three are ready
    // here. Parsing against the interpreter's own globals lets the name operands in the program be
    // looked up there by the benchmarks.
    Parsed() {
        (void)vesk::newParser(scanner, program, interpreter.globals(), vesk::maxNesting).parse();
    }
    vesk::Interpreter interpreter = vesk::newInterpreter();
    vesk::Scanner scanner = vesk::newScanner(source());
    vesk::Program program;
};

void Render(benchmark::State& state) {
    const Parsed parsed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vesk::AstStringer(parsed.interpreter.globals()).String(parsed.program));
    }
    setBytes(state);
}
BENCHMARK(Render);

void Interpret(benchmark::State& state) {
    // Made before the loop, so parsing is not timed; the one interpreter serves all iterations.
    Parsed parsed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parsed.interpreter.interpret(parsed.program));
    }
    setBytes(state);
}
BENCHMARK(Interpret);

void FormatNumber(benchmark::State& state) {
    const double numbers[] = {3, 0.1 + 0.2, 1234567, 1e-7, 123456.7, -2.5, 1e300, 42};
    std::string out;
    for (auto _ : state) {
        // Emptying the string generally keeps its capacity, so later rounds measure formatting
        // rather than allocation.
        out.clear();
        for (const double n : numbers) {
            vesk::appendNumber(out, n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The 8 is the length of the array above and must change with it.
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(FormatNumber);

void ConvertNumber(benchmark::State& state) {
    const char* lexemes[] = {"0.1",
                             "3.14159",
                             "1234567.25",
                             "0.000001",
                             "123456789012345678",
                             "2.5",
                             "99999999999999999999",
                             "42.0"};
    for (auto _ : state) {
        // Adding up the results gives DoNotOptimize one value that depends on every conversion.
        double sum = 0;
        for (const char* lexeme : lexemes) {
            sum += vesk::convertNumber(lexeme).value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(ConvertNumber);

}  // namespace

BENCHMARK_MAIN();
