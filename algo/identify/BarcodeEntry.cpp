// The barcode entry of the SDK: the outside decoder does the work.
#include "BarLib.h"
#include "Identify.h"

static_assert(BARCODE_TEXT_SIZE == BAR_TEXT_SIZE, "callers size their text buffer from Identify.h");

extern "C" int BARCODE_DecodeToString(const unsigned char* image, int width, int height, char* text) noexcept
{
    return BAR_decode_code(image, width, height, text);
}
