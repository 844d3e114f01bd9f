#pragma once
// The window merge: several views composed into one picture, the "View Merge" document (8-bit,
// three interleaved channels shown blue, green and red, so a row has the layout of a 24-bit DIB
// row). Each source is copied into a hidden view of its document inside the merged frame; the
// copy draws the picture as the user sees it, and its bytes are combined into the merged document
// at a placement that a tracker on the merged view shows. CMergeView is the page (dialog 198
// "Window Merge") that lists the components and holds their options.
//
// Lock order: the merged picture is rebuilt after the merged view's paint released its tracker
// lock, under the merged document's exclusive buffer lock; the sources are drawn before that lock
// is taken, so the copies' own locks never nest inside it.
//
// THREAD-SAFETY: GUI thread only.

#include "BufRefPropPage.h"
#include "LumcoreExport.h"
#include "LwTracker.h"

#include "mfc/CArray.h"
#include "mfc/afxcmn.h"
#include "mfc/afxwin.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CLumwiseDoc;
class CLumwiseView;
class CMergeView;
class CLogScrollEdit;

namespace lw
{
// The byte kernels of the merge, over n bytes of a destination and a source.
LUMCORE_API void MergeAddSaturate(BYTE* d, const BYTE* s, size_t n);
LUMCORE_API void MergeSubtractSaturate(BYTE* d, const BYTE* s, size_t n);
LUMCORE_API void MergeInvert(BYTE* d, const BYTE* s, size_t n);
LUMCORE_API void MergeCopy(BYTE* d, const BYTE* s, size_t n);

// Combines a bottom-up 24-bit picture (width x height, rows padded to 4 bytes) into a 24-bit
// destination of width x height pixels whose rows lie rowStep bytes apart, with the picture's top
// left at (left, top); only the overlapping part is combined.
LUMCORE_API void MergePictureInto(BYTE* dest, int64_t rowStep, int destWidth, int destHeight,
                                  const BYTE* picture, int width, int height, int left, int top,
                                  bool transparent, bool negative);
} // namespace lw

// The command "Merge Views" (32778): a page for the active view; nothing without one.
LUMCORE_API void MergeViewCompilation();

// One component: its (base) source tracker on the copy view, its placement tracker on the merged
// view, and the picture the copy drew last.
class LUMCORE_API CMergeViewRef : public LwTracker, public CCompilation
{
  public:
    explicit CMergeViewRef(CMergeView* page);
    ~CMergeViewRef() override;

    void Bind(CLumwiseView* source, CLumwiseView* merged);
    // Draws the source into the picture (at least 16 x 16), brightness applied.
    void RenderSource();
    // Combines the picture into the document (whose buffer the caller holds exclusively).
    void MergeInto(CLumwiseDoc* doc);
    void ImageToView(RECT* out, const RECT& in);
    void ViewToImage(RECT* out, const RECT& in);
    void ShowInPlace();
    // The view the source tracker is on (the copy, or the source itself), or null.
    CLumwiseView* SourceView() const { return m_pView; }

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first) override;
    // The source document closes: the copy goes first, so the merged frame stays.
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void Detach() override;
    void OnViewSize(UINT type, int cx, int cy) override;
    void OnViewInvalidate() override;
    void OnSetFocus(LwTracker* gained, LwTracker* lost) override;

    LwTracker m_placement;
    BITMAPINFOHEADER m_header{};
    std::vector<BYTE> m_picture;
    CMergeView* m_pPage;
    int m_bDirty = 1;
    float m_fBrightness = 1.0f;
    int m_bNegative = 0;
    int m_bTransparent = 1;
    CRect m_rcPlacement{0, 0, 0, 0};
    int m_nHandle = 0;
    // The copy this component made (closed when the component goes), else null.
    CLumwiseView* m_pCopy = nullptr;
    // The copy's document, while there is a copy.
    CBufRefItem m_sourceRef{this, 1};

  private:
    CLumwiseView* Merged() const { return m_placement.m_pView; }
};

class LUMCORE_API CMergeView : public CLwBufRefPropPage
{
  public:
    explicit CMergeView(CLumwiseView* active);
    ~CMergeView() override;

    void SelectComponent(int index, BOOL force);
    void SelectComponentOfView(CWnd* view);
    void UpdateComponentControls(int index);
    // The merged picture again, when dirty (outside the merged view's tracker lock).
    void RebuildPicture();
    void FitDocumentToView(UINT type);
    // Adds a component for the view (Add without the chooser); the new component's index, or -1
    // (also for a view of the merged document itself).
    int AddComponent(CLumwiseView* source);
    // Removes component i (0 < i < count); FALSE when there is nothing to remove.
    BOOL RemoveComponent(int index);
    // Marks the page and every component dirty and repaints the merged view.
    void SetAllDirty();

    CLumwiseDoc* Document() const { return m_bufRef; }
    CLumwiseView* MergedView() const;
    int ComponentCount() const { return static_cast<int>(m_components.size()); }
    CMergeViewRef* Component(int i) const { return m_components[static_cast<size_t>(i)]; }

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first) override;

    int m_nBackground = 0;
    int m_bShowOutline = 1;
    int m_bEdit = 0;
    std::vector<CMergeViewRef*> m_components;
    int m_nCurrent = 0;
    int m_bDirty = 1;
    int m_nNextChildId = 2;
    BOOL m_bFirstExchange = TRUE;

    // Page handlers (also callable without the window).
    void OnShowOutline(BOOL on);
    void OnBackground(int value);
    void OnBrightness(double percent);
    void OnNegative(BOOL on);
    void OnTransparent(BOOL on);

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    void FillControls();
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnEdit();
    afx_msg void OnShowOutlineClicked();
    afx_msg void OnBackgroundClicked();
    afx_msg void OnNegativeClicked();
    afx_msg void OnTransparentClicked();
    afx_msg void OnBrightnessChanged();
    afx_msg void OnListChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnListDblClk(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

  private:
    void MergedGone();
    CListCtrl m_list;
    // Owned; a unique_ptr so that no file can delete it as an incomplete type (which skips its
    // destructor and leaks its strings).
    std::unique_ptr<CLogScrollEdit> m_pBrightness;
    bool m_bRebuildQueued = false;
    friend class CMergeViewRef;
};
