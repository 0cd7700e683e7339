// The reader's settings.
#pragma once

#include <string>

// The name of the contactless reader the built-in PC/SC transport connects to.
std::string ChipReaderNameSetting();
