// The fingerprint SDK (libIdentify.so beside the program), bound at run time
// so that the slap tools build without it: templates of a gallery of prints,
// and each probe's scores against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CSdkMatcher
{
public:
    CSdkMatcher();
    ~CSdkMatcher();
    CSdkMatcher(const CSdkMatcher&) = delete;
    CSdkMatcher& operator=(const CSdkMatcher&) = delete;

    // False when the SDK is absent; then nothing is matched.
    bool IsReady() const { return m_hLibrary != nullptr && m_pExtract != nullptr && m_pVerify != nullptr; }

    // Adds a 500 dpi print to the gallery; false when no template could be made.
    bool AddToGallery(const uint8_t* pImage, int nWidth, int nHeight);
    size_t GallerySize() const { return m_gallery.size(); }

    // The probe's score against each gallery print; empty when no template could be made.
    std::vector<int> Scores(const uint8_t* pImage, int nWidth, int nHeight) const;

private:
    using ExtractFn = int (*)(const unsigned char*, int, int, unsigned char*, int, void*);
    using VerifyFn = int (*)(const unsigned char*, const unsigned char*);

    bool Extract(const uint8_t* pImage, int nWidth, int nHeight, std::vector<unsigned char>& record) const;

    void* m_hLibrary = nullptr;
    ExtractFn m_pExtract = nullptr;
    VerifyFn m_pVerify = nullptr;
    std::vector<std::vector<unsigned char>> m_gallery;
};

// The rank (1 = best) of gallery print nOwn among the scores: one more than
// the number that score strictly higher.
int RankOf(const std::vector<int>& scores, size_t nOwn);

// The gallery print that scores highest (the first of equal ones), -1 for none.
int BestOf(const std::vector<int>& scores);
