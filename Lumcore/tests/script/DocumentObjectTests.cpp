// DataDocuments and DataDocument as scripts use them: creating documents from descriptions, opening,
// saving, closing, the settings, the documents' descriptions and events, and registration.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "ScriptCall.h"

#include "DocTestUtil.h"
#include "TemplateTestUtil.h"

#include "DocumentObjects.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "RecorderTestUtil.h"
#include "SaveFormat.h"
#include "ScriptText.h"
#include "TempDir.h"
#include "VarnokDataDocuments.h"
#include "VkDataDocument.h"

#include "Tintset/Tintset.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/registry.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{

using lw::test::Arg;
using lw::test::CallResult;
using lw::test::CQuietView;
using lw::test::Do;
using lw::test::Exists;
using lw::test::Get;
using lw::test::Named;
using lw::test::Put;
using lw::test::RecordedLines;
using lw::test::TempDir;

// An application with a main MDI frame and the library started; scripts reach it through the
// template's DataDocuments object.
class ScriptDocTest : public ::testing::Test
{
  protected:
    // Members are destroyed in reverse order, so the application object outlives the folders and
    // the script pointer declared after it.
    CWinApp app{"QzScriptDocs"};
    CMDIFrameWnd* main = nullptr;
    TempDir dir;
    TempDir tmp;
    // The hooks are process-wide, so the previous ones are kept here and put back in TearDown.
    // Otherwise the quiet views and the canned answer would reach tests outside this fixture.
    lw::LumcoreViewHooks savedViews;
    lw::SaveFormatHooks savedFormats;
    CComPtr<IDispatch> docs;

    // The order matters: the temporary folder, the main window and the hooks are in place before
    // the template is created, and the script object is asked for last because it comes from the
    // template.
    void SetUp() override
    {
        // New documents given a bare storage name land in this folder, which keeps their files out
        // of the user's own temporary folder and lets the tests predict the paths.
        ASSERT_EQ(CLumwiseDoc::put_TmpDir(tmp.path().c_str()), S_OK);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = main;
        savedViews = lw::SetLumcoreViewHooks(lw::test::ViewHooksOf(RUNTIME_CLASS(CQuietView)));
        lw::SaveFormatHooks formats;
        // Answering IDOK at once keeps a save from waiting for a user. The other hooks keep their
        // defaults.
        formats.msgAgain = [](const char*, const char*, UINT, int*) { return IDOK; };
        savedFormats = lw::SetSaveFormatHooks(formats);
        IdsDocCreateTemplate(nullptr);
        ASSERT_NE(IdsDocGetTemplate(), nullptr);
        IdsDocOnClosing(0);
        ASSERT_EQ(IdsDocGetTemplate()->get_DispObject(&docs), S_OK);
    }

    // Setup is undone from the outside in. The script reference goes first, then the documents,
    // the window and the template, so nothing still points at an object that is already gone.
    void TearDown() override
    {
        docs.Release();
        lw::test::CloseTemplateDocuments();
        // The application must not keep the address of a window that is about to be destroyed.
        // There is no delete, as MFC frame windows delete themselves.
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        lw::test::EndTemplate();
        // This flag is static and would otherwise carry over into the next test.
        CSaveAll::m_bSaveNone = FALSE;
        lw::SetSaveFormatHooks(savedFormats);
        lw::SetLumcoreViewHooks(savedViews);
    }

    // The first entry of sizes is the bits per sample and the rest are axes, so Dimensions is one
    // less than the count. {16, 2, 32, 24, 3} describes 16 bit samples with 2 channels, 32 by 24
    // pixels and a fourth axis of 3.
    CComPtr<IDispatch> NewInfo(std::vector<int> sizes, int dataType = vkUnsignedInteger,
                               const char* title = "")
    {
        CLSID clsid{};
        CLSIDFromProgID(u"LumCore.DataInfo.1", &clsid);
        CComPtr<IDispatch> info;
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                         reinterpret_cast<void**>(&info));
        EXPECT_TRUE(Put(info, "Dimensions", {static_cast<int>(sizes.size()) - 1}).ok());
        for (size_t a = 0; a < sizes.size(); ++a)
            EXPECT_TRUE(Put(info, "Size", {static_cast<int>(a), sizes[a]}).ok());
        EXPECT_TRUE(Put(info, "DataType", {dataType}).ok());
        EXPECT_TRUE(Put(info, "Title", {title}).ok());
        return info;
    }

    // This leads from a script object back to the native document, so that a test can compare what
    // the script was told with the fields themselves.
    CLumwiseDoc* DocOf(IDispatch* object) { return IdsDocGetTemplate()->FindDoc(object); }
};

TEST_F(ScriptDocTest, NewMakesTheDocumentTheDescriptionDescribes)
{
    CComPtr<IDispatch> info = NewInfo({16, 2, 32, 24, 3});
    ASSERT_TRUE(Put(info, "Label", {4, "depth"}).ok());
    ASSERT_TRUE(Put(info, "Unit", {2, "um"}).ok());
    // Axis 2 has the label "x" by default, so giving it to axis 3 as well creates a duplicate on
    // purpose.
    ASSERT_TRUE(Put(info, "Label", {3, "x"}).ok());
    ASSERT_TRUE(Put(info, "Title", {"cells"}).ok());
    // With no views asked for, New opens no window, and the view count below must be 0.
    ASSERT_TRUE(Put(info, "ViewCount", {0}).ok());

    CallResult made = Do(docs, "New", {Arg(info.p)});
    ASSERT_TRUE(made.ok()) << made.error;
    CLumwiseDoc* doc = DocOf(made.object());
    ASSERT_NE(doc, nullptr);
    // The document counts the bits entry as a dimension and the description does not: 5 here
    // matches Dimensions of 4.
    EXPECT_EQ(doc->m_nDims, 5);
    EXPECT_EQ(doc->m_nDataType, ptWord);
    EXPECT_EQ(doc->m_aSize[1], 2);
    EXPECT_EQ(doc->m_aSize[2], 32);
    EXPECT_EQ(doc->m_aSize[3], 24);
    EXPECT_EQ(doc->m_aSize[4], 3);
    EXPECT_EQ(doc->m_strLabel[4], "depth");
    EXPECT_EQ(doc->m_strUnit[2], "um");
    // A label an earlier axis carries is made unique.
    EXPECT_NE(doc->m_strLabel[3], "x");
    EXPECT_EQ(doc->GetTitle(), "cells");
    EXPECT_EQ(doc->GetViewCount(), 0);
    EXPECT_EQ(Get(docs, "Count").lng(), 1);
    EXPECT_EQ(Get(made.object(), "Name").str(), "cells");

    // The document's own description reads back what it was made from.
    CallResult back = Get(made.object(), "DataInfo");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(Get(back.object(), "Dimensions").lng(), 4);
    EXPECT_EQ(Get(back.object(), "Size", {2}).lng(), 32);
    // A document's description reads 1 for an axis the document lacks, where a new DataInfo reads
    // 0. StartIndex and Increment differ in the same way: 1 here, 0 in a new one.
    EXPECT_EQ(Get(back.object(), "Size", {5}).lng(), 1);
    EXPECT_EQ(Get(back.object(), "Label", {5}).str(), "");
    EXPECT_EQ(Get(back.object(), "StartIndex", {3}).lng(), 1);
    EXPECT_EQ(Get(back.object(), "Increment", {3}).lng(), 1);
    EXPECT_EQ(Get(back.object(), "Title").str(), "cells");
    EXPECT_EQ(Get(back.object(), "DataType").lng(), vkUnsignedInteger);
    // Index 2 names no description of this document. The calls that succeed use 0 or leave the
    // index out.
    EXPECT_EQ(Get(made.object(), "DataInfo", {2}).hr, E_INVALIDARG);

    // Changing the copy leaves the document; handing it back rebuilds the document.
    ASSERT_TRUE(Put(back.object(), "Size", {2, 40}).ok());
    EXPECT_EQ(doc->m_aSize[2], 32);
    // Reading DataInfo gives a detached copy, so a script's changes take effect only with this
    // put.
    ASSERT_TRUE(Put(made.object(), "DataInfo", {0, Arg(back.object().p)}).ok());
    EXPECT_EQ(doc->m_aSize[2], 40);

    // A description the storage cannot hold is refused with its reason; the document stays.
    CComPtr<IDispatch> huge = NewInfo({8, 2147483647, 2147483647, 2147483647, 2147483647});
    CallResult refused = Put(made.object(), "DataInfo", {0, Arg(huge.p)});
    EXPECT_EQ(refused.hr, E_FAIL);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The reason that follows the prefix is left open.
    EXPECT_EQ(refused.error.rfind("The description cannot be applied to cells: ", 0), 0u) << refused.error;
    EXPECT_EQ(doc->m_aSize[2], 40);

    // The description keeps working after its document closed.
    ASSERT_TRUE(Do(made.object(), "Close").ok());
    EXPECT_EQ(Get(docs, "Count").lng(), 0);
    EXPECT_EQ(Get(back.object(), "Size", {2}).lng(), 40);
}

// The labels made unique, the element texts read as values, the colour schemes a new document
// needs, and the document marked as changed.
TEST_F(ScriptDocTest, NewBuildsTheWholeDocument)
{
    // The first holder of a label keeps it and later ones are changed. A trailing number is
    // counted up, so the second "z9" becomes "z10". Without a number one is appended, and as "ch1"
    // is then taken, the third "ch" becomes "ch2".
    struct Labels {
        std::vector<const char*> given, made;
    };
    for (const Labels& c :
         {Labels{{"z9", "z9"}, {"z9", "z10"}}, Labels{{"ch", "ch", "ch"}, {"ch", "ch1", "ch2"}}}) {
        // There is one entry more than there are labels, because the first is the bits per sample
        // and has no label to test.
        std::vector<int> sizes(c.given.size() + 1, 4);
        CComPtr<IDispatch> info = NewInfo(sizes);
        for (size_t a = 0; a < c.given.size(); ++a)
            ASSERT_TRUE(Put(info, "Label", {static_cast<int>(a + 1), c.given[a]}).ok());
        CallResult made = Do(docs, "New", {Arg(info.p)});
        ASSERT_TRUE(made.ok()) << made.error;
        CLumwiseDoc* doc = DocOf(made.object());
        ASSERT_NE(doc, nullptr);
        for (size_t a = 0; a < c.made.size(); ++a)
            EXPECT_EQ(doc->m_strLabel[a + 1], c.made[a]) << c.given[0] << " axis " << a + 1;
    }

    CComPtr<IDispatch> info = NewInfo({8, 3, 16, 16});
    ASSERT_TRUE(Put(info, "Unit", {1, "nm"}).ok());
    // A field of 0 makes the axis explicit, so the texts that follow are its positions and no
    // calibration competes with them.
    ASSERT_TRUE(Put(info, "Field", {1, 0.0}).ok());
    ASSERT_TRUE(Put(info, "Position", {1, 1, "488"}).ok());
    ASSERT_TRUE(Put(info, "Position", {1, 2, "561"}).ok());
    // The trailing blank is deliberate: the text must still read as the number 640.
    ASSERT_TRUE(Put(info, "Position", {1, 3, "640 "}).ok());
    ASSERT_TRUE(Put(info, "Field", {2, 0.0}).ok());
    // Only element 2 has a text, and "2a" is no number. That one text decides for the whole axis:
    // all sixteen elements become names, and an empty one is named by its own number, so the first
    // reads "1".
    for (int i = 1; i <= 16; ++i)
        ASSERT_TRUE(Put(info, "Position", {2, i, i == 2 ? "2a" : ""}).ok());
    CallResult made = Do(docs, "New", {Arg(info.p)});
    ASSERT_TRUE(made.ok()) << made.error;
    CLumwiseDoc* doc = DocOf(made.object());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_aPosition[1].GetSize(), 3);
    // The native arrays count from 0 while scripts count from 1, so [0] is the script's position 1
    // and [2] its position 3.
    EXPECT_EQ(doc->m_aPosition[1][0], 488);
    EXPECT_EQ(doc->m_aPosition[1][2], 640);
    EXPECT_EQ(doc->m_aPositionText[1].GetSize(), 0) << "parsed texts are no names";
    ASSERT_EQ(doc->m_aPositionText[2].GetSize(), 16) << "one text is no number: all are names";
    EXPECT_EQ(doc->m_aPositionText[2][1], "2a");
    EXPECT_EQ(doc->m_aPositionText[2][0], "1");
    EXPECT_EQ(doc->m_aPosition[2].GetSize(), 0);
    EXPECT_TRUE(doc->IsModified());

    IColorSchemeCollection* schemes = doc->m_pColorSchemes;
    ASSERT_NE(schemes, nullptr);
    CComPtr<IUnknown> found;
    // A scheme is looked up by the interface it supports. The result comes as IUnknown and has to
    // be queried for that interface before use.
    ASSERT_EQ(schemes->FindColorScheme(&IID_IMultiColorScheme, &found), S_OK);
    CComQIPtr<IMultiColorScheme> multi(found.p);
    ASSERT_TRUE(multi);
    LONG channels = 0;
    multi->get_ChannelCount(&channels);
    // The number of channels in the scheme follows the size of axis 1, which is 3.
    EXPECT_EQ(channels, 3);
    CComPtr<IMultiChannelColorMapCollection> kept;
    ASSERT_EQ(multi->get_PrivateColorMapLibrary(&kept), S_OK);
    LONG count = 0;
    kept->get_Count(&count);
    bool custom = false;
    // The library may hold further maps in any order, so the map is looked for by name and not
    // expected at an index.
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IMultiChannelColorMap> map;
        CComBSTR name;
        if (SUCCEEDED(kept->get_Item(i, &map)) && map && SUCCEEDED(map->get_Name(&name)))
            custom = custom || lw::FromBstr(name) == "Custom";
    }
    EXPECT_TRUE(custom);
    // The pointer is emptied before its address is handed out again; writing over it would leak
    // the reference to the first scheme.
    found.Release();
    ASSERT_EQ(schemes->FindColorScheme(&IID_ITrueColorScheme, &found), S_OK);
    CComQIPtr<ITrueColorScheme> trueColor(found.p);
    ASSERT_TRUE(trueColor);
    CComPtr<ITrueChannelColorMapCollection> maps;
    ASSERT_EQ(trueColor->get_Maps(&maps), S_OK);
    CComPtr<ITrueChannelColorMap> third;
    // Maps count from 0, so item 2 belongs to the third channel. Its name is that channel's
    // position joined with the unit of the axis: 640 and "nm" give "640 nm".
    ASSERT_EQ(maps->get_Item(2, &third), S_OK);
    CComBSTR name;
    third->get_Name(&name);
    EXPECT_EQ(lw::FromBstr(name), "640 nm");
}

// A description of the same type and sizes changes the axes and keeps the store with its pixels.
TEST_F(ScriptDocTest, TheSameSizesHandedBackKeepTheStore)
{
    CComPtr<IDispatch> info = NewInfo({8, 2, 16, 8});
    CallResult made = Do(docs, "New", {Arg(info.p)});
    ASSERT_TRUE(made.ok()) << made.error;
    CLumwiseDoc* doc = DocOf(made.object());
    ASSERT_NE(doc, nullptr);
    // The pointer is borrowed and serves only for comparing identity. It must not be used once the
    // sizes change, since the store behind it may be gone.
    IDataHolder* store = doc->m_pDataHolder;
    ASSERT_NE(store, nullptr);
    CallResult back = Get(made.object(), "DataInfo");
    ASSERT_TRUE(back.ok());
    ASSERT_TRUE(Put(back.object(), "Label", {2, "width"}).ok());
    ASSERT_TRUE(Put(made.object(), "DataInfo", {0, Arg(back.object().p)}).ok());
    EXPECT_EQ(doc->m_strLabel[2], "width");
    EXPECT_EQ(doc->m_pDataHolder, store);
    ASSERT_TRUE(Put(back.object(), "Size", {2, 20}).ok());
    ASSERT_TRUE(Put(made.object(), "DataInfo", {0, Arg(back.object().p)}).ok());
    // Only the size is checked here. Comparing addresses would prove nothing, because a new store
    // could be placed where the old one was.
    EXPECT_EQ(doc->m_aSize[2], 20) << "other sizes make a new store";
}

TEST_F(ScriptDocTest, NewKeepsItsStorageNameAndNeverTakesAnExistingFile)
{
    CComPtr<IDispatch> info = NewInfo({8, 1, 16, 16});
    ASSERT_TRUE(Put(info, "ViewCount", {0}).ok());
    // A bare name goes to the temporary folder. An ending of .ids is kept in either case, any
    // other gets .ids added behind it, and a dot in a folder name does not count as an ending:
    // dotted.d/name becomes dotted.d/name.ids.
    struct Case {
        std::string given;
        std::string stored;
    } cases[] = {
        {"test", tmp.file("test.ids")},
        {dir.file("a.b.ids"), dir.file("a.b.ids")},
        {dir.file("upper.IDS"), dir.file("upper.IDS")},
        {dir.file("plain.bin"), dir.file("plain.bin.ids")},
        {dir.file("dotted.d/name"), dir.file("dotted.d/name.ids")},
    };
    ::mkdir(dir.file("dotted.d").c_str(), 0755);
    // One description serves all five documents, so New must not take it over or tie it to the
    // first.
    for (const Case& c : cases) {
        CallResult made = Do(docs, "New", {Arg(info.p), Arg(c.given.c_str())});
        ASSERT_TRUE(made.ok()) << c.given << ": " << made.error;
        CLumwiseDoc* doc = DocOf(made.object());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->m_strDataFile, c.stored.c_str());
        // The file must exist as soon as New returns, before any save.
        EXPECT_TRUE(Exists(c.stored)) << c.stored;
        EXPECT_EQ(Get(Get(made.object(), "DataInfo").object(), "StoragePath").str(), c.stored);
    }

    // A file that exists is refused and stays as it was.
    const std::string taken = dir.file("taken.ids");
    // The known content shows that the refusal comes before the file is opened for writing; a
    // truncated file would no longer read "keep".
    lw::test::WriteFile(taken, "keep");
    CallResult refused = Do(docs, "New", {Arg(info.p), Named("StoragePath", taken.c_str())});
    EXPECT_EQ(refused.hr, E_FAIL);
    EXPECT_EQ(refused.error.rfind("error creating " + taken + " : ", 0), 0u) << refused.error;
    EXPECT_EQ(lw::test::ReadFile(taken), "keep");
    // The null argument is cast so that it arrives as an object reference to nothing, the way a
    // script passes Nothing.
    EXPECT_EQ(Do(docs, "New", {Arg(static_cast<IDispatch*>(nullptr))}).hr, E_POINTER);
}

TEST_F(ScriptDocTest, ItemFindsByTitleThenByNumber)
{
    CComPtr<IDispatch> info = NewInfo({8, 1, 8, 8});
    ASSERT_TRUE(Put(info, "Title", {"Image 1"}).ok());
    CComPtr<IDispatch> first = Do(docs, "New", {Arg(info.p)}).object();
    // Changing the title of the shared description must not rename the first document, which is
    // still found as "Image 1" below.
    ASSERT_TRUE(Put(info, "Title", {"2"}).ok());
    CComPtr<IDispatch> second = Do(docs, "New", {Arg(info.p)}).object();
    ASSERT_TRUE(first && second);

    EXPECT_EQ(Get(docs, "Item", {"Image 1"}).object(), first);
    EXPECT_EQ(Get(docs, "Item", {1}).object(), first);
    // A title wins over the number it reads as.
    EXPECT_EQ(Get(docs, "Item", {"2"}).object(), second);
    EXPECT_EQ(Get(docs, "Item", {2}).object(), second);
    // Numbers run from 1 to the count, so with two documents open both 0 and 3 are outside the
    // range.
    EXPECT_EQ(Get(docs, "Item", {0}).hr, E_INVALIDARG);
    EXPECT_EQ(Get(docs, "Item", {3}).hr, E_INVALIDARG);
    EXPECT_EQ(Get(docs, "Item", {"nothing"}).hr, E_INVALIDARG);
    // The default member is Item.
    CComVariant index(LONG{1});
    // This call is made by hand because it addresses the member by DISPID_VALUE, with one
    // positional argument and no name. Scripts do the same when they write DataDocuments(1).
    DISPPARAMS params{&index, nullptr, 1, 0};
    CComVariant result;
    ASSERT_EQ(
        docs->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr),
        S_OK);
    // Comparing pointers is enough, since a document answers with the same script object each
    // time.
    EXPECT_EQ(result.pdispVal, first.p);

    // This is the member behind a script's For Each. The smart pointer takes its own reference
    // before the temporary result goes away.
    CComPtr<IUnknown> unknown = Get(docs, "_NewEnum").value.punkVal;
    CComPtr<IEnumVARIANT> items;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
    CComVariant got[3];
    ULONG fetched = 0;
    // Three items are asked for and two exist, so Next fills two, reports 2 and answers S_FALSE.
    // That is the normal end of an enumeration and no failure.
    EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].pdispVal, first.p);
    EXPECT_EQ(got[1].pdispVal, second.p);
}

TEST_F(ScriptDocTest, OpenSaveAsSaveAndClose)
{
    // The recorder has to exist before the first call, because only statements made while it runs
    // are recorded.
    lw::test::Recorder recorder;
    ASSERT_EQ(recorder.made, S_OK);

    CComPtr<IDispatch> info = NewInfo({16, 1, 16, 8}, vkUnsignedInteger, "say \"hi\"");
    CComPtr<IDispatch> doc = Do(docs, "New", {Arg(info.p)}).object();
    ASSERT_TRUE(doc);
    // The statements that rebuild it, with the title's quotes doubled.
    std::vector<std::string> lines = RecordedLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Set info = New DataInfo \r");
    EXPECT_EQ(lines[1], "info.Dimensions = 3 \r");
    EXPECT_EQ(lines[2], "info.Title = \"say \"\"hi\"\"\" \r");
    EXPECT_EQ(lines.back(), "DataDocuments.New info \r");
    // Recording ends here, so the saves and closes below run without it.
    g_pRecorder->SetRecordingState(0);
    g_pRecorder.Release();

    // SaveStatus is -1 while there is no successful save to report and 0 after one. The failed and
    // the cancelled save below both turn it back to -1.
    EXPECT_EQ(Get(doc, "SaveStatus").lng(), -1);
    // The format's extension replaces the one given.
    const std::string target = dir.file("img.xyz");
    // The arguments are the path by position and the format by name, and img.xyz is written as
    // img.ids.
    CallResult saved = Do(doc, "SaveAs", {Arg(target.c_str()), Named("Format", CComVariant(LONG{vkIds}))});
    ASSERT_TRUE(saved.ok()) << saved.error;
    EXPECT_TRUE(Exists(dir.file("img.ids")));
    EXPECT_EQ(Get(doc, "SaveStatus").lng(), 0);
    EXPECT_EQ(Get(doc, "Filename").str(), dir.file("img.ids"));
    EXPECT_EQ(Get(doc, "DefaultFileFormat").lng(), vkIds);

    // A failed save says why, and SaveStatus turns back.
    CallResult failed = Do(doc, "SaveAs", {Arg(dir.file("missing/img.ids").c_str())});
    EXPECT_EQ(failed.hr, E_FAIL);
    EXPECT_EQ(failed.error.find("Saving canceled by the user"), std::string::npos) << failed.error;
    EXPECT_EQ(failed.error.rfind("Saving " + dir.file("missing/img.ids") + " failed: ", 0), 0u)
        << failed.error;
    EXPECT_EQ(Get(doc, "SaveStatus").lng(), -1);
    // Paths that name no file are refused before anything is saved.
    for (const std::string& bad : {dir.file("folder/"), dir.file(".."), std::string("/")}) {
        CallResult refused = Do(doc, "SaveAs", {Arg(bad.c_str())});
        EXPECT_EQ(refused.hr, E_FAIL) << bad;
        EXPECT_EQ(refused.error, bad + " is not a valid filename.");
    }
    // The message starts with the path, which is empty here, and so begins with a blank. The file
    // name set before stays in force.
    EXPECT_EQ(Put(doc, "Filename", {""}).error, " is not a valid filename.");
    EXPECT_EQ(Get(doc, "Filename").str(), dir.file("img.ids"));
    EXPECT_EQ(Put(doc, "DefaultFileFormat", {7}).hr, E_INVALIDARG);
    EXPECT_EQ(Put(doc, "DefaultFileFormat", {7}).error, "The Format is not supported");

    // A save whose name prompt is cancelled (no dialog here) says so.
    IdsDocGetTemplate()->m_nFileFlags = CIdsDocTemplate::kPromptAlways;
    CallResult again = Do(doc, "Save");
    EXPECT_EQ(again.hr, E_FAIL);
    EXPECT_EQ(again.error, "Saving canceled by the user");
    EXPECT_EQ(Get(doc, "SaveStatus").lng(), -1);

    // Close detaches the object: every member then answers RPC_E_DISCONNECTED, Close S_FALSE.
    ASSERT_TRUE(Put(doc, "IsModified", {true}).ok());
    // True comes back as -1, the COM value VARIANT_TRUE, and not as 1.
    EXPECT_EQ(Get(doc, "IsModified").lng(), -1);
    ASSERT_TRUE(Put(doc, "IsModified", {false}).ok());
    // Close is called on the typed interface so that its exact code can be seen: S_OK the first
    // time and S_FALSE for an object already detached.
    CComPtr<IDataDocument> typed;
    ASSERT_EQ(doc->QueryInterface(IID_IDataDocument, reinterpret_cast<void**>(&typed)), S_OK);
    ASSERT_EQ(typed->Close(), S_OK);
    EXPECT_EQ(Get(docs, "Count").lng(), 0);
    EXPECT_EQ(Get(doc, "Name").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(typed->Close(), S_FALSE);

    // Opened again; the same path in another case gives the same object.
    CallResult opened = Do(docs, "Open", {Arg(dir.file("img.ics").c_str())});
    ASSERT_TRUE(opened.ok()) << opened.error;
    CLumwiseDoc* back = DocOf(opened.object());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_aSize[2], 16);
    ASSERT_EQ(std::string(back->GetPathName()), dir.file("img.ics"));
    // The lookup among open documents ignores case, so no second copy is loaded and the count
    // stays at 1.
    CallResult same = Do(docs, "Open", {Arg(dir.file("IMG.ICS").c_str())});
    EXPECT_EQ(same.object(), opened.object());
    EXPECT_EQ(Get(docs, "Count").lng(), 1);
    CallResult missing;
    {
        // The block limits this object to the one call that is meant to fail.
        lw::test::Boxes boxes;
        missing = Do(docs, "Open", {Arg(dir.file("none.ics").c_str())});
    }
    EXPECT_EQ(missing.hr, E_FAIL);
    EXPECT_EQ(missing.error, "Error opening file " + dir.file("none.ics"));
    EXPECT_TRUE(Do(docs, "CloseAllDocuments").ok());
    EXPECT_EQ(Get(docs, "Count").lng(), 0);
}

TEST_F(ScriptDocTest, OpenBringsTheTransmittedPartnerWithoutWindows)
{
    CComPtr<IDispatch> info = NewInfo({8, 1, 8, 8}, vkUnsignedInteger, "fluo");
    CComPtr<IDispatch> fluo = Do(docs, "New", {Arg(info.p)}).object();
    ASSERT_TRUE(Put(info, "Title", {"trans"}).ok());
    CComPtr<IDispatch> trans = Do(docs, "New", {Arg(info.p)}).object();
    ASSERT_TRUE(fluo && trans);
    // The link is made on the native documents. From then on the script finds the partner through
    // Transmitted.
    DocOf(fluo)->AddRelatedTDDoc(DocOf(trans));
    EXPECT_EQ(Get(fluo, "Transmitted").object(), trans);
    // The user's save writes the partner beside it and names it in the header.
    ASSERT_TRUE(DocOf(fluo)->DoSave(dir.file("fl.ids").c_str(), TRUE));
    // The partner's file takes the main name with _TD added, so fl.ids brings fl_TD.ids.
    ASSERT_TRUE(Exists(dir.file("fl_TD.ids")));
    // Both must be closed before the file is opened, or the partner found below might be the one
    // still in memory.
    ASSERT_TRUE(Do(docs, "CloseAllDocuments").ok());
    ASSERT_EQ(Get(docs, "Count").lng(), 0);

    CallResult opened = Do(docs, "Open", {Arg(dir.file("fl.ics").c_str())});
    ASSERT_TRUE(opened.ok()) << opened.error;
    CLumwiseDoc* doc = DocOf(opened.object());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->m_pTransmittedDoc, nullptr);
    EXPECT_EQ(doc->m_pTransmittedDoc->GetViewCount(), 0);
    // The file name of the partner is empty once the partner itself is loaded, so only the pointer
    // tells of the link. The count of 2 shows that the partner is a full member of the open
    // documents, though it has no view.
    EXPECT_TRUE(doc->m_strTransmittedFile.IsEmpty());
    EXPECT_EQ(Get(docs, "Count").lng(), 2);
    CComPtr<IDispatch> partner = Get(opened.object(), "Transmitted").object();
    ASSERT_TRUE(partner);
    EXPECT_EQ(DocOf(partner), doc->m_pTransmittedDoc);
}

TEST_F(ScriptDocTest, SettingsFollowTheTemplate)
{
    EXPECT_TRUE(Put(docs, "PromptForFileName", {1}).ok());
    EXPECT_EQ(Get(docs, "PromptForFileName").lng(), vkPromptForFileNameModeOnce);
    // A mode out of range is accepted without an error and changes nothing, so the value put
    // before, Once, is still read back.
    EXPECT_TRUE(Put(docs, "PromptForFileName", {7}).ok());
    EXPECT_EQ(Get(docs, "PromptForFileName").lng(), vkPromptForFileNameModeOnce);
    EXPECT_TRUE(Put(docs, "PromptForFileName", {vkPromptForFileNameModeNever}).ok());
    // The prompt mode occupies the lowest three bits of the flags, and the index mode the two bits
    // above them, mask 0x18. The masks let both settings be checked apart in one number.
    EXPECT_EQ(IdsDocGetTemplate()->m_nFileFlags & 7, CIdsDocTemplate::kPromptNever);

    EXPECT_TRUE(Put(docs, "IndexMode", {vkTemplateIndexMode}).ok());
    EXPECT_EQ(Get(docs, "IndexMode").lng(), vkTemplateIndexMode);
    EXPECT_EQ(IdsDocGetTemplate()->m_nFileFlags & 0x18, CIdsDocTemplate::kTemplateCounter);

    // ShowFileSavedMessage answers what was stored.
    EXPECT_TRUE(Put(docs, "ShowFileSavedMessage", {false}).ok());
    EXPECT_EQ(Get(docs, "ShowFileSavedMessage").lng(), 0);
    EXPECT_EQ(IdsDocGetTemplate()->m_bShowFileSavedMessage, 0);

    // Only True (-1) is true (scripts' values convert to -1 on the way; other callers may pass 1).
    CComPtr<IDataDocuments> typed;
    ASSERT_EQ(docs->QueryInterface(IID_IDataDocuments, reinterpret_cast<void**>(&typed)), S_OK);
    // A typed caller can pass a raw 1, which is not -1 and so is stored as false. Late binding
    // would already have turned it into -1.
    EXPECT_EQ(typed->put_ShowWarningLowerIndex(1), S_OK);
    EXPECT_EQ(Get(docs, "ShowWarningLowerIndex").lng(), 0);
    EXPECT_EQ(bLwCheckCountWarning, 0);
    EXPECT_TRUE(Put(docs, "ShowWarningLowerIndex", {true}).ok());
    EXPECT_EQ(Get(docs, "ShowWarningLowerIndex").lng(), -1);

    EXPECT_TRUE(Put(docs, "NameTemplate", {"cell####"}).ok());
    EXPECT_EQ(Get(docs, "NameTemplate").str(), "cell####");

    // The folder is checked when it is set and not when it is first used.
    EXPECT_EQ(Put(docs, "TemporaryFolder", {dir.file("absent").c_str()}).error, "Path does not exist.");
    EXPECT_TRUE(Put(docs, "TemporaryFolder", {dir.path().c_str()}).ok());
    EXPECT_EQ(Get(docs, "TemporaryFolder").str(), dir.path());

    // The list counts from 1, so 0 is refused with an error. 10 is accepted and gives an empty
    // text when that place holds no file.
    CallResult recent = Get(docs, "MostRecentUsed", {0});
    EXPECT_EQ(recent.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(recent.error, "MostRecentUsed Error: index must be lower than 10");
    EXPECT_EQ(Get(docs, "MostRecentUsed", {10}).str(), "");
    // No active view: Nothing, which a script tests with Is Nothing.
    CallResult active = Get(docs, "ActiveView");
    EXPECT_TRUE(active.ok());
    EXPECT_EQ(active.value.vt, VT_DISPATCH);
    EXPECT_FALSE(active.object());
    CComPtr<IDataDocuments1> documents;
    ASSERT_EQ(docs->QueryInterface(IID_IDataDocuments1, reinterpret_cast<void**>(&documents)), S_OK);
    // Starting from a value that is not null shows that the call itself clears the pointer. A
    // caller that ignores the S_FALSE then still finds null.
    IDispatch* none = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(documents->get_ActiveView(&none), S_FALSE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ScriptDocTest, DescriptiveMembersOfADocument)
{
    CComPtr<IDispatch> info = NewInfo({8, 1, 8, 8});
    ASSERT_TRUE(Put(info, "ViewCount", {0}).ok());
    CComPtr<IDispatch> doc = Do(docs, "New", {Arg(info.p)}).object();
    ASSERT_TRUE(doc);
    CLumwiseDoc* lumdoc = DocOf(doc);

    CComVariant date;
    // The type is set by hand, because a plain double would arrive as a number and not as a date.
    // The whole part counts days and .5 is noon, a value that a double holds exactly.
    date.vt = VT_DATE;
    date.date = 45000.5;
    ASSERT_TRUE(Put(doc, "CreationDate", {Arg(date)}).ok());
    EXPECT_DOUBLE_EQ(Get(doc, "CreationDate").dbl(), 45000.5);
    CString history;
    lumdoc->m_infoList.GetText(history, "history\tdate", "");
    EXPECT_NE(history.Find(CLongTime(45000.5).Format("%#c")), -1)
        << "the date a save writes follows: " << static_cast<LPCTSTR>(history);
    // NaN compares false with everything, so it can slip through a plain range check and needs a
    // test of its own. The date set before must survive the refusal.
    date.date = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Put(doc, "CreationDate", {Arg(date)}).hr, E_INVALIDARG);
    EXPECT_DOUBLE_EQ(Get(doc, "CreationDate").dbl(), 45000.5);
    ASSERT_TRUE(Put(doc, "Name", {"renamed"}).ok());
    EXPECT_EQ(lumdoc->GetTitle(), "renamed");
    EXPECT_TRUE(Get(doc, "MetaData").object());
    EXPECT_FALSE(Get(doc, "Transmitted").object());
    CallResult views = Get(doc, "Views");
    EXPECT_TRUE(views.ok());
    EXPECT_EQ(Get(views.object(), "Count").lng(), 0);

    // Frames take ch, x, y with z and t; other shapes are refused.
    CallResult frame = Get(doc, "Frame", {3, 2});
    // The document has only ch, x and y, and the indices 3 and 2 for axes it lacks are still
    // accepted.
    EXPECT_TRUE(frame.ok()) << frame.error;
    EXPECT_TRUE(frame.object());
    // The label is changed directly in the document, so the axes now read ch, t, y and the x that
    // a frame needs is gone.
    lumdoc->m_strLabel[2] = "t";
    frame = Get(doc, "Frame");
    EXPECT_EQ(frame.hr, E_FAIL);
    EXPECT_EQ(frame.error, "Frame does not support the data format.");

    // Pixel access hands out an accessor for a list of indices, and checks the list first.
    SAFEARRAYBOUND bound{1, 0};
    SAFEARRAY* indices = SafeArrayCreate(VT_VARIANT, 1, &bound);
    CComPtr<IDataDocument> typed;
    ASSERT_EQ(doc->QueryInterface(IID_IDataDocument, reinterpret_cast<void**>(&typed)), S_OK);
    IDispatch* accessor = nullptr;
    EXPECT_EQ(typed->get_Data(&indices, &accessor), S_OK);
    ASSERT_NE(accessor, nullptr);
    accessor->Release();
    // A list of indices has one dimension. This array has two and must be refused before an
    // accessor is made.
    SAFEARRAYBOUND square[2] = {{1, 0}, {1, 0}};
    SAFEARRAY* flat = SafeArrayCreate(VT_VARIANT, 2, square);
    // The value is no real object; it only shows that a refusal also clears the result, so the
    // caller has nothing to release.
    accessor = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(typed->get_Data(&flat, &accessor), E_UNEXPECTED);
    EXPECT_EQ(accessor, nullptr);
    SafeArrayDestroy(flat);
    EXPECT_EQ(typed->get_Data(nullptr, &accessor), E_POINTER);
    EXPECT_EQ(typed->get_Data(&indices, nullptr), E_POINTER);
    // The caller keeps ownership of the arrays it passes, so the test destroys both itself.
    SafeArrayDestroy(indices);
    EXPECT_EQ(typed->get_Name(nullptr), E_POINTER);
}

// A sink of both event interfaces that counts what it hears.
class CEventSink : public _IDataDocumentDataEvents, public IDispatch
{
  public:
    int closes = 0, infos = 0, destroyed = 0, sizeChanging = 0, sizeChanged = 0;
    std::vector<LONG> changedDims;
    std::vector<int64_t> lastFirst, lastSize;
    // The count starts at 1 for the test's own hold. Release never deletes, because the sink lives
    // on the stack; the count only shows whether references balance.
    ULONG refs = 1;

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        // IUnknown is answered through the same base each time, as COM compares objects by that
        // pointer.
        if (iid == IID_IUnknown || iid == IID__IDataDocumentDataEvents)
            *object = static_cast<_IDataDocumentDataEvents*>(this);
        else if (iid == IID_IDispatch || iid == DIID__IDataDocumentEvents)
            *object = static_cast<IDispatch*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ++refs;
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(DataChanged)(LONG dims, int64_t* first, int64_t* size) override
    {
        changedDims.push_back(dims);
        // The arrays belong to the caller and need last no longer than the call, so their values
        // are copied.
        lastFirst.assign(first, first + dims);
        lastSize.assign(size, size + dims);
        return S_OK;
    }
    STDMETHOD(InfoChanged)() override
    {
        ++infos;
        return S_OK;
    }
    STDMETHOD(SizeChanged)() override
    {
        ++sizeChanged;
        return S_OK;
    }
    STDMETHOD(Destroyed)() override
    {
        ++destroyed;
        return S_OK;
    }
    STDMETHOD(SizeChanging)() override
    {
        ++sizeChanging;
        return S_OK;
    }
    STDMETHOD(GetTypeInfoCount)(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // Close events arrive here by number, as this interface is called through Invoke. Only id
        // 2 is counted, and other ids are accepted silently.
        if (id == 2)
            ++closes;
        return S_OK;
    }
};

TEST_F(ScriptDocTest, TheDocumentFiresItsEventsToConnectedSinks)
{
    CComPtr<IDispatch> info = NewInfo({8, 1, 8, 8});
    ASSERT_TRUE(Put(info, "ViewCount", {0}).ok());
    CComPtr<IDispatch> doc = Do(docs, "New", {Arg(info.p)}).object();
    ASSERT_TRUE(doc);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> onClose, data;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IDataDocumentEvents, &onClose), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID__IDataDocumentDataEvents, &data), S_OK);
    EXPECT_EQ(container->FindConnectionPoint(IID_IDataDocument, nullptr), E_POINTER);

    CEventSink sink;
    DWORD closeCookie = 0;
    // The cast is required, since a plain conversion to IUnknown would be ambiguous between the
    // two bases.
    ASSERT_EQ(onClose->Advise(static_cast<IDispatch*>(&sink), &closeCookie), S_OK);
    // Here the cookie also carries a value into Advise, so it must be set before the call and not
    // left at 0 like the one above.
    DWORD dataCookie = lw::kDirectDataEventConnection;
    ASSERT_EQ(data->Advise(static_cast<_IDataDocumentDataEvents*>(&sink), &dataCookie), S_OK);

    // FireDataChanged: once from the invalidation with six axes, once as the caller gave it.
    int64_t first[2] = {0, 1};
    int64_t size[2] = {1, 3};
    CComPtr<IDataDocument> typed;
    ASSERT_EQ(doc->QueryInterface(IID_IDataDocument, reinterpret_cast<void**>(&typed)), S_OK);
    ASSERT_EQ(typed->FireDataChanged(2, first, size), S_OK);
    // One call gives two notifications, so a sink that redraws on each must cope with both. The
    // last one carries the caller's own two axes, and lastSize is {1, 3}.
    ASSERT_EQ(sink.changedDims.size(), 2u);
    EXPECT_EQ(sink.changedDims[0], 6);
    EXPECT_EQ(sink.changedDims[1], 2);
    EXPECT_EQ(sink.lastSize, (std::vector<int64_t>{1, 3}));

    // A new description rebuilds the storage between SizeChanging and SizeChanged.
    ASSERT_TRUE(Put(info, "Size", {2, 12}).ok());
    ASSERT_TRUE(Put(doc, "DataInfo", {0, Arg(info.p)}).ok());
    EXPECT_EQ(sink.sizeChanging, 1);
    EXPECT_EQ(sink.sizeChanged, 1);
    EXPECT_GE(sink.infos, 1);

    ASSERT_TRUE(Do(doc, "Close").ok());
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(sink.destroyed, 1);
    // After Close the two connections differ: the close event is still connected and must be ended
    // by the sink, while the data connection has already been dropped and its cookie is unknown.
    EXPECT_EQ(onClose->Unadvise(closeCookie), S_OK);
    EXPECT_EQ(data->Unadvise(dataCookie), CONNECT_E_NOCONNECTION);
    // Only the test's own reference may remain. The sink is declared after the connection points
    // and is destroyed before them, so a reference still held would point at a dead object.
    EXPECT_EQ(sink.refs, 1u);
}

// An owner that counts what it is told.
struct COwner : ILwDocOwner {
    int added = 0, released = 0;
    void OnReleaseOwnedDoc(CLumwiseDoc*) override { ++released; }
    void OnAddRefOwnedDoc(CLumwiseDoc*) override { ++added; }
};

TEST_F(ScriptDocTest, TheOwnerHearsOfTheFirstAndLastScriptReference)
{
    COwner owner;
    lw::test::DocPtr doc = lw::test::MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    doc->SetDocOwner(&owner);
    {
        CComPtr<IDispatch> first;
        ASSERT_EQ(doc->GetDispObject(&first), S_OK);
        ASSERT_TRUE(first);
        // The owner is told when the count of script references leaves zero and when it returns
        // there, not at each change. The copy held in second therefore adds no call, and the end
        // of the block gives exactly one release.
        EXPECT_EQ(owner.added, 1);
        CComPtr<IDispatch> second = first;
        EXPECT_EQ(owner.added, 1);
        EXPECT_EQ(owner.released, 0);
    }
    EXPECT_EQ(owner.released, 1);
    // With the owner removed, destroying the document no longer calls into it.
    doc->SetDocOwner(nullptr);
}

TEST(ScriptObjects, ObjectsMadeByClassAreDetachedAndTheRegistryNamesThem)
{
    // A DataDocument made by its class stands for no document.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"LumCore.DataDocument.1", &clsid), S_OK);
    CComPtr<IDispatch> detached;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&detached)),
              S_OK);
    EXPECT_EQ(Get(detached, "Name").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Do(detached, "SaveAs").hr, RPC_E_DISCONNECTED);
    CComPtr<IDataDocument1> typed;
    ASSERT_EQ(detached->QueryInterface(IID_IDataDocument1, reinterpret_cast<void**>(&typed)), S_OK);
    // Close on a detached object is harmless and says S_FALSE, and SaveStatus still answers -1.
    // Name and SaveAs report the missing document as an error.
    EXPECT_EQ(typed->Close(), S_FALSE);
    EXPECT_EQ(Get(detached, "SaveStatus").lng(), -1);
    CComPtr<IUnknown> newest;
    EXPECT_EQ(detached->QueryInterface(IID_IDataDocument4, reinterpret_cast<void**>(&newest)), S_OK);
    CComPtr<IUnknown> connection;
    EXPECT_EQ(detached->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection)), S_OK);
    CComPtr<IProvideClassInfo> classInfo;
    // A host can learn the object's class from here, and with it the event interface, without
    // knowing the ProgID.
    ASSERT_EQ(detached->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&classInfo)), S_OK);
    CComPtr<ITypeInfo> coclass;
    ASSERT_EQ(classInfo->GetClassInfo(&coclass), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, CLSID_DataDocument);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    coclass->ReleaseTypeAttr(attr);
    CComPtr<IUnknown> outer;
    CComPtr<IUnknown> aggregated;
    // A non-null outer object asks for aggregation. IID_IUnknown is the only interface allowed in
    // that case, so the refusal can only be about aggregation itself.
    EXPECT_EQ(CoCreateInstance(clsid, detached, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);

    CComPtr<IDispatch> documents;
    ASSERT_EQ(CLSIDFromProgID(u"LumCore.DataDocuments", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&documents)),
              S_OK);
    // Without a template behind it the object answers with two different codes: Count says
    // disconnected, while Open and NameTemplate give E_POINTER.
    EXPECT_EQ(Get(documents, "Count").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Do(documents, "Open", {"x"}).hr, E_POINTER);
    EXPECT_EQ(Get(documents, "NameTemplate").hr, E_POINTER);

    // Registration writes the classes with their ProgIDs and the type library; unregistration
    // removes them and leaves HKCR\CLSID.
    ASSERT_EQ(lw::RegisterDocumentObjects("/opt/qz/libLumcore.so"), S_OK);
    char value[512] = "";
    // The size goes in as the room in the buffer and comes out as the length of the value. It has
    // to be reset before each query, or a longer value would no longer fit.
    LONG size = sizeof value;
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "LumCore.DataDocument\\CurVer", value, &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, "LumCore.DataDocument.1");
    size = sizeof value;
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT,
                             "CLSID\\{DC26919B-0D68-4BB7-9AF0-A084F8C05911}\\InprocServer32", value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, "/opt/qz/libLumcore.so");
    for (const char* name : {"LumCore.DataDocuments", "LumCore.Views", "LumCore.View", "LumCore.DataInfo",
                             "LumCore.DataAccessor", "LumCore.ColorSettings"}) {
        size = sizeof value;
        EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, (std::string(name) + "\\CurVer").c_str(), value, &size),
                  ERROR_SUCCESS)
            << name;
        EXPECT_EQ(std::string(value), std::string(name) + ".1");
    }
    ASSERT_EQ(lw::UnregisterDocumentObjects(), S_OK);
    HKEY key = nullptr;
    // The class's key must be gone while the shared CLSID key stays, as other classes live under
    // it. Only the second call yields a key, so only that one is closed.
    EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, "LumCore.DataDocument", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(ScriptObjects, NewStoragePathsAndScriptPaths)
{
    // The rule for storage names is tested here without documents or files. The ending must be
    // exactly .ids apart from case, so a.idsx becomes a.idsx.ids.
    EXPECT_EQ(lw::NewDocumentStoragePath("a", "/tmp/q"), "/tmp/q/a.ids");
    EXPECT_EQ(lw::NewDocumentStoragePath("/d/a.b.ids", "/tmp"), "/d/a.b.ids");
    EXPECT_EQ(lw::NewDocumentStoragePath("/d/a.Ids", "/tmp"), "/d/a.Ids");
    EXPECT_EQ(lw::NewDocumentStoragePath("/d.x/a", "/tmp"), "/d.x/a.ids");
    EXPECT_EQ(lw::NewDocumentStoragePath("/d/a.idsx", "/tmp"), "/d/a.idsx.ids");
    // Only the last part of a path is judged. It may hold characters such as * or ?, but it must
    // not be empty, "." or "..".
    struct Path {
        const char* text;
        bool valid;
    } paths[] = {{"/data/img", true}, {"img*?:<>|.tif", true}, {"rel/a b.ids", true}, {"", false},
                 {"/", false},        {"/data/", false},       {"/data/.", false},    {"..", false}};
    for (const Path& p : paths)
        EXPECT_EQ(lw::IsValidScriptPath(p.text, std::strlen(p.text)), p.valid) << p.text;
    // The length is passed separately because strlen would stop at the null character and see only
    // "a". With 3 given, the embedded null is found and the path is refused.
    EXPECT_FALSE(lw::IsValidScriptPath("a\0b", 3));
}

} // namespace
