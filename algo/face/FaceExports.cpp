// The exported face engine functions.
#include "FaceMatch.h"

extern "C" int TvrFace_GetVersion_Ex(void) { return int(TVRFACE_VERSION); }
