// The image information window (offscreen): its list shows and edits the document's descriptive
// items in place, keys are completed with their category, rows are added and removed, and the
// window tells the document's observers, the recorder and the profile.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DocTestUtil.h"

#include "IdsDoc.h"
#include "ImageInfo.h"
#include "LwHelpers.h"
#include "RealKeys.h"
#include "RecorderTestUtil.h"
#include "TempDir.h"

#include "../../res/resource.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"

#include <string>
#include <vector>

namespace
{

using lw::test::PumpUntil;
using lw::test::Settled;

class CInfoObserver : public CCompilation
{
  public:
    std::vector<LONG_PTR> updates;
    CBufRefItem item{this, 1};
    UINT OnMessage(void*, UINT code, UINT_PTR wParam, LONG_PTR lParam) override
    {
        if (code == brmUpdateInfo) {
            updates.push_back(lParam);
            // Components put their current items in before the list is filled.
            if (lParam == 0)
                reinterpret_cast<CInfoList*>(wParam)->SetText("sensor\tpinhole", "1.2");
        }
        return 1;
    }
};

std::string Value(CLumwiseDoc* doc, const char* key)
{
    CString value;
    doc->m_infoList.GetText(value, key, "<none>");
    return static_cast<LPCTSTR>(value);
}

void Type(CWnd* editor, const char* text)
{
    editor->SetFocus();
    editor->SendMessage(EM_SETSEL, 0, -1);
    for (const char* c = text; *c; ++c)
        editor->SendMessage(WM_CHAR, static_cast<unsigned char>(*c), 0);
}

CInfoEdit2* OpenEditorOf(CIdsInfo& list, int row)
{
    CInfoListItem* item = reinterpret_cast<CInfoListItem*>(list.GetItemData(row));
    return item ? item->m_pEditor : nullptr;
}

class ImageInfoTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzImageInfo"};
    CWnd* main = nullptr;
    lw::test::DocPtr doc;
    CInfoObserver observer;

    void SetUp() override
    {
        main = new CWnd;
        ASSERT_TRUE(main->CreateEx(0, AfxRegisterWndClass(0), "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                   800, 600, nullptr, nullptr));
        app.m_pMainWnd = main;
        doc = lw::test::MakeDoc(ptByte, {8, 1, 4, 4});
        ASSERT_TRUE(doc);
        doc->SetTitle("cells");
        doc->m_infoList.SetText("history\tcomment", "first");
        doc->m_infoList.SetText("history\toperator", "anna");
        observer.item.Attach(doc.get());
    }
    void TearDown() override
    {
        observer.item.Detach();
        doc.reset();
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        delete main;
    }
};

TEST_F(ImageInfoTest, TheWindowEditsAMetadataLineInPlace)
{
    CImageInfo& info = doc->GetImageInfo();
    EXPECT_EQ(&info, &doc->GetImageInfo());
    ASSERT_TRUE(info.CreateModeless(main));
    EXPECT_EQ(observer.updates, std::vector<LONG_PTR>{0});
    CString caption;
    info.GetWindowText(caption);
    EXPECT_EQ(caption, "Descriptions of Image cells");

    CIdsInfo& list = info.m_list;
    ASSERT_NE(list.m_hWnd, nullptr);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), "history/comment");
    EXPECT_EQ(list.GetItemText(0, 1), "first");
    EXPECT_EQ(list.GetItemText(2, 0), "sensor/pinhole");
    // The value editor of the current row is open.
    EXPECT_EQ(list.m_nColumn, 1);
    CInfoEdit2* editor = OpenEditorOf(list, 0);
    ASSERT_NE(editor, nullptr);
    CString text;
    editor->GetWindowText(text);
    EXPECT_EQ(text, "first");

    // A new value and Down: written into the metadata, the next row's value editor opens.
    Type(editor, "changed value");
    EXPECT_EQ(editor->m_bModified, 1);
    editor->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Value(doc.get(), "history\tcomment"), "changed value");
    EXPECT_EQ(list.GetItemText(0, 1), "changed value");
    EXPECT_EQ(list.m_nRow, 1);
    ASSERT_NE(OpenEditorOf(list, 1), nullptr);

    // A new key typed without a category becomes a history item.
    list.AddRow(-1);
    const int added = list.GetItemCount() - 1;
    EXPECT_EQ(list.m_nRow, added);
    EXPECT_EQ(list.m_nColumn, 0);
    editor = OpenEditorOf(list, added);
    ASSERT_NE(editor, nullptr);
    editor->GetWindowText(text);
    EXPECT_EQ(text, "new label");
    Type(editor, "objective");
    editor->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Value(doc.get(), "history\tobjective"), "none");
    EXPECT_EQ(list.GetItemText(added, 0), "history/objective");
    EXPECT_EQ(list.m_nColumn, 1);

    // A key typed with "/" keeps its category.
    list.AddRow(-1);
    editor = OpenEditorOf(list, list.GetItemCount() - 1);
    ASSERT_NE(editor, nullptr);
    Type(editor, "sensor/gain");
    editor->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Value(doc.get(), "sensor\tgain"), "none");

    // Removing the current row empties its item.
    const int before = list.GetItemCount();
    list.m_nRow = 0;
    info.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INFO_REMOVE_KEY, BN_CLICKED),
                     reinterpret_cast<LPARAM>(info.GetDlgItem(IDC_INFO_REMOVE_KEY)->m_hWnd));
    EXPECT_EQ(list.GetItemCount(), before - 1);
    EXPECT_EQ(list.GetItemText(0, 0), "history/operator");
    EXPECT_EQ(Value(doc.get(), "history\tcomment"), "");

    // Enter closes the window; the observers hear of it again.
    editor = OpenEditorOf(list, list.m_nRow);
    ASSERT_NE(editor, nullptr);
    editor->SendMessage(WM_CHAR, '\r', 0);
    PumpUntil(Settled());
    if (info.m_hWnd)
        info.DestroyWindow();
    EXPECT_EQ(observer.updates, (std::vector<LONG_PTR>{0, 1}));
    EXPECT_FALSE(CString(app.GetProfileString("WindowPos", "Description", "")).IsEmpty());
}

TEST_F(ImageInfoTest, RowsComeAndGoAtTheEdges)
{
    CImageInfo& info = doc->GetImageInfo();
    ASSERT_TRUE(info.CreateModeless(main));
    CIdsInfo& list = info.m_list;
    while (list.GetItemCount() > 0)
        list.DeleteRow(0);
    PumpUntil(Settled());
    EXPECT_EQ(list.m_nRow, -1);
    // Added before the first row when there is no current row.
    list.AddRow(-1);
    EXPECT_EQ(list.m_nRow, 0);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0), "new label");
    // An empty key typed on a new row names the history category itself.
    CInfoEdit2* editor = OpenEditorOf(list, 0);
    ASSERT_NE(editor, nullptr);
    Type(editor, "");
    editor->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    editor->m_bModified = 1;
    editor->Commit();
    PumpUntil(Settled());
    EXPECT_EQ(list.GetItemText(0, 0), "history/");

    // A click below the last row adds a row and opens its key editor with an empty text.
    CRect last;
    list.GetItemRect(0, &last, LVIR_BOUNDS);
    list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, last.bottom + 30));
    PumpUntil(Settled());
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1, 0), "new label");
    EXPECT_EQ(list.GetItemText(1, 1), "none");
    EXPECT_EQ(list.m_nColumn, 0);
    editor = OpenEditorOf(list, 1);
    ASSERT_NE(editor, nullptr);
    CString text;
    editor->GetWindowText(text);
    EXPECT_EQ(text, "");
    info.DestroyWindow();
}

TEST_F(ImageInfoTest, TabWrapsToTheNextControlAndEnterCloses)
{
    CImageInfo& info = doc->GetImageInfo();
    ASSERT_TRUE(info.CreateModeless(main));
    CIdsInfo& list = info.m_list;
    ASSERT_EQ(list.GetItemCount(), 3);
    // From the key column Tab goes to the value of the same row.
    list.m_nColumn = 0;
    list.m_nRow = 1;
    EXPECT_EQ(list.SendMessage(kInfoNavigate, VK_TAB, 0), 1);
    EXPECT_EQ(list.m_nColumn, 1);
    EXPECT_EQ(list.m_nRow, 1);
    // Up from the first row wraps to the last; Tab past the last row gives the next control the focus.
    list.m_nRow = 0;
    EXPECT_EQ(list.SendMessage(kInfoNavigate, VK_TAB, 1), 1);
    EXPECT_EQ(list.m_nRow, 2);
    EXPECT_EQ(list.SendMessage(kInfoNavigate, VK_TAB, 0), 1);
    EXPECT_EQ(list.m_nRow, 0);
    EXPECT_EQ(::GetFocus(), ::GetNextWindow(list.m_hWnd, GW_HWNDNEXT));
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(info.m_hWnd, IDC_INFO_ADD_KEY));
    // Enter ends the window.
    EXPECT_EQ(list.SendMessage(kInfoNavigate, VK_RETURN, 0), 1);
    EXPECT_FALSE(info.IsWindowVisible());
    info.DestroyWindow();
}

// Real keys, through the dialog's key handling: Tab moves between the cells (key to value of the
// row, value to the next row's value), never to the dialog's buttons while rows remain, so Space
// after it types into the cell instead of pressing "&Add Key".
TEST_F(ImageInfoTest, RealTabKeysMoveBetweenTheCells)
{
    using lw::uitest::PressKey;
    using lw::uitest::PressTab;
    CImageInfo& info = doc->GetImageInfo();
    PumpUntil(Settled()); // the main window's own activation is over
    ASSERT_TRUE(info.CreateModeless(main));
    info.SetForegroundWindow();
    PumpUntil(Settled());
    CIdsInfo& list = info.m_list;
    ASSERT_EQ(list.GetItemCount(), 3);
    ASSERT_EQ(list.m_nRow, 0);
    ASSERT_EQ(list.m_nColumn, 1);
    ASSERT_EQ(::GetFocus(), OpenEditorOf(list, 0)->m_hWnd);

    // Value column: one Tab, one row down (the key's character moves nothing more).
    PressTab();
    PumpUntil(Settled());
    EXPECT_EQ(list.m_nRow, 1);
    EXPECT_EQ(list.m_nColumn, 1);
    ASSERT_NE(OpenEditorOf(list, 1), nullptr);
    EXPECT_EQ(::GetFocus(), OpenEditorOf(list, 1)->m_hWnd);

    // Key column of a new row: Tab opens the value editor of the same row, the key committed.
    info.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INFO_ADD_KEY, BN_CLICKED),
                     reinterpret_cast<LPARAM>(info.GetDlgItem(IDC_INFO_ADD_KEY)->m_hWnd));
    PumpUntil(Settled());
    ASSERT_EQ(list.GetItemCount(), 4);
    ASSERT_EQ(list.m_nColumn, 0);
    CInfoEdit2* editor = OpenEditorOf(list, 3);
    ASSERT_NE(editor, nullptr);
    Type(editor, "objective");
    PressTab();
    PumpUntil(Settled());
    EXPECT_EQ(list.m_nRow, 3);
    EXPECT_EQ(list.m_nColumn, 1);
    EXPECT_EQ(list.GetItemText(3, 0), "history/objective");
    editor = OpenEditorOf(list, 3);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(::GetFocus(), editor->m_hWnd);
    // Space types into the value instead of adding a row.
    PressKey(Qt::Key_Space, Qt::NoModifier, " ");
    PumpUntil(Settled());
    EXPECT_EQ(list.GetItemCount(), 4);
    CString text;
    editor->GetWindowText(text);
    EXPECT_EQ(text, " ");

    // Tab in the value column of the last row goes on to the next control of the dialog.
    PressTab();
    PumpUntil(Settled());
    EXPECT_EQ(list.m_nRow, 0);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(info.m_hWnd, IDC_INFO_ADD_KEY));
    EXPECT_EQ(list.GetItemCount(), 4);

    // Back in the list, Shift+Tab leaves it backwards through the dialog (the list is its first tab
    // stop: round to Close).
    list.SetFocus();
    PumpUntil(Settled());
    ASSERT_NE(OpenEditorOf(list, 0), nullptr);
    PressTab(true);
    PumpUntil(Settled());
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(info.m_hWnd, IDOK));

    // Return in an editor closes the window.
    list.SetFocus();
    PumpUntil(Settled());
    ASSERT_NE(OpenEditorOf(list, 0), nullptr);
    PressKey(Qt::Key_Return, Qt::NoModifier, "\r");
    PumpUntil(Settled());
    EXPECT_FALSE(info.IsWindowVisible());
    EXPECT_EQ(list.GetItemCount(), 4);
    info.DestroyWindow();
}

TEST_F(ImageInfoTest, TheTextDialogFillsItsRectangle)
{
    const HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(lw::LumcoreModule());
    CInfoEdit edit(main);
    edit.m_strText = "some text";
    edit.m_rect = RECT{40, 50, 240, 130};
    ASSERT_TRUE(edit.Create(IDD_INFO_EDIT, main));
    AfxSetResourceHandle(old);
    CRect rect;
    edit.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 200);
    EXPECT_EQ(rect.Height(), 80);
    CWnd* field = edit.GetDlgItem(IDC_INFO_EDIT);
    ASSERT_NE(field, nullptr);
    field->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 200);
    EXPECT_EQ(rect.Height(), 80);
    CString text;
    field->GetWindowText(text);
    EXPECT_EQ(text, "some text");
    edit.DestroyWindow();
}

TEST_F(ImageInfoTest, TheStartupSwitchIsRecordedAndKept)
{
    CComPtr<IRecorder> recorder;
    ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
    g_pRecorder = recorder;
    const int before = bLwShowInfoOnStartup;
    bLwShowInfoOnStartup = 1;
    {
        CImageInfo info(doc.get(), main);
        ASSERT_TRUE(info.CreateModeless(main));
        ::SendMessageA(::GetDlgItem(info.m_hWnd, IDC_INFO_SHOW_ON_STARTUP), BM_SETCHECK, BST_UNCHECKED, 0);
        info.UpdateData(TRUE);
        EXPECT_EQ(bLwShowInfoOnStartup, 0);
        EXPECT_EQ(app.GetProfileInt("View", "ShowInfo", 1), 0u);
        const std::vector<std::string> lines = lw::test::RecordedLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "\tDataDocuments.ShowDeviceFileInfoOnStartup = False\r");

        // The window answers the help-topic request for its title.
        lw::test::TempDir dir;
        LwClearTopics();
        lw::test::WriteFile(dir.file("Qz.htb"), "Image_Info.htm=Descriptions of Images\n");
        LwAddTopics(dir.file("Qz.chm").c_str());
        CString file, topic;
        EXPECT_EQ(info.SendMessage(kHelpTopicRequest, reinterpret_cast<WPARAM>(&file),
                                   reinterpret_cast<LPARAM>(&topic)),
                  1);
        EXPECT_EQ(topic, "image_info.htm");
        LwClearTopics();

        // A stored position of fewer than four numbers gives the default placement.
        info.DestroyWindow();
        app.WriteProfileString("WindowPos", "Description", "0.1,0.2");
        ASSERT_TRUE(info.CreateModeless(main));
        CRect rect;
        info.GetWindowRect(&rect);
        EXPECT_EQ(rect.left, ::GetSystemMetrics(SM_CXFULLSCREEN) / 8);
        EXPECT_EQ(rect.top, ::GetSystemMetrics(SM_CYFULLSCREEN) / 8);
        info.DestroyWindow();

        // Four fields of which one is no number or one beyond any screen are no position either.
        for (const char* stored : {"nan,0.1,0.9,0.9", "0.1,inf,0.9,0.9", "0.1,0.1,1e300,0.9"}) {
            SCOPED_TRACE(stored);
            app.WriteProfileString("WindowPos", "Description", stored);
            ASSERT_TRUE(info.CreateModeless(main));
            info.GetWindowRect(&rect);
            EXPECT_EQ(rect.left, ::GetSystemMetrics(SM_CXFULLSCREEN) / 8);
            EXPECT_EQ(rect.top, ::GetSystemMetrics(SM_CYFULLSCREEN) / 8);
            EXPECT_EQ(rect.right, ::GetSystemMetrics(SM_CXFULLSCREEN) * 7 / 8);
            info.DestroyWindow();
        }
    }
    bLwShowInfoOnStartup = before;
    app.WriteProfileInt("View", "ShowInfo", before);
    g_pRecorder.Release();
}

} // namespace
