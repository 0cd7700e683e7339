// The exports: check the arguments, run a road, hand out or take back results.
#include "SlapSplit.h"

#include <cstring>
#include <new>

#include "FullSplit.h"
#include "QuickSplit.h"
#include "SlapState.h"

namespace {

constexpr int CENT2_DPI = 500;
constexpr int CENT2_MAX_FINGERS = 4;
constexpr char CENT2_STATUS[] = "StartToSegement";
// This is 1 / (2 pi).
constexpr double INV_TWO_PI = 0.15915494309189535;

// Quick and QuickNew both run the quick segmentation, picking regions topmost first or largest
// first. Full runs the full segmentation.
enum class Road { Quick, QuickNew, Full };

// The settings block comes first, then the argument check, then the release of the result passed
// in. So a failed check also clears *ppResult, while a null ppResult returns before any work.
int Segment(Road road, const SegmentRequest& request, SlapSplitResultType** ppResult)
{
    SlapEngine& engine = TheSlapEngine();
    try {
        SlapSplitParameter* pParam = EnsureParameter(engine);
        if (pParam == nullptr) {
            ReleaseResult(engine, ppResult);
            return SLAP_ERR_NO_MEMORY;
        }
        if (int nCode = CheckSegmentRequest(request); nCode != SLAP_OK) {
            ReleaseResult(engine, ppResult);
            return nCode;
        }
        // With nowhere to put the result, the work could only leak it.
        if (ppResult == nullptr)
            return SLAP_ERR_NO_IMAGE;
        // A result passed back in *ppResult is released before the work, so each call replaces the
        // caller's previous result.
        ReleaseResult(engine, ppResult);

        Result<std::unique_ptr<SlapResultHolder>> made =
            road == Road::Full ? RunFullSegmentation(*pParam, request)
                               : RunQuickSegmentation(*pParam, EnsureLabelState(engine), request,
                                                      road == Road::Quick ? QuickPick::TopmostFirst
                                                                          : QuickPick::LargestFirst);
        if (!made)
            return int(made.Error());
        // A segmentation with no finger is not handed out: the caller gets the error and a null
        // pointer.
        if ((*made)->record.nFingerCount < 1)
            return SLAP_ERR_NO_FINGER;
        *ppResult = engine.results.Add(made.Release());
        // The result is recorded so that DestroySlapSplitParameter can empty it while the caller
        // still holds it.
        pParam->pLatestResult = *ppResult;
        return SLAP_OK;
    } catch (const std::bad_alloc&) {
        ReleaseResult(engine, ppResult);
        return SLAP_ERR_NO_MEMORY;
    }
}

SegmentRequest MakeRequest(int nXDpi, int nYDpi, const unsigned char* pImage, int nHeight, int nWidth,
                           int nFingerCount, int nSlapType)
{
    return {nXDpi, nYDpi, pImage, nHeight, nWidth, nFingerCount, nSlapType};
}

// Restores the cut setting however the call ends.
class CCutSettingOff
{
public:
    // The constructor turns cutting off. The destructor sets 1, the default, whatever the value
    // was before.
    explicit CCutSettingOff(SlapSplitParameter& param) : m_param(param) { m_param.nCutImages = 0; }
    ~CCutSettingOff() { m_param.nCutImages = 1; }
    CCutSettingOff(const CCutSettingOff&) = delete;
    CCutSettingOff& operator=(const CCutSettingOff&) = delete;

private:
    SlapSplitParameter& m_param;
};

// The four corners come from the axis-aligned box of top, bottom, left and right. An angle of pi /
// 2 gives about 1.5708 x 180 x 0.15915, about 45.
FingerInfo FingerInfoOf(const SlapFingerRecord& finger)
{
    FingerInfo info{};
    info.nCenterY = finger.nCenterY;
    info.nCenterX = finger.nCenterX;
    // Half the angle in degrees: what callers of this call have always read.
    info.nAngle = int(double(finger.fAngle * 180.0f) * INV_TWO_PI);
    info.nFixed = int(finger.fFixed);
    info.nHeight = finger.nHeight;
    info.nWidth = finger.nWidth;
    info.nPosition = finger.nPosition;
    info.nTopLeftRow = finger.nTop;
    info.nTopLeftCol = finger.nLeft;
    info.nTopRightRow = finger.nTop;
    info.nTopRightCol = finger.nRight;
    info.nBottomLeftRow = finger.nBottom;
    info.nBottomLeftCol = finger.nLeft;
    info.nBottomRightRow = finger.nBottom;
    info.nBottomRightCol = finger.nRight;
    return info;
}

}  // namespace

int SlapSplitQuick(int nXDpi, int nYDpi, const unsigned char* pImage, int nHeight, int nWidth, int nFingerCount,
                   int nSlapType, SlapSplitResultType** ppResult) noexcept
{
    return Segment(Road::Quick, MakeRequest(nXDpi, nYDpi, pImage, nHeight, nWidth, nFingerCount, nSlapType),
                   ppResult);
}

int SlapSplitQuickNew(int nXDpi, int nYDpi, const unsigned char* pImage, int nHeight, int nWidth,
                      int nFingerCount, int nSlapType, SlapSplitResultType** ppResult) noexcept
{
    return Segment(Road::QuickNew, MakeRequest(nXDpi, nYDpi, pImage, nHeight, nWidth, nFingerCount, nSlapType),
                   ppResult);
}

int SeparateImages(int nXDpi, int nYDpi, const unsigned char* pImage, int nHeight, int nWidth, int nFingerCount,
                   int nSlapType, SlapSplitResultType** ppResult) noexcept
{
    return Segment(Road::Full, MakeRequest(nXDpi, nYDpi, pImage, nHeight, nWidth, nFingerCount, nSlapType),
                   ppResult);
}

int SlapSplitCent2(const unsigned char* pImage, int nHeight, int nWidth, int nSlapType, int, int, int, int, int,
                   int nFingerFlag, FingerInfo* pFingers, char* pStatus) noexcept
{
    // sizeof covers the terminator, so the status text is written with it, before any check.
    // pStatus must hold that many bytes.
    if (pStatus != nullptr)
        std::memcpy(pStatus, CENT2_STATUS, sizeof(CENT2_STATUS));
    SlapEngine& engine = TheSlapEngine();
    SlapSplitParameter* pParam = EnsureParameter(engine);
    // Zero is the only failure signal of this call; no error code reaches the caller.
    if (pParam == nullptr || pFingers == nullptr)
        return 0;

    int nType = nSlapType;
    int nCount = CENT2_MAX_FINGERS;
    if (nType == SLAP_TYPE_RIGHT_FOUR || nType == SLAP_TYPE_LEFT_FOUR || nType == SLAP_TYPE_THUMBS) {
        // The flag only says whether to look at all: one finger (two thumbs)
        // when set, none when clear. Callers have relied on that count.
        nCount = nFingerFlag != 0 ? 1 : 0;
    } else {
        // Any other slap type is run as thumbs with up to four fingers sought.
        nType = SLAP_TYPE_THUMBS;
    }

    SlapSplitResultType* pResult = nullptr;
    int nCode = SLAP_OK;
    {
        // The cut setting is off only for this one segmentation, so no finger images are cut for
        // it.
        CCutSettingOff noImages(*pParam);
        // pResult starts null, so Segment has no earlier result to release here.
        nCode = SlapSplitQuick(CENT2_DPI, CENT2_DPI, pImage, nHeight, nWidth, nCount, nType, &pResult);
    }
    if (nCode != SLAP_OK || pResult == nullptr)
        return 0;
    // At most four records are copied into pFingers.
    const int nFingers = std::min(pResult->nFingerCount, CENT2_MAX_FINGERS);
    for (int i = 0; i < nFingers; ++i)
        pFingers[i] = FingerInfoOf(pResult->pFingers[i]);
    // Nobody else can reach this result: release it rather than leave it behind.
    ReleaseResult(engine, &pResult);
    // The return value is the count copied, or 0 for any failure above.
    return nFingers;
}

// ReleaseResult copes with a missing block. This call also leaves a block in place afterwards,
// creating it with defaults when absent.
void DestroySlapSplitResult1(SlapSplitResultType** ppResult) noexcept
{
    SlapEngine& engine = TheSlapEngine();
    EnsureParameter(engine);
    ReleaseResult(engine, ppResult);
}

void DestroySlapSplitParameter() noexcept
{
    SlapEngine& engine = TheSlapEngine();
    if (engine.pParameter && engine.pParameter->pLatestResult != nullptr) {
        // Its holder may still read it or pass it back: keep the record valid,
        // emptied, and free it when the holder releases it.
        engine.results.Empty(engine.pParameter->pLatestResult);
    }
    // The next export makes a fresh block with defaults, so the stored image file name is lost
    // too. Other live results stay in the store.
    engine.pParameter.reset();
    // The label map and regions lent by the last labelling go with it.
    engine.pLabelState.reset();
}

void SlapCutSetImageFileName(const char* pszName) noexcept
{
    SlapSplitParameter* pParam = EnsureParameter(TheSlapEngine());
    if (pParam == nullptr || pszName == nullptr)
        return;
    // strnlen reads at most 256 bytes. A name of up to 255 characters fits with its terminator.
    const size_t cchName = strnlen(pszName, SLAP_NAME_FIELD_BYTES);
    if (cchName >= SLAP_NAME_FIELD_BYTES)
        return;   // would not fit with its terminator: refused, the stored name kept
    // cchName + 1 copies the terminator as well.
    std::memcpy(pParam->szImageFileName, pszName, cchName + 1);
}

// The pointer is into the block and stays valid only until DestroySlapSplitParameter frees it.
char* SlapCutGetImageFileName() noexcept
{
    SlapSplitParameter* pParam = EnsureParameter(TheSlapEngine());
    return pParam == nullptr ? nullptr : pParam->szImageFileName;
}
