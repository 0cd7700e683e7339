// Where a library lives: model files are found in the folder of the library
// that loads them, as on the terminal.
#pragma once

#include <filesystem>

// Host folder of the shared object (or program) that contains pAddress.
std::filesystem::path ModuleFolderOf(const void* pAddress);
