// The document-bound property page, help topics and the small string and number helpers.

#include "DocTestUtil.h"

#include "BufRefPropPage.h"
#include "IdsDoc.h"
#include "LwHelpers.h"
#include "TempDir.h"

#include "mfc/CWinApp.h"

#include <limits>
#include <string>
#include <vector>

namespace
{

using lw::test::TempDir;

// Checks small text and number helpers, the lookup of a help topic by window title, and a property
// page bound to a document. The helper cases are tables, each run through one loop that names the
// failing value. The lookup works on a topic list shared by the process, so its test clears that
// list before and after. The page test replaces the view hooks with ones that write to g_sheet,
// compares that log after each step, and puts the saved hooks back at the end.
TEST(LwHelpers, StringsAndNumbers)
{
    EXPECT_EQ(strcnt("a,b,,c", ','), 3);
    EXPECT_EQ(strcnt("", ','), 0);
    CString text("no breaks");
    EXPECT_FALSE(removeNl(text));
    EXPECT_EQ(text, "no breaks");
    text = "a\r\nb\nc\r";
    EXPECT_TRUE(removeNl(text));
    EXPECT_EQ(text, "abc");
    // An array rather than a pointer to the literal, because removeNl edits the characters in
    // place.
    char buffer[] = "x\ny\r\nz";
    EXPECT_TRUE(removeNl(buffer));
    EXPECT_STREQ(buffer, "xyz");

    struct Digits {
        double value;
        int digits;
        int expected;
    };
    // With a positive count, the digits before the point use up decimals: 123.4 with 4 leaves 4 -
    // 3 = 1, and -12.5 with 3 leaves 3 - 2 = 1, the sign not counting. 5000 with 3 would give -1
    // and is held at 0. Values below 1 keep the whole count.
    for (const Digits& c :
         {Digits{0.0005, 3, 3}, Digits{0.5, -1, 0}, Digits{0.0005, -1, -1}, Digits{0.5, 3, 3},
          Digits{123.4, 4, 1}, Digits{5000, 3, 0}, Digits{-12.5, 3, 1}}) {
        EXPECT_EQ(sigdigits(c.value, c.digits), c.expected) << c.value << " " << c.digits;
    }
    struct Text {
        double value;
        const char* expected;
    };
    // Four integer digits still print plainly, while five switch to an exponent: 12345 becomes
    // 1.23e4. Small values keep a mantissa below 1, so 0.000012 is 0.12e-4 and not 1.2e-5.
    for (const Text& c : {Text{0.0, "0"}, Text{0.5, "0.5"}, Text{1234, "1234"}, Text{12345, "1.23e4"},
                          Text{0.000012, "0.12e-4"}, Text{123456, "1.23e5"}, Text{-12345, "-1.23e4"}}) {
        CString out;
        fStrFormat(out, c.value, 3);
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

// A coordinate or bound that is no finite number shows as itself, and neither helper runs on
// without end or converts an infinite logarithm.
TEST(LwHelpers, NumbersThatAreNotFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(sigdigits(inf, 3), 0);
    EXPECT_EQ(sigdigits(-inf, 3), 0);
    // A NaN gives the count back unchanged, where an infinity gives 0 decimals.
    EXPECT_EQ(sigdigits(nan, 3), 3);
    struct Text {
        double value;
        const char* expected;
    };
    // Negating a NaN only flips its sign bit, and the text is expected to show that sign.
    for (const Text& c : {Text{inf, "inf"}, Text{-inf, "-inf"}, Text{nan, "nan"}, Text{-nan, "-nan"}}) {
        CString out;
        fStrFormat(out, c.value, 3);
        EXPECT_EQ(out, c.expected) << c.value;
    }
    CString shown;
    shown.Format("%.*lf", sigdigits(inf, 3), inf);
    EXPECT_EQ(shown, "inf");
}

TEST(LwHelpers, HelpTopicsMatchTheLongestLeadingPartOfATitle)
{
    TempDir dir;
    LwClearTopics();
    CWinApp app("QzHelp");
    // The application's own help file has no topic file: loaded once, finding nothing.
    CString file, topic;
    EXPECT_EQ(LwHelpMapTitle(file, topic, "Descriptions"), 0);
    // Each line is topic=title, ended by either kind of line break. The topic comes back in lower
    // case, so Image_Info.htm is found as image_info.htm.
    lw::test::WriteFile(dir.file("Lumcore.htb"), "Image_Info.htm=Descriptions of Images\r\n"
                                                 "views.htm=Tools View Bar\n"
                                                 "noequals\n"
                                                 "other.htm=Save As dialog\n");
    // The caller names the .chm, but the topics are read from the .htb of the same base name; no
    // .chm exists in this directory.
    EXPECT_EQ(LwAddTopics(dir.file("Lumcore.chm").c_str()), 1);
    EXPECT_EQ(LwAddTopics(dir.file("missing.chm").c_str()), 0);
    EXPECT_EQ(LwAddTopics("no-extension"), 0);

    struct Case {
        const char* title;
        int found;
        const char* topic;
    };
    // Case does not matter in a match. The line without an equals sign still counts as a title, so
    // "noeq" is found with an empty topic.
    const Case cases[] = {
        {"Descriptions", 1, "image_info.htm"},
        {"tools view bar", 1, "views.htm"},
        {"Save As", 1, "other.htm"},
        // "Desk" matches nowhere, "Des" does.
        {"Desktop", 1, "image_info.htm"},
        {"noeq", 1, ""},
        {"zzz", 0, "kept"},
        {"", 0, "kept"},
    };
    for (const Case& c : cases) {
        // Both outputs are preset so that a failed lookup can be seen to leave the topic alone.
        file = "kept";
        topic = "kept";
        EXPECT_EQ(LwHelpMapTitle(file, topic, c.title), c.found) << c.title;
        EXPECT_EQ(topic, c.topic) << c.title;
        if (c.found)
            EXPECT_EQ(file, dir.file("Lumcore.chm").c_str());
    }
    LwClearTopics();
}

std::vector<std::string> g_sheet;

// Reports its own destruction through a flag of the test, which must outlive the page.
class CToolPage : public CLwBufRefPropPage
{
  public:
    bool* gone;
    explicit CToolPage(bool* flag) : gone(flag) {}
    ~CToolPage() override { *gone = true; }
};

TEST(BufRefPropPage, StandsInTheSheetOfItsViewAndGoesWithItsDocument)
{
    // Static so that the hook, a lambda without captures, can read it.
    static CView* active = nullptr;
    g_sheet.clear();
    lw::LumcoreViewHooks hooks;
    hooks.activeView = [] { return active; };
    hooks.insertPage = [](CPropertyPage*, int position) {
        g_sheet.push_back("insert " + std::to_string(position));
    };
    hooks.addPage = [](CPropertyPage*) { g_sheet.push_back("add"); };
    hooks.removePage = [](CPropertyPage*) { g_sheet.push_back("remove"); };
    const lw::LumcoreViewHooks saved = lw::SetLumcoreViewHooks(hooks);

    auto* doc = new CLumwiseDoc;
    // Otherwise removing the last view would delete the document, and the delete below would be a
    // second one.
    doc->m_bAutoDelete = FALSE;
    lw::test::CProbeView first, second;
    doc->AddView(&first);
    doc->AddView(&second);
    active = &first;

    bool gone = false;
    // The test never deletes the page; the document's end has to do it.
    auto* page = new CToolPage(&gone);
    EXPECT_FALSE(page->m_bDeleteWithSheet);
    page->Attach(doc);
    EXPECT_EQ(page->m_pView, &first);
    EXPECT_EQ(g_sheet, std::vector<std::string>{"insert 1"});
    // Bound to the same view again: nothing more; another view that is not active: not shown.
    page->Attach(doc);
    page->Attach(static_cast<CView*>(&second));
    EXPECT_EQ(page->m_pView, &second);
    EXPECT_EQ(g_sheet, std::vector<std::string>{"insert 1"});

    // A view of its document activated: the page goes in front of the view's own pages.
    doc->m_bufRefList.OnActivateView(1, 1);
    doc->m_bufRefList.OnActivateView(1, 0);
    EXPECT_EQ(g_sheet, (std::vector<std::string>{"insert 1", "add"}));

    // The views live on the stack, so they leave the document before it is deleted.
    doc->RemoveView(&first);
    doc->RemoveView(&second);
    delete doc;
    EXPECT_TRUE(gone);
    EXPECT_EQ(g_sheet.back(), "remove");
    // The static outlasts this test and must not keep the address of a view on its stack.
    active = nullptr;
    lw::SetLumcoreViewHooks(saved);
}

} // namespace
