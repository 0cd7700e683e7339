// FIXME: the reader's name belongs in the terminal's settings store; until
// this library reads it there, the environment can override the default.
#include "Settings.h"

#include <cstdlib>

namespace {
constexpr const char* DEFAULT_READER_NAME = "SCR331DI [2]";
constexpr const char* READER_NAME_VARIABLE = "TVR_CHIPREAD_READER";
}  // namespace

std::string ChipReaderNameSetting()
{
    const char* pszName = std::getenv(READER_NAME_VARIABLE);
    return (pszName != nullptr && *pszName != '\0') ? std::string(pszName) : std::string(DEFAULT_READER_NAME);
}
