/*
 * Turns the messages of the common controls into typed calls: an inline method packs its arguments
 * into wParam and lParam, sends them to the object's own window and casts the result back.
 * Positions, ranges, items and colours therefore live in the control's window, and an object needs
 * such a window before its methods have anything to talk to. CImageList differs, as it wraps a
 * handle and calls the ImageList functions on it. CListCtrl joins the two: it passes image list
 * handles through CImageList::FromHandle and gives its heading as a CHeaderCtrl.
 */
#pragma once
// The framework's classes on the common controls: CSpinButtonCtrl, CSliderCtrl, CProgressCtrl,
// CHeaderCtrl, CListCtrl and CToolTipCtrl, each a CWnd on a window of its control class; and
// CImageList on an image list.

#include "mfc/CString.h"
#include "mfc/CWnd.h"
#include "mfc/afxctrls.h"
#include "mfc/commctrl.h"
#include "mfc/ui_export.h"

// Works in two widths: SetRange, SetPos and GetPos carry 16-bit values packed into words, while
// the methods ending in 32 carry full ints. A range that leaves -32768 to 32767 has to be set and
// read with the 32 methods throughout.
class QZMFCUI_API CSpinButtonCtrl : public CWnd
{
    // Declares the CRuntimeClass that IsKindOf compares; it needs one matching IMPLEMENT_DYNAMIC
    // in a source file.
    DECLARE_DYNAMIC(CSpinButtonCtrl)
  public:
    CSpinButtonCtrl();
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // pAccel points to nAccel entries, each with the seconds an arrow has been held and the step
    // used from then on, in ascending order of seconds. The entries {0, 1} and {3, 10} step by 1
    // at first and by 10 after three seconds.
    BOOL SetAccel(int nAccel, UDACCEL* pAccel)
    {
        return static_cast<BOOL>(
            SendMessage(UDM_SETACCEL, static_cast<WPARAM>(nAccel), reinterpret_cast<LPARAM>(pAccel)));
    }
    // nAccel is the room in the caller's array, which the control fills up to that many entries.
    UINT GetAccel(int nAccel, UDACCEL* pAccel) const
    {
        return static_cast<UINT>(
            SendMessage(UDM_GETACCEL, static_cast<WPARAM>(nAccel), reinterpret_cast<LPARAM>(pAccel)));
    }
    // Takes 10 or 16 and returns the base used before; 0 means that the base was refused.
    int SetBase(int nBase) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(nBase))); }
    UINT GetBase() const { return static_cast<UINT>(SendMessage(UDM_GETBASE)); }
    // Returns the buddy it replaced. A wrapper that CWnd::FromHandle makes for a window without an
    // object of its own is temporary, so don't store the pointer.
    CWnd* SetBuddy(CWnd* pWndBuddy)
    {
        return CWnd::FromHandle(reinterpret_cast<HWND>(
            SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy->GetSafeHwnd()))));
    }
    CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
    // The result is the previous position in a low word, and the cast to short restores its sign:
    // 0xFFFB comes back as -5, not 65531.
    int SetPos(int nPos)
    {
        return static_cast<int>(static_cast<short>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))));
    }
    // LOWORD the position, HIWORD non-zero when the buddy's text is no number.
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
    // UDM_SETRANGE wants the upper limit in the low word and the lower limit in the high word, so
    // 0 to 100 is sent as 0x00000064. PBM_SETRANGE in CProgressCtrl has the opposite order; don't
    // copy one call to the other.
    void SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
    void SetRange32(int nLower, int nUpper)
    {
        SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
    }
    // Packed as in SetRange: upper limit in the low word, lower limit in the high word. Each half
    // is signed, so cast it to short after splitting or a negative limit reads as a large positive
    // one.
    DWORD GetRange() const { return static_cast<DWORD>(SendMessage(UDM_GETRANGE)); }
    void GetRange(int& lower, int& upper) const;
    // The control writes both limits straight into the caller's ints, the lower one through wParam
    // and the upper one through lParam.
    void GetRange32(int& lower, int& upper) const
    {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    }
    int SetPos32(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, nPos)); }
    // The BOOL behind lpbError becomes nonzero when no valid value could be read; with a null
    // pointer the failure goes unreported.
    int GetPos32(LPBOOL lpbError = nullptr) const
    {
        return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError)));
    }
};

// Where a setter takes bRedraw, the flag travels in wParam and the value in lParam. The default
// FALSE postpones the repaint, so several settings can be made before the control is drawn once.
class QZMFCUI_API CSliderCtrl : public CWnd
{
    DECLARE_DYNAMIC(CSliderCtrl)
  public:
    CSliderCtrl();
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
    int SetLineSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, nSize)); }
    int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
    int SetPageSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, nSize)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    void GetRange(int& nMin, int& nMax) const
    {
        nMin = GetRangeMin();
        nMax = GetRangeMax();
    }
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE)
    {
        SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(bRedraw), nMin);
    }
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE)
    {
        SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax);
    }
    // The minimum goes first without a repaint and the maximum carries bRedraw, so changing both
    // limits paints at most once, with both in place.
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE)
    {
        SendMessage(TBM_SETRANGEMIN, FALSE, nMin);
        SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax);
    }
    void GetSelection(int& nMin, int& nMax) const
    {
        nMin = static_cast<int>(SendMessage(TBM_GETSELSTART));
        nMax = static_cast<int>(SendMessage(TBM_GETSELEND));
    }
    // Only the second message asks for the repaint, after both ends are set. The slider needs the
    // TBS_ENABLESELRANGE style to have a selection range at all.
    void SetSelection(int nMin, int nMax)
    {
        SendMessage(TBM_SETSELSTART, FALSE, nMin);
        SendMessage(TBM_SETSELEND, TRUE, nMax);
    }
    void GetChannelRect(LPRECT lprc) const
    {
        SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(lprc));
    }
    void GetThumbRect(LPRECT lprc) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(lprc)); }
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    // TRUE in wParam moves the thumb on the screen along with the value; with FALSE the drawn
    // thumb would stay behind.
    void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
    UINT GetNumTics() const { return static_cast<UINT>(SendMessage(TBM_GETNUMTICS)); }
    // The array belongs to the control: don't free it, and fetch it again after the ticks change.
    // It leaves out the first and the last tick, so when GetNumTics answers 11 it has 9 entries.
    DWORD* GetTicArray() const { return reinterpret_cast<DWORD*>(SendMessage(TBM_GETPTICS)); }
    int GetTic(int nTic) const
    {
        return static_cast<int>(SendMessage(TBM_GETTIC, static_cast<WPARAM>(nTic)));
    }
    // Answers in client pixels along the slider, while GetTic answers in units of the range. Both
    // give -1 for an index without a tick.
    int GetTicPos(int nTic) const
    {
        return static_cast<int>(SendMessage(TBM_GETTICPOS, static_cast<WPARAM>(nTic)));
    }
    BOOL SetTic(int nTic) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, nTic)); }
    // Takes effect with the TBS_AUTOTICKS style: a range of 0 to 100 and a frequency of 10 puts a
    // tick at every tenth position.
    void SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(nFreq)); }
    // TRUE means the buddy to the left of a horizontal slider or above a vertical one, FALSE the
    // one to the right or below. SetBuddy uses the same flag and returns the buddy it replaced on
    // that side.
    CWnd* GetBuddy(BOOL fLocation = TRUE) const
    {
        return CWnd::FromHandle(
            reinterpret_cast<HWND>(SendMessage(TBM_GETBUDDY, static_cast<WPARAM>(fLocation))));
    }
    CWnd* SetBuddy(CWnd* pWndBuddy, BOOL fLocation = TRUE)
    {
        return CWnd::FromHandle(
            reinterpret_cast<HWND>(SendMessage(TBM_SETBUDDY, static_cast<WPARAM>(fLocation),
                                               reinterpret_cast<LPARAM>(pWndBuddy->GetSafeHwnd()))));
    }
    void ClearSel(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARSEL, static_cast<WPARAM>(bRedraw)); }
    void ClearTics(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARTICS, static_cast<WPARAM>(bRedraw)); }
};

class QZMFCUI_API CProgressCtrl : public CWnd
{
    DECLARE_DYNAMIC(CProgressCtrl)
  public:
    CProgressCtrl();
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Here the lower limit is in the low word and the upper in the high word, so 0 to 100 is sent
    // as 0x00640000. Limits beyond 16 bits need SetRange32.
    void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
    void SetRange32(int nLower, int nUpper)
    {
        SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
    }
    void GetRange(int& nLower, int& nUpper) const;
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    // Moves by nPos whatever step SetStep has set, and returns the position before the move.
    int OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
    int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
    int SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
    // Advances by the step of SetStep (10 until it is set) and returns the old position. Passing
    // the maximum starts the bar again from the minimum instead of stopping there.
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
    COLORREF SetBarColor(COLORREF clrBar)
    {
        return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, clrBar));
    }
    COLORREF SetBkColor(COLORREF clrNew)
    {
        return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, clrNew));
    }
};

class QZMFCUI_API CHeaderCtrl : public CWnd
{
    DECLARE_DYNAMIC(CHeaderCtrl)
  public:
    CHeaderCtrl();
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
    // The mask in the caller's HDITEM selects what is read. For HDI_TEXT the caller also sets
    // pszText to a buffer and cchTextMax to its size beforehand.
    BOOL GetItem(int nPos, HDITEM* pHeaderItem) const
    {
        return static_cast<BOOL>(
            SendMessage(HDM_GETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
    }
    BOOL SetItem(int nPos, HDITEM* pHeaderItem)
    {
        return static_cast<BOOL>(
            SendMessage(HDM_SETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
    }
    // Returns the index of the new item or -1 on failure; an nPos at or past the item count
    // appends.
    int InsertItem(int nPos, HDITEM* phdi)
    {
        return static_cast<int>(
            SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(phdi)));
    }
    BOOL DeleteItem(int nPos)
    {
        return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(nPos)));
    }
    BOOL GetItemRect(int nIndex, LPRECT lpRect) const
    {
        return static_cast<BOOL>(
            SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
    }
    // Only computes a placement, it moves nothing. The caller points prc at the area available and
    // pwpos at a WINDOWPOS; the control fills the latter for a SetWindowPos call and takes its own
    // height off the top of the rectangle.
    BOOL Layout(HDLAYOUT* pHeaderLayout)
    {
        return static_cast<BOOL>(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(pHeaderLayout)));
    }
};

// An image list object. It destroys the list it holds when it goes (Detach first to keep it).
// FromHandle gives the object holding a list, or a wrapper that lives as long as the list does.
// THREAD-SAFETY: the handle maps are locked; one object is used by one thread at a time.
class QZMFCUI_API CImageList : public CObject
{
    DECLARE_DYNAMIC(CImageList)
  public:
    CImageList();
    ~CImageList() override;
    // Copying is barred because each object destroys the list it holds: two objects with one
    // handle would destroy it twice.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Null while no list is held. Set it through Create or Attach rather than directly, so that
    // FromHandle can find this object by its handle.
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    // A wrapper made here is not the caller's to delete, and DeleteTempMap drops it, so treat the
    // pointer as short-lived.
    static CImageList* PASCAL FromHandle(HIMAGELIST hImageList);
    // Drops the wrappers FromHandle made (their lists stay).
    static void PASCAL DeleteTempMap();

    // All images of the list share the size cx by cy. nInitial and nGrow concern storage: the
    // number of images it is made for, and by how many it grows when it must be resized.
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // From a BITMAP resource of the current resource module (AfxGetResourceHandle).
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    // The bitmap is a strip cut into images cx wide, so one 64 pixels wide with cx 16 yields four.
    // Pixels of colour crMask become transparent.
    BOOL Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask);
    // A copy of another list.
    BOOL Create(CImageList* pImageList);
    // Passes ownership in: the destructor will destroy the list, so no one else may. Detach passes
    // it back out to the caller.
    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    BOOL DeleteImageList();

    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    // Growing adds slots whose pictures are undefined until Replace fills them; shrinking drops
    // images from the end.
    BOOL SetImageCount(UINT uNewCount) { return ImageList_SetImageCount(m_hImageList, uNewCount); }
    // Returns the previous colour. CLR_NONE means no background, so the images are drawn
    // transparently through their masks.
    COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
    COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
    BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const
    {
        return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
    }
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    int Add(CBitmap* pbmImage, COLORREF crMask);
    // Index -1 makes ImageList_ReplaceIcon append; the result is the new index, or -1 on failure.
    // The list keeps a copy of the picture, so the caller still has to destroy its own icon.
    int Add(HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }
    // The images behind nImage move down by one: after removing 2, the former 3 is 2, so stored
    // indexes need adjusting. An index of -1 removes all images.
    BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
    BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
    int Replace(int nImage, HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon); }
    // Creates a new icon on each call, which the caller must release with DestroyIcon.
    HICON ExtractIcon(int nImage) { return ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL); }
    // nOverlay counts from 1. A later draw picks the overlay by putting
    // INDEXTOOVERLAYMASK(nOverlay) into its style.
    BOOL SetOverlayImage(int nImage, int nOverlay)
    {
        return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay);
    }
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
    BOOL DrawEx(CDC* pDC, int nImage, POINT pt, SIZE sz, COLORREF clrBk, COLORREF clrFg, UINT nStyle);
};

// Items are addressed by index, and insertion, deletion and sorting shift the indexes. Keep a
// lasting link to an item in its item data, not in a remembered index.
class QZMFCUI_API CListCtrl : public CWnd
{
    DECLARE_DYNAMIC(CListCtrl)
  public:
    CListCtrl();
    ~CListCtrl() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
    BOOL SetBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, cr)); }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
    BOOL SetTextColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, cr)); }
    COLORREF GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)); }
    BOOL SetTextBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, cr)); }
    // nImageList: LVSIL_NORMAL, LVSIL_SMALL or LVSIL_STATE; the list set before.
    CImageList* SetImageList(CImageList* pImageList, int nImageList)
    {
        // A null pImageList takes the list away. Without LVS_SHAREIMAGELISTS the list view
        // destroys its image lists along with itself, so a CImageList still holding the handle
        // must Detach it first.
        return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
            SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageList),
                        reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr))));
    }
    CImageList* GetImageList(int nImageList) const
    {
        return CImageList::FromHandle(
            reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageList))));
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    // The item is named inside the structure by iItem and iSubItem, hence the 0 in wParam. The
    // mask selects the fields; LVIF_TEXT needs a buffer in pszText with its size in cchTextMax,
    // LVIF_STATE needs stateMask.
    BOOL GetItem(LVITEM* pItem) const
    {
        return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem)));
    }
    BOOL SetItem(const LVITEM* pItem)
    {
        return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem)));
    }
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState,
                 UINT nStateMask, LPARAM lParam);
    UINT GetCallbackMask() const { return static_cast<UINT>(SendMessage(LVM_GETCALLBACKMASK)); }
    BOOL SetCallbackMask(UINT nMask) { return static_cast<BOOL>(SendMessage(LVM_SETCALLBACKMASK, nMask)); }
    // Searches after nItem, excluding it, so -1 begins at the first item and a result of -1 ends
    // the search. With items 1 and 4 selected and LVNI_SELECTED, -1 gives 1, 1 gives 4 and 4 gives
    // -1.
    int GetNextItem(int nItem, int nFlags) const
    {
        return static_cast<int>(
            SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
    }
    // The selected items: a POSITION is the item index + 1 (null at the end).
    POSITION GetFirstSelectedItemPosition() const;
    // Returns the item that pos stands for and moves pos on to the next selected one. With items 1
    // and 4 selected, pos runs 2, 5, null; test it for null before each call.
    int GetNextSelectedItem(POSITION& pos) const;
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
    // The width in pixels of the text alone; a column needs some padding on top or the text is cut
    // short.
    int GetStringWidth(LPCTSTR lpsz) const
    {
        return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(lpsz)));
    }
    BOOL GetColumn(int nCol, LVCOLUMN* pColumn) const
    {
        return static_cast<BOOL>(
            SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
    }
    BOOL SetColumn(int nCol, const LVCOLUMN* pColumn)
    {
        return static_cast<BOOL>(
            SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
    }
    int GetColumnWidth(int nCol) const
    {
        return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol)));
    }
    // cx travels in the low word, so it must fit in 16 bits. The special values LVSCW_AUTOSIZE and
    // LVSCW_AUTOSIZE_USEHEADER also go this way.
    BOOL SetColumnWidth(int nCol, int cx)
    {
        return static_cast<BOOL>(
            SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
    }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    // Counts only rows that fit completely. A walk over the visible rows from GetTopIndex needs
    // one more for a row cut off at the bottom.
    int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
    // For an LVS_OWNERDATA list this sets the number of items; for any other it only reserves
    // memory and adds none.
    void SetItemCount(int nItems) { SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(nItems)); }
    // Only state and stateMask of the structure are used. An nItem of -1 applies the change to all
    // items.
    BOOL SetItemState(int nItem, LVITEM* pItem)
    {
        return static_cast<BOOL>(
            SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pItem)));
    }
    // Bits outside nMask stay as they are. State LVIS_SELECTED with mask LVIS_SELECTED |
    // LVIS_FOCUSED selects the item and takes the focus mark away.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const
    {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), nMask));
    }
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
    int SetSelectionMark(int iIndex)
    {
        return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, iIndex));
    }
    // The 0 in wParam means no mask, so the whole set of extended styles is replaced. To add one,
    // combine it with GetExtendedStyle() first.
    DWORD SetExtendedStyle(DWORD dwNewStyle)
    {
        return static_cast<DWORD>(
            SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // With LVS_EX_CHECKBOXES: the item's state image is 2 when checked, 1 when not.
    BOOL GetCheck(int nItem) const;
    // The state image index sits in bits 12 to 15 of the item state, so checked reads as 0x2000
    // and unchecked as 0x1000 under LVIS_STATEIMAGEMASK.
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);
    CHeaderCtrl* GetHeaderCtrl() const;
    // iSubItem must be 0; the other columns are filled afterwards. A sorting list may place the
    // item elsewhere than iItem asks, so go on with the returned index (-1 on failure).
    int InsertItem(const LVITEM* pItem)
    {
        return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pItem)));
    }
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    int InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                   LPARAM lParam);
    BOOL DeleteItem(int nItem)
    {
        return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    // The search begins after nStart, so -1 covers the list from its first item; -1 as result
    // means nothing matched.
    int FindItem(LVFINDINFO* pFindInfo, int nStart = -1) const
    {
        return static_cast<int>(
            SendMessage(LVM_FINDITEM, static_cast<WPARAM>(nStart), reinterpret_cast<LPARAM>(pFindInfo)));
    }
    int HitTest(LVHITTESTINFO* pHitTestInfo) const
    {
        return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
    }
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    int SubItemHitTest(LPLVHITTESTINFO pInfo)
    {
        return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo)));
    }
    BOOL EnsureVisible(int nItem, BOOL bPartialOK)
    {
        return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK));
    }
    BOOL Scroll(CSize size)
    {
        return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy));
    }
    BOOL RedrawItems(int nFirst, int nLast)
    {
        return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast));
    }
    BOOL Update(int nItem) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(nItem))); }
    // The comparison function receives the items' data values, not their indexes, plus dwData as
    // its third argument. Items need distinct, meaningful data before sorting.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
    {
        return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, dwData, reinterpret_cast<LPARAM>(pfnCompare)));
    }
    int InsertColumn(int nCol, const LVCOLUMN* pColumn)
    {
        return static_cast<int>(
            SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
    }
    // nWidth -1: the heading's width; nSubItem -1: the column's index.
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol)
    {
        return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol)));
    }
    // LVS_OWNERDRAWFIXED: draws one row; the default does nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

  protected:
    // A derived class that overrides this has to pass on what it doesn't handle, or DrawItem is no
    // longer reached.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  private:
    // Mutable because the const GetHeaderCtrl fills it in on demand; null until then.
    mutable CHeaderCtrl* m_header = nullptr; // the object GetHeaderCtrl made for the header window
};

class QZMFCUI_API CToolTipCtrl : public CWnd
{
    DECLARE_DYNAMIC(CToolTipCtrl)
  public:
    CToolTipCtrl();
    ~CToolTipCtrl() override;
    // A popup owned by the parent's window.
    virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(bActivate)); }
    // Without a rectangle and id the tool is the whole window (TTF_IDISHWND); the tool tip watches
    // the tool window's mouse itself (TTF_SUBCLASS), RelayEvent may still be called.
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr,
                 UINT_PTR nIDTool = 0);
    BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    // A tool is known by its window and id together, so pass the same pair that AddTool was given.
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    BOOL GetToolInfo(TOOLINFO& ToolInfo, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    void SetToolInfo(LPTOOLINFO lpToolInfo)
    {
        SendMessage(TTM_SETTOOLINFO, 0, reinterpret_cast<LPARAM>(lpToolInfo));
    }
    void SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
    // TTDT_AUTOMATIC derives all three delays from nDelay in milliseconds: 500 gives an initial
    // delay of 500, a display time of 5000 and a reshow delay of 100.
    void SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(nDelay, 0)); }
    // Despite its name dwDuration selects which delay is set (a TTDT_ value); iTime is the time in
    // milliseconds, sent in the low word.
    void SetDelayTime(DWORD dwDuration, int iTime)
    {
        SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(iTime, 0));
    }
    int GetDelayTime(DWORD dwDuration) const
    {
        return static_cast<int>(SendMessage(TTM_GETDELAYTIME, dwDuration));
    }
    // Returns the previous width. Any width other than -1 also lets the tip break its text into
    // several lines; -1 removes the limit.
    int SetMaxTipWidth(int iWidth) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
    int GetMaxTipWidth() const { return static_cast<int>(SendMessage(TTM_GETMAXTIPWIDTH)); }
    void SetTipBkColor(COLORREF clr) { SendMessage(TTM_SETTIPBKCOLOR, clr); }
    void SetTipTextColor(COLORREF clr) { SendMessage(TTM_SETTIPTEXTCOLOR, clr); }
    COLORREF GetTipBkColor() const { return static_cast<COLORREF>(SendMessage(TTM_GETTIPBKCOLOR)); }
    COLORREF GetTipTextColor() const { return static_cast<COLORREF>(SendMessage(TTM_GETTIPTEXTCOLOR)); }
    void Pop() { SendMessage(TTM_POP); }
    void Update() { SendMessage(TTM_UPDATE); }
    BOOL HitTest(CWnd* pWnd, CPoint pt, LPTOOLINFO lpToolInfo) const;

  private:
    // Turns a window and id into the TOOLINFO that the tool tip's messages take; an id of 0 stands
    // for the window itself as the tool.
    void FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const;
};
