#!/usr/bin/env bash
# Builds all three builds and runs every test:
#   scripts/test.sh                 everything (what CI runs)
#   scripts/test.sh native [ARGS]   one build's tests; ARGS go to ctest (e.g. -R Settings)
#   scripts/test.sh native-tsan     the tests of two threads under ThreadSanitizer
#   scripts/test.sh win64 -R engine_win_tests --gtest_filter=...  is not a ctest form: see README
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
only=${1:-all}
[ $# -gt 0 ] && shift
ctest_args=("$@")

"$root/scripts/setup.sh"
echo "== setup took $SECONDS s"

jobs=${KOVA_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

build() { # preset
  local t=$SECONDS
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$jobs"
  echo "== build $1 took $((SECONDS - t)) s"
}

want() { [ "$only" = all ] || [ "$only" = "$1" ]; }

for p in native native-release native-tsan win64 win32; do
  want "$p" && { echo "== build $p"; build "$p"; }
done

source "$root/scripts/services.sh"
trap 'rc=$?; set +e; kova_stop_services; exit $rc' EXIT

results=()
failed=0
run_ctest() { # preset, extra args...
  local preset=$1
  shift
  echo "== test $preset"
  local log t=$SECONDS
  log=$(mktemp)
  set +e
  ctest --preset "$preset" -j"${test_jobs:-$jobs}" "$@" "${ctest_args[@]}" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  echo "== test $preset took $((SECONDS - t)) s"
  [ "$rc" -eq 0 ] || failed=1
  results+=("$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -n1) ($preset)")
  rm -f "$log"
}

# Fuzzing: KOVA_FUZZ_SECONDS per target when set; else the targets share KOVA_FUZZ_WALL_SECONDS
# (default 90) of wall-clock time on the cores there are, each between 5 and 30 seconds.
fuzz_share() {
  [ -n "${KOVA_FUZZ_SECONDS:-}" ] && return
  local targets
  targets=$(ctest --preset native -N -L fuzz | grep -cE '^ *Test +#' || true)
  [ "$targets" -gt 0 ] || return 0
  local each=$(( ${KOVA_FUZZ_WALL_SECONDS:-90} * jobs / targets ))
  ((each < 5)) && each=5
  ((each > 30)) && each=30
  export KOVA_FUZZ_SECONDS=$each
  echo "fuzzing: $targets targets, $each s each"
}

if want native; then
  fuzz_share
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  run_ctest native
fi
want native-release && run_ctest native-release
if want native-tsan; then
  # The tests labelled threads under ThreadSanitizer: any report fails the test.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1}
  run_ctest native-tsan
fi
if want win64; then
  kova_start_xvfb
  kova_start_pulse
  kova_fresh_wineprefix
  # The Windows tests wait on wine and the display more than they compute: twice the cores.
  test_jobs=$((2 * jobs)) run_ctest win64
fi

echo "== summary"
passed=0
total_failed=0
for r in "${results[@]}"; do
  echo "$r"
  if [[ $r =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    total_failed=$((total_failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
done
echo "tests: $passed passed, $total_failed failed"
echo "== all took $SECONDS s"
exit $failed
