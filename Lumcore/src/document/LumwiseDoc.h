#pragma once
// CLumwiseDoc, the image document: up to six axes of samples of one pixel type in a pixel store,
// with the axes' calibration, metadata, observers (CBufRefList), the buffer lock and a hidden
// window through which other threads reach the GUI thread.
//
// Neighbours that come later attach through lw::IImageView (the views) and lw::LumwiseDocHooks
// (save formats' view lines, folder choosing); colour-scheme collections, spots and save options
// are kept as null pointers until their code exists. The document makes its DataDocument object
// (script/DocumentObjects.h) in its constructor and unbinds it in its destructor.
//
// THREAD-SAFETY: construction, destruction and Resize run on the GUI thread (Resize called
// elsewhere is sent there). OnInvalidate, DataChanged, the lock functions, GetMax/GetMin, SetZero
// and SetDate may be called on any thread.

#include "BufRef.h"
#include "CIndex.h"
#include "DataEvents.h"
#include "DocAxes.h"
#include "InfoList.h"
#include "LockSemaphore.h"
#include "LumcoreExport.h"
#include "LwDataHolder.h"
#include "MetaData.h"
#include "PixelType.h"
#include "TypedArrays.h"
#include "VkTime.h"
#include "VkVbaError.h"
#include "com/variant.h"
#include "mfc/CArray.h"
#include "mfc/CDocument.h"
#include "mfc/CView.h"
#include "win32/hooks.h"
#include "win32/kernel.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CAcqCtrl;
class CDlgFileNew;
class CLumwiseDoc;
class CLumwiseView;
class CFrameWnd;
class CImageInfo;
class CViewInfo;
class CRois;
class CSaveFormat;
class CSaveOptions;
struct IChannelStretchCollection;
struct IColorSchemeCollection;
struct IDataInfo1;
struct ILwDocOwner;

// Shows a framework or other exception in the standard exception box, naming the source.
#define LUMDOC_CATCH_BOX(source)                                                                             \
    catch (CException * lumdocException)                                                                     \
    {                                                                                                        \
        ::lw::VkShowExceptionBox(lumdocException, source, __LINE__, __TIMESTAMP__);                          \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        ::lw::VkShowExceptionBox(nullptr, source, __LINE__, __TIMESTAMP__);                                  \
    }

namespace lw
{

class CSafeSave;

// What the document asks of its image views. A view class derives from CView and from this; the
// document reaches every view of its list that has this side.
class LUMCORE_API IImageView
{
  public:
    virtual ~IImageView();
    // Data changed inside the range (GUI thread, under the shared view-list lock).
    virtual void OnInvalidate(CIndexRange* range) = 0;
    // The geometry changed (GUI thread, inside Resize with the buffer lock held exclusively).
    virtual void OnResizeDoc() = 0;
    virtual void OnLabelsChanged() = 0;
    virtual void OnMetaDataChanged(LONG a, LONG b, LONG c, VARIANT* value) = 0;
    // The display ports drop what they cached of the data.
    virtual void DeleteCachedViewData() = 0;
    // The view's colour mode (24: true colour from the data) and switching it.
    virtual int GetColorMode() { return 0; }
    virtual void SetColor(int /*mode*/) {}
    // The view's tool bar shows the channel colours: it is repainted when they change.
    virtual void RepaintViewBar() {}
    // The view checks its colour mode against the document (channels, colour schemes).
    virtual void CheckColorMode() {}
    // The document's transmitted-light partner was linked, or its link removed.
    virtual void OnAddRelatedTDDoc() {}
    virtual void OnRemoveRelatedTDDoc() {}
    // Applies display settings given as info lines ("view\t..." after the prefix).
    virtual void SetInfo(const char* /*info*/, const char* /*prefix*/) {}

    // The view's number among the document's views (CLumwiseDoc::AddView).
    int m_nViewNumber = 0;
};

// Neighbours of the document that later subsystems fill in. A call that needs a missing one reports
// it ("LumwiseDocHooks::getViews", win32/hooks.h) and leaves its step out.
struct LumwiseDocHooks {
    // The views' display settings as "view\tview" lines, and applying them (CSaveFormat).
    void (*getViews)(CLumwiseDoc* doc, CString& text, const char* prefix, int flags) = nullptr;
    void (*setViews)(CLumwiseDoc* doc, const char* text, const char* prefix, int flags) = nullptr;
    // Asks the user for a temporary folder; FALSE when cancelled. The prompt says why.
    BOOL (*chooseFolder)(const char* prompt, CString& folder) = nullptr;
    // Asks the user for the data file of a store of the document's own (Resize mode -2), the IDS
    // file to hold its pixels; FALSE when cancelled.
    BOOL (*chooseDataFile)(CLumwiseDoc* doc, CString& path) = nullptr;
};

LUMCORE_API LumwiseDocHooks SetLumwiseDocHooks(const LumwiseDocHooks& hooks);
LUMCORE_API const LumwiseDocHooks& GetLumwiseDocHooks();

// The fields of a scripted SaveAs request, in the order of its arguments.
struct SaveRequest {
    BYTE UseCount = 0;
    BYTE UnixCompatible = 0;
    BYTE HuygensCompatible = 0;
    BYTE SeparateChannel = 0;
    int AxisToAnimate = -1;
    int FrameRate = 0;
    BYTE DataRowsInColumns = 0;
    int D3 = -1;
    int Red = -1;
    int Green = -1;
    int Blue = -1;
    int SingleChannel = 1;
    int ByteOrder = -1;
    int TiffFormat = -1;
    int Format = 0;
};

// What observers answering brmCanSave are told: where the document is to be saved.
struct CanSaveArgs {
    const char* path;
    BOOL replace;
};

} // namespace lw

class LUMCORE_API CLumwiseDoc : public COleDocument
{
    DECLARE_DYNCREATE(CLumwiseDoc)
  public:
    CLumwiseDoc();
    ~CLumwiseDoc() override;

    // --- Data model (in the system's order) ---
    CSaveOptions* m_pSaveOptions;
    int m_nSaveFormat;
    CString m_strFilePath;
    CLockSemaphore m_lockBuffer;
    int m_nDataType;
    int m_nDims;
    int m_aSize[6];
    // 64-bit, so buffers beyond 2 GiB keep exact steps.
    int64_t m_aIncr[6];
    int m_aFillPos[6];
    int m_aSigSize[6];
    CString m_strLabel[6];
    CString m_strUnit[6];
    const char* m_pszDefaultUnit[6];
    double m_dOrigin[6];
    double m_dScale[6];
    CArrayFloat m_aPosition[6];
    CStringArray m_aPositionText[6];
    double m_dSampleWidth[6];
    CArrayFloat m_aSampleWidth[6];
    CArray<int32_t, int32_t> m_aColumnData;
    BYTE* m_pData;
    int64_t m_nDataSize;
    int64_t m_nSigDataSize;
    void* m_pExternalData;
    LONG m_nExternalTag;
    CString m_strDataFile;
    HANDLE m_hFileMapping;
    int m_nCloseLock;
    CString m_strLastPathName;
    IMetaData* m_pMetaData;
    double m_dLimitMin;
    double m_dLimitMax;
    double m_dTypeStep;
    CArrayFloat m_aChannelMaxMin;
    double m_dDataMax;
    double m_dDataMin;
    // Written by whichever thread changes the data.
    std::atomic<BOOL> m_bMaxMinValid;
    int m_bStreamFile;
    int m_nCloseLock2;
    CLumwiseDoc* m_pAccumDoc;
    CRITICAL_SECTION m_csAccum;
    // The plane and volume that new lines belong to: moved by whoever delivers lines (a device's
    // thread, a point operation) and wrapped by the views on the GUI thread, so every access takes
    // m_positionLock (a leaf lock: nothing is called while it is held).
    int m_nPlane;
    int m_nVolume;
    int m_bFlushEarly;
    CBufRefList m_bufRefList;
    CLumwiseDoc* m_pBufferOwner;
    VARIANT m_varPseudoColors;
    CLockSemaphore m_lockViews;
    // The view made active last (a CLumwiseView once the views exist).
    CView* m_pActiveView;
    CInfoList m_infoList;
    CLongTime m_date;
    HWND m_hHiddenWnd;
    CTypedPtrList<CPtrList, CAcqCtrl*> m_acqCtrlList;
    int m_nChannelMask;
    int m_bAccumLink;
    IColorSchemeCollection* m_pColorSchemes;
    IChannelStretchCollection* m_pStretches;
    IDataHolder* m_pDataHolder;
    CRois* m_pRois;
    lw::SaveRequest m_saveRequest;
    BYTE m_bRecordClose;
    IUnknown* m_pDataDocument;
    IUnknown* m_pViewsObject;
    IUnknown* m_pSpotsObject;
    BYTE m_bScriptedSave;
    BYTE m_bUnattended;
    BYTE m_bSaveMessage;
    int m_bMappedFile;
    ILwDocOwner* m_pDocOwner;
    int m_nAllowedLineModes;
    CLumwiseDoc* m_pTransmittedDoc;
    CString m_strTransmittedFile;
    CString m_strHiddenViewInfo;
    CArray<CLumwiseDoc*, CLumwiseDoc*> m_aRelatedFlDocs;
    CString m_strMasterFile;
    int m_nTdLines;
    int m_nFluoLines;
    int m_nZStackReference;
    // Set by the device framework on the documents of device inputs: the user's Close leaves them open.
    int m_bDeviceDoc = 0;

    // The modified flag, set by writers on any thread.
    std::atomic<BOOL> m_bModifiedFlag{FALSE};
    // Guards the cached data range while it is computed.
    std::mutex m_maxMinLock;
    void StoreChannelRanges(const std::vector<double>& maxMin, const std::vector<bool>& seen);
    // Whole-store walks GetChannelMaxMin made so far (on a large store each takes minutes).
    std::atomic<int> m_nRangeWalks{0};
    // A walk with the progress window runs on the document's thread (a paint meanwhile does not
    // start another).
    std::atomic<bool> m_bMeasuringRange{false};
    HRESULT MeasureShowingProgress(std::vector<double>& maxMin, std::vector<bool>& seen);
    // Guards m_nPlane and m_nVolume.
    std::mutex m_positionLock;
    void SetLivePosition(int plane, int volume);

    // The data events' connections (the scriptable document's _IDataDocumentDataEvents).
    lw::CDataEventConnections m_dataEvents;

    // The recording templates of the statements that open, save and close the document (the
    // scriptable document may give others), and the arguments a scripted SaveAs adds.
    CString m_strRecordOpen = "DataDocuments.Open \"<value>\"";
    CString m_strRecordSaveAs = "DataDocuments.ActiveDataDocument.SaveAs ";
    CString m_strRecordClose = "DataDocuments.ActiveDataDocument.Close \r";
    // The statements that rebuild a document made from a description (DataInfo).
    CString m_strRecordNewHead;
    CString m_strRecordNewTail;
    CString m_strRecordSize;
    CString m_strRecordUnit;
    CString m_strRecordLabel;
    CStringArray m_aRecordDataTypes;
    CString m_strSaveAsArgs;
    CImageInfo* m_pImageInfo = nullptr;
    // The document's "Info" page, first in the shared sheet while one of its views is active;
    // made by the first activation, deleted with the document.
    CViewInfo* m_pInfoPage = nullptr;

    // --- Open, save and close (lumwisedocfile) ---
    // By the save format of the extension (".lmq": the framework's own file); recorded.
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    void Serialize(CArchive& ar) override;
    // Options of the format (the current ones when they are the format's already).
    void SetSaveFormat(CSaveFormat* format);
    // A copy of the options, made for this document.
    void SetSaveOptions(CSaveOptions* options);
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    // FALSE when the save did not happen (a held partner, an observer's veto, a cancel, a failure).
    BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE) override;
    BOOL DoSaveNoNotification(const char* path, BOOL replace, DWORD flags);
    BOOL DoFileSave() override;
    // The path without its extension, "_TD", then ext (null: the path's own extension).
    static CString GetRelatedTDFilename(const char* path, const char* ext);
    BOOL SaveModified() override;
    BOOL CanCloseFrame(CFrameWnd* pFrame) override;
    // Leaves a device's document open (its File Close is greyed).
    void OnFileClose();
    void OnUpdateFileClose(CCmdUI* cmd);
    void Close() { OnFileClose(); }
    void OnCloseDocument() override;
    void OnCloseDocument(bool record);
    void UpdateModifiedFlag();
    // The document's information window, made on first use and kept as long as the document.
    CImageInfo& GetImageInfo();
    // A transmitted-light partner that is saved and closed only with its fluorescence documents.
    BOOL IsHeldPartner() const { return m_aRelatedFlDocs.GetSize() > 0 && !m_bUnattended; }

    // --- Lifecycle and model (lumwisedoc) ---
    BOOL OnNewDocument() override;
    // (Re)builds the document from a scripted description, its pixels in the file dataPath (made
    // by the caller) or, without one, in the library's own storage; records the statements that
    // rebuild it. FALSE with the cause as the last error.
    virtual BOOL OnNewDocument(IDataInfo1* info, const char* dataPath);
    // The storage, labels, units and title the File New dialog gave (sizes of 0: missing axes).
    BOOL MakeNewDocument(const CDlgFileNew& dialog);
    // The New statement of File New, while recording and with the templates set.
    void RecordNewDocument(const CDlgFileNew& dialog, int dims, const int* sizes);
    HRESULT get_MetaData(IMetaData** out);
    HRESULT put_MetaData(IMetaData* metaData);
    // The scriptable DataDocument object with a reference added (null when it has none); S_OK.
    HRESULT GetDispObject(IDispatch** out);
    void InitializeMetaDataFromDefault();
    static BOOL IsIndexUnit(const CString& unit);
    // Whether lengths along two axes can be compared: their unit texts are equal or both are index
    // units. The ports take their samples' shape from the fields of comparable axes.
    static BOOL UnitsComparable(const CString& a, const CString& b);
    BOOL HasScaling();
    const CString& GetLastPathName() const;
    void SetTitle(LPCTSTR lpszTitle) override;
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
    BOOL IsModified() override;
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    void SetDocOwner(ILwDocOwner* owner) { m_pDocOwner = owner; }
    ILwDocOwner* GetDocOwner() const { return m_pDocOwner; }
    void SetAcqCtrl(CAcqCtrl* ctrl);
    void RemoveAcqCtrl(CAcqCtrl* ctrl);
    CAcqCtrl* GetAcqCtrl();
    static void IncrementTitleNumber(CString& text);

    // --- Pixel storage ---
    // type -1, dims -1 and sizes -1 keep the current values; data and mode select the store.
    virtual BOOL Resize(int type, int dims, int* sizes, char** labels, int clear, void* data, LONG mode);
    LRESULT OnHiddenCommand(WPARAM wParam, LPARAM lParam);
    BOOL IsMappedFile();
    BOOL IsReadOnly();
    // Lets a read-only store of a file (the pixels of an opened file, mapped) be written: the file
    // is mapped again copy-on-write, so the writes stay the document's until it is saved and the
    // file never changes. TRUE when the store may be written now. GUI thread, no buffer lock held.
    BOOL MakeWritable();
    // Bytes per sample.
    int GetSampleBytes() const { return (m_aSize[0] - 1) / 8 + 1; }

    static CString g_szTmpDir;
    static HRESULT InitTmpDir();
    static HRESULT put_TmpDir(const char* folder);
    // out holds MAX_PATH characters.
    static HRESULT get_TmpDir(char* out);
    // Deletes the temporary files this process made in the temporary folder, and no others.
    static HRESULT RemoveTmpFiles();

    // --- Buffer lock (on the root of the owner chain) ---
    CLumwiseDoc* GetRootDoc();
    DWORD LockBuffer(DWORD timeout);
    void ReleaseBuffer();
    DWORD LockExclusive(DWORD timeout);
    void ReleaseExclusive();
    BOOL IsClaimBuffer();
    static void LockBuffers(CLumwiseDoc** docs, int& count);
    static void ReleaseBuffers(CLumwiseDoc** docs, int& count);
    static BOOL IsClaimBuffers(CLumwiseDoc** docs, int& count);

    // --- Change notification ---
    void OnInvalidate(CIndexRange& range) { OnInvalidate(&range, 0); }
    // mode 0: synchronous; 1: range made with new and handed over, the views hear it on the GUI
    // thread; 2: passed on by a transmitted-light partner.
    void OnInvalidate(CIndexRange* range, int mode);
    // The same for a writer that has already handed the document the data range of what it wrote
    // (SetChannelMaxMin): the range stays valid, so no reader walks the whole store for it.
    void OnInvalidateMeasured(CIndexRange* range, int mode);
    void OnInvalidateArea(CIndexRange* range, int mode);
    void OnWmInvalidate(int mode, CIndexRange* range);
    virtual BOOL DataChanged(UINT firstLine, UINT endLine);
    BOOL SyncFluoTDProgress(CIndexRange* range, int fromPartner);
    void OnLabelsChanged();
    virtual HRESULT OnMetaDataChanged(LONG a, LONG b, LONG c, VARIANT* value);
    void SendAllViews(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnBufRefMsg(CBufRefItem* item, LONG_PTR value);

    // --- Services ---
    // The per-channel data range (m_aChannelMaxMin: max, min of each channel) and the overall one
    // (m_dDataMax, m_dDataMin), kept until the data change: a walk of the whole store on the
    // calling thread when it is not known. On the document's thread a store of kRangeProgressBytes
    // or more is walked plane by plane under the wait cursor and a progress window.
    double GetChannelMaxMin();
    static constexpr int64_t kRangeProgressBytes = int64_t(64) << 20;
    // The range of one plane (plane, volume; -1 for all of an axis) as max, min pairs per channel
    // and whether each channel had samples: a walk of that part on the calling thread.
    HRESULT MeasureChannelRanges(int plane, int volume, std::vector<double>& maxMin, std::vector<bool>& seen);
    // Takes a range measured by whoever wrote the data (a filter measures each plane it makes) as
    // the document's known range, so no view walks the whole store for it.
    void SetChannelMaxMin(const std::vector<double>& maxMin, const std::vector<bool>& seen);
    // Widens the ranges a (max, min pairs per channel, and whether each was seen) by those of b.
    static void WidenChannelRanges(std::vector<double>& aMaxMin, std::vector<bool>& aSeen,
                                   const std::vector<double>& bMaxMin, const std::vector<bool>& bSeen);
    double GetMax();
    double GetMin();
    void SetZero(int option);
    int GetViewCount();
    CView* GetFirstView();
    CView* GetActiveView();
    // Numbers the view (the first free number in list order) and adds it.
    void AddView(CView* pView);
    // The close item of the views' frames' system menus gets flags (0 enabled, 1 greyed: then only
    // the first view's frame).
    void EnableClose(UINT flags);
    void CheckColorMode();
    // A new frame of the template, whose view takes m_strHiddenViewInfo; a message when none is made.
    void ShowDoc();
    // Destroys the views' frames; the document stays without views.
    void HideDoc();
    // Moves the frame of other's first view beside (or below) the frame of this one's first view.
    void PositionSideBySide(CLumwiseDoc* other);
    HRESULT DeleteCachedViewData();
    HRESULT get_ColorSchemes(IColorSchemeCollection** out);
    HRESULT get_ChannelStretches(IChannelStretchCollection** out);
    // Replaces the collection (null allowed); the views take the new colours.
    HRESULT put_ColorSchemes(IColorSchemeCollection* schemes);
    // Replaces the stretches (null refused) and sizes them to the channels.
    HRESULT put_ChannelStretches(IChannelStretchCollection* stretches);
    // Reads the channel colours of view 0 from the multi-channel scheme into m_varPseudoColors.
    void GetPseudoColorsFromColorScheme();
    void SetDate(int64_t time);
    BOOL HasRelatedTDDoc() const { return m_pTransmittedDoc != nullptr; }
    BOOL HasRelatedFLDoc() const { return m_aRelatedFlDocs.GetSize() > 0; }
    BOOL FindRelatedFLDoc(CLumwiseDoc* doc);
    BOOL AddRelatedFLDoc(CLumwiseDoc* doc);
    BOOL RemoveRelatedFLDoc(CLumwiseDoc* doc);
    void AddRelatedTDDoc(CLumwiseDoc* partner);
    void RemoveRelatedTDDoc(CLumwiseDoc* partner);
    void RemoveAllRelatedDocuments();
    BOOL SetZStackReference(int plane);
    int FindActiveRoi();

    // --- Info lines ---
    // Appends the document's lines: the axis form with the prefix, or the list form when flags
    // hold lw::kInfoMetaData, lw::kInfoViews or lw::kInfoSpots (InfoLine.h).
    void GetInfo(CString& text, const char* prefix, int flags);
    // Reads them back: time lw::kInfoReadViews reads the view lines only, lw::kInfoReadList the
    // list form, any other time the axis form (time is then the default date).
    void SetInfo(const CString& text, const char* prefix, CLongTime time, int flags);
    // The views' settings lines, through the save formats (lw::LumwiseDocHooks).
    void GetViewLines(CString& text, const char* prefix, int flags);
    void SetViewLines(const CString& text, const char* prefix, int flags);

    // --- ICS/IDS files ---
    // Writes the header to a temporary file beside path, which replaces path when complete; path
    // is cut at its last ".". 1 when written, 0 otherwise (the cause is the last error).
    int IcsWrite(char* path, int binary, int huygens, int viewFlags, int skipChannelScale);
    // The header of IcsWrite into an open save, which the caller commits (with the data files).
    void IcsWriteTo(lw::CSafeSave& save, const char* headerPath, int binary, int huygens, int viewFlags,
                    int skipChannelScale);
    // Reads the header at path (extension "ics") and, with readData, the data. 1 or 0 after a message.
    int IcsRead(const char* path, int readData);
    // Rewrites the header beside the data file (the listeners update their info first); FALSE
    // with the cause as the last error.
    BOOL UpdateIcsFile();
    // Rewrites the header beside the document's own data file with the profile's options; a
    // failure is shown (GUI thread) and gives FALSE.
    BOOL RewriteIcsHeader();
    // Writes the significant part of axes 1 up to axis - 1 of an addressable buffer (at most bytes),
    // contiguous runs in single writes; a failed write throws the file's exception.
    void WriteData(CFile* file, BYTE* data, int64_t bytes, int axis);

  protected:
    DECLARE_MESSAGE_MAP()

    // The hidden window's procedure.
    static LRESULT CALLBACK HiddenWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateHiddenWindow();
    void DestroyHiddenWindow();
    // Accumulation copy of the lines of range into m_pAccumDoc.
    void AccumulateLines(const CIndexRange& range);
    void RecomputeIncrements();
    BOOL ResizeOnThisThread(int type, int dims, int* sizes, char** labels, void* data, LONG mode);
    void DiagnoseStoreFailure(const CString& path, const int64_t* sizes, DWORD access);
    template <class F> void ForEachImageView(F&& f);
    // The collections follow the channel and view counts.
    void SizeColorCollections(bool schemes, bool stretches);
    void CreateStretchCollection();
    void ReleaseColorCollections();
};

template <class F> void CLumwiseDoc::ForEachImageView(F&& f)
{
    CSemLock lock(m_lockViews, CSemLock::eLockShared);
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        if (auto* view = dynamic_cast<lw::IImageView*>(GetNextView(pos)))
            f(view);
    }
}

// The unique temporary name "~qz<pid>_<hex><ext>" in the temporary folder (created as a temporary
// file of this process), or, with a name, folder/name<ext>.
LUMCORE_API CString GetTempPathName(const char* ext, const char* name);
// Removes from folder the temporary files ("~qz<pid>_<hex>...") of processes no longer running (a
// kill leaves its stores behind); every other file stays. The number removed.
LUMCORE_API int RemoveLeftTemporaryStores(const char* folder);
// The product's registry key (under HKEY_CURRENT_USER).
extern LUMCORE_API CString g_RegKeyPath;
// The display range of the document's pixel type: unsigned types 0 to 2^bits - 1 with the
// significant bits, the others from the pixel-type range table.
LUMCORE_API void GetLimits(CLumwiseDoc* doc, double& low, double& high);
LUMCORE_API bool CheckTmpDirWritable(const char* folder);
LUMCORE_API BOOL EnsureDirectory(const char* folder);

// The process-wide progress object given to the pixel stores.
LUMCORE_API HRESULT GetProgress(IProgress** out);
LUMCORE_API HRESULT SetProgress(IProgress* progress);
