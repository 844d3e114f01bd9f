// The colour-scheme hosting pages: a collection of the test makes a dialog object of the test
// whose ITintsetPage notes what the page hands it.

#include "ViewMessages.h"
#include "ViewSheetTestUtil.h"

#include "IdsDoc.h"
#include "SchemePages.h"
#include "ViewBars.h"
#include "ViewInfoPage.h"
#include "ViewProps.h"

#include <string>
#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Workbench;

// The dialog object: IDispatch and ITintsetPage on one reference count.
struct TestDialog : IDispatch, ITintsetPage {
    // The first reference stands for the test's own object on the stack. Release never deletes, so
    // a count back at 1 shows that the page has given up what it held.
    ULONG refs = 1;
    HWND parent = nullptr;
    // The start values are ones the tests never expect, so a call that was not made shows up as a
    // mismatch.
    int mode = -99, viewIndex = -1, channels = -1;
    // Neither 0 nor -1, the two values the tests expect here.
    BOOL integer = 7;
    bool stretches = false, document = false;
    HWND notify = nullptr;
    UINT message = 0;
    int stackEnable = -99, stackPlanes = -1;
    double alpha = -1;
    int refreshes = 0, updates = 0;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        // The object has two COM bases at different addresses, so each interface needs its own
        // cast before it goes into the void pointer. IUnknown always gets the IDispatch side,
        // which keeps the object's identity the same for every caller.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch))
            *out = static_cast<IDispatch*>(this);
        else if (IsEqualIID(iid, IID_ITintsetPage))
            *out = static_cast<ITintsetPage*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ++refs;
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(CreateSchemeDialog)() override
    {
        // The page's RefreshPage is seen through this call, hence the name of the counter.
        ++refreshes;
        return S_OK;
    }
    STDMETHOD_(HWND, CreateDialog)(HWND p) override
    {
        // Only the parent is noted; no window is made, and the caller gets null.
        parent = p;
        return nullptr;
    }
    STDMETHOD(SetColorScheme)(IDispatch*) override { return S_OK; }
    STDMETHOD(SetColorSchemes)(IDispatch*) override { return S_OK; }
    STDMETHOD(SetChannelStretches)(IDispatch* s) override
    {
        // Only the presence of the object is noted, so no reference is taken.
        stretches = s != nullptr;
        return S_OK;
    }
    STDMETHOD(SetViewInfo)(LONG index, LONG count, BOOL integerData) override
    {
        viewIndex = index;
        channels = count;
        // Stored as it came, without turning it into a bool, because the tests tell -1 from other
        // true values.
        integer = integerData;
        return S_OK;
    }
    STDMETHOD(SetCallback)(HWND window, UINT msg) override
    {
        notify = window;
        message = msg;
        return S_OK;
    }
    STDMETHOD(OnUpdateData)() override
    {
        ++updates;
        return S_OK;
    }
    STDMETHOD(SetDocument)(IDispatch* d) override
    {
        document = d != nullptr;
        return S_OK;
    }
    STDMETHOD(SetTDPage)(BOOL) override { return S_OK; }
    STDMETHOD(SetBlendingMode)(LONG m) override
    {
        mode = m;
        return S_OK;
    }
    STDMETHOD(SetTDZStack)(BOOL enable, LONG planes, LONG, LONG) override
    {
        // The last two arguments are not recorded, so the tests say nothing about them.
        stackEnable = enable;
        stackPlanes = planes;
        return S_OK;
    }
    STDMETHOD(SetBlendingValue)(double a) override
    {
        alpha = a;
        return S_OK;
    }
};

// The variable arguments are the parameter types, which lets one macro serve methods of any
// length. Output parameters are left untouched, so a caller must go by the returned code.
#define STUB(name, ...)                                                                                      \
    STDMETHOD(name)(__VA_ARGS__) override                                                                    \
    {                                                                                                        \
        return E_NOTIMPL;                                                                                    \
    }

// A collection that makes the test's dialog; everything else is refused or ignored.
struct TestCollection : IColorSchemeCollection {
    ULONG refs = 1;
    // Must be set before a page asks for its control, as CreateControl uses it without a check.
    TestDialog* dialog = nullptr;
    LONG dialogType = -1;
    int controls = 0;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        // One chain of bases leads to all three interfaces, so unlike in the dialog the same
        // pointer serves for each.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, IID_IColorSchemeCollection)) {
            *out = this;
            ++refs;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STUB(GetTypeInfoCount, UINT*)
    STUB(GetTypeInfo, UINT, LCID, ITypeInfo**)
    STUB(GetIDsOfNames, REFIID, LPOLESTR*, UINT, LCID, DISPID*)
    STUB(Invoke, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
    STUB(get_Item, LONG, IColorScheme**)
    STUB(put_Item, LONG, IColorScheme*)
    STUB(get__NewEnum, IUnknown**)
    STUB(get_Count, LONG*)
    STUB(put_Count, LONG)
    STUB(AddItem, IColorScheme*)
    STUB(RemoveItem, LONG)
    STUB(get_ActiveColorSchemeIndex, LONG, LONG*)
    STUB(put_ActiveColorSchemeIndex, LONG, LONG)
    STUB(AddToBitmap, sAddToBitmapArgs*)
    STUB(Clone, IColorSchemeCollection**)
    STDMETHOD(put_ChannelCount)(LONG) override { return S_OK; }
    STUB(get_ChannelCount, LONG*)
    STUB(get_ViewCount, LONG*)
    STDMETHOD(put_ViewCount)(LONG) override { return S_OK; }
    STDMETHOD(CreateControl)(LONG_PTR parent, IDispatch** out) override
    {
        if (!out)
            return E_POINTER;
        // Counts the requests, which lets the tests tell a newly made dialog from one that was
        // kept.
        ++controls;
        // The parent window arrives as an integer and is passed to the dialog, where the test can
        // compare it with the page's window.
        dialog->CreateDialog(reinterpret_cast<HWND>(parent));
        // The returned pointer carries a reference that the caller must release, as COM asks of
        // output parameters.
        dialog->AddRef();
        *out = dialog;
        return S_OK;
    }
    STUB(GetViewColorScheme, LONG, LONG, IViewColorScheme**)
    STUB(get_ShareActiveScheme, ColorSchemeShareOptions*)
    STUB(put_ShareActiveScheme, ColorSchemeShareOptions)
    STUB(get_ShareChannelStretch, ColorSchemeShareOptions*)
    STUB(put_ShareChannelStretch, ColorSchemeShareOptions)
    STUB(get_Visible, LONG, LONG, LONG*)
    STUB(put_Visible, LONG, LONG, LONG)
    STUB(get_OverloadIndicator, VARIANT_BOOL*)
    STUB(put_OverloadIndicator, VARIANT_BOOL)
    STUB(FindColorScheme, const IID*, IUnknown**)
    STUB(ColorSchemeIndex, IColorScheme*, LONG*)
    STUB(get_ActiveColorScheme, LONG, IColorScheme**)
    STUB(FindColorSchemeById, BSTR, LONG*)
    STUB(get_DarkLevelIndicator, VARIANT_BOOL*)
    STUB(put_DarkLevelIndicator, VARIANT_BOOL)
    STUB(get_DialogType, LONG*)
    STDMETHOD(put_DialogType)(LONG type) override
    {
        dialogType = type;
        return S_OK;
    }
};

TEST(ViewSchemePages, TheColorPageHostsTheCollectionsDialog)
{
    struct Case {
        int type;
        BOOL integer;
    };
    for (const Case c : {Case{ptByte, -1}, Case{ptFloat, 0}}) {
        Workbench bench;
        TestDialog dialog;
        TestCollection schemes;
        schemes.dialog = &dialog;
        // The first size is the bits per sample: 8 for bytes and 8 * 4 = 32 for floats. The second
        // gives the two channels that the dialog must be told of.
        DocPtr doc = MakeDoc(c.type, {8 * (c.type == ptFloat ? 4 : 1), 2, 40, 30});
        ASSERT_TRUE(doc);
        // Set before the view opens, so that the collection is already there when the view's pages
        // are made.
        doc->put_ColorSchemes(&schemes);
        CLumwiseView* view = bench.Open(doc.get());
        ASSERT_NE(view, nullptr);
        // The sheet is given up first, because the page index set below is meant to take effect on
        // the next activation.
        view->SetActive(FALSE);
        // Opening the view may already have made a control, so the later counts are relative to
        // this one.
        const int made = schemes.controls;
        view->m_nPageIndex = 1; // the scheme page after the document's Info page
        view->SetActive(TRUE);
        EXPECT_EQ(schemes.controls, made + 1);
        CNewColorSchemeDlg* page = view->m_pColorSchemePage;
        ASSERT_NE(page, nullptr);
        CViewProps* sheet = CLumwiseView::m_pSheet;
        ASSERT_EQ(sheet->GetPageCount(), 3);
        EXPECT_EQ(sheet->GetPage(0), doc->m_pInfoPage);
        EXPECT_EQ(sheet->GetPage(1), page);
        EXPECT_EQ(sheet->GetActiveIndex(), 1);
        ASSERT_TRUE(page->m_hWnd);
        // The colour page asks for dialog type 0; the transmitted page further down asks for type
        // 1.
        EXPECT_EQ(schemes.dialogType, 0);
        EXPECT_EQ(dialog.parent, page->m_hWnd);
        EXPECT_EQ(dialog.mode, 0);
        EXPECT_EQ(dialog.channels, 2);
        EXPECT_EQ(dialog.integer, c.integer) << c.type;
        EXPECT_TRUE(dialog.stretches);
        EXPECT_EQ(dialog.notify, view->m_hWnd);
        EXPECT_EQ(dialog.message, lw::viewwnd::kColorCallback);
        EXPECT_EQ(dialog.refs, 3u); // the page's control and page interface

        page->SetMode(2);
        EXPECT_EQ(dialog.mode, 2);
        page->RefreshPage();
        EXPECT_EQ(dialog.refreshes, 1);

        // Giving the sheet up releases the dialog; showing the page again makes a new one.
        view->SetActive(FALSE);
        EXPECT_FALSE(page->m_hWnd);
        EXPECT_EQ(dialog.refs, 1u);
        // Without a dialog both calls must do nothing: the refresh count stays at 1 and the update
        // count at 0.
        page->RefreshPage();
        page->UpdateControls();
        EXPECT_EQ(dialog.refreshes, 1);
        EXPECT_EQ(dialog.updates, 0);
        view->SetActive(TRUE);
        EXPECT_EQ(schemes.controls, made + 2);
        // The new dialog is told mode 2 again, so the page itself keeps the mode while it has no
        // dialog.
        EXPECT_EQ(dialog.mode, 2);
        EXPECT_EQ(dialog.refs, 3u);
        view->SetActive(FALSE);
        // The collection and the dialog live on the stack of this loop pass, so the document lets
        // go of them before they end. The final count shows that no reference is left.
        doc->put_ColorSchemes(nullptr);
        bench.main->DestroyWindow();
        EXPECT_EQ(dialog.refs, 1u);
    }
}

TEST(ViewSchemePages, ThePageStaysEmptyWithoutAPageInterface)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    // Made directly and never put on a sheet, so it has neither a window nor a dialog.
    CNewColorSchemeDlg page(view);
    page.RefreshPage(); // never shown: nothing to refresh
    EXPECT_EQ(page.m_pPage, nullptr);
    // The flag comes from the view's byte document even without a dialog; a page with no view, as
    // below, answers 0.
    EXPECT_EQ(page.IntegerData(), -1);
    CNewColorSchemeDlg lost(nullptr);
    EXPECT_EQ(lost.IntegerData(), 0);
}

TEST(ViewSchemePages, TheTransmittedPageHostsThePartnersDialog)
{
    struct Case {
        const char* unit;
        int enable, planes;
    };
    // The units differ only in case: "um" turns the stack on with the partner's 12 planes, while
    // "UM" is not taken as the same unit and leaves it off with 1 plane.
    for (const Case c : {Case{"um", 1, 12}, Case{"UM", 0, 1}}) {
        Workbench bench;
        TestDialog mainDialog, partnerDialog;
        TestCollection mainSchemes, partnerSchemes;
        mainSchemes.dialog = &mainDialog;
        partnerSchemes.dialog = &partnerDialog;
        DocPtr doc = MakeDoc(ptByte, {8, 2, 40, 30});
        // The partner shares the 40 x 30 picture but differs in type, channels and planes, so
        // values taken from the wrong document would show.
        DocPtr partner = MakeDoc(ptWord, {16, 1, 40, 30, 12});
        partner->m_strUnit[4] = c.unit;
        doc->put_ColorSchemes(&mainSchemes);
        partner->put_ColorSchemes(&partnerSchemes);
        CLumwiseView* view = bench.Open(doc.get());
        ASSERT_NE(view, nullptr);
        view->SetActive(FALSE);
        // A plain pointer that owns nothing: partner must outlive its use here, and the link is
        // cleared before the end of the pass. It is set while the view is inactive, so that the
        // next activation builds the extra page.
        doc->m_pTransmittedDoc = partner.get();
        view->m_nAlphaState = 1;
        view->m_dAlpha = 0.25;
        view->m_nPageIndex = -1; // as on the view's first activation
        view->SetActive(TRUE);
        CViewProps* sheet = CLumwiseView::m_pSheet;
        // Info, colour, transmitted and view pages: the first of them is shown first.
        ASSERT_EQ(sheet->GetPageCount(), 4);
        EXPECT_EQ(sheet->GetActiveIndex(), 0);
        CTransmittedDataDlg* page = view->m_pTransmittedPage;
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(sheet->GetPage(2), page);
        // Activation showed page 0, so the test turns to the transmitted page before it looks at
        // that page's window and dialog.
        sheet->SetActivePage(2);
        ASSERT_TRUE(page->m_hWnd);
        EXPECT_EQ(partnerSchemes.dialogType, 1);
        EXPECT_EQ(partnerDialog.mode, 1);
        EXPECT_DOUBLE_EQ(partnerDialog.alpha, 0.25);
        EXPECT_EQ(partnerDialog.stackEnable, c.enable) << c.unit;
        EXPECT_EQ(partnerDialog.stackPlanes, c.planes);
        // One channel is the partner's count; the main document has two.
        EXPECT_EQ(partnerDialog.channels, 1);
        EXPECT_EQ(partnerDialog.integer, -1) << "the flag of the related document on first display";
        // Overwritten so that the -1 checked next can only come from a new SetViewInfo call.
        partnerDialog.integer = 7;
        page->RefreshViewInfo();
        EXPECT_EQ(partnerDialog.integer, -1) << "and after a resize";
        EXPECT_EQ(partnerDialog.message, lw::viewwnd::kColorCallbackTD);
        page->SetStack(TRUE, 12, 2, 3);
        // SetStack passes TRUE on as -1, the COM form of true, whereas the first display passed 1.
        EXPECT_EQ(partnerDialog.stackEnable, -1);
        // The transmitted-light page goes; the colour-scheme page stays.
        view->SetActive(FALSE);
        // Deleting a page does not by itself clear the view's pointer, so the null expected next
        // means that the page's destructor signs off from its view.
        delete view->m_pTransmittedPage;
        EXPECT_EQ(view->m_pTransmittedPage, nullptr);
        EXPECT_NE(view->m_pColorSchemePage, nullptr);
        // The links to the partner and to both collections are cut before the main window goes,
        // while all the objects they point to still exist.
        doc->m_pTransmittedDoc = nullptr;
        doc->put_ColorSchemes(nullptr);
        partner->put_ColorSchemes(nullptr);
        bench.main->DestroyWindow();
    }
}

} // namespace
