// The dialog object base: one reference count for every interface, IOleWindow, the dispatch table
// that calls the page methods, the notification protocol (posted below 100, sent from 100), the
// window's life against the object's, and the keyboard rule of embedded dialogs.

#include "DialogObject.h"
#include "DialogTestUtil.h"

#include "resource.h"

#include "com/combstr.h"
#include "com/comvariant.h"

namespace
{

using namespace tintsetdlg_test;
using lw::tintsetdlg::CColorHost;
using lw::tintsetdlg::CDialogObject;
using lw::tintsetdlg::CNotifyTarget;
using lw::tintsetdlg::CTintsetDialog;

// Checks the dialog object base with a small probe page that records what it is given. The tests
// follow its reference count and window lifetime, its calls by name and number, and the way a
// notification travels from CColorHost or Notify through CNotifyTarget to the host window's
// notices. Nothing is delivered until SetCallback has named a window and message, and posted codes
// show up only after pumping. This counter goes up in the probe's constructor and down in its
// destructor, so zero after the last release proves that the object was freed.
int g_probesAlive = 0;

// The least dialog object: the intensity scaling template, embedded, noting what the page gets.
class CProbeDlg : public CTintsetDialog, public CDialogObject<CProbeDlg, ILutColorDlg>
{
  public:
    CProbeDlg() : CTintsetDialog(IDD_COLOR_SCALING, nullptr, TRUE) { ++g_probesAlive; }
    ~CProbeDlg() override { --g_probesAlive; }
    // A failed Create gives a null handle, which the tests check for before they use the window.
    STDMETHOD_(HWND, CreateDialog)(HWND parent) override
    {
        return Create(IDD_COLOR_SCALING, CWnd::FromHandle(parent)) ? m_hWnd : nullptr;
    }
    STDMETHOD(SetChannelStretches)(IDispatch*) override { return S_OK; }
    STDMETHOD(SetViewInfo)(LONG index, LONG channels, BOOL integer) override
    {
        view = index;
        count = channels;
        integerData = integer;
        return S_OK;
    }
    STDMETHOD(SetCallback)(HWND window, UINT message) override
    {
        notify.Set(window, message);
        return S_OK;
    }
    STDMETHOD(OnUpdateData)() override { return S_OK; }
    // Passes the current m_hWnd on each call and hands back what Deliver returns: 0 for the posted
    // code in these tests, the host's answer for a sent one.
    LRESULT Notify(WPARAM value, int code) { return notify.Deliver(m_hWnd, value, code); }

    // The starting values are ones no test passes: -1 for the numbers, and 7, which is neither
    // TRUE nor FALSE. Finding 2, 3 and 0 afterwards therefore proves that the call arrived with
    // its arguments in the right places.
    LONG view = -1, count = -1;
    BOOL integerData = 7;
    CNotifyTarget notify;
};

using DialogObjectTest = DialogTest;

TEST_F(DialogObjectTest, AllInterfacesShareOneCountAndTheWindowComesWithCreateDialog)
{
    CHostWindow host;
    auto* probe = new CProbeDlg;
    CComPtr<IDispatch> disp;
    // Attach takes over the reference the new object starts with instead of adding one. The inner
    // cast picks the IDispatch that belongs to the ILutColorDlg dispatch implementation.
    disp.Attach(static_cast<IDispatch*>(static_cast<lw::DispatchImpl<ILutColorDlg>*>(probe)));
    CComPtr<ITintsetPage> page;
    ASSERT_EQ(disp->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)), S_OK);
    CComPtr<IOleWindow> window;
    ASSERT_EQ(page->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)), S_OK);
    CComPtr<IUnknown> a, b;
    window->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    page->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // COM identity: asking any interface of one object for IUnknown must give the same pointer,
    // here reached once from the window interface and once from the page interface.
    EXPECT_EQ(a, b);
    CComPtr<IUnknown> none;
    // The probe implements ILutColorDlg, so asking for the other dialog interface must fail rather
    // than return a pointer of the wrong type.
    EXPECT_EQ(disp->QueryInterface(IID_ISchemeDlg, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

    // Starts as a non-null dummy, so the null read below shows that GetWindow wrote its result.
    // Before CreateDialog it succeeds with a null window instead of returning an error.
    HWND hwnd = reinterpret_cast<HWND>(1);
    EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
    EXPECT_EQ(hwnd, nullptr);
    const HWND made = page->CreateDialog(host.m_hWnd);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(::GetParent(made), host.m_hWnd);
    EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
    EXPECT_EQ(hwnd, made);

    // The last release destroys the window that is still there and frees the object.
    a.Release();
    b.Release();
    window.Release();
    page.Release();
    disp.Release();
    EXPECT_FALSE(::IsWindow(made));
    EXPECT_EQ(g_probesAlive, 0);
}

TEST_F(DialogObjectTest, TheObjectOutlivesItsHostsWindow)
{
    auto* host = new CHostWindow;
    CComPtr<ITintsetPage> page;
    page.Attach(static_cast<ITintsetPage*>(new CProbeDlg));
    const HWND made = page->CreateDialog(host->m_hWnd);
    ASSERT_NE(made, nullptr);
    delete host; // its children go with it
    EXPECT_FALSE(::IsWindow(made));
    // The window is gone but page still holds its reference, so the object must go on accepting
    // calls that need no window.
    EXPECT_EQ(page->SetViewInfo(1, 2, TRUE), S_OK);
    page.Release();
    EXPECT_EQ(g_probesAlive, 0);
}

// The dispatch methods are found by name without regard to case, numbered by their position, and
// do what the page methods of the same name do.
TEST_F(DialogObjectTest, TheDispatchTableCallsThePageMethods)
{
    auto* probe = new CProbeDlg;
    CComPtr<IDispatch> disp;
    disp.Attach(static_cast<IDispatch*>(static_cast<lw::DispatchImpl<ILutColorDlg>*>(probe)));
    struct Name {
        const char16_t* name;
        DISPID id;
    };
    // The ids are fixed numbers that callers may use directly, as the Invoke below does with 5, so
    // moving a method in the table breaks them. The lower-case setviewinfo must still find id 5.
    for (const Name& n : {Name{u"CreateDialog", 1}, Name{u"setviewinfo", 5}, Name{u"SetCallback", 6},
                          Name{u"OnUpdateData", 7}, Name{u"SetDocument", 8}, Name{u"SetBlendingValue", 12}}) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(n.name)};
        DISPID id = 0;
        EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, n.id);
    }
    // A name that is not in this dialog's table must be refused, not mapped to some other id.
    LPOLESTR chooserOnly[] = {const_cast<LPOLESTR>(u"CreateSchemeDialog")};
    DISPID id = 0;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, chooserOnly, 1, 0, &id), DISP_E_UNKNOWNNAME);

    // SetViewInfo(2, 3, False): arguments in reverse order.
    CComVariant args[3];
    // The last parameter sits in args[0] and the first in args[2], so index 2 ends up in view,
    // count 3 in count and VARIANT_FALSE in integerData.
    args[0].vt = VT_BOOL;
    args[0].boolVal = VARIANT_FALSE;
    args[1] = static_cast<LONG>(3);
    args[2] = static_cast<LONG>(2);
    DISPPARAMS params{args, nullptr, 3, 0};
    CComVariant result;
    EXPECT_EQ(disp->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(probe->view, 2);
    EXPECT_EQ(probe->count, 3);
    EXPECT_EQ(probe->integerData, 0);
    // The page method's HRESULT comes back to the caller as a VT_I4 value, so S_OK reads as 0.
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 0);
    // The same through the page interface.
    CComPtr<ITintsetPage> page;
    disp->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page));
    page->SetViewInfo(2, 3, FALSE);
    EXPECT_EQ(probe->view, 2);
    EXPECT_EQ(probe->count, 3);
    EXPECT_EQ(probe->integerData, 0);
}

TEST_F(DialogObjectTest, CodesBelowHundredArePostedTheOthersSent)
{
    CHostWindow host;
    CComPtr<ITintsetPage> page;
    auto* probe = new CProbeDlg;
    page.Attach(static_cast<ITintsetPage*>(probe));
    ASSERT_NE(page->CreateDialog(host.m_hWnd), nullptr);

    // Without SetCallback nothing is delivered.
    EXPECT_EQ(probe->Notify(5, 3), 0);
    EXPECT_EQ(probe->Notify(0, 101), 0);
    PumpUntil(Settled());
    EXPECT_TRUE(host.notices.empty());

    page->SetCallback(host.m_hWnd, CHostWindow::kMessage);
    // Code 3 goes out first, yet 101 is received first: the posted message waits in the queue
    // while the sent one calls the host's window procedure directly. That is why notices[0] is 101
    // and notices[1] is 3.
    EXPECT_EQ(probe->Notify(static_cast<WPARAM>(-1), 3), 0);
    EXPECT_TRUE(host.notices.empty()) << "a posted code arrives later";
    const LRESULT answer = probe->Notify(static_cast<WPARAM>(-1), 101);
    ASSERT_EQ(host.notices.size(), 1u) << "a sent code arrives before Notify returns";
    // The host answers 101 with the address of its limits array, so the answer of a sent code
    // travels back through Deliver as a pointer.
    EXPECT_EQ(answer, reinterpret_cast<LRESULT>(host.limits));
    EXPECT_EQ(host.notices[0].code, 101);
    // Only pumping lets the queued code 3 reach the host.
    ASSERT_TRUE(PumpUntil([&] { return host.notices.size() == 2; }));
    EXPECT_EQ(host.notices[1].code, 3);
    EXPECT_EQ(host.notices[1].value, static_cast<WPARAM>(-1));
}

TEST_F(DialogObjectTest, TheColorHostSendsEachMemberAsItsCode)
{
    CHostWindow host;
    CComPtr<ITintsetPage> page;
    auto* probe = new CProbeDlg;
    page.Attach(static_cast<ITintsetPage*>(probe));
    ASSERT_NE(page->CreateDialog(host.m_hWnd), nullptr);
    page->SetCallback(host.m_hWnd, CHostWindow::kMessage);
    const CColorHost view(probe->notify, probe->m_hWnd);

    double pair[2] = {1.0, 2.0};
    int mode = 0;
    CComVariant list;
    int key = 0;
    // Pointer arguments travel as the WPARAM itself, so the table compares addresses and not
    // contents.
    const auto at = [](const void* p) { return reinterpret_cast<WPARAM>(p); };
    // Each row holds a call, the WPARAM it must carry and its code. The host really acts on some
    // of them: code 102 copies 1.0 and 2.0 from pair into limits, and code 104 then overwrites
    // pair with 0 and 65535. The later rows still hold because pair's address stays the same.
    const struct {
        std::function<void()> call;
        WPARAM value;
        LPARAM code;
    } cases[] = {
        {[&] { view.Changed(&key); }, at(&key), 0},
        {[&] { view.ChangedAll(); }, static_cast<WPARAM>(-1), 0},
        {[&] { view.Edited(&key); }, at(&key), 1},
        {[&] { view.BestFit(-1); }, static_cast<WPARAM>(-1), 2},
        {[&] { view.Reset(2); }, 2, 3},
        {[&] { view.BestSaturation(1); }, 1, 4},
        {[&] { view.TakePseudoColors(); }, 0, 5},
        {[&] { view.RefreshPages(); }, 0, 6},
        {[&] { view.DisplayRange(); }, static_cast<WPARAM>(-1), 101},
        {[&] { view.SetDisplayRange(pair); }, at(pair), 102},
        {[&] { view.ApplyToAllViews(&key); }, at(&key), 103},
        {[&] { view.FullRange(pair); }, at(pair), 104},
        {[&] { view.ChannelPlace(pair); }, at(pair), 105},
        {[&] { view.ChannelList(&list); }, at(&list), 106},
        {[&] { view.ChannelsInNanometres(); }, 0, 107},
        {[&] { view.ShowChannel(3); }, 3, 108},
        {[&] { view.DisplayMode(&mode); }, at(&mode), 109},
        {[&] { view.CurrentChannel(); }, 0, 110},
        {[&] { view.SetAlpha(40); }, 40, 200},
        {[&] { view.SetBlending(2); }, 2, 201},
        {[&] { view.SetRelatedPlane(5); }, 5, 202},
        {[&] { view.SyncRelatedScheme(); }, 0, 203},
        {[&] { view.SetRelatedStackMode(1); }, 1, 205},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that the single notice found below belongs to this call.
        host.notices.clear();
        c.call();
        if (c.code < 100)
            EXPECT_TRUE(host.notices.empty()) << c.code << " is posted";
        // A posted code arrives during this pumping; a sent one is already in the list, so the
        // condition holds from the start.
        ASSERT_TRUE(PumpUntil([&] { return !host.notices.empty(); })) << c.code;
        ASSERT_EQ(host.notices.size(), 1u) << c.code;
        EXPECT_EQ(host.notices[0].code, c.code);
        EXPECT_EQ(host.notices[0].value, c.value) << c.code;
    }

    // The queries give the view's answers back typed.
    EXPECT_EQ(view.DisplayRange(), host.limits);
    // Answers 3 for code 110 and 1 for code 107, to show that one query passes the number on while
    // the other turns it into a truth value. The next handler answers 0 to everything, which must
    // read as false and as a null range.
    host.onNotice = [](WPARAM, LPARAM code) -> LRESULT { return code == 110 ? 3 : code == 107 ? 1 : 0; };
    EXPECT_EQ(view.CurrentChannel(), 3);
    EXPECT_TRUE(view.ChannelsInNanometres());
    host.onNotice = [](WPARAM, LPARAM) -> LRESULT { return 0; };
    EXPECT_FALSE(view.ChannelsInNanometres());
    EXPECT_EQ(view.DisplayRange(), nullptr);

    // Without a target nothing goes anywhere and the queries answer nothing.
    const CNotifyTarget none;
    const CColorHost unset(none, probe->m_hWnd);
    host.notices.clear();
    EXPECT_EQ(unset.DisplayRange(), nullptr);
    EXPECT_EQ(unset.CurrentChannel(), 0);
    unset.BestFit(-1);
    // BestFit would be posted, so the queue must run until it settles before an empty list proves
    // anything.
    PumpUntil(Settled());
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(DialogObjectTest, EnterAndEscapeDoNotCloseAnEmbeddedDialog)
{
    CHostWindow host;
    CComPtr<ITintsetPage> page;
    auto* probe = new CProbeDlg;
    page.Attach(static_cast<ITintsetPage*>(probe));
    const HWND made = page->CreateDialog(host.m_hWnd);
    ASSERT_NE(made, nullptr);
    const HWND edit = ::GetDlgItem(made, IDC_DARK_LEVEL);
    ASSERT_NE(edit, nullptr);
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
        // The message is addressed to the edit inside the dialog. A false result means that the
        // dialog has not consumed the key, so normal dispatch can still bring Enter or Escape to
        // the edit.
        MSG msg{edit, WM_KEYDOWN, key, 1, 0, {}};
        EXPECT_FALSE(probe->PreTranslateMessage(&msg)) << "the key goes on to the edit";
    }
    ::SendMessageA(made, WM_COMMAND, IDOK, 0);
    ::SendMessageA(made, WM_COMMAND, IDCANCEL, 0);
    // The two commands above are what a dialog's OK and Cancel send. A page embedded in a host
    // must survive both with its window still attached to the object.
    EXPECT_TRUE(::IsWindow(made));
    EXPECT_EQ(probe->m_hWnd, made);
}

} // namespace
