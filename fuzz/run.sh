#!/bin/sh
# Runs fuzz targets of a fuzz build, one after the other.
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

"$build/bin/FuzzSeeds" "$build/fuzz-seeds"
status=0
for target in $targets; do
  if [ ! -x "$build/bin/$target" ]; then
    echo "== $target: not built"
    status=1
    continue
  fi
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$corpus" "$findings" "$build/fuzz-seeds/$target"
  seeds="$build/fuzz-seeds/$target"
  [ -d "$here/corpus/$target" ] && seeds="$seeds $here/corpus/$target"
  echo "== $target: $seconds s"
  # shellcheck disable=SC2086
  (cd "$findings" && "$build/bin/$target" -jobs=1 -workers=1 -max_total_time="$seconds" -rss_limit_mb=4096 \
     -artifact_prefix="$findings/" "$corpus" $seeds >"$findings/run.log" 2>&1) || true
  tail -n 3 "$findings/fuzz-0.log" 2>/dev/null || true
  if ls "$findings" | grep -E '^(crash|leak|timeout|oom|slow-unit)-'; then
    status=1
    # The report of what broke, for a log nobody can open afterwards.
    grep -E -A 40 '^==[0-9]+==|runtime error|deadly signal|ERROR: libFuzzer' "$findings/fuzz-0.log" | head -n 80 || true
  elif ! grep -q -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)' "$findings/fuzz-0.log" 2>/dev/null; then
    # No finding, but no end of a run either: the target did not start.
    echo "   did not run:"
    tail -n 20 "$findings/fuzz-0.log" 2>/dev/null || cat "$findings/run.log"
    status=1
  else
    echo "   no findings"
  fi
done
exit $status
