// The file-error box of the device tests.
#include "FileReport.h"

#include "ui/Afx.h"

void ReportFileError(const std::wstring& path, HWND hOwner)
{
    CString text;
    text.Format(L"%s could not be deleted.", path.c_str());
    ::MessageBoxW(hOwner, text, L"HwProbe", MB_OK);
}
