#!/usr/bin/env bash
# The fuzz step's verdict on logs of the ways a target ends: clean, with a
# sanitizer's report, with a fault at its exit, or not started.
set -u
. "$(dirname "$0")/../verdict.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clean='INFO: Seed: 1
#2	INITED cov: 10 ft: 10 corp: 1/1b exec/s: 0 rss: 30Mb
#4096	pulse  cov: 12 ft: 14 corp: 3/9b lim: 4 exec/s: 2048 rss: 31Mb
Done 4096 runs in 2 second(s)'
failures=0
# expected verdict, exit status, what follows the clean run's output
check() {
  local expected=$1 status=$2 tail=$3 got=0
  printf '%s\n%s\n' "$clean" "$tail" >"$work/fuzz-0.log"
  fuzz_verdict Target "$status" "$work/fuzz-0.log" >"$work/out" || got=1
  if [ "$got" != "$expected" ]; then
    echo "FAIL: expected $expected, got $got for exit $status and: $tail"
    cat "$work/out"
    failures=$((failures + 1))
  elif [ "$got" = 1 ] && ! grep -q "Target: FAILED" "$work/out"; then
    echo "FAIL: a failure does not name its target"
    failures=$((failures + 1))
  fi
}
check 0 0 ''
check 1 0 '==12==ERROR: AddressSanitizer: heap-use-after-free on address 0x6 at pc 0x5
SUMMARY: AddressSanitizer: heap-use-after-free RasDriver.cpp:240'
check 1 1 '==12==ERROR: LeakSanitizer: detected memory leaks'
check 1 0 'Drivers.cpp:12:5: runtime error: signed integer overflow'
check 1 134 'terminate called without an active exception'
check 1 0 '==12== ERROR: libFuzzer: deadly signal'
check 1 1 ''
check 1 0 '==12==WARNING: ThreadSanitizer: data race'

# A target that never started: an exit status of 0 and no end of a run.
echo 'error while loading shared libraries: libX.so' >"$work/fuzz-0.log"
if fuzz_verdict Target 0 "$work/fuzz-0.log" >"$work/out"; then
  echo "FAIL: a target that did not run passes"
  failures=$((failures + 1))
fi
# Reports in the second of two logs count too.
printf '%s\n' "$clean" >"$work/fuzz-0.log"
echo 'AtExit.cpp:3:1: runtime error: load of null pointer' >"$work/run.log"
if fuzz_verdict Target 0 "$work/fuzz-0.log" "$work/run.log" >"$work/out"; then
  echo "FAIL: a report in the second log is missed"
  failures=$((failures + 1))
fi
grep -q 'runtime error: load of null pointer' "$work/out" || { echo "FAIL: the report is not shown"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "all verdicts right"
exit $((failures > 0))
