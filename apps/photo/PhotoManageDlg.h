// CPhotoManageDlg: the photo list, a preview of the chosen photo, and
// deleting one or all of them.
#pragma once

#include <memory>

#include "ColorBkDialog.h"
#include "Resources.h"

class CPhotoManageDlg : public CColorBkDialog
{
public:
    explicit CPhotoManageDlg(CWnd* pParent = nullptr);
    ~CPhotoManageDlg() override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnClickList(NMHDR* pNotify, LRESULT* pResult);
    afx_msg void OnDelete();
    afx_msg void OnDeleteAll();
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FillList();
    void FreePicture();
    void DeletePhoto(int nItem);
    void RepaintPreview();

    CListCtrl m_list;
    CImageList m_ilIcons;
    int m_nSelected = -1;
    std::unique_ptr<BYTE[]> m_pPicture;  // the chosen photo as a BMP image; null when none
};
