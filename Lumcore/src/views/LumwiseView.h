#pragma once
// CLumwiseView, the one view of image documents: it picks a display mode from the document's
// axes, keeps the display port of that mode and pixel type, paints through the port (colour
// schemes or the channel stretches), draws its trackers on top, and forwards its window's events
// to the port.
//
// Lock order: the document's view-list lock, then its buffer lock (shared), then the view's
// drawing lock; the tracker lock is never held while the buffer lock is taken.
//
// THREAD-SAFETY: the view lives on its window's thread; OnLabelsChanged and the lock members may
// be called from any thread.

#include "CDocMap.h"
#include "CIndex.h"
#include "LumcoreExport.h"
#include "LumwiseDoc.h"
#include "LwTracker.h"
#include "MultipleSelect.h"
#include "ViewColors.h"
#include "ViewPicture.h"
#include "ViewPort.h"
#include "ViewProps.h"

#include "LockSemaphore.h"
#include "Tintset/Tintset.h"
#include "gdi/CDC.h"
#include "gdi/CGdiObject.h"
#include "mfc/CList.h"
#include "mfc/CView.h"
#include "win32/kernel.h"

#include <atomic>
#include <functional>
#include <vector>

class CLumwiseView;
class CLwPropPage;
class CViewColor;
class CLwToolBar;
class CLwViewBar;
class CNewColorSchemeDlg;
class CTransmittedDataDlg;

// The image view made last (or the view activated last); never a destroyed view (IdsDoc.h).
extern LUMCORE_API CView* g_pActiveView;

// The trackers' cursors, by hit code (corners from the top left clockwise, sides top, right,
// bottom, left, inside, moving); null until LoadViewCursors found them.
constexpr int kViewCursorCount = 10;
extern LUMCORE_API HCURSOR g_ahViewCursors[kViewCursorCount];
// Fills g_ahViewCursors from the first module of the resource chain that holds them.
LUMCORE_API void LoadViewCursors();

// A memory device context that owns a bitmap of the rectangle it was last prepared for.
class LUMCORE_API CMemDC : public CDC
{
  public:
    CMemDC() = default;
    ~CMemDC() override;
    // Makes the bitmap compatible with reference for rect, unless it covers rect already.
    void Prepare(CDC* reference, const RECT& rect);
    // Selects the old bitmap back and deletes the bitmap and the context.
    void Free();
    CBitmap m_bitmap;
    CBitmap* m_pOldBitmap = nullptr;
    CRect m_rect{0, 0, 0, 0};
};

// The settings a view took explicitly: CopySettings leaves them.
enum ViewSetFlags : DWORD {
    vsfFrameRect = 0x1,
    vsfColor = 0x2,
    vsfPlacement = 0x4,
    vsfGraphRange = 0x8,
    vsfDisplayMode = 0x10,
    vsfLive = 0x20,
    vsfShowIndex = 0x40,
    vsfWindowSizeFixed = 0x80,
    vsfUseUnits = 0x100,
    vsfCurrentIndex = 0x200,
    vsfDarkLevels = 0x400,
    vsfSaturations = 0x800,
    vsfGammas = 0x1000,
    vsfSynchronize = 0x2000,
    vsfAxisOrder = 0x4000,
    vsfIntZoom = 0x8000,
    vsfZoom = 0x10000,
    vsfIgnoreAspect = 0x20000,
    vsfAxes = 0x40000,
    vsfShowCursor = 0x80000,
    vsfShowAll = 0x100000,
};

// Where the view reaches neighbours that come later: the annotation tool bar, the view-properties
// bar, the scriptable Click event. A call that needs a missing one reports it
// ("LumwiseViewHooks::annotateLButtonDown", win32/hooks.h) and leaves its step out.
struct LumwiseViewHooks {
    // The current tool of the annotation tool bar (32803 the selection pointer, 32804 the lasso).
    UINT (*currentTool)() = nullptr;
    void (*setCurrentTool)(UINT command) = nullptr;
    // The tool's object is made at the point (CAnnotateTool::OnViewLButtonDown).
    void (*annotateLButtonDown)(CLumwiseView* view, UINT flags, POINT point) = nullptr;
    // TRUE while the current tool draws a spot shape and may be used in the view: its click then
    // starts the new spot even inside another tracker, since cells lie inside boxes
    // (CAnnotateTool::PlacesSpot).
    BOOL (*toolPlacesSpot)(CLumwiseView* view) = nullptr;
    // The scriptable view's Click event: TRUE when a sink handled it. index: six positions, -1
    // for axes the point does not fix.
    BOOL (*fireClick)(CLumwiseView* view, POINT point, const int* index) = nullptr;
    // Shows the "View Settings" bar.
    void (*showProperties)(CLumwiseView* view) = nullptr;
    // The deletion of the selected annotations (CAnnotateTool::OnDeleteSelected), and the
    // annotations' info lines of a view and reading them back (CAnnotateTool::GetAnnotationsInfo,
    // SetAnnotationsInfo).
    void (*deleteSelectedAnnotations)() = nullptr;
    CString (*getAnnotationsInfo)(CLumwiseView* view, const char* prefix, int flags) = nullptr;
    void (*setAnnotationsInfo)(CLumwiseView* view, const char* prefix, const char* text) = nullptr;
    // Makes the "Annotate Bar" on the main frame, once (CAnnotateTool::Init); the view class's
    // initialisation calls it.
    BOOL (*createAnnotateBar)() = nullptr;
    // The "New Cropping Area" sheet on the document (none: the active one): the cropped document
    // and the cropping area's page when the user confirms, else null (NewCroppingArea).
    CLumwiseDoc* (*newCroppingArea)(CLumwiseDoc* doc, CPropertyPage** page) = nullptr;
    // Carries a view's channel to the spots' result documents (SyncCurrentWithSpotDocs; channel
    // or view number -1: of every view of the document).
    void (*syncCurrentWithSpotDocs)(CLumwiseDoc* doc, int channel, int viewNumber) = nullptr;
};
LUMCORE_API LumwiseViewHooks SetLumwiseViewHooks(const LumwiseViewHooks& hooks);
LUMCORE_API const LumwiseViewHooks& GetLumwiseViewHooks();

class LUMCORE_API CLumwiseView : public CView,
                                 public lw::IImageView,
                                 public lw::IViewColors,
                                 public lw::IViewPicture
{
    DECLARE_DYNCREATE(CLumwiseView)
  public:
    CLumwiseView();
    ~CLumwiseView() override;

    // --- Data model (in the system's order) ---
    CObject* m_pSelection = nullptr;
    int m_nPageIndex = -1;
    CDocMap m_docMap;
    double m_dZoom = 1.0;
    double m_dAxisZoom[6] = {1, 1, 1, 1, 1, 1};
    int m_nLive = 1;
    int m_nIntZoom = 0;
    int m_nSynchronize = 1;
    int m_nShowIndex = 1;
    int m_nUseUnits = 1;
    int m_nIgnoreAspect = 0;
    CIndex m_graphFirst, m_graphLast;
    CViewPort* m_pPort = nullptr;
    CRITICAL_SECTION m_csDraw;
    CViewPort* m_pRelatedPort = nullptr;
    int m_nRelatedPageIndex = -1;
    double m_dAlpha = 0.5;
    int m_nAlphaState = 0;
    int m_nZTDStackMode = 0;
    CMemDC m_mergeRelated, m_mergeMain;
    int m_nZTDStackValue = 0;
    ViewPortMode m_nPort = static_cast<ViewPortMode>(-1);
    int m_nColorDepth = 24;
    int m_nWindowSizeFixed = 1;
    int m_nShowCursor = 0;
    DWORD m_dwCursorAxes = 0xFFFFFFFFu;
    COLORREF m_crGraphBack = 0;
    COLORREF m_crGraphFore = 0xFFFFFF;
    int m_nTile[2] = {-1, -1};
    int m_nShowAll = 0;
    int m_nMergeHint = 0;
    int m_nLineMode = 2;
    int m_aAxisOrder[6] = {0, 1, 2, 3, 4, 5};
    HANDLE m_hCounters = nullptr;
    CIndexRange m_mainRange;
    CIndexRange m_relatedRange;
    CIndex m_current;
    int m_printRect[4] = {0, 0, 100, 100};
    CTypedPtrList<CPtrList, LwTracker*> m_trackers;
    LwTracker* m_pLastTracker = nullptr;
    CLockSemaphore m_lockTrackers;
    int m_bTrackersPresent = 1;
    int m_nPaletteKind = 0;
    CPalette* m_pPalette = nullptr;
    CPalette* m_pGreyPalette = nullptr;
    CPalette* m_pCustomPalette = nullptr;
    CPalette* m_pGammaPalette = nullptr;
    DWORD m_dwSetFlags = 0;
    int m_nHorAxis = 0;
    int m_nVerAxis = 0;
    IChannelStretchCollection* m_pStretches = nullptr;
    IChannelStretchCollection* m_pRelatedStretches = nullptr;
    sColorSchemeCookieList m_mainCookies{0, 0, nullptr};
    sColorSchemeCookieList m_relatedCookies{0, 0, nullptr};
    int m_nColorSchemeViewIndex = 0;
    CRect m_frameRect{0, 0, 0, 0};
    int m_nDimViewOption[6] = {1, 2, 1, 1, 1, 1};

    // The 1-D graph: zoom factor (1.0 to 20.0), bit 0 lets the cursor line show, and views of
    // documents that processing pages make draw no position text.
    double m_dGraphZoom = 1.0;
    int m_nCursorFlags = 1;
    int m_bToolOutput = 0;

    // --- Core ---
    CLumwiseDoc* GetDocument() const;
    // Index 0 or more: the related transmitted-light document when there is one.
    CLumwiseDoc* GetDocument(int index) const;
    // The main document's buffer lock, shared. Holds nest on the view's thread: only the outermost
    // takes the document's lock, so a nested hold never waits behind a writer that waits for the
    // outer one.
    void LockBuffer();
    void ReleaseBuffer();
    void LockExclusive();
    void ReleaseExclusive();
    void LockCounters();
    void ReleaseCounters();
    void LockDraw() { ::EnterCriticalSection(&m_csDraw); }
    void UnlockDraw() { ::LeaveCriticalSection(&m_csDraw); }
    void GetAxisOrder(int* order) const;
    int GetAxisOrder(unsigned long position) const;
    void SetAxisOrder(int* order);
    int CopySettings(CLumwiseView* from);
    virtual void GetClientRect(RECT* rect);
    // The colour schemes of the document of the index (with a reference), or null.
    HRESULT get_ColorSchemes(int docIndex, IColorSchemeCollection** out);
    // The stretches the view renders with for that document: the view's own (with a reference).
    HRESULT get_ChannelStretches(int docIndex, IChannelStretchCollection** out);

    // --- Ports ---
    void SetViewPort(ViewPortMode mode);
    void SetChannel(int position, int channel);
    BOOL SetCurrent(int axis, int value, BOOL synchronise, int docIndex, int unused = 0);
    int SetZoom(int zoom);
    afx_msg LRESULT OnSetZoom(WPARAM zoom, LPARAM);
    afx_msg LRESULT OnLabelsChangedMessage(WPARAM, LPARAM);
    void OnNewAnalog();
    void OnLButton(UINT flags, POINT point);
    int OnFrameSizing(UINT side, RECT* rect);

    // --- lw::IImageView ---
    void OnInvalidate(CIndexRange* range) override;
    void OnResizeDoc() override;
    void OnLabelsChanged() override;
    void OnMetaDataChanged(LONG a, LONG b, LONG c, VARIANT* value) override;
    void DeleteCachedViewData() override;
    int GetColorMode() override { return GetColor(); }
    void SetColor(int mode) override;

    // --- lw::IViewColors ---
    int ColorSchemeViewIndex() const override { return m_nColorSchemeViewIndex; }
    int ColorDepth() const override { return m_nColorDepth; }
    int ColorMode() override { return GetColor(); }
    const CDocMap& ChannelMap() const override { return m_docMap; }
    int CurrentChannel() const override { return m_current[1]; }
    bool ColorsSetExplicitly() const override { return (m_dwSetFlags & vsfColor) != 0; }
    void SetColorsExplicitly() override { m_dwSetFlags |= vsfColor; }

    // --- lw::IViewPicture ---
    SIZE PictureSize() override;
    void DrawPicture(CDC* dc) override { OnDraw(dc); }
    SIZE WholePictureSize() override;
    void DrawWholePicture(CDC* dc) override;
    int ThirdDisplayAxis() const override { return m_aAxisOrder[4]; }
    int AxisPosition(int axis) const override { return axis >= 0 && axis < 6 ? m_current[axis] : 0; }
    void ShowAxisPosition(int axis, int index) override;
    void LockPicture() override { LockDraw(); }
    void UnlockPicture() override { UnlockDraw(); }

    // --- Drawing ---
    void OnDraw(CDC* dc) override;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    int GetColor();
    void SetCustomPal(PALETTEENTRY* entries) override;
    afx_msg LRESULT OnDoRealize(WPARAM window, LPARAM);
    // Completes a render request for the document of the index (-1 main) and hands it to that
    // document's colour schemes.
    HRESULT InitBitmapArgs(int docIndex, sAddToBitmapArgs* args);
    HRESULT InitBitmapArgs(sAddToBitmapArgs* args) { return InitBitmapArgs(-1, args); }
    HRESULT AddToBitmap(int docIndex, sAddToBitmapArgs* args);
    HRESULT AddToBitmap(sAddToBitmapArgs* args) { return AddToBitmap(-1, args); }
    // Printing: one page; the picture, its text block and the trackers.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;

    // --- Trackers and input ---
    void TrackAdd(LwTracker* tracker);
    void TrackRemove(LwTracker* tracker);
    LwTracker* FindTracker(const char* typeName, unsigned long number);
    void TrackSetFocus(LwTracker* tracker, bool add);
    void OnAcceleratorKey(const CString& command);
    BOOL OnMouseWheel(UINT flags, short delta, POINT point);
    BOOL IsSelected(const CObject* item) const override;

    // --- Trackers: recording of spot creation and activation ---
    // Set to "true" while recording when a spot is made; the spot's first drag records its
    // creation and empties it.
    static CString m_strVBAStartSpot;
    static void RecordSpot();
    void RecordActivateTracker(LwTracker* tracker);
    // --- Colour state, the colour-range page and the transmitted-light partner ---
    // (LumwiseViewColor.cpp, ViewColor.cpp, ViewRelated.cpp). Document index -1 is the main
    // document, 0 the related one.
    // The colour-range page (m_pColorPage), made on first use.
    CViewColor* ColorPage();
    HRESULT get_ChannelStretches(IChannelStretchCollection** out) { return get_ChannelStretches(-1, out); }
    HRESULT put_ChannelStretches(int docIndex, IChannelStretchCollection* stretches);
    HRESULT put_ChannelStretches(IChannelStretchCollection* stretches)
    {
        return put_ChannelStretches(-1, stretches);
    }
    HRESULT put_ColorSchemes(int docIndex, IColorSchemeCollection* schemes);
    // The colour callbacks: codes below 100 notify, 100 and above answer (value may be an address).
    LRESULT OnColorCallback(LONG_PTR value, long code) { return OnColorCallback(value, code, -1); }
    LRESULT OnColorCallback(LONG_PTR value, long code, int docIndex);
    afx_msg LRESULT OnExternalColorCallback(WPARAM value, LPARAM code);
    afx_msg LRESULT OnExternalColorCallbackTD(WPARAM value, LPARAM code);
    // Posts (key, operation) to every view of every open image document; a key other than -1 is a
    // colour object, held by a reference until each view handled its message.
    void SendColorChange(LONG_PTR key, long operation, BOOL related);
    afx_msg LRESULT OnColorChanged(WPARAM key, LPARAM operation);
    afx_msg LRESULT OnColorChangedTD(WPARAM key, LPARAM operation);
    // Takes the colour changes still queued for the window away, giving up their references.
    void DropColorChanges();
    void SyncChannelStretches(int docIndex);
    void OnBestSaturation(int docIndex);
    void OnBestSaturation();
    afx_msg LRESULT OnBestColorFit(WPARAM, LPARAM);
    void CheckColorMode() override;
    void SyncRelatedScheme(BOOL force);
    void OnAddRelatedTDDoc() override;
    void OnRemoveRelatedTDDoc() override;
    void SetAlphaBlending(int mode);
    // The opacity of the related picture for the blend mode.
    double GetAlpha() const;
    void OnRelatedCurrent(int unused, int value);
    // The related picture over the main one with the opacity GetAlpha, into dc at the rectangle.
    void DrawMergeBitmaps(CBitmap* main, CBitmap* related, CDC* dc, int left, int top, int right, int bottom);
    // Tells the trackers and the observers of both documents the view's size.
    void SendOnResize();
    // TRUE once when the part of the window that shows changed since the last call.
    BOOL IsClipAreaChanged();
    CRgn m_rgnVisible; // what IsClipAreaChanged last saw; empty at first

    // --- Info lines and status panes (LumwiseViewInfo.cpp) ---
    // Appends the view's settings as info lines; type -1 the full description, 1 and 2 the
    // single-channel and triple forms. flags 0x10 leaves out the annotation lines, 0x8 those of
    // "Event" trackers.
    void GetInfo(CString& out, const char* prefix, int type = -1, int flags = 0);
    // Applies the lines of one view; a non-null palette (256 entries) replaces the custom palette.
    void SetInfo(const CString& text, const char* prefix, PALETTEENTRY* palette);
    void SetInfo(const char* info, const char* prefix) override;
    // Shows the data position and the pixel values there in the main window's status panes.
    void SetPaneInfo(CIndex& index);
    // The current index as the panes show it: channel -1 (every visible channel) unless the
    // view's active colour scheme shows one channel.
    CIndex PaneIndex();
    // The view's active colour scheme is a single-channel one.
    bool ShowsOneChannel();
    afx_msg LRESULT OnSetPaneInfo(WPARAM, LPARAM);
    // The view side of LumwiseDocHooks::getViews and setViews (file headers): the lines of the
    // document's first image view, each after the prefix and a TAB; reading applies only the
    // lines that begin so.
    static void GetDocViews(CLumwiseDoc* doc, CString& text, const char* prefix, int flags);
    static void SetDocViews(CLumwiseDoc* doc, const char* text, const char* prefix, int flags);

    // --- Recorded statements (LumwiseViewRecord.cpp) ---
    static const char* const m_strVBASynchronizePosition;
    static const char* const m_strVBAUpdatePosition;
    static const char* const m_strVBAShowCursor;
    static const char* const m_strVBAUseUnits;
    static const char* const m_strVBAIgnoreAspectRatio;
    static const char* const m_strVBAShowVerticalScale;
    static const char* const m_strVBAShowHorizontalScale;
    static const char* const m_strVBAForceIntegralZoomFactor;
    static const char* const m_strVBAForceWindowHeightToImageHeight;
    static const char* const m_strVBAForceShowIndexPosition;
    static const char* const m_strVBATileToSkip;
    static const char* const m_strVBAPrint;
    static const char* const m_strVBAPrintPreview;
    static const char* const m_strVBANewView;
    static const char* const m_strVBAColorMode;
    static const char* const m_strVBAColorFalseColor;
    static const char* const m_strVBAColorGrey;
    static const char* const m_strVBAColor;
    static const char* const m_strVBAColorBestFit;
    static const char* const m_strVBAColorReset;
    // "False", "True": the value list of every switch statement.
    static const char* const m_strArrayVBAColor[2];
    void RecordActiveView();
    static void RecordNewView();
    static void RecordSynchronizePosition(int value);
    static void RecordUpdatePosition(int value);
    static void RecordShowCursor(int value);
    static void RecordUseUnits(int value);
    static void RecordIgnoreAspectRatio(int value);
    static void RecordShowVerticalScale(int value);
    static void RecordShowHorizontalScale(int value);
    static void RecordForceIntegralZoomFactor(int value);
    static void RecordForceWindowHeightToImageHeight(int value);
    static void RecordForceShowIndexPosition(int value);
    static void RecordTileToSkip(int value);
    static void RecordPrint();
    static void RecordPrintPreview();
    static void RecordTrueColor(UINT command);
    static void RecordColor(int channel, BOOL visible);
    static void RecordBestFitColor();
    static void RecordResetColor();

    // --- Scriptable objects (script/VkView.h): the View and ColorSettings objects, one reference
    // each, made by the constructor and detached by the destructor; the settings only scripts and
    // the components that make result documents change ---
    IUnknown* m_pViewObject = nullptr;
    IUnknown* m_pColorSettingsObject = nullptr;
    IUnknown* m_pSelectedSpotsObject = nullptr;
    IUnknown* m_pAnnotationsObject = nullptr;
    // 1: the display mode can't be changed (the multi-line views of result documents).
    int m_nViewModeLock = 0;
    // The tiled display shows every (value + 1)-th slice of the tiled axis.
    int m_nTilesToSkip = 0;

    // --- Position edits and the related document at the start (ViewPanel.cpp, ViewRelated.cpp) ---
    // The panels' position edits record these statements themselves, by axis (0 bits to 5 the
    // fourth axis), with the value letter of CLogScrollEdit (the index counted from 1).
    static CString m_strAVBACursorPosition[6];
    static const char* const m_iCursorPositionType;
    // The related document's stretches and scheme counts for this view, and the scheme's blend
    // state taken over: when the partner is linked, and when the view starts with one.
    void SetUpRelatedDoc();
    // The printed blend of the main and the related picture: draw paints each (related false,
    // then true) into a black 32-bit picture of width x height, DrawMergeBitmaps blends the two,
    // and each from rectangle of the blend is stretched into its to rectangle of dc.
    void PrintMerged(CDC* dc, int width, int height, const std::function<void(CDC*, bool)>& draw,
                     const RECT* from, const RECT* to, int count);

    // --- Tool, edit and window commands (LumwiseViewCommands.cpp) ---
    // The view tool bar 32920..32943 (display modes, colour modes, channels, colour range,
    // contrast, properties, descriptions, new window) and its enable and check rules: the command
    // table's entry for a view (lw::cmd::kViewToolFirst..kViewToolLast, ViewCommands.h). The data
    // bar's buttons are the data tools' own entries.
    void OnViewToolCommand(UINT id);
    void OnViewToolUpdate(CCmdUI* cmd);
    // ID_WINDOW_NEW: the main window opens the new window (WM_APP+113) and records it.
    afx_msg void OnWindowNew();
    // Each records its statement before the framework's printout or preview starts.
    afx_msg void OnFilePrint();
    afx_msg void OnFilePrintPreview();
    afx_msg void OnWindowNewUpdate(CCmdUI* cmd);
    // 32967, the Huygens bar's button: the document handed to the deconvolution program
    // (HuygensLaunch); enabled while a view is active.
    void OnHuygens();
    void OnHuygensUpdate(CCmdUI* cmd);
    // 32796 and 32937: the main document's information dialog.
    afx_msg void OnFileInfo();
    // 0xBFFD: the view bar's help topic (title and file are CString*).
    afx_msg LRESULT OnHtmlTopic(WPARAM title, LPARAM file);
    afx_msg void OnEditCut();
    afx_msg void OnEditCopy();
    afx_msg void OnEditPaste();
    LwTracker* GetLastSelectedTracker() const { return m_pLastTracker; }
    // The first scheme of the collection answering iid (Item 0, 1, ... up to Count or the first
    // missing item), or -1.
    static LONG FindColorScheme(IColorSchemeCollection* schemes, REFIID iid);
    // The selection, moves and clipboard of the trackers.
    CMultipleSelect m_multiSelect{this};

    // --- Window merge (ViewMerge.cpp): work the trackers asked for at the start of a paint, run
    // once the paint released the tracker lock and before it takes the buffer lock ---
    std::vector<std::function<void()>> m_afterStartDraw;

  protected:
    BOOL SchemeToolCommand(UINT id, IColorSchemeCollection* schemes);
    BOOL PlainToolCommand(UINT id);
    void SchemeToolUpdate(CCmdUI* cmd, IColorSchemeCollection* schemes);
    void PlainToolUpdate(CCmdUI* cmd);
    BOOL ActivateColorScheme(IColorSchemeCollection* schemes, REFIID iid);
    void RefreshSchemePage();
    void RecordViewMode(int mode);
    void ToggleProperties();
    void ChangeContrast(int step);
    BOOL IsPropertiesVisible() const;

  public:
    // --- Framework ---
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;

    // --- Activation, the shared sheet and the bars (ViewActivation.cpp, ViewProps.h, ViewBars.h,
    // SchemePages.h) ---
    // The view that owns the sheet and the bars now, or null.
    static CLumwiseView* pActive;
    // The one "View Settings" sheet (never null once Init ran) and the view bars.
    static CViewProps* m_pSheet;
    static CLwViewBar* m_pViewBar;
    static CLwToolBar* m_pDataBar;
    // "Huygens Bar", made only when the deconvolution program is found (HuygensFindProgram).
    static CLwToolBar* m_pHuygensBar;
    // Whether the sheet's bar was visible when the last active view gave it up.
    static int s_bViewSettingsVisible;
    CViewPage m_viewPage{this};
    // The colour page (MakeColorPage), the colour-scheme page and the transmitted-light page.
    CLwPropPage* m_pColorPage = nullptr;
    CNewColorSchemeDlg* m_pColorSchemePage = nullptr;
    CTransmittedDataDlg* m_pTransmittedPage = nullptr;
    // Makes the shared bars and the sheet's bar on the main frame (again once they are gone).
    static void Init();
    // The shared sheet's pages; nothing while its bar does not exist.
    static void InsertPage(CPropertyPage* page, int position);
    static void AddPage(CPropertyPage* page);
    static void RemovePage(CPropertyPage* page);
    static void ShowProperties(BOOL show, BOOL delay);
    // The view takes (TRUE) or gives up the sheet and the bars.
    void SetActive(BOOL active);
    // The view's colour-range page.
    CLwPropPage* MakeColorPage();
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
    afx_msg LRESULT OnDelayedActivate(WPARAM, LPARAM);
    afx_msg void OnWindowControl();

  protected:
    void PostNcDestroy() override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    // A left press that no tracker takes: the script's Click event, else the current tool.
    void ToTool(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);

    // Places the new frame beside the other views' frames.
    void PlaceFrame();
    void MakePalettes();
    // Calls f(port) for the main port and, with related, the related one.
    template <class F> void ForPorts(bool related, F&& f);
    // True when the key took a position step (the key-to-axis table).
    bool MoveByKey(UINT key);

    // Class-wide: the last key and its repeat count.
    int m_nBufferHolds = 0;
    bool OnOwnThread() const;

    static UINT s_nLastKey;
    static UINT s_nKeyRepeat;

    DECLARE_MESSAGE_MAP()
};

template <class F> inline void CLumwiseView::ForPorts(bool related, F&& f)
{
    if (m_pPort)
        f(m_pPort);
    if (related && m_pRelatedPort)
        f(m_pRelatedPort);
}

// The key-to-axis table: axis and new position for a key (after the Y/Z swap), or false.
LUMCORE_API bool ViewKeyToAxisMove(UINT key, bool shift, const CIndex& current, const int* sizes, int& axis,
                                   int& value);
// The accelerator command's parts: type name, number (0 or missing: 1) and action ("Select" when
// missing or empty).
LUMCORE_API void ParseAcceleratorCommand(const CString& command, CString& typeName, unsigned long& number,
                                         CString& action);

namespace lw
{
// The view's View and ColorSettings objects (script/VkView.cpp): made and bound, unbound and released.
LUMCORE_API void AttachViewObjects(CLumwiseView* view);
LUMCORE_API void DetachViewObjects(CLumwiseView* view);
} // namespace lw

// The first data axis from first up whose label is exactly label, else -1.
LUMCORE_API int FindAxisByLabel(CLumwiseDoc* doc, const char* label, int first);

// What the view shows, drawn into a new bitmap of its client size attached to bitmap (a bitmap it
// held before is deleted); 1, or 0 when the view shows nothing or no bitmap can be made.
LUMCORE_API int BmpFromView(CBitmap& bitmap, CLumwiseView* view);
