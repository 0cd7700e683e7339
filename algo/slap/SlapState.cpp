// The settings block, the result store and the module's one engine.
#include "SlapState.h"

#include <algorithm>
#include <cstring>
#include <new>

// The whole block is zeroed, the name field included, before the defaults go in.
void ResetSlapSplitParameter(SlapSplitParameter& param)
{
    std::memset(&param, 0, sizeof(param));
    param.nCutImages = 1;
    param.nWorkDpi = 62;
    param.nMinFingerArea = 19200;
    param.nMinCenterDistance = 150;
    param.nProfileHalfWidth = 1;
    param.nMaxFingerLength = 750;
    param.nMinFingerWidth = 150;
    param.nMinFingerHeight = 300;
    param.pLatestResult = nullptr;
}

// The 64-bit product cannot overflow for int inputs. With the default 62 dpi, 150 becomes 150 x 62
// / 500 = 18.6, truncated to 18.
int ScaleToWork(const SlapSplitParameter& param, int nAt500)
{
    return int(int64_t(nAt500) * param.nWorkDpi / SLAP_REFERENCE_DPI);
}

// With the default 62 dpi, 19200 becomes 2380 after the first pass and 295 after the second.
int ScaleAreaToWork(const SlapSplitParameter& param, int nAt500)
{
    return ScaleToWork(param, ScaleToWork(param, nAt500));
}

// This must run again whenever fingers or images change size, since the record and each finger
// hold raw data() pointers. A finger without a non-empty image gets null.
void SlapResultHolder::Bind()
{
    for (size_t i = 0; i < fingers.size(); ++i)
        fingers[i].pImage = i < images.size() && !images[i].empty() ? images[i].data() : nullptr;
    record.nFingerCount = int(fingers.size());
    record.pFingers = fingers.empty() ? nullptr : fingers.data();
}

// Results are matched by the record's address. Each holder sits behind a unique_ptr, so that
// address stays put when m_live grows.
std::vector<std::unique_ptr<SlapResultHolder>>::iterator CResultStore::Find(const SlapSplitResultType* pResult)
{
    return std::find_if(m_live.begin(), m_live.end(),
                        [pResult](const auto& pHolder) { return &pHolder->record == pResult; });
}

SlapSplitResultType* CResultStore::Add(std::unique_ptr<SlapResultHolder> pHolder)
{
    m_live.push_back(std::move(pHolder));   // may throw: the holder is then freed by its owner
    return &m_live.back()->record;
}

bool CResultStore::Owns(const SlapSplitResultType* pResult) const
{
    return pResult != nullptr && std::any_of(m_live.begin(), m_live.end(),
                                             [pResult](const auto& pHolder) { return &pHolder->record == pResult; });
}

bool CResultStore::Release(const SlapSplitResultType* pResult)
{
    if (pResult == nullptr)
        return false;
    auto it = Find(pResult);
    if (it == m_live.end())
        return false;
    // Erasing destroys the holder, and with it the fingers and images the record pointed at.
    m_live.erase(it);
    return true;
}

void CResultStore::Empty(const SlapSplitResultType* pResult)
{
    if (pResult == nullptr)
        return;
    auto it = Find(pResult);
    if (it == m_live.end())
        return;
    SlapResultHolder& holder = **it;
    // Bind afterwards leaves the record with a count of 0 and a null finger array.
    holder.fingers = {};
    holder.images = {};
    holder.Bind();
}

SlapEngine& TheSlapEngine()
{
    // The engine is constructed on first use and kept for the life of the process.
    static SlapEngine s_engine;
    return s_engine;
}

SlapSplitParameter* EnsureParameter(SlapEngine& engine)
{
    if (!engine.pParameter) {
        try {
            engine.pParameter = std::make_unique<SlapSplitParameter>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // Defaults are set only when the block is made, never on later calls.
        ResetSlapSplitParameter(*engine.pParameter);
    }
    return engine.pParameter.get();
}

RegionLabelState& EnsureLabelState(SlapEngine& engine)
{
    if (!engine.pLabelState)
        engine.pLabelState = std::make_unique<RegionLabelState>();   // bad_alloc reaches the export
    return *engine.pLabelState;
}

void ReleaseResult(SlapEngine& engine, SlapSplitResultType** ppResult)
{
    if (ppResult != nullptr) {
        // Anything that is not a live result of ours (null, a fill pattern,
        // an address released before) is forgotten, never freed.
        engine.results.Release(*ppResult);
        *ppResult = nullptr;
    }
    // The latest-result reference is cleared even when the result released is not the latest one.
    if (engine.pParameter)
        engine.pParameter->pLatestResult = nullptr;
}
