#!/usr/bin/env bash
# Line and branch coverage of src/ under the whole test suite (needs gcovr).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset coverage >/dev/null
cmake --build --preset coverage
find build/coverage -name '*.gcda' -delete
CTEST_PARALLEL_LEVEL="$(nproc)" ctest --preset coverage
# The compiler-identification objects that CMake leaves are not ours: skipped.
common=(--root . --filter 'src/' --object-directory build/coverage
        --exclude-directories '.*/CompilerIdCXX' --exclude-throw-branches
        --exclude-unreachable-branches)
gcovr "${common[@]}" --print-summary --output build/coverage/lines.txt
gcovr "${common[@]}" --branches --output build/coverage/branches.txt
cat build/coverage/lines.txt
