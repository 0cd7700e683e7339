// Loading the card's slaps: the header's width and height must account for
// exactly the raw file's bytes.
#include "CardSlaps.h"

#include <fstream>
#include <sstream>

// An empty TVR_DATA_DIR gives an empty path, which callers take as the data set being absent.
std::filesystem::path CardFolder()
{
    const std::string strData = TVR_DATA_DIR;
    if (strData.empty())
        return {};
    return std::filesystem::path(strData) / "fingerprints" / "nist_a025_tenprint_wsq";
}

std::optional<CardSlap> LoadCardImage(const std::string& strName)
{
    const std::filesystem::path folder = CardFolder();
    if (folder.empty())
        return std::nullopt;
    // Only the PIX_WIDTH and PIX_HEIGHT lines are used, and other keys are ignored. If a key
    // repeats, its last value wins.
    std::ifstream header(folder / (strName + ".nbis-dwsq.ncm"));
    if (!header)
        return std::nullopt;
    CardSlap slap;
    slap.strName = strName;
    std::string strLine;
    while (std::getline(header, strLine)) {
        std::istringstream fields(strLine);
        std::string strKey;
        fields >> strKey;
        if (strKey == "PIX_WIDTH") fields >> slap.nWidth;
        if (strKey == "PIX_HEIGHT") fields >> slap.nHeight;
    }
    // A missing key leaves 0 and is rejected. The 20000 bound caps the buffer at 400 million
    // bytes.
    if (slap.nWidth <= 0 || slap.nHeight <= 0 || slap.nWidth > 20000 || slap.nHeight > 20000)
        return std::nullopt;
    std::ifstream raw(folder / (strName + ".nbis-dwsq.raw"), std::ios::binary);
    if (!raw)
        return std::nullopt;
    const size_t cbImage = size_t(slap.nWidth) * size_t(slap.nHeight);
    slap.pixels.resize(cbImage);
    raw.read(reinterpret_cast<char*>(slap.pixels.data()), std::streamsize(cbImage));
    // Both a short file and any byte past width times height are rejected. For example, 1600 by
    // 1000 needs exactly 1,600,000 bytes.
    if (size_t(raw.gcount()) != cbImage || raw.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return slap;
}

std::vector<CardSlap> LoadCardSlaps()
{
    std::vector<CardSlap> slaps;
    const struct { const char* pszName; int nType; } cards[] = {{"fp-13", 13}, {"fp-14", 14}};
    for (const auto& card : cards) {
        // A card that fails to load is skipped, so the result holds zero, one or two slaps.
        if (std::optional<CardSlap> slap = LoadCardImage(card.pszName)) {
            slap->nExpectedType = card.nType;
            slaps.push_back(std::move(*slap));
        }
    }
    return slaps;
}
