#!/bin/sh
# Runs fuzz targets of a fuzz build, one after the other.
#   fuzz/run.sh <build folder> [seconds per target] [target ...]
# Each target starts from the generated seeds and the hand-made ones under
# fuzz/corpus/<target>, keeps what it learns in <build>/fuzz-corpus/<target>,
# and leaves crashing inputs in <build>/fuzz-findings/<target>/.
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-150}
shift $(( $# >= 2 ? 2 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
targets=${*:-"WsqDecodeFuzz MntTemplateFuzz ChipFilesFuzz ChipReadFuzz ChipSecureMessagingFuzz ChipMrzFuzz
  FaceTemplateFuzz FaceModelFuzz MrzModelFuzz IrisTemplateFuzz NmeaFuzz AtReplyFuzz MagStripeFuzz
  IniFileFuzz RegistryFuzz DeviceProtocolFuzz SceneImageFuzz BtFramesFuzz BtSdpFuzz BtStoreFuzz WifiConfigFuzz
  WifiServiceFuzz RasPhoneBookFuzz PhoneModuleFuzz MrzBlockFuzz WaveImageFuzz"}

"$build/bin/FuzzSeeds" "$build/fuzz-seeds"
for target in $targets; do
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
  ls "$findings" | grep -E '^(crash|leak|timeout|oom)-' || echo "   no findings"
done
