// The Save operation page: the format and name proposed from the document, numbered names, saving
// once, the continuous save of frames that a worker thread completes, the overwrite question and
// Overwrite All, and a picture of the page in the views' sheet.

#include "DocTestUtil.h"
#include "FileDialogDriver.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseView.h"
#include "SafeSaveFaults.h"
#include "SaveDlg.h"
#include "TempDir.h"
#include "TiffFormat.h"

#include "../../res/resource.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace lw::test;

namespace
{

CPropertySheet* g_sheet = nullptr;
CWnd* g_sheetParent = nullptr;

void SheetAdd(CPropertyPage* page)
{
    if (!g_sheet || g_sheet->GetPageIndex(page) >= 0)
        return;
    g_sheet->AddPage(page);
    if (!g_sheet->m_hWnd)
        g_sheet->Create(g_sheetParent);
    g_sheet->SetActivePage(page);
}

class SaveDlgTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzSavePage"};
    CMDIFrameWnd* main = nullptr;
    lw::LumcoreViewHooks savedViews;
    TempDir dir;

    void SetUp() override
    {
        main = new CMDIFrameWnd;
        ASSERT_TRUE(
            main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1200, 900)));
        app.m_pMainWnd = main;
        g_sheet = new CPropertySheet("Views");
        g_sheetParent = main;
        lw::LumcoreViewHooks views;
        views.viewClass = RUNTIME_CLASS(CLumwiseView);
        views.frameClass = RUNTIME_CLASS(CMDIChildWnd);
        views.insertPage = [](CPropertyPage* page, int) { SheetAdd(page); };
        views.addPage = &SheetAdd;
        views.removePage = [](CPropertyPage* page) {
            if (g_sheet && g_sheet->GetPageIndex(page) >= 0)
                g_sheet->RemovePage(page);
        };
        savedViews = lw::SetLumcoreViewHooks(views);
        IdsDocCreateTemplate(nullptr);
        ASSERT_NE(IdsDocGetTemplate(), nullptr);
        lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", 1);
        lw::TheAppProfile().WriteProfileInt("Tiff", "Conversion", CTiffOptions::kRaw);
    }

    void TearDown() override
    {
        CSaveAll::m_bSaveNone = TRUE;
        if (CIdsDocTemplate* t = IdsDocGetTemplate())
            t->CloseAllDocuments(FALSE);
        CSaveAll::m_bSaveNone = FALSE;
        PumpUntil(Settled());
        if (g_sheet && g_sheet->m_hWnd)
            g_sheet->DestroyWindow();
        delete g_sheet;
        g_sheet = nullptr;
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        IdsDocTerminate();
        lw::SetLumcoreViewHooks(savedViews);
        lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", 0);
    }

    CLumwiseDoc* NewDoc(const char* name, std::vector<int> sizes)
    {
        int s[6] = {-1, 1, 1, 1, 1, 1};
        for (size_t i = 0; i < sizes.size(); ++i)
            s[i] = sizes[i];
        return IdsDocCreateDocument(name, ptByte, static_cast<int>(sizes.size()), s, nullptr, nullptr, 0, 0,
                                    1, nullptr);
    }

    // A page on the document, in the views' sheet, saving TIFF files into the test's folder.
    CSaveDlg* Page(CLumwiseDoc* doc, const char* name)
    {
        auto* page = new CSaveDlg;
        page->AttachDocument(doc);
        page->SelectFormat(sfList.GetAt(1));
        page->m_strFolder = dir.path().c_str();
        page->m_strName = name;
        page->m_nSheetMode = 0;
        lw::GetLumcoreViewHooks().addPage(page);
        return page;
    }
};

TEST_F(SaveDlgTest, ProposesTheFormatFolderAndNameOfTheDocument)
{
    struct Case {
        const char* path;  // the document's file, "" none
        const char* title; // its title
        const char* folder;
        const char* name;
        int position;
        const char* ext;
    };
    const Case cases[] = {
        {"/data/cell.tiff", "cell.tiff", "/data", "cell", 1, "tif"},
        {"", "scan.bmp", "", "scan", 3, "bmp"},
        {"", "image 3", "", "image 3", 0, "ids"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CLumwiseDoc* doc = NewDoc(c.title, {8, 1, 8, 8});
        ASSERT_NE(doc, nullptr);
        doc->m_strFilePath = c.path;
        doc->SetTitle(c.title);
        CSaveDlg page;
        page.AttachDocument(doc);
        EXPECT_EQ(std::string(page.m_strFolder), c.folder);
        EXPECT_EQ(std::string(page.m_strName), c.name);
        EXPECT_EQ(std::string(page.m_strExt), c.ext);
        ASSERT_NE(doc->m_pSaveOptions, nullptr);
        EXPECT_EQ(sfList.GetIndex(doc->m_pSaveOptions->m_pFormat), c.position);
    }
}

TEST_F(SaveDlgTest, NamesAreNumberedAfterEachSave)
{
    const std::pair<const char*, const char*> names[] = {
        {"img", "img1"}, {"img9", "img10"}, {"img007", "img8"}};
    for (auto [before, after] : names) {
        CSaveDlg page;
        page.m_strName = before;
        page.IncrementName();
        EXPECT_EQ(std::string(page.m_strName), after);
    }
    CLumwiseDoc* doc = NewDoc("scan", {8, 1, 8, 8});
    CSaveDlg* page = Page(doc, "scan");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page->RunSave(), 1);
    for (const char* f : {"scan.tif", "scan1.tif", "scan2.tif"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(f))) << f;
    EXPECT_EQ(std::string(page->m_strName), "scan3");
    // The TIFF options sheet is not shown for the page's saves (ShowDialog is on here).
    EXPECT_EQ(FolderContents(dir.path()).size(), 3u);
}

TEST_F(SaveDlgTest, ContinuousModeSavesEachFrameThatAThreadCompletesOnce)
{
    CLumwiseDoc* doc = NewDoc("frames", {8, 1, 16, 8});
    ASSERT_NE(doc, nullptr);
    CSaveDlg* page = Page(doc, "frame");
    page->m_bContinuous = 1;
    std::atomic<bool> done{false};
    // Ten frames, each filled in two halves: only the half that reaches the last row counts.
    std::thread worker([doc, &done] {
        for (int frame = 0; frame < 10; ++frame) {
            for (int half = 0; half < 2; ++half) {
                CIndexRange range;
                range.Clear(0);
                for (int a = 0; a < 6; ++a)
                    range.m_end[a] = doc->m_aSize[a];
                range.m_begin[3] = half * 4;
                range.m_end[3] = half * 4 + 4;
                doc->OnInvalidate(range);
            }
        }
        done = true;
    });
    // The worker waits for each save: the GUI thread takes them meanwhile.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return page->m_nSaved == 10; }));
    PumpUntil(Settled());
    EXPECT_EQ(page->m_nSaved, 10);
    EXPECT_EQ(FolderContents(dir.path()).size(), 10u);
    EXPECT_TRUE(std::filesystem::exists(dir.file("frame.tif")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("frame9.tif")));
    // Switched off, a completed frame saves nothing.
    page->SwitchOff();
    CIndexRange all;
    all.SetAll(doc->m_aSize);
    doc->OnInvalidate(all);
    PumpUntil(Settled());
    EXPECT_EQ(page->m_nSaved, 10);
}

// A worker fills frame after frame with no pause, row by row under the buffer lock, each frame all
// of one value: every file holds one whole frame, in order, and none is skipped.
TEST_F(SaveDlgTest, ContinuousModeSavesTheFrameThatCompletedWhileTheNextIsFilled)
{
    constexpr int kWidth = 16, kHeight = 8, kFrames = 12;
    std::vector<BYTE> pixels(kWidth * kHeight, 0);
    int sizes[6] = {8, 1, kWidth, kHeight, 1, 1};
    CLumwiseDoc* doc =
        IdsDocCreateDocument("live", ptByte, 4, sizes, nullptr, pixels.data(), 0, 0, 1, nullptr);
    ASSERT_NE(doc, nullptr);
    CSaveDlg* page = Page(doc, "live");
    page->SelectFormat(sfList.GetAt(0));
    page->m_bContinuous = 1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            for (int y = 0; y < kHeight; ++y) {
                doc->LockExclusive(INFINITE);
                std::memset(pixels.data() + y * kWidth, 100 + frame, kWidth);
                doc->ReleaseExclusive();
                CIndexRange range;
                range.Clear(0);
                for (int a = 0; a < 6; ++a)
                    range.m_end[a] = doc->m_aSize[a];
                range.m_begin[3] = y;
                range.m_end[3] = y + 1;
                doc->OnInvalidate(range);
            }
        }
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    PumpUntil(Settled());
    EXPECT_EQ(page->m_nSaved, kFrames);
    EXPECT_EQ(page->m_nSkipped, 0);
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::string name = frame ? "live" + std::to_string(frame) + ".ids" : "live.ids";
        SCOPED_TRACE(name);
        const std::string bytes = ReadFile(dir.file(name));
        ASSERT_EQ(bytes.size(), pixels.size());
        EXPECT_EQ(bytes, std::string(pixels.size(), static_cast<char>(100 + frame)));
    }
    page->SwitchOff();
}

// A frame completed while an overwrite question is open starts no save: it is lost, and a box says
// so once the question is answered.
TEST_F(SaveDlgTest, AFrameCompletedDuringTheOverwriteQuestionIsToldLost)
{
    CLumwiseDoc* doc = NewDoc("asked", {8, 1, 8, 8});
    ASSERT_NE(doc, nullptr);
    CSaveDlg* page = Page(doc, "asked");
    page->m_bAutoIncrement = 0;
    ASSERT_EQ(page->RunSave(), 1);
    page->m_bContinuous = 1;
    Boxes boxes;
    WhenShown("File Exists !", [&](HWND box) {
        std::thread worker([doc] {
            CIndexRange all;
            all.SetAll(doc->m_aSize);
            doc->OnInvalidate(all);
        });
        worker.join();
        ::PostMessageA(box, WM_COMMAND, IDYES, 0);
    });
    EXPECT_EQ(page->RunSave(), 1);
    PumpUntil(Settled());
    EXPECT_EQ(page->m_nSaved, 2);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "1 completed frame of asked could not be saved: the program was busy.");
    page->SwitchOff();
}

// "Enable" in the "Save Operation" sheet saves once and ends the sheet; the page goes on in the
// views' sheet with its continuous mode on.
TEST_F(SaveDlgTest, EnableInTheSaveOperationSheetStaysOnInTheViewsSheet)
{
    CLumwiseDoc* doc = NewDoc("sheet", {8, 1, 8, 8});
    ASSERT_NE(doc, nullptr);
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    ASSERT_TRUE(view);
    // The document's view is the active one.
    static CView* s_active = nullptr;
    s_active = view;
    lw::LumcoreViewHooks hooks = lw::GetLumcoreViewHooks();
    hooks.activeView = [] { return s_active; };
    const lw::LumcoreViewHooks before = lw::SetLumcoreViewHooks(hooks);
    ASSERT_EQ(IdsDocGetActiveDoc(), doc);
    bool pressed = false;
    auto pressEnable = [&](HWND window) {
        auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(window));
        auto* page = sheet ? dynamic_cast<CSaveDlg*>(sheet->GetActivePage()) : nullptr;
        if (!page || !page->GetDlgItem(IDC_PAGE_ENABLE))
            return;
        pressed = true;
        page->CheckDlgButton(IDC_PAGE_ENABLE, BST_CHECKED);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PAGE_ENABLE, BN_CLICKED),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_PAGE_ENABLE)->m_hWnd));
    };
    // The file is chosen while the sheet opens; once it is, the sheet shows and "Enable" is pressed.
    const Step accept = Press(QDialogButtonBox::AcceptRole);
    Driver chooser({Type(dir.file("sheet.tif")), [&](QFileDialog* fd) {
                        if (!accept(fd))
                            return false;
                        WhenShown("Save Operation", pressEnable);
                        return true;
                    }});
    SaveCompilation(0);
    EXPECT_TRUE(chooser.Done());
    ASSERT_TRUE(pressed);
    CSaveDlg* page = nullptr;
    for (int i = 0; i < g_sheet->GetPageCount() && !page; ++i)
        page = dynamic_cast<CSaveDlg*>(g_sheet->GetPage(i));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_nSaved, 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("sheet.tif")));
    EXPECT_EQ(page->m_bContinuous, 1);
    page->SwitchOff();
    lw::SetLumcoreViewHooks(before);
}

TEST_F(SaveDlgTest, OverwriteAllAndCancelAtTheQuestion)
{
    CLumwiseDoc* doc = NewDoc("again", {8, 1, 8, 8});
    CSaveDlg* page = Page(doc, "again");
    page->m_bAutoIncrement = 0;
    ASSERT_EQ(page->RunSave(), 1);
    int asked = 0;
    WhenShown("File Exists !", [&](HWND box) {
        ++asked;
        ::PostMessageA(box, WM_COMMAND, IDC_SAVE_ALL_NONE, 0);
    });
    EXPECT_EQ(page->RunSave(), 1);
    EXPECT_EQ(page->RunSave(), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page->m_bOverwriteAll, 1);
    page->m_bOverwriteAll = 0;
    page->SetContinuous(FALSE);
    page->m_bContinuous = 1;
    WhenShown("File Exists !", [&](HWND box) { ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(page->RunSave(), 0);
    EXPECT_EQ(page->m_bContinuous, 0);

    if (const char* where = std::getenv("QZ_UI_DUMP")) {
        ASSERT_NE(page->m_hWnd, nullptr);
        page->SendMessage(WM_COMMAND, ID_SAVE_REFRESH, 0);
        QWidget* widget = lw::WidgetOfWindow(g_sheet->m_hWnd ? g_sheet->m_hWnd : page->m_hWnd);
        ASSERT_NE(widget, nullptr) << (g_sheet->m_hWnd ? "sheet" : "page");
        const QImage picture = widget->grab().toImage();
        picture.save(QString::fromStdString(std::string(where) + "/save_page.png"), "PNG");
    }
}

} // namespace

namespace
{

// "Region": the user defines a cropping area on the page's document and the page then saves the
// region, the cropped document; a cancelled definition leaves the page as it was.
TEST_F(SaveDlgTest, RegionMakesThePageSaveACroppedDocument)
{
    CLumwiseDoc* doc = NewDoc("cells", {8, 1, 40, 30});
    ASSERT_NE(doc, nullptr);
    CSaveDlg* page = Page(doc, "cells");
    ASSERT_TRUE(page->m_hWnd);
    page->SendMessage(WM_COMMAND, ID_SAVE_REFRESH, 0);
    ASSERT_NE(page->GetDlgItem(IDC_SAVE_REGION), nullptr);
    EXPECT_TRUE(page->GetDlgItem(IDC_SAVE_REGION)->IsWindowEnabled());
    auto pressRegion = [&] {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SAVE_REGION, BN_CLICKED),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_SAVE_REGION)->m_hWnd));
    };

    page->m_bContinuous = 1;
    WhenShown("New Cropping Area", [](HWND sheet) { ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0); });
    pressRegion();
    EXPECT_EQ(page->GetDocument(), doc);
    EXPECT_EQ(page->m_bContinuous, 0);

    WhenShown("New Cropping Area", [](HWND sheet) { ::PostMessageA(sheet, WM_COMMAND, IDOK, 0); });
    pressRegion();
    CLumwiseDoc* cropped = page->GetDocument();
    ASSERT_NE(cropped, nullptr);
    EXPECT_NE(cropped, doc);
    EXPECT_EQ(std::string(cropped->GetTitle()).rfind("Cropped cells", 0), 0u) << cropped->GetTitle();
    ASSERT_NE(cropped->m_pSaveOptions, nullptr);
    // Back in the views' sheet while the cropped document's view is the active one.
    CView* active = IdsDocGetActiveView();
    EXPECT_EQ(g_sheet->GetPageIndex(page) >= 0, active && active->GetDocument() == cropped);
    // The page keeps its name and folder for the region's files and saves the cropped document.
    page->m_strFolder = dir.path().c_str();
    page->m_strName = "region";
    page->SelectFormat(sfList.GetAt(1));
    EXPECT_EQ(page->RunSave(), 1);
    ASSERT_TRUE(std::filesystem::exists(dir.file("region.tif")));
    auto* reader = new CLumwiseDoc;
    reader->m_bAutoDelete = FALSE;
    ASSERT_TRUE(sfList.GetAt(1)->ReadDocument(reader, dir.file("region.tif").c_str()));
    EXPECT_EQ(reader->m_aSize[2], cropped->m_aSize[2]);
    EXPECT_EQ(reader->m_aSize[3], cropped->m_aSize[3]);
    delete reader;
}

} // namespace
