// CLumwiseDoc: the data model, construction and destruction, metadata and small accessors.

#include "LumwiseDoc.h"
#include "DocUpperHooks.h"
#include "DocWindowMessages.h"

#include "Tintset/Tintset.h"
#include "VkSplash.h"
#include "VkString.h"

#include "com/comvariant.h"
#include "com/objbase.h"
#include "mfc/debug.h"
#include "mfc/winuser.h"
#include "win32/message.h"
#include "win32/thread.h"

#include <algorithm>
#include <cctype>

namespace
{

// The static local is built on first use, so a module that installs hooks during its own static
// initialisation still finds the object ready.
lw::LumwiseDocHooks& DocHooks()
{
    static lw::LumwiseDocHooks hooks;
    return hooks;
}

// The program installs them; until then a document saves and reads no view lines and keeps an
// unusable temporary folder.
const lw::ExpectedHook g_expectedHooks[] = {
    {"LumwiseDocHooks::getViews", [] { return DocHooks().getViews != nullptr; }},
    {"LumwiseDocHooks::setViews", [] { return DocHooks().setViews != nullptr; }},
    {"LumwiseDocHooks::chooseFolder", [] { return DocHooks().chooseFolder != nullptr; }},
};

constexpr char kHiddenClass[] = "CLumcoreHidden";

} // namespace

namespace lw
{

// As the only virtual function here that is neither pure nor inline, it gives the interface one
// out-of-line definition. ForEachImageView relies on the class's run-time type for its
// dynamic_cast.
IImageView::~IImageView() = default;

// Replaces the whole set, so a member left null in the argument switches that hook off. The old
// set is returned by value, and a caller can pass it back to restore it.
LumwiseDocHooks SetLumwiseDocHooks(const LumwiseDocHooks& hooks)
{
    LumwiseDocHooks old = DocHooks();
    DocHooks() = hooks;
    return old;
}

const LumwiseDocHooks& GetLumwiseDocHooks()
{
    return DocHooks();
}

} // namespace lw

IMPLEMENT_DYNCREATE(CLumwiseDoc, COleDocument)

CLumwiseDoc::CLumwiseDoc()
    : m_pSaveOptions(nullptr), m_nSaveFormat(0), m_nDataType(ptByte), m_nDims(0), m_pData(nullptr),
      m_nDataSize(0), m_nSigDataSize(0), m_pExternalData(nullptr), m_nExternalTag(0), m_hFileMapping(nullptr),
      m_nCloseLock(0), m_pMetaData(nullptr), m_dLimitMin(0.0), m_dLimitMax(255.0), m_dTypeStep(0.0),
      m_dDataMax(0.0), m_dDataMin(0.0), m_bMaxMinValid(FALSE), m_bStreamFile(0), m_nCloseLock2(0),
      m_pAccumDoc(nullptr), m_nPlane(0), m_nVolume(0), m_bFlushEarly(0), m_pBufferOwner(nullptr),
      m_pActiveView(nullptr), m_hHiddenWnd(nullptr), m_acqCtrlList(10), m_nChannelMask(-1), m_bAccumLink(1),
      m_pColorSchemes(nullptr), m_pStretches(nullptr), m_pDataHolder(nullptr), m_pRois(nullptr),
      m_bRecordClose(1), m_pDataDocument(nullptr), m_pViewsObject(nullptr), m_pSpotsObject(nullptr),
      m_bScriptedSave(0), m_bUnattended(0), m_bSaveMessage(1), m_bMappedFile(0), m_pDocOwner(nullptr),
      m_nAllowedLineModes(-1), m_pTransmittedDoc(nullptr), m_nTdLines(0), m_nFluoLines(0),
      m_nZStackReference(0)
{
    // An empty document is a single sample: every size and step is 1, so code that multiplies
    // sizes or divides by them works before the first Resize. A sample width of -1 means that none
    // is known, and InitializeMetaDataFromDefault then writes none.
    for (int i = 0; i < 6; ++i) {
        m_aSize[i] = 1;
        m_aIncr[i] = 1;
        m_aFillPos[i] = 0;
        m_aSigSize[i] = 1;
        m_strLabel[i] = lw::DefaultAxisLabel(i);
        m_pszDefaultUnit[i] = lw::DefaultAxisUnit(i);
        m_dOrigin[i] = 0.0;
        m_dScale[i] = 1.0;
        m_dSampleWidth[i] = -1.0;
    }
    ::InitializeCriticalSection(&m_csAccum);
    ::VariantInit(&m_varPseudoColors);
    EnableCompoundFile();
    m_date = CLongTime::GetCurrentLongTime();

    // A failure here is tolerated: m_pMetaData stays null, and the methods that use it test for
    // that. On success the document owns the reference that CoCreateInstance returned.
    IMetaData* metaData = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_MetaData, nullptr, CLSCTX_INPROC_SERVER, IID_IMetaData,
                                     reinterpret_cast<void**>(&metaData))))
        m_pMetaData = metaData;
    m_infoList.SetMetaData(m_pMetaData);

    CreateHiddenWindow();
    CreateStretchCollection();
    // Comes last, so the upper layer receives a document whose metadata, window and stretches have
    // already been set up.
    if (auto attach = lw::CheckedHook(lw::GetDocUpperHooks().attachDocumentObject,
                                      "DocUpperHooks::attachDocumentObject"))
        attach(this);
}

CLumwiseDoc::~CLumwiseDoc()
{
    // An exception must not leave a destructor, as that would end the program. It is shown in a
    // box instead, and the clean-up after the catch still runs.
    try {
        RemoveAllRelatedDocuments();
        // Cuts the back pointers of fluorescence documents that still name this one as their
        // partner, so none keeps a pointer to a destroyed document. One already linked to another
        // partner is left as it is.
        for (INT_PTR i = m_aRelatedFlDocs.GetSize() - 1; i >= 0; --i) {
            CLumwiseDoc* fl = m_aRelatedFlDocs[i];
            if (fl && fl->m_pTransmittedDoc == this)
                fl->m_pTransmittedDoc = nullptr;
        }
        m_aRelatedFlDocs.RemoveAll();
        // Observers hear of the end while the pixel store still exists, before it is released
        // below.
        m_dataEvents.FireDestroyed();
        if (auto detach = lw::CheckedHook(lw::GetDocUpperHooks().detachDocumentObject,
                                          "DocUpperHooks::detachDocumentObject"))
            detach(this);
        m_bufRefList.OnDestroyBuf();

        // Waits until nobody uses the shared buffer. For a document that borrows its buffer, the
        // owner link is cut under the root's lock, and its own lock is taken before the root's is
        // released, so there is no moment without a lock. Either way m_lockBuffer is held
        // exclusively afterwards, which is what the single release further down expects.
        CLumwiseDoc* root = GetRootDoc();
        root->m_lockBuffer.LockExclusive(INFINITE);
        if (root != this) {
            m_pBufferOwner = nullptr;
            m_lockBuffer.LockExclusive(INFINITE);
            root->m_lockBuffer.ReleaseExclusive();
        }
        // A copy, because the name is needed after the store has gone. When the document has no
        // name of its own, the store's is copied before Release, since that text may go with the
        // store.
        CString dataFile = m_strDataFile;
        if (m_pDataHolder) {
            const char* name = nullptr;
            if (dataFile.IsEmpty() && m_pDataHolder->GetFileName(&name) == S_OK && name)
                dataFile = name;
            // Releasing a store with a data file may take long (the file is flushed and closed).
            const bool splash = !dataFile.IsEmpty();
            if (splash) {
                CString text;
                // Shows the name without its folder: "/tmp/a.ids" gives "a.ids". Without a slash
                // ReverseFind returns -1, so Mid starts at 0 and keeps the whole name.
                text.Format("Deleting file %s",
                            static_cast<LPCTSTR>(dataFile.Mid(dataFile.ReverseFind('/') + 1)));
                SplashSetText(text);
                SplashSetAutoTickInterval(1000);
            }
            m_pDataHolder->Release();
            m_pDataHolder = nullptr;
            if (splash) {
                SplashSetAutoTickInterval(0);
                SplashSetText("");
            }
        }
        m_lockBuffer.ReleaseExclusive();
        // Only files this process made as temporary go; a user's file that looks so stays.
        if (!dataFile.IsEmpty() && lw::IsTemporaryDataFile(dataFile)) {
            // Deleted only after the store was released, so that the store no longer holds the
            // file open.
            lw::DeleteTemporaryDataFile(dataFile);
            CString lower = dataFile;
            lower.MakeLower();
            // Pixels in an .ids file have their header beside them in an .ics file. The extension
            // is compared in lower case but the rest of the name keeps its case: "Run.IDS" leads
            // to "Run.ics". The header must itself be registered as temporary before it goes.
            if (lower.Right(4) == ".ids") {
                CString ics = dataFile.Left(dataFile.GetLength() - 4) + ".ics";
                if (lw::IsTemporaryDataFile(ics))
                    lw::DeleteTemporaryDataFile(ics);
            }
        }
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
    // The parts that the save formats, the template and the views made for this document.
    if (m_pSaveOptions) {
        // The type is only declared here, so the layer that made the object has to delete it. The
        // same holds for the image information and the info page below.
        if (auto free =
                lw::CheckedHook(lw::GetDocUpperHooks().deleteSaveOptions, "DocUpperHooks::deleteSaveOptions"))
            free(m_pSaveOptions);
        m_pSaveOptions = nullptr;
    }
    if (m_pImageInfo) {
        if (auto free =
                lw::CheckedHook(lw::GetDocUpperHooks().deleteImageInfo, "DocUpperHooks::deleteImageInfo"))
            free(m_pImageInfo);
        m_pImageInfo = nullptr;
    }
    if (m_pInfoPage) {
        if (auto free =
                lw::CheckedHook(lw::GetDocUpperHooks().deleteInfoPage, "DocUpperHooks::deleteInfoPage"))
            free(m_pInfoPage);
        m_pInfoPage = nullptr;
    }
    // The window goes before the members that its message handlers use.
    DestroyHiddenWindow();
    ReleaseColorCollections();
    ::DeleteCriticalSection(&m_csAccum);
    ::VariantClear(&m_varPseudoColors);
    // The info list lets go of the metadata first, so it never holds a pointer whose reference the
    // document has already given up.
    m_infoList.SetMetaData(nullptr);
    if (m_pMetaData)
        m_pMetaData->Release();
    m_pMetaData = nullptr;
}

// --- The hidden window ---

void CLumwiseDoc::CreateHiddenWindow()
{
    // All documents share one window class, registered once per process even when several are made
    // at the same time. The extra window bytes hold the document pointer that HiddenWndProc reads
    // back.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &CLumwiseDoc::HiddenWndProc;
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.lpszClassName = kHiddenClass;
        ::RegisterClassA(&wc);
    });
    // A message-only window: it only carries requests of other threads to this one.
    m_hHiddenWnd =
        ::CreateWindowExA(0, kHiddenClass, "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, this);
}

void CLumwiseDoc::DestroyHiddenWindow()
{
    // Clears the window's document pointer first, so a message that still arrives no longer
    // reaches the document. Then it empties the queue of invalidate messages: with wParam 1 the
    // message owns its CIndexRange, which would leak if the window were destroyed with the message
    // still queued.
    if (!m_hHiddenWnd)
        return;
    ::SetWindowLongPtrA(m_hHiddenWnd, 0, 0);
    MSG msg;
    while (::PeekMessageA(&msg, m_hHiddenWnd, lw::docwnd::kInvalidate, lw::docwnd::kInvalidate,
                          PM_REMOVE | PM_NOYIELD)) {
        if (msg.wParam == 1)
            delete reinterpret_cast<CIndexRange*>(msg.lParam);
    }
    ::DestroyWindow(m_hHiddenWnd);
    m_hHiddenWnd = nullptr;
}

// Runs on the thread that created the window, which is how other threads get work done there. The
// document pointer is passed in at creation and kept in the extra bytes at offset 0.
LRESULT CALLBACK CLumwiseDoc::HiddenWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        ::SetWindowLongPtrA(hWnd, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    auto* doc = reinterpret_cast<CLumwiseDoc*>(::GetWindowLongPtrA(hWnd, 0));
    // Null for messages that arrive before WM_CREATE and again once DestroyHiddenWindow has
    // cleared the slot. A range handed over with wParam 1 is still owned by the message and must
    // be freed here.
    if (!doc) {
        if (message == lw::docwnd::kInvalidate && wParam == 1)
            delete reinterpret_cast<CIndexRange*>(lParam);
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_COMMAND:
        return doc->OnHiddenCommand(wParam, lParam);
    case lw::docwnd::kBufRefMessage:
        return doc->OnBufRefMsg(reinterpret_cast<CBufRefItem*>(wParam), lParam);
    case lw::docwnd::kRefreshDate:
        // The message carries no date: the one stored when it is handled is passed on, so a later
        // change made before then is included.
        doc->SetDate(static_cast<long long>(doc->m_date));
        return 0;
    case lw::docwnd::kSpotsSwitch:
        // A switch of the spots manager that a release on another thread asked for.
        if (doc->m_pRois) {
            if (auto enable = lw::CheckedHook(lw::GetDocUpperHooks().enableSpotsAverage,
                                              "DocUpperHooks::enableSpotsAverage"))
                enable(doc->m_pRois, lParam != 0);
        }
        return 0;
    case lw::docwnd::kSpots:
        // The spots manager hands its queued events to the scriptable Spots object itself, on the
        // thread that releases its lock: nothing waits here.
        return 0;
    case lw::docwnd::kInvalidate:
        doc->OnWmInvalidate(static_cast<int>(wParam), reinterpret_cast<CIndexRange*>(lParam));
        return 0;
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

LRESULT CLumwiseDoc::OnBufRefMsg(CBufRefItem* item, LONG_PTR value)
{
    return m_bufRefList.OnBufRefMsg(item, value);
}

// --- Metadata ---

HRESULT CLumwiseDoc::get_MetaData(IMetaData** out)
{
    // The caller receives its own reference and must release it. A null out is accepted, and *out
    // becomes null when the document has no metadata; the result is S_OK in each case.
    if (out) {
        *out = m_pMetaData;
        if (m_pMetaData)
            m_pMetaData->AddRef();
    }
    return S_OK;
}

HRESULT CLumwiseDoc::put_MetaData(IMetaData* metaData)
{
    if (metaData == m_pMetaData)
        return S_OK;
    // The new object is referenced before the old one is released, in case the old one holds the
    // last reference to it. Null is allowed and leaves the document without metadata.
    if (metaData)
        metaData->AddRef();
    if (m_pMetaData)
        m_pMetaData->Release();
    m_pMetaData = metaData;
    // The info list keeps its own pointer and has to follow each change of the document's.
    m_infoList.SetMetaData(m_pMetaData);
    return S_OK;
}

// Copies the axis fields into the metadata object: sizes under ID 3, numeric positions under 4,
// sample widths under 5 and position texts under 6. Indexed values count from 1, hence j + 1.
void CLumwiseDoc::InitializeMetaDataFromDefault()
{
    if (!m_pMetaData)
        return;
    for (int a = 0; a < 6; ++a) {
        m_pMetaData->put_ConstantValueByID(3, a, CComVariant(m_aSize[a]));
        const int size = m_aSize[a];
        // A scale of 0 marks an axis whose positions are listed one by one. Texts win over
        // numbers, and a list counts only if it covers the whole axis. If neither does, the linear
        // form is written with step 0.
        if (m_dScale[a] == 0.0 && m_aPositionText[a].GetSize() >= size) {
            for (int j = 0; j < size; ++j)
                m_pMetaData->put_IndexedValueByID(6, a, j + 1,
                                                  CComVariant(static_cast<LPCTSTR>(m_aPositionText[a][j])));
        } else if (m_dScale[a] != 0.0 || m_aPosition[a].GetSize() < size) {
            // The scale is the length of the whole axis, so the step is scale / size: 100.0 over
            // 400 samples gives 0.25. An axis of size 0 gets step 0 instead of a division by zero.
            m_pMetaData->SetLinearValueByID(4, a, m_dOrigin[a], size ? m_dScale[a] / size : 0.0);
        } else {
            for (int j = 0; j < size; ++j)
                m_pMetaData->put_IndexedValueByID(4, a, j + 1, CComVariant(m_aPosition[a][j]));
        }
        // A positive width applies to the whole axis. Zero means a width per sample, or, if that
        // list is too short, the axis step, 0.25 in the example above. A negative width writes
        // nothing.
        if (m_dSampleWidth[a] > 0.0) {
            m_pMetaData->put_ConstantValueByID(5, a, CComVariant(m_dSampleWidth[a]));
        } else if (m_dSampleWidth[a] == 0.0) {
            if (m_aSampleWidth[a].GetSize() >= size) {
                for (int j = 0; j < size; ++j)
                    m_pMetaData->put_IndexedValueByID(5, a, j + 1, CComVariant(m_aSampleWidth[a][j]));
            } else if (m_dScale[a] != 0.0 && size) {
                m_pMetaData->put_ConstantValueByID(5, a, CComVariant(m_dScale[a] / size));
            }
        }
    }
}

BOOL CLumwiseDoc::UnitsComparable(const CString& a, const CString& b)
{
    // Two different index units also count as comparable, such as the default units of axes 2 and
    // 3.
    return a == b || (IsIndexUnit(a) && IsIndexUnit(b));
}

BOOL CLumwiseDoc::IsIndexUnit(const CString& unit)
{
    // Starts at axis 2: axis 0 holds the bits of a sample and the default unit of axis 1 is not an
    // index unit. The match is exact, including case.
    for (int a = 2; a < 6; ++a) {
        if (unit == lw::DefaultAxisUnit(a))
            return TRUE;
    }
    return FALSE;
}

BOOL CLumwiseDoc::HasScaling()
{
    // An axis without calibration has a scale equal to its size, that is a step of 1, an origin of
    // 0 and its default unit. With 512 samples a scale of 512.0 is unscaled, while 51.2 (step 0.1)
    // counts as scaling. One deviating axis is enough.
    for (int a = 2; a < 6; ++a) {
        if (m_dScale[a] != m_aSize[a] || m_dOrigin[a] != 0.0 || m_strUnit[a] != m_pszDefaultUnit[a])
            return TRUE;
    }
    return FALSE;
}

const CString& CLumwiseDoc::GetLastPathName() const
{
    // Returns a reference to a member, so it is valid only while the document lives and changes
    // when that path is set again.
    return m_strLastPathName.IsEmpty() ? m_strPathName : m_strLastPathName;
}

void CLumwiseDoc::SetTitle(LPCTSTR lpszTitle)
{
    CDocument::SetTitle(lpszTitle);
}

void CLumwiseDoc::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    // CString members take no part in the null case: a null path is stored as empty text, while
    // the base class still receives the pointer as given.
    m_strFilePath = lpszPathName ? lpszPathName : "";
    CDocument::SetPathName(lpszPathName, FALSE);
    // The library's template keeps its own recent-file list.
    if (bAddToMRU && lpszPathName && *lpszPathName) {
        if (auto add =
                lw::CheckedHook(lw::GetDocUpperHooks().addToRecentFiles, "DocUpperHooks::addToRecentFiles"))
            add(lpszPathName);
    }
}

BOOL CLumwiseDoc::IsModified()
{
    return m_bModifiedFlag.load();
}

void CLumwiseDoc::SetModifiedFlag(BOOL bModified)
{
    // Goes to the document's own atomic flag, not to the base class's, so that worker threads may
    // set it. Read it through IsModified.
    m_bModifiedFlag = bModified;
}

void CLumwiseDoc::SetAcqCtrl(CAcqCtrl* ctrl)
{
    // Duplicates are not checked: a control added twice needs two calls of RemoveAcqCtrl, which
    // takes out the first match and ignores an unknown one.
    m_acqCtrlList.AddTail(ctrl);
}

void CLumwiseDoc::RemoveAcqCtrl(CAcqCtrl* ctrl)
{
    if (POSITION pos = m_acqCtrlList.Find(ctrl))
        m_acqCtrlList.RemoveAt(pos);
}

CAcqCtrl* CLumwiseDoc::GetAcqCtrl()
{
    // The head is the control that was added earliest among those still listed.
    return m_acqCtrlList.IsEmpty() ? nullptr : m_acqCtrlList.GetHead();
}

// Counts up the digits at the end of the text, keeping leading zeros: "Scan009" becomes "Scan010".
// A text without final digits gets a 1: "Scan" becomes "Scan1".
void CLumwiseDoc::IncrementTitleNumber(CString& text)
{
    if (text.IsEmpty()) {
        text = "1";
        return;
    }
    int end = text.GetLength();
    int start = end;
    // The cast is needed because isdigit is undefined for negative values, which a plain char
    // above 127 may have.
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
        --start;
    if (start == end) {
        text += "1";
        return;
    }
    std::string s = static_cast<LPCTSTR>(text);
    int i = end - 1;
    // Adds one from the right. "Scan199" turns both nines into 0 and the 1 into 2, giving
    // "Scan200". In "Scan99" the loop runs past the first digit, leaving "Scan00" and i below
    // start, so a 1 is inserted: "Scan100". Plain "99" becomes "00".
    for (; i >= start; --i) {
        if (s[static_cast<size_t>(i)] != '9') {
            ++s[static_cast<size_t>(i)];
            break;
        }
        s[static_cast<size_t>(i)] = '0';
    }
    // The carry passed the first digit: a text of digits only wraps to zeros.
    if (i < start && start > 0)
        s = s.substr(0, static_cast<size_t>(start)) + '1' + s.substr(static_cast<size_t>(start));
    text = s.c_str();
}
