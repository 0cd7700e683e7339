// CDevIdCfgDlg: the terminal's identity at provisioning: a device name of a
// model prefix and a five-digit number in the registry, and the matching
// Bluetooth address in the chip's persistent-store file.
#pragma once

#include <optional>
#include <string>

#include "BluetoothTests.h"
#include "ui/Afx.h"

// The address record of the persistent-store file: the 19 characters
// (four groups of four lowercase hex digits) 8 characters after "&0001".
struct DeviceIdRecord {
    char szRecord[20] = {};
    // Where the record starts in the file's text.
    size_t nOffset = 0;
};

// The record in the file's text; nullopt when the marker is missing or the
// text ends before the record does.
std::optional<DeviceIdRecord> FindDeviceIdRecord(std::string_view text);
// The address as the dialog shows it: six pairs from positions 15-16,
// 17-18, 12-13, 2-3, 5-6, 7-8.
std::wstring DeviceIdAddressText(const char* pszRecord);
// The device number of positions 5-8 (hex, lowercase; other characters count as 0).
int DeviceIdNumber(const char* pszRecord);
// The model index a device name names ("SNX", "QK3C", "RWV", "RWS", "RWII"
// searched in that order), -1 for none.
int DeviceIdModelOf(const std::wstring& name);
// Writes the model byte and the number into the record; false for a model
// whose address byte is not defined (the record is left as it was).
bool DeviceIdApply(char* pszRecord, int nModel, int nNumber);
// The name of a model and number ("QK3C-00042"); empty for an unknown model.
std::wstring DeviceIdName(int nModel, int nNumber);

class CDevIdCfgDlg : public CDialog
{
public:
    explicit CDevIdCfgDlg(CBluetoothProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnCalculate();
    afx_msg void OnNumberFocus();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool LoadFile();

    CBluetoothProbeCalls& m_calls;
    char m_szFile[1024] = {};
    DeviceIdRecord m_record;
    bool m_bRecord = false;
    int m_nModel = -1;
    int m_nNumber = 0;
};
