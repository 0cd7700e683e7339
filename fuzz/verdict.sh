# The verdict on one run of a fuzz target, sourced by run.sh (and by its
# test). A run passes only when the target exited with 0, ran to its end
# and reported nothing: a sanitizer's report fails it even when the target
# still exited cleanly, and so does an exit that is not 0 without one (a
# fault in the target's own end, after its last input).

# What a report of a fault starts with, in any sanitizer's or libFuzzer's words.
FUZZ_REPORT_PATTERN='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|MemorySanitizer|ThreadSanitizer|libFuzzer)|WARNING: (AddressSanitizer|ThreadSanitizer)|SUMMARY: [A-Za-z]+Sanitizer|runtime error:|terminate called|deadly signal'

# fuzz_verdict <what> <exit status> <log> [log ...]
# Prints the verdict (and on a failure the report) and returns 0 or 1.
fuzz_verdict() {
  local what=$1 status=$2
  shift 2
  local reasons=() log
  [ "$status" = 0 ] || reasons+=("exit status $status")
  for log in "$@"; do
    [ -f "$log" ] || continue
    if grep -q -E "$FUZZ_REPORT_PATTERN" "$log"; then
      reasons+=("a report in $(basename "$log")")
    fi
  done
  if ! cat "$@" 2>/dev/null | grep -q -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)'; then
    reasons+=("no end of a run")
  fi
  if [ ${#reasons[@]} -eq 0 ]; then
    echo "   $what: clean"
    return 0
  fi
  local IFS=,
  echo "   $what: FAILED (${reasons[*]})"
  for log in "$@"; do
    [ -f "$log" ] || continue
    # The report of what broke, for a log nobody can open afterwards;
    # without one, the end of the output.
    if grep -q -E "$FUZZ_REPORT_PATTERN" "$log"; then
      echo "   --- $(basename "$log"):"
      grep -E -A 40 "$FUZZ_REPORT_PATTERN" "$log" | head -n 80
    else
      echo "   --- $(basename "$log") ends:"
      tail -n 20 "$log"
    fi
  done
  return 1
}
