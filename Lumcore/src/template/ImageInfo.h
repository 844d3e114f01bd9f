#pragma once
// The image information window: a modal dialog "DataDocument Info" in which the user reads and
// edits a document's descriptive items (CInfoList rows) in an owner-drawn two-column list (CIdsInfo:
// key and value) whose cells are edited in place (CInfoEdit2). Keys are shown and typed with "/"
// between their parts. CInfoEdit is a small text dialog of the same family for other modules.
//
// THREAD-SAFETY: user-interface thread only.

#include "BufRef.h"
#include "InfoList.h"
#include "LumcoreExport.h"

#include "mfc/CDialog.h"
#include "mfc/afxcmn.h"
#include "mfc/afxctrls.h"

class CLumwiseDoc;

// Messages of the editor to its list: a cell changed (wParam the row's item, lParam the editor's
// id: low word column, high word row; answer 0 when the row went), and a navigation key (wParam the
// key, lParam the modifier mask, bit 0 Shift; answer non-zero when the list took it).
inline constexpr UINT kInfoCellChanged = 0x8001;
inline constexpr UINT kInfoNavigate = 0x8002;

// The in-place editor of one cell; it deletes itself when its window is gone.
class LUMCORE_API CInfoEdit2 : public CEdit
{
  public:
    CInfoEdit2(CInfoListItem* item, int column, UINT message, LONG id);
    ~CInfoEdit2() override;

    // The text into the row when it changed; the editor then shows the row's text again.
    void Commit();
    // Commits when modified, then destroys the window (the object goes with it).
    void Close();

    CInfoListItem* m_pItem;
    int m_nColumn;
    UINT m_nMessage;
    LONG m_nID;
    int m_bModified = 0;
    // A Tab key moved the editor: the character that follows the key is no tab to type.
    int m_bTabKeyTaken = 0;

    BOOL PreTranslateMessage(MSG* pMsg) override;

  protected:
    void PostNcDestroy() override;
    afx_msg void OnUpdate();
    afx_msg void OnKillFocus();
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnGetDlgCodeMessage(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnCloseEditor(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

  private:
    // The list's answer to a navigation key.
    BOOL Navigate(UINT key, LPARAM mask);
};

class LUMCORE_API CIdsInfo : public CListCtrl
{
  public:
    explicit CIdsInfo(CInfoList* list);
    ~CIdsInfo() override;

    // Columns, rows and the key column's width (the first data exchange).
    void Layout();
    void Fill();
    void Fit();
    // Opens the editor at the cell; a row at or past the end makes a new row.
    void OpenEditor(int column, int row, bool scroll);
    // -1: the current row.
    void DeleteRow(int row);
    void AddRow(int row);
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    CInfoList* m_pList;
    int m_nRow = 0;
    int m_nColumn = 1;
    int m_bUpdating = 0;
    bool m_bLaidOut = false;

  protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg LRESULT OnSetFontMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocusReflect(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnCellChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNavigate(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    CInfoListItem* ItemAt(int row);
    CString KeyText(CInfoListItem* item);
    CString ValueText(CInfoListItem* item);
};

// Binds the list to the dialog item on the first exchange and lays it out.
LUMCORE_API void DDX_IdsInfo(CDataExchange* pDX, int nIDC, CIdsInfo& list);

class LUMCORE_API CImageInfo : public CDialog, public CCompilation
{
  public:
    CImageInfo(CLumwiseDoc* doc, CWnd* parent = nullptr);
    ~CImageInfo() override;

    INT_PTR DoModal() override;
    // Modeless, for embedding and tests: the same window as DoModal shows.
    BOOL CreateModeless(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;

    CInfoList m_infoList;
    CIdsInfo m_list;
    CBufRefItem m_bufRef;
    CFont m_font;
    int m_bShowInfoOnStartup;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PostNcDestroy() override;
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnAddKey();
    afx_msg void OnRemoveKey();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnHelpTopic(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    // Font height in pixels.
    int FontPixels() const;
    int m_nPoints = 16;
};

// A text dialog placed on a rectangle (screen pixels) with its edit control filling it.
class LUMCORE_API CInfoEdit : public CDialog
{
  public:
    explicit CInfoEdit(CWnd* parent = nullptr);
    ~CInfoEdit() override;
    BOOL OnInitDialog() override;

    CString m_strText;
    RECT m_rect{0, 0, 0, 0};

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
