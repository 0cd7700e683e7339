// The exports of MrzScan: model loading and release, the frame-series read,
// the margin estimate and the check digit.
#include "MrzScan.h"

#include <memory>
#include <span>

#include "common/ProgramFolder.h"
#include "scan/CheckDigit.h"
#include "scan/EigenModel.h"
#include "scan/ScanEngine.h"

namespace {

// The one loaded model of the process; reads, init and exit never overlap.
std::unique_ptr<MrzModel> g_pModel;

int MeanOf(const unsigned char* pImage, int nWidth, int nRow0, int nRow1, int nCol0, int nCol1)
{
    int64_t nSum = 0;
    int64_t nCount = 0;
    for (int y = nRow0; y <= nRow1; ++y)
        for (int x = nCol0; x <= nCol1; ++x, ++nCount) nSum += pImage[size_t(y) * size_t(nWidth) + size_t(x)];
    return nCount == 0 ? 255 : int(nSum / nCount);
}

void WriteLine(char* pszOut, const std::string& line)
{
    if (pszOut == nullptr) return;
    const size_t nLength = std::min<size_t>(line.size(), MRZ_LINE_LENGTH);
    for (size_t i = 0; i < nLength; ++i) pszOut[i] = line[i];
    pszOut[nLength] = '\0';
}

}  // namespace

extern "C" int TavrinMrzInit(void) noexcept
{
    if (g_pModel) return 0;
    try {
        g_pModel = LoadEigenModel(ProgramFolder() / EIGEN_FILE_NAME);
    } catch (...) {
        g_pModel.reset();
    }
    return g_pModel ? 0 : -1;
}

extern "C" int TavrinMrzExit(void) noexcept
{
    g_pModel.reset();
    return 0;
}

extern "C" int TavrinMrzCheck(const char* pszField, int nLength) noexcept
{
    return CheckMrzField(pszField, nLength);
}

extern "C" int TavrinEstimateMRZImageType(unsigned char* pImage, int nWidth, int nHeight) noexcept
{
    // Rows 60 .. height - 61, columns 20 .. 39 on the left and the last 19.
    if (pImage == nullptr || nWidth < 40 || nHeight < 121) return 0;
    const int nLeft = MeanOf(pImage, nWidth, 60, nHeight - 61, 20, 39);
    const int nRight = MeanOf(pImage, nWidth, 60, nHeight - 61, nWidth - 19, nWidth - 1);
    return (nLeft < 25 ? 2 : 0) | (nRight < 25 ? 1 : 0);
}

extern "C" int TavrinReadMRZFunction(unsigned char** ppFrames, int nCount, int nWidth, int nHeight, char* pszLine2,
                                     char* pszLine1) noexcept
{
    WriteLine(pszLine2, "");
    WriteLine(pszLine1, "");
    if (!g_pModel || ppFrames == nullptr || nCount < 1 || nWidth < 1 || nHeight < 1) return -1;
    try {
        const MrzReadResult result = ReadMrzFrames(
            *g_pModel, std::span<const BYTE* const>(const_cast<const BYTE* const*>(ppFrames), size_t(nCount)), nWidth,
            nHeight);
        WriteLine(pszLine2, result.line2);
        WriteLine(pszLine1, result.line1);
        return result.bComplete ? 0 : -1;
    } catch (...) {
        return -1;  // out of memory: the read fails like an unreadable one
    }
}
