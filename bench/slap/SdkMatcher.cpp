/*
 * Wraps a fingerprint library loaded at run time next to the module that holds this code. The
 * constructor opens the library and looks up the extract and verify entries, and IsReady needs all
 * three. Extract fills a fixed 1024-byte record. AddToGallery stores records in call order, and
 * Scores verifies a probe against each in that order, so a score's index is its gallery index.
 * RankOf and BestOf read such score vectors, and the destructor unloads the library.
 */
#include "SdkMatcher.h"

#include <dlfcn.h>

#include <filesystem>

#include "core/Module.h"

namespace {

constexpr int TEMPLATE_BYTES = 1024;

struct ImageFigures {
    // Filled by the extract entry and never read here.
    int nBlocks, nMeasured, nGood;
};

// Its address lies inside this module, which lets the module's folder be found.
void Anchor() {}

}  // namespace

CSdkMatcher::CSdkMatcher()
{
    const std::filesystem::path library = ModuleFolderOf(reinterpret_cast<const void*>(&Anchor)) / "libIdentify.so";
    // RTLD_LOCAL keeps the library's symbols out of the global namespace.
    m_hLibrary = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hLibrary == nullptr)
        return;
    // If either lookup fails, the library stays loaded until the destructor, but IsReady is false.
    m_pExtract = reinterpret_cast<ExtractFn>(dlsym(m_hLibrary, "MNT_GetCharacter"));
    m_pVerify = reinterpret_cast<VerifyFn>(dlsym(m_hLibrary, "MNT_Verify"));
}

CSdkMatcher::~CSdkMatcher()
{
    if (m_hLibrary != nullptr)
        dlclose(m_hLibrary);
}

bool CSdkMatcher::Extract(const uint8_t* pImage, int nWidth, int nHeight, std::vector<unsigned char>& record) const
{
    if (!IsReady())
        return false;
    record.assign(TEMPLATE_BYTES, 0);
    ImageFigures figures{};
    // The extract entry returns 1 on success; any other value leaves the record unused.
    return m_pExtract(pImage, nWidth, nHeight, record.data(), TEMPLATE_BYTES, &figures) == 1;
}

bool CSdkMatcher::AddToGallery(const uint8_t* pImage, int nWidth, int nHeight)
{
    std::vector<unsigned char> record;
    if (!Extract(pImage, nWidth, nHeight, record))
        return false;
    m_gallery.push_back(std::move(record));
    return true;
}

std::vector<int> CSdkMatcher::Scores(const uint8_t* pImage, int nWidth, int nHeight) const
{
    std::vector<unsigned char> probe;
    if (!Extract(pImage, nWidth, nHeight, probe))
        return {};
    std::vector<int> scores;
    for (const std::vector<unsigned char>& record : m_gallery)
        scores.push_back(m_pVerify(probe.data(), record.data()));
    return scores;
}

// Ties never worsen the rank. With scores {5, 9, 9, 3}, nOwn 1 ranks 1 and nOwn 0 ranks 3; nOwn
// must be below scores.size().
int RankOf(const std::vector<int>& scores, size_t nOwn)
{
    int nRank = 1;
    for (int nScore : scores)
        nRank += nScore > scores[nOwn];
    return nRank;
}

// For {5, 9, 9} the result is 1 (the first of the equal nines); an empty vector gives -1.
int BestOf(const std::vector<int>& scores)
{
    int nBest = -1;
    for (size_t n = 0; n < scores.size(); ++n)
        if (nBest < 0 || scores[n] > scores[size_t(nBest)])
            nBest = int(n);
    return nBest;
}
