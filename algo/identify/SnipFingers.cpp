// Slap splitting for SDK callers: the slap splitter cuts the fingers, and
// the caller gets copies it owns, optionally narrowed to 4-byte rows.
#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "FingerTrim.h"
#include "Identify.h"
#include "SlapSplit.h"
#include "core/Checked.h"

namespace {

// The SDK's slap images come from a 250-dpi scanner.
constexpr int SNIP_DPI = 250;

// A slap result is released only by the splitter, on every return.
class CSlapResult
{
public:
    CSlapResult() = default;
    CSlapResult(const CSlapResult&) = delete;
    CSlapResult& operator=(const CSlapResult&) = delete;
    ~CSlapResult() { DestroySlapSplitResult1(&m_pResult); }

    SlapSplitResultType** Out() { return &m_pResult; }
    const SlapSplitResultType* Get() const { return m_pResult; }

private:
    SlapSplitResultType* m_pResult = nullptr;
};

void ReleaseFingerImages(std::span<FingerImage> fingers)
{
    for (FingerImage& finger : fingers) MNT_FreeFingerImage(&finger);
}

// A copy of one finger in memory of the global operator new, which the
// caller releases with operator delete; false when it cannot be made.
bool CopyFinger(const SlapFingerRecord& record, bool bTrim, FingerImage& finger)
{
    finger = FingerImage{nullptr, 0, 0};
    // A finger the splitter found but could not cut has no pixels to copy.
    if (record.pImage == nullptr || record.nWidth < 1 || record.nHeight < 1) return true;
    size_t cbImage = 0;
    if (!CheckedMul(size_t(record.nWidth), size_t(record.nHeight), cbImage)) return false;
    auto* pPixels = static_cast<BYTE*>(::operator new(cbImage, std::nothrow));
    if (pPixels == nullptr) return false;
    std::memcpy(pPixels, record.pImage, cbImage);
    finger = FingerImage{pPixels, record.nWidth, record.nHeight};
    if (bTrim) TrimRowsToMultipleOf4(std::span<BYTE>(pPixels, cbImage), finger.width, finger.height);
    return true;
}

}  // namespace

extern "C" int MNT_SnipFingerImage(const unsigned char* image, int width, int height, int* count,
                                   FingerImage* fingers, int trim) noexcept
{
    if (image == nullptr || fingers == nullptr || count == nullptr || width < 1 || height < 1 || *count < 1) return 0;
    CSlapResult result;
    if (SlapSplitQuick(SNIP_DPI, SNIP_DPI, image, height, width, *count, SLAP_TYPE_UNKNOWN, result.Out()) != SLAP_OK)
        return 0;
    const SlapSplitResultType* pResult = result.Get();
    if (pResult == nullptr || pResult->nFingerCount < 1 || pResult->pFingers == nullptr) return 0;

    // The caller's array has room for the fingers it asked for: never more.
    const int nFingers = std::min(pResult->nFingerCount, *count);
    *count = nFingers;
    const std::span<FingerImage> out(fingers, size_t(nFingers));
    for (size_t i = 0; i < out.size(); ++i) {
        if (!CopyFinger(pResult->pFingers[i], trim != 0, out[i])) {
            ReleaseFingerImages(out.first(i));
            return 0;
        }
    }
    return 1;
}

extern "C" void MNT_FreeFingerImage(FingerImage* finger) noexcept
{
    if (finger == nullptr) return;
    ::operator delete(finger->pixels);
    *finger = FingerImage{nullptr, 0, 0};
}
