// Resources of each module (library or program): dialog templates,
// pictures, icons and strings, registered as data and found by module and id.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "core/LastError.h"
#include "ui/UiTesting.h"
#include "ui/internal/WindowSystem.h"

namespace {
// Guards the map behind Tables(). Candidates copies the matching table pointers while holding it,
// so each lookup then walks its own copy unlocked while UiRegisterResources may still add tables.
std::mutex s_lock;
std::map<HINSTANCE, std::vector<const UIRESOURCES*>>& Tables()
{
    // Allocated once and never deleted, so lookups made while other statics are being destroyed
    // still reach a live map.
    static auto* s_pTables = new std::map<HINSTANCE, std::vector<const UIRESOURCES*>>;
    return *s_pTables;
}

// Computed once, on first call, from the first object that dl_iterate_phdr reports, and compared
// against hModule in Candidates.
HINSTANCE MainModule()
{
    // The program is the first object the loader lists.
    static HINSTANCE s_hMain = [] {
        uintptr_t nBase = 0;
        dl_iterate_phdr(
            [](dl_phdr_info* pInfo, size_t, void* pData) -> int {
                // Starts at the maximum so that any PT_LOAD segment lowers it; an object with no
                // PT_LOAD segment falls back to offset 0 below.
                uintptr_t nLowest = UINTPTR_MAX;
                for (int i = 0; i < pInfo->dlpi_phnum; ++i)
                    if (pInfo->dlpi_phdr[i].p_type == PT_LOAD) nLowest = std::min<uintptr_t>(nLowest, pInfo->dlpi_phdr[i].p_vaddr);
                if (nLowest == UINTPTR_MAX) nLowest = 0;
                *static_cast<uintptr_t*>(pData) = (pInfo->dlpi_addr + nLowest) & ~uintptr_t(4095);
                // Returning nonzero stops the walk after the first object.
                return 1;
            },
            &nBase);
        return reinterpret_cast<HINSTANCE>(nBase);
    }();
    return s_hMain;
}

// The tables to search for a module: its own, then the program's.
std::vector<const UIRESOURCES*> Candidates(HINSTANCE hModule)
{
    std::lock_guard lock(s_lock);
    std::vector<const UIRESOURCES*> out;
    auto add = [&](HINSTANCE h) {
        auto it = Tables().find(h);
        if (it != Tables().end()) out.insert(out.end(), it->second.begin(), it->second.end());
    };
    if (hModule) add(hModule);
    // The program's tables are skipped when hModule is the program itself, so they are not
    // searched twice.
    if (HINSTANCE hMain = MainModule(); hMain != hModule) add(hMain);
    // Only a null module whose search found nothing falls back to every registered table, in the
    // map's key order.
    if (!hModule && out.empty())
        for (auto& [h, list] : Tables()) out.insert(out.end(), list.begin(), list.end());
    return out;
}

std::shared_ptr<CSurface> Picture(const BYTE* pBmp, size_t cbBmp, int cx, int cy, UIPAINTPROC pfnPaint)
{
    // An embedded BMP wins over the paint callback; cx and cy are used only for painting, where
    // each must be 1 to 4096.
    if (pBmp) return SurfaceFromBmp(pBmp, cbBmp);
    if (!pfnPaint || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hbm = CreateCompatibleBitmap(hdc, cx, cy);
    HGDIOBJ hOld = SelectObject(hdc, hbm);
    pfnPaint(hdc, cx, cy);
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    auto bitmap = GdiLookupAs<CBitmapObject>(hbm);
    // The surface is copied because the bitmap that owns it is deleted on the next line.
    auto surface = bitmap ? std::make_shared<CSurface>(*bitmap->surface) : nullptr;
    DeleteObject(hbm);
    return surface;
}

// Integer names give their value and "#123" gives 123; any other name gives 0, which matches only
// entries whose id is 0.
UINT IdOf(LPCWSTR pszName)
{
    if (IS_INTRESOURCE(pszName)) return UINT(reinterpret_cast<uintptr_t>(pszName));
    if (pszName && pszName[0] == L'#') return UINT(wcstoul(pszName + 1, nullptr, 10));
    return 0;
}
}

HINSTANCE UiModuleOf(const void* pAddress)
{
    Dl_info info{};
    // Null for a null address or one that dladdr cannot place in a loaded object.
    if (!pAddress || !dladdr(pAddress, &info)) return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

BOOL UiRegisterResources(HINSTANCE hModule, const UIRESOURCES* pResources)
{
    if (!pResources) return FALSE;
    std::lock_guard lock(s_lock);
    auto& list = Tables()[hModule];
    // Registering the same table again under the same module adds nothing and still returns TRUE;
    // a null hModule is an ordinary key.
    if (std::find(list.begin(), list.end(), pResources) == list.end()) list.push_back(pResources);
    return TRUE;
}

const DLGTEMPLATEDATA* UiFindDialogTemplate(HINSTANCE hModule, UINT nId)
{
    // The first entry with the id wins, so the module's own tables shadow the program's.
    for (const UIRESOURCES* r : Candidates(hModule))
        for (UINT i = 0; i < r->nDialogs; ++i)
            if (r->ppDialogs[i] && r->ppDialogs[i]->id == nId) return r->ppDialogs[i];
    return nullptr;
}

// Only the module's own tables, with no fallback to the program's; a template listed in several
// tables appears once, at its first position.
std::vector<const DLGTEMPLATEDATA*> UiRegisteredDialogTemplates(HINSTANCE hModule)
{
    std::vector<const DLGTEMPLATEDATA*> out;
    std::lock_guard lock(s_lock);
    const auto it = Tables().find(hModule);
    if (it != Tables().end())
        for (const UIRESOURCES* r : it->second)
            for (UINT i = 0; i < r->nDialogs; ++i)
                if (r->ppDialogs[i] && std::find(out.begin(), out.end(), r->ppDialogs[i]) == out.end())
                    out.push_back(r->ppDialogs[i]);
    return out;
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR pszName)
{
    const UINT nId = IdOf(pszName);
    for (const UIRESOURCES* r : Candidates(hInstance))
        for (UINT i = 0; i < r->nBitmaps; ++i) {
            const UIBITMAPRESOURCE& b = r->pBitmaps[i];
            if (b.id != nId) continue;
            auto surface = Picture(b.pBmpFile, b.cbBmpFile, b.cx, b.cy, b.pfnPaint);
            // break leaves only this table's loop, so the next candidate table is still searched
            // for the same id.
            if (!surface) break;
            // Each successful call makes a new GDI object around a newly built surface.
            auto bitmap = std::make_shared<CBitmapObject>();
            bitmap->surface = surface;
            return static_cast<HBITMAP>(GdiAddObject(bitmap));
        }
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR pszName)
{
    const UINT nId = IdOf(pszName);
    for (const UIRESOURCES* r : Candidates(hInstance))
        for (UINT i = 0; i < r->nIcons; ++i) {
            const UIICONRESOURCE& ic = r->pIcons[i];
            if (ic.id != nId) continue;
            auto surface = Picture(ic.pBmpFile, ic.cbBmpFile, ic.cx, ic.cy, ic.pfnPaint);
            if (!surface) break;
            auto icon = std::make_shared<CIconObject>();
            // The transparent colour is converted once to the surface's pixel format, and each
            // pixel is compared as a whole 32-bit value.
            const uint32_t key = PixelFromColor(ic.crTransparent);
            icon->mask.resize(surface->px.size());
            for (size_t k = 0; k < surface->px.size(); ++k)
                icon->mask[k] = ic.crTransparent == CLR_NONE || surface->px[k] != key;
            icon->color = surface;
            return IconAdd(icon);
        }
    SetLastError(1814);
    return nullptr;
}

// The two size arguments are ignored; sizes come from the resource table or the file.
HANDLE LoadImageW(HINSTANCE hInstance, LPCWSTR pszName, UINT uType, int, int, UINT fuLoad)
{
    if (fuLoad & LR_LOADFROMFILE) {
        if (!pszName || uType != IMAGE_BITMAP) return nullptr;
        FILE* pFile = nullptr;
        // A host path of the terminal's file system is resolved by the caller.
        std::string path;
        // Each character above 127 becomes '?', so a name with non-ASCII characters opens a
        // different path.
        for (const wchar_t* p = pszName; *p; ++p) path += char(*p < 128 ? *p : '?');
        pFile = fopen(path.c_str(), "rb");
        if (!pFile) return nullptr;
        std::vector<BYTE> bytes;
        BYTE buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pFile)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(pFile);
        return UiCreateBitmapFromBmp(bytes.data(), bytes.size());
    }
    // Every type other than IMAGE_ICON, cursors included, is loaded as a bitmap.
    if (uType == IMAGE_ICON) return LoadIconW(hInstance, pszName);
    return LoadBitmapW(hInstance, pszName);
}

int LoadStringW(HINSTANCE hInstance, UINT uId, LPWSTR pszBuffer, int nMax)
{
    if (!pszBuffer || nMax <= 0) return 0;
    for (const UIRESOURCES* r : Candidates(hInstance))
        for (UINT i = 0; i < r->nStrings; ++i)
            if (r->pStrings[i].id == uId && r->pStrings[i].pszText) {
                // Truncates to nMax - 1 characters and always terminates: "Hello" with nMax 4
                // copies "Hel" and returns 3.
                const size_t n = std::min(wcslen(r->pStrings[i].pszText), size_t(nMax - 1));
                std::copy_n(r->pStrings[i].pszText, n, pszBuffer);
                pszBuffer[n] = 0;
                return int(n);
            }
    // Not found: the buffer is left empty and 0 returned, without setting the last error.
    pszBuffer[0] = 0;
    return 0;
}

HINSTANCE UiMainModule(void) { return MainModule(); }
