// Device calls of a terminal of any model (models 3, 6 and 7 have no
// identity the simulated terminal can report): the model and the battery's
// answers are set by the test, the power checks and card calls recorded.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "DemosCalls.h"

class CFakeDemosCalls : public CDemosCalls
{
public:
    int m_nModel = 5;
    int m_nCanPower = 1;
    std::vector<int> m_powerChecks;
    // The stripe reader: -1 while it does not open; the text of the next swipe.
    int m_hReader = -1;
    int m_nOpens = 0, m_nCloses = 0;
    std::wstring m_swipe;

    int GetModel() override { return m_nModel; }
    int CanTurnModulePowerOn(int nModuleId) override
    {
        m_powerChecks.push_back(nModuleId);
        return m_nCanPower;
    }
    int CardOpen(int nType) override
    {
        ++m_nOpens;
        return nType == 1 ? m_hReader : -1;
    }
    int CardClose(int hPort) override
    {
        ++m_nCloses;
        return hPort == m_hReader ? 1 : 0;
    }
    int CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity) override
    {
        if (hPort != m_hReader || hPort == -1) return -1;
        const int nCount = std::min(int(m_swipe.size()), nCapacity);
        std::copy_n(m_swipe.begin(), nCount, pszText);
        m_swipe.clear();
        return nCount;
    }
    // A card reader port: -1 while it does not open; what it reads next
    // (-1: nothing), the sizes asked for and the bytes written.
    int m_hPort = -1;
    std::vector<std::wstring> m_portOpens;
    int m_nPortCloses = 0;
    int m_nNextRead = -1;
    std::string m_readBytes;
    std::vector<int> m_readSizes;
    std::string m_written;
    int ComOpen(const WCHAR* pszPort, int) override
    {
        m_portOpens.push_back(pszPort);
        return m_hPort;
    }
    int ComClose(int) override
    {
        ++m_nPortCloses;
        return 1;
    }
    int ComWrite(int, const BYTE* pData, int cbData) override
    {
        m_written.append(reinterpret_cast<const char*>(pData), size_t(cbData));
        return cbData;
    }
    int ComRead(int, BYTE* pBuffer, int cbBuffer) override
    {
        m_readSizes.push_back(cbBuffer);
        std::copy_n(m_readBytes.begin(), std::min<size_t>(m_readBytes.size(), size_t(cbBuffer)), pBuffer);
        return m_nNextRead;
    }
};
