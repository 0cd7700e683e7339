// The list dialog of the photo program.
#include "PhotoManageDlg.h"

#include "ImgKit.h"
#include "PhotoFiles.h"
#include "UtilBase.h"
#include "core/Files.h"
#include "ui/CommCtrl.h"

namespace {
// Joins PHOTO_FOLDER and a list item's text with a forward slash. Items hold bare file names as
// FillList inserted them, so this rebuilds the full path used both to load and to delete a photo.
std::wstring PhotoPath(const CString& name) { return std::wstring(PHOTO_FOLDER) + L"/" + static_cast<LPCTSTR>(name); }
}

BEGIN_MESSAGE_MAP(CPhotoManageDlg, CColorBkDialog)
    ON_NOTIFY(NM_CLICK, IDC_PHOTO_LIST, &CPhotoManageDlg::OnClickList)
    ON_BN_CLICKED(IDC_DELETE, &CPhotoManageDlg::OnDelete)
    ON_BN_CLICKED(IDC_DELETE_ALL, &CPhotoManageDlg::OnDeleteAll)
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPhotoManageDlg::CPhotoManageDlg(CWnd* pParent) : CColorBkDialog(IDD_PHOTO_MANAGE, pParent) {}

CPhotoManageDlg::~CPhotoManageDlg()
{
    // The boxes' font is this dialog's big font, which goes with it: boxes
    // the main dialog shows later must not reach for it.
    SetMessageBoxFont(nullptr);
}

BOOL CPhotoManageDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    // Fills the whole 240 x 320 screen, the same size the PHOTO_MANAGE template asks for in dialog
    // units.
    MoveWindow(0, 0, 240, 320);

    SetDlgNameKey(L"PhotoManageDlg");
    TranslateControls();
    SetDlgFont(-11);
    // The big font must exist before it is handed to message boxes and to the three buttons below;
    // the destructor takes it back from the boxes.
    CreateBigFont(2, TRUE);
    SetBkColor(0x000000);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    SetTextColor(0xFAFAFA);
    // While this dialog lives, every AfxMessageBoxEx box, the delete confirmations included, is
    // given the big font.
    SetMessageBoxFont(&m_fontBig);
    for (UINT nId : {UINT(IDC_DELETE), UINT(IDC_DELETE_ALL), UINT(IDOK)})
        if (CWnd* pButton = GetDlgItem(nId)) pButton->SetFont(&m_fontBig);

    // Subclassing binds m_list to the template's list view, so every call that follows acts on the
    // real control.
    m_list.SubclassDlgItem(IDC_PHOTO_LIST, this);
    // The strip is the painted IDB_LIST_ICON bitmap cut into 16-pixel images; its LIST_ICON_MASK
    // pixels become transparent.
    m_ilIcons.Create(IDB_LIST_ICON, LIST_ICON_CX, 1, LIST_ICON_MASK);
    m_list.SetImageList(&m_ilIcons, LVSIL_SMALL);
    m_list.SetBkColor(0x000000);
    m_list.SetTextBkColor(0x000000);
    m_list.SetTextColor(0xFAFAFA);
    CRect rcList;
    m_list.GetClientRect(&rcList);
    // The template hides the header, so a single column as wide as the client area carries each
    // file name across the whole list.
    m_list.InsertColumn(0, L"", LVCFMT_LEFT, rcList.Width());
    FillList();
    return TRUE;
}

void CPhotoManageDlg::FillList()
{
    int nItem = 0;
    // Items are appended in the order ListPhotoFiles returns them, each with icon 0; an empty or
    // missing folder leaves the list empty.
    for (const std::wstring& name : ListPhotoFiles(PHOTO_FOLDER, LISTED_EXTENSION))
        m_list.InsertItem(nItem++, name.c_str(), 0);
}

void CPhotoManageDlg::FreePicture() { m_pPicture.reset(); }

void CPhotoManageDlg::RepaintPreview()
{
    // Both the preview control and the dialog are invalidated so OnPaint runs again and draws the
    // new picture, or draws nothing when none is held.
    if (CWnd* pPreview = GetDlgItem(IDC_PHOTO_PREVIEW)) pPreview->Invalidate();
    Invalidate();
}

void CPhotoManageDlg::OnClickList(NMHDR* pNotify, LRESULT* pResult)
{
    *pResult = 0;
    // iItem is -1 when the tap hits no item, for example below the last row; then only Delete is
    // disabled, while m_nSelected and the picture stay as they were.
    const int nItem = reinterpret_cast<NMITEMACTIVATE*>(pNotify)->iItem;
    if (nItem < 0) {
        GetDlgItem(IDC_DELETE)->EnableWindow(FALSE);
        return;
    }
    // The chosen photo again (after a tap beside the items disabled Delete):
    // its picture is already shown, only Delete comes back.
    GetDlgItem(IDC_DELETE)->EnableWindow(TRUE);
    if (nItem == m_nSelected) return;
    m_nSelected = nItem;
    m_list.SetItemState(nItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The old picture is released before loading, so at most one decoded image is held.
    FreePicture();
    BYTE* pImage = nullptr;
    int nWidth = 0, nHeight = 0, cbImage = 0;
    // When the JPEG cannot be loaded, pImage stays null, so m_pPicture ends up empty and the
    // preview shows nothing while the item stays selected and deletable.
    IMG_LoadFileJpegToBmpData(PhotoPath(m_list.GetItemText(nItem, 0)).c_str(), &pImage, &nWidth, &nHeight, &cbImage);
    m_pPicture.reset(pImage);
    RepaintPreview();
}

void CPhotoManageDlg::OnPaint()
{
    // The paint DC validates the update region even when there is no picture to draw.
    CPaintDC dc(this);
    if (m_pPicture)
        if (CWnd* pPreview = GetDlgItem(IDC_PHOTO_PREVIEW)) IMG_DisplayBmpInWnd(pPreview->m_hWnd, m_pPicture.get());
}

void CPhotoManageDlg::DeletePhoto(int nItem)
{
    // The path is read from the item before the item is removed; the item goes even when its file
    // is already missing.
    const std::wstring path = PhotoPath(m_list.GetItemText(nItem, 0));
    if (PhotoFileExists(path)) DeleteFile(path.c_str());
    m_list.DeleteItem(nItem);
}

void CPhotoManageDlg::OnDelete()
{
    if (AfxMessageBoxEx(L"Delete the photo?", L"Photo", MB_OKCANCEL, 0) != IDOK) return;
    if (m_nSelected < 0) return;
    DeletePhoto(m_nSelected);
    // Indices shift after a deletion, so the selection is cleared and the next tap on any item
    // loads its picture afresh.
    m_nSelected = -1;
    GetDlgItem(IDC_DELETE)->EnableWindow(FALSE);
    FreePicture();
    RepaintPreview();
}

void CPhotoManageDlg::OnDeleteAll()
{
    if (AfxMessageBoxEx(L"Delete all photos?", L"Photo", MB_OKCANCEL, 0) != IDOK) return;
    // Each deletion moves the remaining items up one place, so deleting index 0 until the count
    // reaches zero removes them all.
    while (m_list.GetItemCount() > 0)
        DeletePhoto(0);
    m_nSelected = -1;
    GetDlgItem(IDC_DELETE)->EnableWindow(FALSE);
    // Nothing is left to delete, so Delete All is disabled as well.
    GetDlgItem(IDC_DELETE_ALL)->EnableWindow(FALSE);
    FreePicture();
    RepaintPreview();
}

void CPhotoManageDlg::OnDestroy()
{
    // The picture buffer and the image list are released before the base class handles the
    // destruction.
    FreePicture();
    m_ilIcons.DeleteImageList();
    CColorBkDialog::OnDestroy();
}
