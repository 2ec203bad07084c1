#!/usr/bin/env bash
# Builds the project with a sanitizer in a folder of its own and runs the whole test suite
# under it. Leaks inside third-party libraries are suppressed by tests/sanitizers/; a leak,
# an error report or a data race in our code fails the run.
# Usage: scripts/sanitize.sh asan|tsan [BUILD_DIR] [-- CTEST_ARGS...]
#   asan: AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer (build-asan/)
#   tsan: ThreadSanitizer (build-tsan/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
case "$kind" in
  asan) sanitize=address ;;
  tsan) sanitize=thread ;;
  *) echo "Usage: scripts/sanitize.sh asan|tsan [BUILD_DIR] [-- CTEST_ARGS...]" >&2; exit 2 ;;
esac
shift
build=$here/build-$kind
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
[ "${1:-}" = "--" ] && shift

supp=$here/tests/sanitizers
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:second_deadlock_stack=1:history_size=4"

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEVSW_SANITIZE=$sanitize -DDEVSW_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 900 "$@"
