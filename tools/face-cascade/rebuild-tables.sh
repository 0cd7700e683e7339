#!/bin/sh
# Rebuilds the constant tables of the face detector and the eye locator
# (algo/face/detect/FaceCascadeTables.cpp, EyeBankTables.cpp, EyePairTables.cpp)
# from the face data and the face-free photographs of the Debian packages named
# in the faces folder's negatives_debian.txt (install them first). The result
# is the same for the same seed. Each of the two trainings takes about an hour
# on two busy cores; they do not depend on each other, so they run side by side.
#
#   tools/face-cascade/rebuild-tables.sh [faces folder] [seed]
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
FACES=${1:-$ROOT/../shared/data/faces}
SEED=${2:-1}
BUILD=$ROOT/build-face-cascade
DETECT=$ROOT/algo/face/detect
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" --target FaceCascadeTrainer -j2
"$BUILD/bin/FaceCascadeTrainer" face "$FACES" "$DETECT/FaceCascadeTables.cpp" "$SEED" 2 12000 &
FACE=$!
"$BUILD/bin/FaceCascadeTrainer" eyes "$FACES" "$DETECT/EyeBankTables.cpp" "$DETECT/EyePairTables.cpp" "$SEED" 2
wait $FACE
