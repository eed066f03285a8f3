#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build.
#
#   run_targets.sh BUILD replay        every checked-in corpus file through
#                                      every target, once each (no fuzzing),
#                                      the targets side by side
#   run_targets.sh BUILD replay-own    each target over its own corpus only,
#                                      the targets side by side (make test)
#   run_targets.sh BUILD fuzz SECONDS  each target fuzzed for SECONDS, at most
#                                      FUZZ_PARALLEL (default 6) at a time;
#                                      new inputs go to BUILD/corpus/NAME,
#                                      crashes to BUILD/artifacts/NAME/
#
# A target fuzz_NAME has its seeds in fuzz/corpus/NAME and, when there is
# one, its dictionary in fuzz/dict/NAME.dict.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
mode="$2"
targets=$(cd "$build" && ls fuzz_* 2>/dev/null | grep -v '\.' || true)
[ -n "$targets" ] || { echo "no fuzz targets in $build" >&2; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

case "$mode" in
  replay|replay-own)
    # The targets side by side, each over every corpus or over its own.
    for t in $targets; do
      if [ "$mode" = replay ]; then echo "$t corpus/*"; else echo "$t corpus/${t#fuzz_}"; fi
    done |
      xargs -P "${FUZZ_PARALLEL:-$(nproc)}" -L 1 sh -c \
        'cd "$1" && "$0/$2" -runs=0 $3 > "$0/$2.replay.log" 2>&1 || { tail -60 "$0/$2.replay.log"; echo "FAILED: $2"; exit 255; }' \
        "$build" "$here" || { echo "corpus replay failed" >&2; exit 1; }
    for t in $targets; do
      echo "== $t: $(grep -E '^#[0-9]+.*DONE' "$build/$t.replay.log" | tail -1)"
    done
    ;;
  fuzz)
    seconds="${3:?seconds}"
    for t in $targets; do
      name="${t#fuzz_}"
      mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
      dict=""
      [ -f "$here/dict/$name.dict" ] && dict="-dict=$here/dict/$name.dict"
      # Fork mode goes on past a crash, so a target keeps its whole time and
      # reports every distinct fault it finds.
      echo "$build/$t -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1" \
           "-max_total_time=$seconds -timeout=10 -rss_limit_mb=2048 $dict" \
           "-artifact_prefix=$build/artifacts/$name/ $build/corpus/$name $here/corpus/$name" \
           "> $build/$t.fuzz.log 2>&1"
    done | xargs -P "${FUZZ_PARALLEL:-6}" -I{} sh -c '{}; rc=$?; echo "exit $rc: {}" | cut -c1-160' || true
    for t in $targets; do
      name="${t#fuzz_}"
      echo "== $t: $(grep -E '^#[0-9]+: cov' "$build/$t.fuzz.log" | tail -1)"
      ls "$build/artifacts/$name" | sed 's/^/   found: /'
    done
    ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
