// CProgressWnd: the progress window and its class.

#include "ProgressWnd.h"

#include "LumcoreModule.h"

#include "../../res/resource.h"
#include "com/comobj.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/tick.h"

#include <new>

CProgressWnd::CProgressWnd(const char* title) : CLwDialog(lw::LumcoreModule(), IDD_PROGRESS, nullptr)
{
    // If creation fails the object still exists, only without a window, and SetPercent then skips
    // the dialog. Updating the main window paints the area it has pending before the long work
    // starts.
    if (Create(IDD_PROGRESS, nullptr)) {
        SetWindowText(title ? title : "");
        // The template's text is a placeholder: nothing shows until the first percentage.
        if (m_text.m_hWnd)
            m_text.SetWindowText("");
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
            main->UpdateWindow();
    }
}

CProgressWnd::~CProgressWnd() = default;

void CProgressWnd::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS_BAR, m_bar);
    DDX_Control(pDX, IDC_PROGRESS_TEXT, m_text);
}

void CProgressWnd::PostNcDestroy()
{
    // The flag tells a later ExternalRelease that no window is left to destroy. A count of zero
    // means the last release started this destruction, so the object ends here and nothing may
    // touch it afterwards.
    m_bWindowGone = true;
    // The object goes with its window once nobody holds it; otherwise at the last release.
    if (m_dwRef.load() == 0)
        delete this;
}

void CProgressWnd::SetPercent(int percent)
{
    // The redraw paints at once, since a long operation on this thread may not return to the
    // message loop for some time.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        if (m_bar.m_hWnd)
            m_bar.SetPos(percent);
        CString text;
        text.Format("%d %%", percent);
        if (m_text.m_hWnd)
            m_text.SetWindowText(text);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    const DWORD now = ::GetTickCount();
    // The signed difference keeps working when the tick count wraps: now 0x10 against a due time
    // of 0xFFFFFFF0 gives 32, which is past due. Zero forces the first refresh. This part runs
    // even without a dialog window.
    if (static_cast<int32_t>(now - m_nNextRefresh) > 0 || m_nNextRefresh == 0) {
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
            main->UpdateWindow();
        m_nNextRefresh = now + 1000;
    }
}

HRESULT CProgressWnd::ExternalQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // Both parts forward their queries here, so asking either one for IUnknown yields the same
    // pointer, as COM's identity rule requires.
    if (iid == IID_IUnknown || iid == IID_IProgress)
        *object = static_cast<IProgress*>(&m_xProgress);
    else if (iid == IID_IDispatch)
        *object = static_cast<IDispatch*>(&m_xDispatch);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The reference is added only on success; the failing paths above leave the count alone.
    ExternalAddRef();
    return S_OK;
}

ULONG CProgressWnd::ExternalAddRef()
{
    return static_cast<ULONG>(m_dwRef.fetch_add(1) + 1);
}

ULONG CProgressWnd::ExternalRelease()
{
    // The new count is kept in a local variable because the object may be deleted before the
    // return.
    const LONG left = m_dwRef.fetch_sub(1) - 1;
    if (left == 0) {
        // With a live window, the object is not deleted directly: DestroyWindow leads to
        // PostNcDestroy, which finds the count at zero and deletes it.
        if (m_bWindowGone || !m_hWnd)
            delete this;
        else
            DestroyWindow();
    }
    return static_cast<ULONG>(left);
}

STDMETHODIMP CProgressWnd::XProgress::QueryInterface(REFIID iid, void** object)
{
    return m_owner.ExternalQueryInterface(iid, object);
}

STDMETHODIMP_(ULONG) CProgressWnd::XProgress::AddRef()
{
    return m_owner.ExternalAddRef();
}

STDMETHODIMP_(ULONG) CProgressWnd::XProgress::Release()
{
    return m_owner.ExternalRelease();
}

STDMETHODIMP CProgressWnd::XProgress::SetPercent(LONG percent)
{
    m_owner.SetPercent(static_cast<int>(percent));
    return S_OK;
}

STDMETHODIMP CProgressWnd::XDispatch::QueryInterface(REFIID iid, void** object)
{
    return m_owner.ExternalQueryInterface(iid, object);
}

STDMETHODIMP_(ULONG) CProgressWnd::XDispatch::AddRef()
{
    return m_owner.ExternalAddRef();
}

STDMETHODIMP_(ULONG) CProgressWnd::XDispatch::Release()
{
    return m_owner.ExternalRelease();
}

STDMETHODIMP CProgressWnd::XDispatch::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CProgressWnd::XDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    // GetTypeInfoCount reports none, so no index is valid.
    return DISP_E_BADINDEX;
}

STDMETHODIMP CProgressWnd::XDispatch::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids)
{
    // Each requested name is marked unknown, as callers may read the ids even after a failure.
    for (UINT i = 0; ids && i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CProgressWnd::XDispatch::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                             UINT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

namespace
{

// The class's creator: a new window titled "Work in Progress"; no aggregation.
HRESULT CreateProgressObject(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The output is already null here, so this and the later failures before the query leave no
    // stray pointer.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CProgressWnd* made = new (std::nothrow) CProgressWnd("Work in Progress");
    if (!made)
        return E_OUTOFMEMORY;
    // The new object starts with one reference. A successful query makes it two and the release
    // leaves the caller's one; after a failed query the same release drops it to zero and the
    // object goes away with its window.
    const HRESULT hr = made->ExternalQueryInterface(iid, object);
    made->ExternalRelease();
    return hr;
}

const lw::AutoClassEntry g_progressClass(CLSID_QzK7Progress, &CreateProgressObject, "Varnok.QzK7.Progress");

} // namespace
