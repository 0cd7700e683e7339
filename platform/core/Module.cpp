/*
 * Uses dladdr to find the loaded object that holds an address and returns its folder, with links
 * resolved where possible, or an empty path when no object holds it.
 */
#include "core/Module.h"

#include <dlfcn.h>

std::filesystem::path ModuleFolderOf(const void* pAddress)
{
    Dl_info info{};
    if (dladdr(pAddress, &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code ec;
    auto path = std::filesystem::weakly_canonical(info.dli_fname, ec);
    if (ec) path = info.dli_fname;
    return path.parent_path();
}
