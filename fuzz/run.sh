#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build, as many at once as there are cores
# (FUZZ_JOBS=N to choose; each target is one process on one core).
#   fuzz/run.sh <build folder> [seconds per target] [target ...]
# Each target starts from the generated seeds and the hand-made ones under
# fuzz/corpus/<target>, keeps what it learns in <build>/fuzz-corpus/<target>,
# and leaves crashing inputs in <build>/fuzz-findings/<target>/. Then it
# replays all of that corpus in a fresh process. The exit status is 1 when
# a target is missing, found something, or either run of it ended with a
# sanitizer's report, a status that is not 0, or not at all (verdict.sh).
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-150}
shift $(( $# >= 2 ? 2 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
. "$here/verdict.sh"
targets=${*:-"WsqDecodeFuzz MntTemplateFuzz ChipFilesFuzz ChipReadFuzz ChipSecureMessagingFuzz ChipMrzFuzz
  FaceTemplateFuzz FaceModelFuzz MrzModelFuzz IrisTemplateFuzz NmeaFuzz AtReplyFuzz MagStripeFuzz
  IniFileFuzz RegistryFuzz DeviceProtocolFuzz SceneImageFuzz BtFramesFuzz BtSdpFuzz BtStoreFuzz WifiConfigFuzz
  WifiServiceFuzz RasPhoneBookFuzz PhoneModuleFuzz MrzBlockFuzz WaveImageFuzz ImgKitFuzz BarLibFuzz HostFilesFuzz
  FingerCalibrationFuzz BarcodeFramesFuzz"}
jobs=${FUZZ_JOBS:-$(nproc)}

"$build/bin/FuzzSeeds" "$build/fuzz-seeds"

# One target: its report goes to <findings>/report, its verdict to
# <findings>/status (0 clean, 1 a finding, a report or no run).
run_target() {
  local target=$1
  local corpus="$build/fuzz-corpus/$target" findings="$build/fuzz-findings/$target"
  mkdir -p "$corpus" "$findings" "$build/fuzz-seeds/$target"
  local report="$findings/report"
  local seeds="$build/fuzz-seeds/$target"
  [ -d "$here/corpus/$target" ] && seeds="$seeds $here/corpus/$target"
  rm -f "$findings/fuzz-0.log" "$findings/run.log" "$findings/replay.log"
  {
    echo "== $target: $seconds s"
    local verdict=0 exit_status=0
    # shellcheck disable=SC2086
    (cd "$findings" && "$build/bin/$target" -jobs=1 -workers=1 -max_total_time="$seconds" -rss_limit_mb=4096 \
       -artifact_prefix="$findings/" "$corpus" $seeds >"$findings/run.log" 2>&1) || exit_status=$?
    tail -n 3 "$findings/fuzz-0.log" 2>/dev/null || true
    if ls "$findings" | grep -E '^(crash|leak|timeout|oom|slow-unit)-'; then
      echo "   $target: FAILED (a finding)"
      verdict=1
    fi
    # The run's own process (fuzz-0.log) and the one that started it.
    fuzz_verdict "$target" "$exit_status" "$findings/fuzz-0.log" "$findings/run.log" || verdict=1
    # Every input of the corpus once more, in one fresh process: an input
    # that breaks only a fresh target, and a fault in the target's end,
    # show here.
    exit_status=0
    # shellcheck disable=SC2086
    (cd "$findings" && "$build/bin/$target" -runs=0 -rss_limit_mb=4096 -artifact_prefix="$findings/" \
       "$corpus" $seeds >"$findings/replay.log" 2>&1) || exit_status=$?
    fuzz_verdict "$target replaying $(ls "$corpus" | wc -l) inputs and the seeds" "$exit_status" \
      "$findings/replay.log" || verdict=1
    echo "$verdict" >"$findings/status"
  } >"$report" 2>&1
}

status=0
running=0
for target in $targets; do
  if [ ! -x "$build/bin/$target" ]; then
    continue
  fi
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "$build/fuzz-findings/$target/status"
  run_target "$target" &
  running=$((running + 1))
done
wait

# The reports in the order of the targets, whatever order they ended in.
for target in $targets; do
  if [ ! -x "$build/bin/$target" ]; then
    echo "== $target: not built"
    status=1
    continue
  fi
  findings="$build/fuzz-findings/$target"
  cat "$findings/report"
  if [ "$(cat "$findings/status" 2>/dev/null)" != 0 ]; then
    status=1
    failed="${failed:-} $target"
  fi
done
[ -z "${failed:-}" ] || echo "== failed:$failed"
exit $status
