// Device calls of a terminal of any model (models 3, 6 and 7 have no
// identity the simulated terminal can report): the model and the battery's
// answers are set by the test, the power checks and card calls recorded.
#pragma once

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
    // Serial ports: none here (see the barcode tests for real ones).
    int ComOpen(const WCHAR*, int) override { return -1; }
    int ComClose(int) override { return 0; }
    int ComWrite(int, const BYTE*, int) override { return 0; }
    int ComRead(int, BYTE*, int) override { return -1; }
};
