// The library's debug lines. Never pass the MRZ, a key or a session key.
#pragma once

#include <string_view>

// One line of UTF-8 text, written as it is.
void ChipLog(std::string_view line);
