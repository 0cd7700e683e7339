#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build, as many at once as there are cores
# (FUZZ_JOBS=N to choose; each target is one process on one core).
#   fuzz/run.sh <build folder> [seconds per target] [target ...]
# Each target starts from the generated seeds and the hand-made ones under
# fuzz/corpus/<target>, keeps what it learns in <build>/fuzz-corpus/<target>,
# and leaves crashing inputs in <build>/fuzz-findings/<target>/. The exit
# status is 1 when a target is missing or any target found something.
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-150}
shift $(( $# >= 2 ? 2 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
targets=${*:-"WsqDecodeFuzz MntTemplateFuzz ChipFilesFuzz ChipReadFuzz ChipSecureMessagingFuzz ChipMrzFuzz
  FaceTemplateFuzz FaceModelFuzz MrzModelFuzz IrisTemplateFuzz NmeaFuzz AtReplyFuzz MagStripeFuzz
  IniFileFuzz RegistryFuzz DeviceProtocolFuzz SceneImageFuzz BtFramesFuzz BtSdpFuzz BtStoreFuzz WifiConfigFuzz
  WifiServiceFuzz RasPhoneBookFuzz PhoneModuleFuzz MrzBlockFuzz WaveImageFuzz ImgKitFuzz BarLibFuzz HostFilesFuzz
  FingerCalibrationFuzz BarcodeFramesFuzz"}
jobs=${FUZZ_JOBS:-$(nproc)}

"$build/bin/FuzzSeeds" "$build/fuzz-seeds"

# One target: its report goes to <findings>/report, its verdict to
# <findings>/status (0 no findings, 1 a finding or no run).
run_target() {
  local target=$1
  local corpus="$build/fuzz-corpus/$target" findings="$build/fuzz-findings/$target"
  mkdir -p "$corpus" "$findings" "$build/fuzz-seeds/$target"
  local report="$findings/report"
  local seeds="$build/fuzz-seeds/$target"
  [ -d "$here/corpus/$target" ] && seeds="$seeds $here/corpus/$target"
  rm -f "$findings/fuzz-0.log"
  {
    echo "== $target: $seconds s"
    # shellcheck disable=SC2086
    (cd "$findings" && "$build/bin/$target" -jobs=1 -workers=1 -max_total_time="$seconds" -rss_limit_mb=4096 \
       -artifact_prefix="$findings/" "$corpus" $seeds >"$findings/run.log" 2>&1) || true
    tail -n 3 "$findings/fuzz-0.log" 2>/dev/null || true
    if ls "$findings" | grep -E '^(crash|leak|timeout|oom|slow-unit)-'; then
      echo 1 >"$findings/status"
      # The report of what broke, for a log nobody can open afterwards.
      grep -E -A 40 '^==[0-9]+==|runtime error|deadly signal|ERROR: libFuzzer' "$findings/fuzz-0.log" | head -n 80 || true
    elif ! grep -q -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)' "$findings/fuzz-0.log" 2>/dev/null; then
      # No finding, but no end of a run either: the target did not start.
      echo 1 >"$findings/status"
      echo "   did not run:"
      tail -n 20 "$findings/fuzz-0.log" 2>/dev/null || cat "$findings/run.log"
    else
      echo 0 >"$findings/status"
      echo "   no findings"
    fi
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
  [ "$(cat "$findings/status" 2>/dev/null)" = 0 ] || status=1
done
exit $status
