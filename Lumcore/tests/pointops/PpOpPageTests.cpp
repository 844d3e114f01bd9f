// The "Point Operation" page: the destination it makes, runs once and continuously, constants,
// the operator list and the choices it refuses.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DocTestUtil.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "PPOp.h"
#include "PpOpPage.h"
#include "PpTestUtil.h"
#include "SaveFormat.h"
#include "VkRecorder.h"
#include "VkWndUtils.h"

#include "../../res/resource.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>

using namespace lw::test;

namespace
{

// Walks the global list and compares internal names such as "add", not the list captions such as
// "add (+)". The result still belongs to the list; it is null when no entry matches, which Open
// checks and the direct CPpOpPage constructions do not.
CPpOp* OpNamed(const char* name)
{
    POSITION pos = g_OperationList.GetHeadPosition();
    while (pos) {
        // GetNext also advances pos, so it is called once per pass. An entry of another class
        // casts to null and is skipped.
        auto* op = dynamic_cast<CPpOp*>(g_OperationList.GetNext(pos));
        if (op && op->m_strName == name)
            return op;
    }
    return nullptr;
}

// Documents made here belong to the template and go with it in TearDown. Pages do not: one still
// in its own sheet ends with that sheet, one that has left the sheet must be deleted by the test.
class PpOpPageTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzPpOpPage"};
    CMDIFrameWnd* main = nullptr;
    lw::LumcoreViewHooks savedViews;
    // The registry is released only by whoever made it (the test program's environment, kept
    // across repeated rounds, or this fixture).
    bool registeredHere = false;

    void SetUp() override
    {
        main = new CMDIFrameWnd;
        ASSERT_TRUE(
            main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1200, 900)));
        app.m_pMainWnd = main;
        lw::LumcoreViewHooks views;
        views.viewClass = RUNTIME_CLASS(CLumwiseView);
        views.frameClass = RUNTIME_CLASS(CMDIChildWnd);
        views.activeView = [] { return g_pActiveView; };
        // With these three hooks empty, no page enters the shared view-properties sheet. A test
        // that wants to see such a call replaces one of them with a recording lambda, and TearDown
        // puts the earlier hooks back.
        views.insertPage = [](CPropertyPage*, int) {};
        views.addPage = [](CPropertyPage*) {};
        views.removePage = [](CPropertyPage*) {};
        savedViews = lw::SetLumcoreViewHooks(views);
        IdsDocCreateTemplate(nullptr);
        // The flag is taken before registering, because afterwards the list is no longer empty and
        // would tell nothing.
        registeredHere = g_OperationList.IsEmpty();
        if (registeredHere)
            RegisterPpOps();
        // The profile outlasts a single test, and SetToZeroPriorityAndContinuous leaves a 1 here,
        // so each test starts from 0.
        lw::TheAppProfile().WriteProfileInt("View", "UpdateDuringEnable", 0);
    }

    void TearDown() override
    {
        // The flag is static and would reach into later tests, so it is set only around the
        // closing of the documents.
        CSaveAll::m_bSaveNone = TRUE;
        if (CIdsDocTemplate* tmpl = IdsDocGetTemplate())
            tmpl->CloseAllDocuments(FALSE);
        CSaveAll::m_bSaveNone = FALSE;
        // Pending work has to drain before the operators, the frame and the template go, since
        // pages hold pointers to their operators.
        PumpUntil(Settled());
        if (registeredHere)
            DeletePpOps();
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        IdsDocTerminate();
        lw::SetLumcoreViewHooks(savedViews);
    }

    // Makes a document of one channel, x samples wide and y lines high, already filled through
    // Fill. Returns null when the creation fails, so callers assert on the result.
    static CLumwiseDoc* Doc(const char* name, int type, int x, int y, double base)
    {
        int sizes[6] = {-1, 1, x, y, 1, 1};
        CLumwiseDoc* doc = IdsDocCreateDocument(name, type, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        if (doc)
            Fill(doc, base);
        return doc;
    }

    // Value base + x + 10 y at (x, y), announced to the document's observers.
    static void Fill(CLumwiseDoc* doc, double base)
    {
        ForEachSample(doc, true, [&](BYTE* p, int, int x, int y, int, int) {
            PutValue(p, doc->m_nDataType, base + x + 10 * y);
        });
        // The range starts cleared and ends at the document's size on all six axes, so the whole
        // document is reported. This call is what makes a continuous run compute again after the
        // data have changed.
        CIndexRange all;
        all.Clear(0);
        for (int a = 0; a < 6; ++a)
            all.m_end[a] = doc->m_aSigSize[a];
        doc->OnInvalidate(&all, 0);
    }

    // Visits every sample and keeps the one of channel 0 at (x, y). A position outside the
    // document gives 0, the same as a sample that is 0, so expected values other than 0 are the
    // stronger check.
    static double At(CLumwiseDoc* doc, int x, int y)
    {
        double v = 0;
        ForEachSample(doc, false, [&](BYTE* p, int c, int px, int py, int, int) {
            if (c == 0 && px == x && py == y)
                v = GetValue(p, doc->m_nDataType);
        });
        return v;
    }

    // The page as the Data menu opens it: in its own "Point Operation" sheet.
    CPpOpPage* Open(const char* name)
    {
        // Null means an unknown operator, a page of another class or a sheet that could not be
        // shown; in the last case the page is deleted here, as no sheet will do it.
        CPpOp* op = OpNamed(name);
        if (!op)
            return nullptr;
        auto* page = dynamic_cast<CPpOpPage*>(op->CreatePropPage());
        if (page && !page->ShowInOwnSheet()) {
            delete page;
            return nullptr;
        }
        return page;
    }
};

TEST_F(PpOpPageTest, AddOfTwoDocumentsOnceIntoANewDestination)
{
    CLumwiseDoc* a = Doc("a", ptByte, 4, 3, 1);
    CLumwiseDoc* b = Doc("b", ptByte, 5, 2, 100);
    ASSERT_TRUE(a && b);
    // The activeView hook returns this global, which makes b the active document and so source 1,
    // although a was created first.
    g_pActiveView = dynamic_cast<CLumwiseView*>(b->GetFirstView());
    // The Data menu's command opens the page in its own sheet, source 1 the active document and
    // source 2 the last other one.
    CPpOpPage* page = nullptr;
    lw::PpOpHooks hooks = lw::GetPpOpHooks();
    const lw::PpOpHooks saved = hooks;
    static CWnd* s_made;
    // A static is initialized only once per process, so a repeated run needs this reset. The
    // statics exist because the hook is a plain function pointer and its lambda can't capture.
    s_made = nullptr;
    static auto* s_create = saved.createPage;
    hooks.createPage = [](CPpOp* op) { return s_made = s_create(op); };
    lw::SetPpOpHooks(hooks);
    // The Data menu's "Add".
    EXPECT_EQ(lw::DataMenuFunc(32786, nullptr), 1);
    lw::SetPpOpHooks(saved);
    page = dynamic_cast<CPpOpPage*>(s_made);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->m_hWnd);
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page->m_src1), b);
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page->m_src2), a);

    // SendMessage returns only after the handler has finished, so the destination and the frame
    // count can be checked right away.
    page->SendMessage(WM_COMMAND, IDC_PAGE_ONCE, 0);
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->GetTitle(), "add 1");
    EXPECT_EQ(dst->m_nDataType, ptFloat);
    // The destination takes the larger size on each axis: 4 x 3 and 5 x 2 give 5 x 3.
    EXPECT_EQ(dst->m_aSigSize[2], 5);
    EXPECT_EQ(dst->m_aSigSize[3], 3);
    // The point (1, 1) lies inside both sources: 111 from b plus 12 from a gives 123.
    EXPECT_EQ(At(dst, 1, 1), (100 + 1 + 10) + (1 + 1 + 10));
    EXPECT_EQ(page->m_nFrame, 1);
    EXPECT_FALSE(page->HasWorker());
    EXPECT_EQ(page->GetDlgItemInt(IDC_ACC_COUNT, nullptr, FALSE), 1u);

    // Saves a picture of the sheet only when the variable names a directory; the checks do not
    // depend on it.
    if (const char* dir = std::getenv("QZ_UI_DUMP")) {
        if (CWnd* sheet = page->GetParent()) {
            QImage picture = lw::WidgetOfWindow(sheet->m_hWnd)->grab().toImage();
            picture.save(QString::fromStdString(std::string(dir) + "/ppop_page.png"), "PNG");
        }
    }

    // A second destination is "add 2"; Close in the own sheet makes none.
    page->m_dst.Detach();
    // With the destination detached the page makes a new one. The document "add 1" is still open,
    // so the next free number is 2.
    page->NewDstDoc();
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page->m_dst)->GetTitle(), "add 2");
    page->m_dst.Detach();
    page->SendMessage(WM_COMMAND, IDC_PAGE_CANCEL, 0);
    PumpUntil(Settled());
    EXPECT_FALSE(IdsDocGetTemplate()->FindDoc("add 3"));
}

// "New" opens File New with the source's type and sizes, although the document being made is the
// active one by the time the dialog opens.
TEST_F(PpOpPageTest, NewProposesTheSourcesTypeAndSizes)
{
    CLumwiseDoc* source = Doc("cells", ptWord, 6, 4, 0);
    ASSERT_TRUE(source);
    g_pActiveView = dynamic_cast<CLumwiseView*>(source->GetFirstView());
    CPpOpPage* page = Open("copy");
    ASSERT_TRUE(page);
    page->m_src1.Attach(source);
    static int s_type, s_width, s_height;
    s_type = s_width = s_height = -1;
    // The callback is set up before the command, because the dialog runs inside the SendMessage
    // below and that call returns only once the dialog has closed. The callback reads the proposed
    // values and then cancels.
    WhenShown("New DataDocument", [](HWND dialog) {
        // The selection index counts from 0 and the data types in this list from 1, hence the
        // added 1.
        s_type = static_cast<int>(SendDlgItemMessageA(dialog, IDC_FNEW_TYPE, CB_GETCURSEL, 0, 0)) + 1;
        s_width = static_cast<int>(GetDlgItemInt(dialog, IDC_FNEW_SIZE2, nullptr, FALSE));
        s_height = static_cast<int>(GetDlgItemInt(dialog, IDC_FNEW_SIZE3, nullptr, FALSE));
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    page->SendMessage(WM_COMMAND, IDC_PPOP_NEW, 0);
    EXPECT_EQ(s_type, ptWord);
    EXPECT_EQ(s_width, 6);
    EXPECT_EQ(s_height, 4);
    EXPECT_FALSE(static_cast<CLumwiseDoc*>(page->m_dst)) << "cancelled: no destination";
    page->SendMessage(WM_COMMAND, IDC_PAGE_CANCEL, 0);
    PumpUntil(Settled());
}

TEST_F(PpOpPageTest, EnableRunsContinuouslyAndFollowsTheSource)
{
    CLumwiseDoc* a = Doc("a", ptWord, 4, 3, 1);
    ASSERT_TRUE(a);
    CPpOpPage* page = Open("add");
    ASSERT_TRUE(page);
    page->m_src1.Attach(a);
    // No second document is attached, so this constant is the second operand. UpdateData(FALSE)
    // then carries it into the controls, so a later read of them does not bring back the old
    // value.
    page->m_dConst2 = 1000;
    page->UpdateData(FALSE);
    // The command message alone does not toggle the box as a click would, so the check is set
    // first.
    page->m_btnEnable.SetCheck(1);
    page->SendMessage(WM_COMMAND, IDC_PAGE_ENABLE, 0);
    PumpUntil(Settled());
    // The sheet closed; the page lives on with its run.
    EXPECT_FALSE(page->m_hWnd);
    EXPECT_TRUE(page->m_bContinuous);
    ASSERT_TRUE(page->IsRunning());
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->m_nDataType, ptWord);
    ASSERT_TRUE(PumpUntil([&] { return page->m_nFrame >= 1; }, 5000));
    EXPECT_EQ(At(dst, 2, 1), 1000 + 1 + 2 + 10);

    // The count is read before Fill, since the run may finish its next pass before Fill returns
    // and a later reading would miss it.
    const int before = page->m_nFrame;
    Fill(a, 50);
    ASSERT_TRUE(PumpUntil([&] { return page->m_nFrame > before; }, 5000));
    // A raised frame count does not yet mean that the run is at rest, so the sample is read only
    // once it is idle: 1000 + 50 + 2 + 10 = 1062.
    ASSERT_TRUE(page->WaitIdle(10000));
    EXPECT_EQ(At(dst, 2, 1), 1000 + 50 + 2 + 10);
    EXPECT_TRUE(page->IsRunning());

    // Activating the destination's view brings the page into the view-properties sheet.
    static CPropertyPage* s_added;
    s_added = nullptr;
    lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
    views.addPage = [](CPropertyPage* p) { s_added = p; };
    lw::SetLumcoreViewHooks(views);
    dst->m_bufRefList.OnActivateView(1, 1);
    EXPECT_EQ(s_added, static_cast<CPropertyPage*>(page));

    // The run is stopped before the page is deleted. Its sheet is already gone, so nothing else
    // would delete the page.
    page->OnCheckGo();
    EXPECT_FALSE(page->HasWorker());
    delete page;
}

// One operator with its second constant, and the destination type expected for a byte source.
struct ConstantCase {
    const char* op;
    double constant;
    int type;
};

TEST_F(PpOpPageTest, ConstantsDecideTheDestinationType)
{
    CLumwiseDoc* a = Doc("a", ptByte, 3, 2, 1);
    ASSERT_TRUE(a);
    // A whole constant added to bytes gives words, a fractional one gives floats, and "copy"
    // ignores the second constant and keeps bytes.
    for (const ConstantCase& c : {ConstantCase{"add", 5, ptWord}, ConstantCase{"add", 5.5, ptFloat},
                                  ConstantCase{"copy", 5.5, ptByte}}) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.constant));
        // This page has no window and lives on the stack, so the handler is called directly
        // instead of through a message.
        CPpOpPage page(OpNamed(c.op));
        page.m_src1.Attach(a);
        page.m_dConst2 = c.constant;
        page.OnButtonOnce();
        CLumwiseDoc* dst = page.m_dst;
        ASSERT_TRUE(dst);
        EXPECT_EQ(dst->m_nDataType, c.type);
        // The first letter tells "add" from "copy". The source holds 13 at (2, 1), so the cases
        // expect 18, 18.5 and 13.
        const double expected = c.op[0] == 'a' ? 1 + 2 + 10 + c.constant : 1 + 2 + 10;
        EXPECT_EQ(At(dst, 2, 1), c.type == ptWord ? std::trunc(expected) : expected);
    }
    // Without a first source, the first constant decides.
    CPpOpPage page(OpNamed("copy"));
    page.m_dConst1 = 7;
    page.NewDstDoc();
    ASSERT_TRUE(static_cast<CLumwiseDoc*>(page.m_dst));
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page.m_dst)->m_nDataType, ptWord);
}

TEST_F(PpOpPageTest, OperatorListAndRefusedChoices)
{
    CLumwiseDoc* a = Doc("a", ptByte, 3, 2, 1);
    int sizes[6] = {-1, 1, 3, 2, 1, 1};
    // The quote in the title checks that the message box shows the name as it is, while the
    // recorder doubles it.
    CLumwiseDoc* z = IdsDocCreateDocument("we\"ird", ptComplex, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(a && z);
    CPpOpPage* page = Open("add");
    ASSERT_TRUE(page && page->m_hWnd);
    // The operations that need their own pages are not offered.
    ASSERT_EQ(page->m_cbOperator.GetCount(), 6);
    CString text;
    page->m_cbOperator.GetLBText(1, text);
    EXPECT_EQ(text, "add (+)");
    EXPECT_EQ(page->m_cbOperator.FindStringExact(-1, "Kalman (+=)"), CB_ERR);
    EXPECT_TRUE(page->GetDlgItem(IDC_PPOP_SRC2)->IsWindowVisible());

    // Choosing "copy" hides the second operand.
    page->m_cbOperator.SetCurSel(0);
    // SetCurSel sends no notification, so the test sends the one that a user's choice would cause.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PPOP_OPERATOR, CBN_SELENDOK),
                      reinterpret_cast<LPARAM>(page->m_cbOperator.m_hWnd));
    EXPECT_EQ(page->m_pOp, OpNamed("copy"));
    EXPECT_FALSE(page->GetDlgItem(IDC_PPOP_SRC2)->IsWindowVisible());
    EXPECT_FALSE(page->GetDlgItem(IDC_PPOP_SRC2LABEL)->IsWindowVisible());
    EXPECT_FALSE(page->GetDlgItem(IDC_PPOP_SRC2REG)->IsWindowEnabled());

    // A complex document is no operand and no output: refused with a box, the bindings stay.
    page->m_src1.Attach(a);
    Boxes boxes;
    // Setting the combo's document and sending its command stands in for a user's choice; the page
    // takes the new operand from the control.
    page->m_cbSrc1.m_pDoc = z;
    page->SendMessage(WM_COMMAND, IDC_PPOP_SRC1, 0);
    EXPECT_TRUE(boxes.Saw("The operation \"copy\" can't use the data type of \"we\"ird\"."));
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page->m_src1), a);
    // After the refusal the control is set back too, so that it shows the document that is really
    // bound.
    EXPECT_EQ(page->m_cbSrc1.GetDoc(), a);
    page->m_cbDst.m_pDoc = z;
    page->SendMessage(WM_COMMAND, IDC_PPOP_DST, 0);
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_FALSE(static_cast<CLumwiseDoc*>(page->m_dst));

    // A number becomes the constant in place of the document.
    page->m_cbSrc1.m_pDoc = nullptr;
    page->m_cbSrc1.m_dNumber = 3.5;
    page->SendMessage(WM_COMMAND, IDC_PPOP_SRC1, 0);
    EXPECT_FALSE(static_cast<CLumwiseDoc*>(page->m_src1));
    EXPECT_EQ(page->m_dConst1, 3.5);
    page->SendMessage(WM_COMMAND, IDC_PAGE_CANCEL, 0);
    PumpUntil(Settled());
}

TEST_F(PpOpPageTest, ChoicesAreRecordedOnlyWhileRecordingAndQuoted)
{
    CLumwiseDoc* a = Doc("a", ptByte, 3, 2, 1);
    CLumwiseDoc* b = Doc("b\"1", ptByte, 3, 2, 1);
    ASSERT_TRUE(a && b);
    CPpOpPage* page = Open("add");
    ASSERT_TRUE(page && page->m_hWnd);
    // A fixed path makes the recorded line independent of the real window names.
    lw::SetRecorderWndToPath([](CWnd* wnd, CString& path) {
        path = "Point Operation.Operant";
        return wnd;
    });
    IRecorder* recorder = nullptr;
    ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
    g_pRecorder.Attach(recorder);
    auto lines = [] {
        LONG count = 0;
        g_pRecorder->GetLineCount(&count);
        return count;
    };
    // A recorder exists but is not recording: the choice must take effect without adding a line.
    page->m_cbSrc1.m_pDoc = a;
    page->SendMessage(WM_COMMAND, IDC_PPOP_SRC1, 0);
    EXPECT_EQ(lines(), 0);
    g_pRecorder->SetRecordingState(1);
    page->m_cbSrc1.m_pDoc = b;
    page->SendMessage(WM_COMMAND, IDC_PPOP_SRC1, 0);
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page->m_src1), b);
    ASSERT_EQ(lines(), 1);
    BSTR line = nullptr;
    g_pRecorder->GetLine(0, &line);
    // Inside the recorded string a quote is written twice, so b"1 becomes b""1.
    EXPECT_STREQ(CString(line), "Macro.Run \"Window.Point Operation.Operant\",\"SetValue\",\"b\"\"1\"\r");
    ::SysFreeString(line);
    // The recorder and the path hook are global and TearDown does not touch them, so the test
    // undoes both itself.
    g_pRecorder->SetRecordingState(0);
    g_pRecorder.Release();
    lw::SetRecorderWndToPath(nullptr);
    page->SendMessage(WM_COMMAND, IDC_PAGE_CANCEL, 0);
    PumpUntil(Settled());
}

TEST_F(PpOpPageTest, ClosingTheOwnSheetEndsThePage)
{
    // The destructor reports through a flag on the test's stack, so the page has to be gone before
    // the test returns.
    struct Watched : CPpOpPage {
        bool* gone;
        Watched(CPpOp* op, bool* flag) : CPpOpPage(op), gone(flag) {}
        ~Watched() override { *gone = true; }
    };
    bool gone = false;
    auto* page = new Watched(OpNamed("copy"), &gone);
    ASSERT_TRUE(page->ShowInOwnSheet());
    CWnd* sheet = page->GetParent();
    ASSERT_TRUE(sheet);
    sheet->DestroyWindow();
    // The page may be deleted only after the sheet's destruction has returned, so the flag is read
    // once everything has settled.
    PumpUntil(Settled());
    EXPECT_TRUE(gone);
}

TEST_F(PpOpPageTest, SetToZeroPriorityAndContinuous)
{
    CLumwiseDoc* a = Doc("a", ptByte, 3, 2, 4);
    ASSERT_TRUE(a);
    CPpOpPage* page = Open("copy");
    ASSERT_TRUE(page);
    page->m_src1.Attach(a);
    page->UpdateData(FALSE);
    page->SendMessage(WM_COMMAND, IDC_PAGE_ONCE, 0);
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->m_nDataType, ptByte);
    EXPECT_EQ(At(dst, 1, 1), 4 + 1 + 10);
    // Reset clears the count and the samples but keeps the destination bound.
    page->SendMessage(WM_COMMAND, IDC_ACC_RESET, 0);
    EXPECT_EQ(page->m_nFrame, 0);
    EXPECT_EQ(At(dst, 1, 1), 0);
    EXPECT_EQ(page->GetDlgItemInt(IDC_ACC_COUNT, nullptr, FALSE), 0u);

    page->m_btnUpdate.SetCheck(1);
    page->SendMessage(WM_COMMAND, IDC_PPOP_UPDATE, 0);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("View", "UpdateDuringEnable", 0), 1u);
    EXPECT_EQ(page->m_nPriority, -1);

    // Continuous: out of its own sheet, into the view-properties sheet when the output is active.
    static CPropertyPage* s_inserted;
    s_inserted = nullptr;
    lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
    views.insertPage = [](CPropertyPage* p, int) { s_inserted = p; };
    lw::SetLumcoreViewHooks(views);
    // The output's view must be active before the command, or the page would not be inserted into
    // the view-properties sheet.
    g_pActiveView = dynamic_cast<CLumwiseView*>(dst->GetFirstView());
    page->SendMessage(WM_COMMAND, IDC_PPOP_CONTINUOUS, 0);
    PumpUntil(Settled());
    EXPECT_FALSE(page->m_hWnd);
    EXPECT_TRUE(page->m_bContinuous);
    // The Continuous button only moves the page and sets the mode; unlike Enable it starts no run.
    EXPECT_FALSE(page->HasWorker());
    EXPECT_EQ(s_inserted, static_cast<CPropertyPage*>(page));
    g_pActiveView = nullptr;
    delete page;
}

} // namespace
