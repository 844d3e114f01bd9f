// The File New dialog: its proposals (a free name, the active document's settings or the
// defaults), the bits rule of the data-type list, the refusal of a name an open document has, and
// a document made from it through the template.

#include "FileNewDlg.h"

#include "DocTestUtil.h"
#include "IdsDoc.h"
#include "TemplateTestUtil.h"

#include "../../res/resource.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using lw::test::Boxes;
using lw::test::CQuietView;
using lw::test::WhenShown;

// WhenShown finds the dialog by this caption.
constexpr const char* kCaption = "New DataDocument";

// Gives each test an application with an MDI main window, quiet views and the document template.
// The tests hand WhenShown a function that works the dialog's controls by messages while DoModal
// blocks, then check the dialog's fields or the document made from them. Which document counts as
// active is decided by s_active, so it must be set before a CDlgFileNew is constructed.
class FileNewTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzFileNew"};
    CMDIFrameWnd* main = nullptr;
    lw::LumcoreViewHooks savedViews;
    // Static because the activeView hook captures nothing; null stands for no active view.
    static CView* s_active;

    void SetUp() override
    {
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = main;
        // The hooks are in place before the template is created, so documents opened later get
        // CQuietView views.
        lw::LumcoreViewHooks views = lw::test::ViewHooksOf(RUNTIME_CLASS(CQuietView));
        views.activeView = [] { return s_active; };
        savedViews = lw::SetLumcoreViewHooks(views);
        IdsDocCreateTemplate(nullptr);
        ASSERT_NE(IdsDocGetTemplate(), nullptr);
        IdsDocOnClosing(0);
    }
    void TearDown() override
    {
        // Cleared first: the static outlives the test, while the view it points to goes with the
        // documents closed next.
        s_active = nullptr;
        lw::test::CloseTemplateDocuments();
        // The application lets go of the window before it is destroyed, and the hooks are put back
        // last, after the template has ended.
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        lw::test::EndTemplate();
        lw::SetLumcoreViewHooks(savedViews);
    }
    static CLumwiseDoc* Open(const char* name, int type, std::vector<int> sizes)
    {
        // Axes not given stay at 1. The array has six places, so sizes must not hold more; its
        // length becomes the axis count.
        int s[6] = {1, 1, 1, 1, 1, 1};
        for (size_t i = 0; i < sizes.size(); ++i)
            s[i] = sizes[i];
        return IdsDocCreateDocument(name, type, static_cast<int>(sizes.size()), s, nullptr, nullptr, 0, 0, 1,
                                    nullptr);
    }
    static CView* FirstView(CLumwiseDoc* doc)
    {
        POSITION pos = doc->GetFirstViewPosition();
        return pos ? doc->GetNextView(pos) : nullptr;
    }
};
CView* FileNewTest::s_active = nullptr;

std::string Text(HWND dialog, int id)
{
    // Longer texts are cut to 255 characters and the terminating null.
    char text[256] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void ChooseType(HWND dialog, int code)
{
    // Rows are the type codes less one. CB_SETCURSEL sends no notification, so the CBN_SELENDOK a
    // user's choice would cause is sent by hand; without it the dialog would not apply the type's
    // bits rule.
    HWND list = ::GetDlgItem(dialog, IDC_FNEW_TYPE);
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(code - 1), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FNEW_TYPE, CBN_SELENDOK),
                   reinterpret_cast<LPARAM>(list));
}

std::pair<int, int> SpinRange(HWND dialog, int id)
{
    int low = 0, high = 0;
    ::SendMessageA(::GetDlgItem(dialog, id), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                   reinterpret_cast<LPARAM>(&high));
    return {low, high};
}

// The number is the lowest free one, not one past the highest: with 1 and 2 open it is 3, and
// after 1 is closed it is 1 again.
TEST_F(FileNewTest, TheProposedNameIsTheFirstFreeOne)
{
    CString word;
    IdsDocGetTemplate()->GetDocString(word, CDocTemplate::docName);
    EXPECT_STREQ(word, "DataDocument");
    EXPECT_STREQ(CDlgFileNew::ProposeName(), "DataDocument 1");
    CLumwiseDoc* first = Open("DataDocument 1", ptByte, {8, 1, 4, 4});
    ASSERT_NE(Open("DataDocument 2", ptByte, {8, 1, 4, 4}), nullptr);
    EXPECT_STREQ(CDlgFileNew::ProposeName(), "DataDocument 3");
    first->OnCloseDocument();
    EXPECT_STREQ(CDlgFileNew::ProposeName(), "DataDocument 1");
}

TEST_F(FileNewTest, ProposalsComeFromTheActiveDocumentOrTheDefaults)
{
    CDlgFileNew defaults;
    EXPECT_EQ(defaults.m_nPixelType, ptByte);
    // In the order bits, channels, x, y, z, t; a 0 proposes that the axis be left out.
    const int defaultSizes[6] = {8, 3, 256, 256, 0, 0};
    const char* labels[6] = {"intensity", "ch", "x", "y", "z", "t"};
    const char* units[6] = {"ADC-units", "channels", "pixels", "lines", "frames", "volumes"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(defaults.m_aSize[i], defaultSizes[i]) << i;
        EXPECT_STREQ(defaults.m_strLabel[i], labels[i]) << i;
        EXPECT_STREQ(defaults.m_strUnit[i], units[i]) << i;
    }

    CLumwiseDoc* active = Open("cells", ptWord, {12, 2, 64, 32});
    ASSERT_NE(active, nullptr);
    // Texts that differ from the defaults "y" and "pixels", so they can only have come from the
    // document.
    active->m_strLabel[3] = "row";
    active->m_strUnit[2] = "um";
    s_active = FirstView(active);
    ASSERT_NE(s_active, nullptr);
    CDlgFileNew proposed;
    EXPECT_EQ(proposed.m_nPixelType, ptWord);
    // The document has four axes, so z and t are proposed as 0 and not as the 1 that Open put in
    // their places.
    const int sizes[6] = {12, 2, 64, 32, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(proposed.m_aSize[i], sizes[i]) << i;
    EXPECT_STREQ(proposed.m_strLabel[3], "row");
    EXPECT_STREQ(proposed.m_strUnit[2], "um");
}

// The types come in mixed order, so the bits field is seen to change from fixed to editable and
// back within one dialog.
TEST_F(FileNewTest, TheDataTypeChoosesTheBitsAndWhetherTheyMayChange)
{
    struct Case {
        int code;
        int bits;
        bool editable;
    } cases[] = {{ptDouble, 64, false}, {ptByte, 8, true},     {ptFloat, 32, false},   {ptWord, 16, true},
                 {ptLong, 32, true},    {ptBoolean, 1, false}, {ptComplex, 128, false}};
    // Without this flag the test would pass silently if the function never ran.
    bool shown = false;
    // Set up before DoModal, which returns only once the dialog ends; the function therefore has
    // to close it itself.
    WhenShown(kCaption, [&](HWND dialog) {
        shown = true;
        EXPECT_EQ(Text(dialog, IDC_FNEW_NAME), "DataDocument 1");
        EXPECT_EQ(::SendDlgItemMessageA(dialog, IDC_FNEW_TYPE, CB_GETCOUNT, 0, 0), 10);
        EXPECT_EQ(::SendDlgItemMessageA(dialog, IDC_FNEW_TYPE, CB_GETCURSEL, 0, 0), ptByte - 1);
        EXPECT_EQ(SpinRange(dialog, IDC_FNEW_CHANNELS_SPIN), std::make_pair(1, 1024));
        EXPECT_EQ(SpinRange(dialog, IDC_FNEW_SIZE2_SPIN), std::make_pair(1, 1024));
        // The last axis may be missing, so its range starts at 0, while channels and x need at
        // least 1.
        EXPECT_EQ(SpinRange(dialog, IDC_FNEW_SIZE5_SPIN), std::make_pair(0, 1024));
        // A picture is written only when the environment variable names a folder for it.
        if (const char* dir = std::getenv("QZ_UI_DUMP")) {
            QImage picture = lw::WidgetOfWindow(dialog)->grab().toImage();
            picture.save(QString::fromStdString(std::string(dir) + "/file_new_dialog.png"), "PNG");
        }
        for (const Case& c : cases) {
            ChooseType(dialog, c.code);
            EXPECT_EQ(Text(dialog, IDC_FNEW_BITS), std::to_string(c.bits)) << c.code;
            EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dialog, IDC_FNEW_BITS)) != FALSE, c.editable) << c.code;
            // The lowest value is one more than half the bits, in whole numbers: 16 gives 9 to 16,
            // 64 gives 33 to 64, and 1 gives 1 to 1.
            EXPECT_EQ(SpinRange(dialog, IDC_FNEW_BITS_SPIN), std::make_pair(c.bits / 2 + 1, c.bits))
                << c.code;
        }
        ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    CDlgFileNew dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(shown);
}

// Over an active document of wider samples the dialog opens with that type's bits rule: the spin
// range of bytes would turn 64 bits into 8 at the first click.
TEST_F(FileNewTest, AProposalOfWiderSamplesOpensWithItsTypesBitsRule)
{
    // The word document has 12 bits but the range is 9 to 16: it follows the type, while the field
    // shows the document's own bits.
    struct Case {
        int code;
        std::vector<int> sizes;
        bool editable;
        std::pair<int, int> range;
    } cases[] = {{ptDouble, {64, 1, 8, 8}, false, {33, 64}},
                 {ptWord, {12, 1, 8, 8}, true, {9, 16}},
                 {ptByte, {8, 1, 8, 8}, true, {2, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CLumwiseDoc* active = Open("wide", c.code, c.sizes);
        ASSERT_NE(active, nullptr);
        s_active = FirstView(active);
        bool shown = false;
        WhenShown(kCaption, [&](HWND dialog) {
            shown = true;
            EXPECT_EQ(Text(dialog, IDC_FNEW_BITS), std::to_string(active->m_aSize[0]));
            EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dialog, IDC_FNEW_BITS)) != FALSE, c.editable);
            EXPECT_EQ(SpinRange(dialog, IDC_FNEW_BITS_SPIN), c.range);
            ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        CDlgFileNew dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(shown);
        // Cleared before the close deletes the view. Closing also frees the title "wide" for the
        // next case.
        s_active = nullptr;
        active->OnCloseDocument();
    }
}

// The dialog's template asks to be centred: it stands in the middle of the full-screen work
// area. A template without that is not moved there: it shows where its template puts it, while a
// plain dialog that nobody placed is centred on its owner by the framework.
TEST_F(FileNewTest, TheDialogIsCentredOnTheFullScreenAndAnUncentredOneKeepsItsPlace)
{
    CRect rect;
    WhenShown(kCaption, [&](HWND dialog) {
        ::GetWindowRect(dialog, &rect);
        const std::string path = lw::uitest::PicturePath("file-new");
        EXPECT_TRUE(lw::uitest::SaveWindowPicture(dialog, path)) << path;
        std::printf("picture of the File New dialog: %s\n", path.c_str());
        ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    const HINSTANCE before = AfxGetResourceHandle();
    // A known module is made current, so a handle that DoModal leaves changed would be noticed.
    AfxSetResourceHandle(AfxGetInstanceHandle());
    CDlgFileNew dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The resource module is the one it was before.
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
    AfxSetResourceHandle(before);
    ASSERT_GT(rect.Width(), 0);
    // On a work area 1920 wide a dialog of 400 would start at (1920 - 400) / 2 = 760.
    EXPECT_EQ(rect.left, (::GetSystemMetrics(SM_CXFULLSCREEN) - rect.Width()) / 2);
    EXPECT_EQ(rect.top, (::GetSystemMetrics(SM_CYFULLSCREEN) - rect.Height()) / 2);

    auto placeOf = [&](CDialog& shown) {
        CRect at;
        WhenShown("Select View", [&](HWND d) {
            ::GetWindowRect(d, &at);
            ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        shown.DoModal();
        return at;
    };
    // Puts the owner's centre at (380, 290), away from the screen's, so the two ways of centring
    // can be told apart.
    main->SetWindowPos(nullptr, 30, 40, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    const HINSTANCE previous = AfxGetResourceHandle();
    // CVkDialog gets no module and looks for its template in the current one; CSizedDialog below
    // is given its module, so the handle can go back before it is made.
    AfxSetResourceHandle(lw::LumcoreModule());
    CVkDialog plain(IDD_SELECT_VIEW, main);
    const CRect framework = placeOf(plain);
    AfxSetResourceHandle(previous);
    CSizedDialog sized(lw::LumcoreModule(), IDD_SELECT_VIEW, main);
    const CRect kept = placeOf(sized);
    ASSERT_GT(framework.Width(), 0);
    CRect owner;
    main->GetWindowRect(&owner);
    // One pixel of tolerance, since halving odd sizes rounds.
    EXPECT_LE(std::abs(framework.CenterPoint().x - owner.CenterPoint().x), 1);
    EXPECT_LE(std::abs(framework.CenterPoint().y - owner.CenterPoint().y), 1);
    EXPECT_EQ(kept.Size(), framework.Size());
    EXPECT_NE(kept.TopLeft(), framework.TopLeft());
    EXPECT_NE(kept.left, (::GetSystemMetrics(SM_CXFULLSCREEN) - kept.Width()) / 2);
}

TEST_F(FileNewTest, TheNameOfAnOpenDocumentIsRefused)
{
    ASSERT_NE(Open("cells", ptByte, {8, 1, 4, 4}), nullptr);
    Boxes boxes;
    bool stayed = false;
    WhenShown(kCaption, [&](HWND dialog) {
        ::SetDlgItemTextA(dialog, IDC_FNEW_NAME, "cells");
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        stayed = ::IsWindow(dialog) && ::IsWindowVisible(dialog);
        // The refusal leads the user back to the name that has to change.
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDC_FNEW_NAME));
        ::SetDlgItemTextA(dialog, IDC_FNEW_NAME, "cells 2");
        ChooseType(dialog, ptShort);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    CDlgFileNew dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stayed);
    // One box in all: the first OK was refused and the second went through without a message.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Document cells already exists");
    EXPECT_STREQ(dialog.m_strName, "cells 2");
    EXPECT_EQ(dialog.m_nPixelType, ptShort);
    // The chosen type replaced the default 8 bits.
    EXPECT_EQ(dialog.m_aSize[0], 16);
}

TEST_F(FileNewTest, FileNewMakesTheDocumentTheDialogDescribes)
{
    WhenShown(kCaption, [&](HWND dialog) {
        ::SetDlgItemTextA(dialog, IDC_FNEW_NAME, "plate \"A\"");
        // The type comes before the bits, since choosing it writes its own 16 into the field and
        // would undo the 12.
        ChooseType(dialog, ptWord);
        ::SetDlgItemTextA(dialog, IDC_FNEW_BITS, "12");
        ::SetDlgItemTextA(dialog, IDC_FNEW_CHANNELS, "2");
        ::SetDlgItemTextA(dialog, IDC_FNEW_SIZE2, "20");
        ::SetDlgItemTextA(dialog, IDC_FNEW_SIZE3, "10");
        ::SetDlgItemTextA(dialog, IDC_FNEW_SIZE4, "0");
        ::SetDlgItemTextA(dialog, IDC_FNEW_SIZE5, "3");
        ::SetDlgItemTextA(dialog, IDC_FNEW_LABEL5, "time");
        ::SetDlgItemTextA(dialog, IDC_FNEW_UNIT5, "s");
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // Without a path the template shows the dialog and makes the document from its answers.
    CDocument* made = IdsDocGetTemplate()->OpenDocumentFile(nullptr);
    auto* doc = dynamic_cast<CLumwiseDoc*>(made);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->GetTitle(), "plate \"A\"");
    EXPECT_EQ(doc->m_nDataType, ptWord);
    // The depth of 0 is a missing axis with size 1; the series after it stays.
    EXPECT_EQ(doc->m_nDims, 6);
    const int sizes[6] = {12, 2, 20, 10, 1, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(doc->m_aSize[i], sizes[i]) << i;
    EXPECT_STREQ(doc->m_strLabel[5], "time");
    EXPECT_STREQ(doc->m_strUnit[5], "s");
    // The scale of x starts as its size, 20 pixels, while the bits axis gets 1.
    EXPECT_DOUBLE_EQ(doc->m_dScale[2], 20.0);
    EXPECT_DOUBLE_EQ(doc->m_dScale[0], 1.0);
    EXPECT_NE(FirstView(doc), nullptr);

    // Missing axes at the end shorten the document: 8, 1, 512, 512, 0, 0 gives four entries.
    CDlgFileNew plain;
    const int flat[6] = {8, 1, 512, 512, 0, 0};
    std::copy(flat, flat + 6, plain.m_aSize);
    plain.m_strName = "flat";
    CLumwiseDoc* second = Open("second", ptByte, {8, 1, 4, 4});
    // The dialog serves only as a holder of the values here and is never shown.
    ASSERT_TRUE(second->MakeNewDocument(plain));
    EXPECT_EQ(second->m_nDims, 4);
    EXPECT_EQ(second->m_aSize[4], 1);

    // Cancel makes no document.
    const int before = static_cast<int>(IdsDocGetTemplate()->GetDocumentCount());
    WhenShown(kCaption, [](HWND dialog) { ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(IdsDocGetTemplate()->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(static_cast<int>(IdsDocGetTemplate()->GetDocumentCount()), before);
}

} // namespace
