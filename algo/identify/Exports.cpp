// The exported C functions of the fingerprint SDK.
#include "Identify.h"
