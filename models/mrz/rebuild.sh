#!/bin/sh
# Rebuilds the MRZ readers' model files, EIGEN.DAT (MrzScan) and
# batch_templet.dat (MrzCore), from the OCR-B font of Debian's fonts-ocr-b.
# The tool's renders are seeded, so the same sources give the same files.
#   models/mrz/rebuild.sh [build folder]
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-models}
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target mrz-models --parallel "${JOBS:-3}"
"$build/bin/mrz-models" build "$root/models/mrz" 300 400
