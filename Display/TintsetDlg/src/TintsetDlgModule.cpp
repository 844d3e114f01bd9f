// The library's module: its resource handle, the class table and type library it enters while
// loaded, the creator exports, the notification target and the dialogs' window base.

#include "DialogClasses.h"
#include "DialogObject.h"

#include "com/objbase.h"
#include "mfc/CWinApp.h"
#include "win32/debug.h"
#include "win32/module.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace lw::tintsetdlg
{

HINSTANCE DialogModule()
{
    // Looks up the module by the address of this very function, so the result is the library's own
    // handle and not that of the program that loaded it. The lookup runs once.
    static const HINSTANCE module = GetModuleOfAddress(reinterpret_cast<const void*>(&DialogModule));
    return module;
}

// Switches MFC's resource handle for the lifetime of the object. The old handle is saved in the
// initialiser, before the body replaces it, so nested uses unwind in the right order.
CDialogResources::CDialogResources() : m_previous(AfxGetResourceHandle())
{
    AfxSetResourceHandle(DialogModule());
}

CDialogResources::~CDialogResources()
{
    AfxSetResourceHandle(m_previous);
}

LRESULT CNotifyTarget::Deliver(HWND self, WPARAM value, int code) const
{
    // Paints what is pending in the sender first, because a receiver that takes long over the
    // notification would otherwise leave it stale.
    if (self && ::IsWindow(self))
        ::UpdateWindow(self);
    if (!m_hWnd)
        return 0;
    // Codes below 100 are posted and answer 0 at once; from 100 on they are sent, so the caller
    // waits and gets the receiver's result. Code 99 is thus queued, while 100 is handled before
    // the return.
    if (code < 100) {
        ::PostMessageA(m_hWnd, m_uMsg, value, static_cast<LPARAM>(code));
        return 0;
    }
    return ::SendMessageA(m_hWnd, m_uMsg, value, static_cast<LPARAM>(code));
}

const GUID& TypeLibraryId()
{
    return LIBID_TintsetDlg;
}

const DialogClass* FindDialogClassByCreator(const char* creator)
{
    // Entries without a creator name are skipped before strcmp, which must not be given null. The
    // match is exact, including case, and the result points into the table, so the caller does not
    // free it.
    for (size_t i = 0; i < kDialogClassCount; ++i)
        if (kDialogClasses[i].creator && std::strcmp(kDialogClasses[i].creator, creator) == 0)
            return &kDialogClasses[i];
    return nullptr;
}

namespace
{

// Says on the debugger output when the library goes: the first object made here is the last one
// destroyed, the last made the first.
struct UnloadNote {
    // Only the pointer is kept, so the text must outlive static destruction, as a string literal
    // does.
    const char* text;
    ~UnloadNote() { OutputDebugStringA(text); }
};
// Its place ahead of g_classTable and g_typeLibrary matters: moved below them, it would report the
// end before they are gone.
const UnloadNote g_terminated{"TINTSETDLG.DLL Terminated!\n"};

// The classes that are built join the process's class table while the library is loaded.
struct ClassTable {
    // Held by pointer so that an entry's address stays the same when the vector grows.
    std::vector<std::unique_ptr<AutoClassEntry>> entries;
    ClassTable()
    {
        for (size_t i = 0; i < kDialogClassCount; ++i)
            if (kDialogClasses[i].create)
                entries.push_back(std::make_unique<AutoClassEntry>(
                    *kDialogClasses[i].clsid, kDialogClasses[i].create, kDialogClasses[i].progId));
    }
};
// Built during static initialisation, so kDialogClasses must be usable by then.
const ClassTable g_classTable;

const TypeLibDesc& TypeLibrary()
{
    static const TypeLibDesc& lib = []() -> const TypeLibDesc& {
        TypeLibBuilder builder =
            DescribeLibrary("TintsetDlg", LIBID_TintsetDlg, 1, 0).Help("TintsetDlg 1.0 Type Library");
        // Interfaces go in before the classes that name them as their default. A class without a
        // create function is still described, but without the flag that marks it as creatable.
        for (size_t i = 0; i < kDialogClassCount; ++i)
            std::move(builder).Add(kDialogClasses[i].itf());
        for (size_t i = 0; i < kDialogClassCount; ++i)
            std::move(builder).Add(static_cast<const CoClassDesc&>(
                DescribeClass(kDialogClasses[i].name, *kDialogClasses[i].clsid,
                              kDialogClasses[i].create ? TYPEFLAG_FCANCREATE : 0)
                    .Default(kDialogClasses[i].itf())));
        return static_cast<const TypeLibDesc&>(std::move(builder));
    }();
    return lib;
}
const AutoTypeLibrary g_typeLibrary(TypeLibrary());
const UnloadNote g_terminating{"TINTSETDLG.DLL Terminating!\n"};

// The common body of the exports. The output is cleared before the lookup, so each failure after
// the null check leaves a null pointer behind. Since 0 is also returned when no object came out,
// callers must test the pointer as well.
LONG CreateByExport(const char* creator, IDispatch** ppDisp)
{
    if (!ppDisp)
        return E_POINTER;
    *ppDisp = nullptr;
    const DialogClass* c = FindDialogClassByCreator(creator);
    if (!c || !c->create) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return E_NOTIMPL;
    }
    // A dialog that cannot hand out IDispatch leaves the pointer null; the answer is still 0.
    c->create(nullptr, IID_IDispatch, reinterpret_cast<void**>(ppDisp));
    return 0;
}

} // namespace

// --- CTintsetDialog ---

IMPLEMENT_DYNAMIC(CTintsetDialog, CVkDialog)

BEGIN_MESSAGE_MAP(CTintsetDialog, CVkDialog)
END_MESSAGE_MAP()

CTintsetDialog::CTintsetDialog(UINT nIDTemplate, CWnd* pParentWnd, BOOL bEmbedded)
    : CVkDialog(nIDTemplate, pParentWnd), m_bEmbedded(bEmbedded), m_nTemplate(nIDTemplate)
{
}

CTintsetDialog::~CTintsetDialog() = default;

BOOL CTintsetDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_nTemplate = nIDTemplate;
    // Goes through the overload taking a name, so the switch to this library's resources is
    // written only once. The cast keeps the low 16 bits, the size of a resource id.
    return Create(MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate)), pParentWnd);
}

BOOL CTintsetDialog::Create(const char* lpszTemplateName, CWnd* pParentWnd)
{
    // The template ids also exist in other libraries: this library's own come first.
    CDialogResources own;
    return CVkDialog::Create(lpszTemplateName, pParentWnd);
}

INT_PTR CTintsetDialog::DoModal()
{
    // Stays in force until the dialog closes, so resources loaded through MFC's handle during the
    // modal loop also come from this library first.
    CDialogResources own;
    return CVkDialog::DoModal();
}

void CTintsetDialog::GrowToHold(HWND child)
{
    if (!m_hWnd || !child || !::IsWindow(child))
        return;
    CRect inner, client, window;
    ::GetWindowRect(child, &inner);
    ScreenToClient(&inner);
    GetClientRect(&client);
    // In client coordinates, a child ending at 200 in a client area 180 wide gives 200 + 1 - 180 =
    // 21, leaving one pixel to spare. Negative differences become 0, so the window never shrinks.
    const int wider = std::max(0, static_cast<int>(inner.right) + 1 - client.right);
    const int taller = std::max(0, static_cast<int>(inner.bottom) + 1 - client.bottom);
    if (!wider && !taller)
        return;
    GetWindowRect(&window);
    // The frame keeps its thickness, so adding the client shortfall to the outer size enlarges the
    // client area by that amount.
    SetWindowPos(nullptr, 0, 0, window.Width() + wider, window.Height() + taller,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CTintsetDialog::PreTranslateMessage(MSG* pMsg)
{
    // For an embedded page, Enter and Escape must not become the page's own OK or Cancel.
    // Returning FALSE leaves the key unhandled here, so it can go on to the windows around it.
    if (m_bEmbedded && pMsg->message == WM_KEYDOWN &&
        (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        return FALSE;
    return CVkDialog::PreTranslateMessage(pMsg);
}

void CTintsetDialog::OnOK()
{
    // Still needed beside the key filter, since an OK command can arrive by other ways. MFC's
    // default would end the dialog, which merely hides a modeless one and would leave a gap in its
    // host.
    if (m_bEmbedded)
        return;
    CVkDialog::OnOK();
}

void CTintsetDialog::OnCancel()
{
    if (m_bEmbedded)
        return;
    CVkDialog::OnCancel();
}

} // namespace lw::tintsetdlg

using lw::tintsetdlg::CreateByExport;

extern "C" {

// Each export passes its own name as the search key, so renaming one also means changing the
// creator text in the class table.
LONG CreateLutColorDlg(IDispatch** ppDisp)
{
    return CreateByExport("CreateLutColorDlg", ppDisp);
}
LONG CreateTintColorDlg(IDispatch** ppDisp)
{
    return CreateByExport("CreateTintColorDlg", ppDisp);
}
LONG CreateSchemeDlg(IDispatch** ppDisp)
{
    return CreateByExport("CreateSchemeDlg", ppDisp);
}
LONG CreateSchemeTDDlg(IDispatch** ppDisp)
{
    return CreateByExport("CreateSchemeTDDlg", ppDisp);
}
LONG CreateTrueColorDlg(IDispatch** ppDisp)
{
    return CreateByExport("CreateTrueColorDlg", ppDisp);
}
LONG CreateWfcColorDlg(IDispatch** ppDisp)
{
    return CreateByExport("CreateWfcColorDlg", ppDisp);
}
}
