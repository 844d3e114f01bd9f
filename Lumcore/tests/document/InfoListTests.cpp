/*
 * Drives an info list through its text lines and its rows and checks what arrives in the metadata
 * object behind it, and the other way round. The fixture binds a fresh metadata object with two
 * channels to the list for each test. A test writes on one side, through Put or through the list
 * and its rows, and reads on the other with Value, AllText or Rows. The same item is named with
 * dots in the metadata, tabs in the text lines and slashes in the row keys, so most checks are
 * about that mapping.
 */
#include "InfoList.h"

#include "com/combstr.h"
#include "com/comvariant.h"
#include "com/objbase.h"
#include "com/safearray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class InfoListTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // COM has to be running before the metadata object can be created, and a failure here ends
        // the set-up at once.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        md = NewMetaData(2);
        list.SetMetaData(md);
    }
    void TearDown() override
    {
        // The list is a member and is destroyed only after this method returns, so it lets go of
        // the metadata here, while the object and COM still exist.
        list.SetMetaData(nullptr);
        md->Release();
        CoUninitialize();
    }

    // A metadata object as a document makes it, with the size of its channel axis.
    static IMetaData* NewMetaData(LONG channels)
    {
        // The caller owns the one reference that creation gives and has to release it. The channel
        // count is stored as the size of axis 1, and the list reads it from there when it cuts
        // channel arrays.
        IMetaData* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_MetaData, nullptr, CLSCTX_INPROC_SERVER, IID_IMetaData,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        EXPECT_EQ(object->put_ValueByID(lw::kMetaAxisSize, 1, 0, CComVariant(static_cast<int>(channels))),
                  S_OK);
        return object;
    }

    LONG Id(const char* name)
    {
        // Gives the id for tests that write by id. Asking for an unknown name adds it, so this
        // call can itself create an entry.
        LONG id = 0;
        EXPECT_EQ(md->FindOrAdd(CComBSTR(name), &id), S_OK);
        return id;
    }
    void Put(const char* name, const CComVariant& value, LONG dim = -1, LONG sample = 0)
    {
        // With the defaults -1 and 0 the value belongs to the item as a whole. Dimension 1 with
        // sample n addresses channel n, counted from one.
        EXPECT_EQ(md->put_Value(CComBSTR(name), dim, sample, value), S_OK);
    }
    // "<none>" when the item has no value there.
    std::string Value(const char* name, LONG dim = -1, LONG sample = 0)
    {
        // A failed read becomes a marker text, so a test can tell a missing item from one that
        // holds an empty text. Numbers are turned into text first: 488.0 reads as "488".
        CComVariant v;
        if (FAILED(md->get_Value(CComBSTR(name), dim, sample, &v)))
            return "<none>";
        if (FAILED(v.ChangeType(VT_BSTR)))
            return "<no text>";
        return CComBSTR(v.bstrVal).ToUtf8();
    }
    std::string AllText(const char* prefix = "")
    {
        CString text;
        list.GetAllText(text, prefix);
        return std::string(static_cast<const char*>(text));
    }
    void SetAll(const std::string& text, const char* pattern)
    {
        // SetAllText takes a writable pointer and moves it, so it works on a copy. The moved
        // pointer is dropped here; tests that check it call the list directly.
        std::string buffer = text;
        char* p = buffer.data();
        list.SetAllText(p, pattern);
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        // Collects the rows in list order as key=value, with column 0 as the key and column 1 as
        // the value. GetNext moves pos on, and a null position ends the loop.
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            CInfoListItem* item = list.GetNext(pos);
            CString key, value;
            item->GetText(key, 0);
            item->GetText(value, 1);
            rows.push_back(std::string(static_cast<const char*>(key)) + "=" +
                           static_cast<const char*>(value));
        }
        return rows;
    }

    IMetaData* md = nullptr;
    CInfoList list;
};

TEST_F(InfoListTest, AcquisitionKeysKeepTheirInnerDotsAndReadBack)
{
    // Only the first two dots turn into tabs, so "Laser.Power" stays one word of the line. Reading
    // joins the words with dots again and arrives at the same name.
    Put("history.Acquisition.Laser.Power", CComVariant("5 mW"));
    EXPECT_EQ(AllText(), "history\tAcquisition\tLaser.Power\t5 mW\n");

    // The item is removed first, so the value found at the end can only have come from the text.
    list.RemoveAll();
    EXPECT_EQ(AllText(), "");
    SetAll("history\tAcquisition\tLaser.Power\t5 mW\n", "history\t");
    EXPECT_EQ(Value("history.Acquisition.Laser.Power"), "5 mW");
}

TEST_F(InfoListTest, ValuesAreWrittenAsOneLineEach)
{
    // A tab inside a value would look like a field separator, so it is written as a blank. A value
    // of blanks alone is written as "none", while an empty one gives no line at all.
    struct Case {
        const char* name;
        CComVariant value;
        const char* line; // "" for no line
    };
    const Case cases[] = {
        {"history.lines.tabs", CComVariant("a\tb"), "history\tlines\ttabs\ta b\n"},
        {"history.lines.blanks", CComVariant("   "), "history\tlines\tblanks\tnone\n"},
        {"history.lines.empty", CComVariant(""), ""},
        {"history.lines.number", CComVariant(2.5), "history\tlines\tnumber\t2.5\n"},
        {"history.lines.padded", CComVariant("  x  "), "history\tlines\tpadded\tx\n"},
        {"other.lines.skipped", CComVariant("x"), ""},
    };
    // Each case has its own list and metadata object, so the whole text is the line of that case
    // and nothing left over from the one before.
    for (const Case& c : cases) {
        CInfoList one;
        IMetaData* object = NewMetaData(2);
        one.SetMetaData(object);
        object->put_Value(CComBSTR(c.name), -1, 0, c.value);
        CString text;
        one.GetAllText(text, "");
        EXPECT_EQ(std::string(static_cast<const char*>(text)), c.line) << c.name;
        object->Release();
    }
    Put("history.lines.prefixed", CComVariant("v"));
    EXPECT_EQ(AllText(">"), ">history\tlines\tprefixed\tv\n");
}

TEST_F(InfoListTest, SensorArraysAreCutToTheChannelCount)
{
    // Three samples are stored but the axis has two channels, so 401 and 402 are written and 403
    // is left out. An array with a value for channel 1 alone gives one column.
    LONG lambda = Id("sensor.s_params.LambdaEx");
    for (LONG s = 1; s <= 3; ++s)
        md->put_ValueByID(lambda, 1, s, CComVariant(400.0 + s));
    LONG single = Id("sensor.s_params.LambdaEm");
    md->put_ValueByID(single, 1, 1, CComVariant("a\tb"));
    EXPECT_EQ(AllText(), "sensor\ts_params\tLambdaEx\t401\t402\n"
                         "sensor\ts_params\tLambdaEm\ta b\n");
}

TEST_F(InfoListTest, PerChannelLinesStoreNumbersPerChannel)
{
    char text[] = "sensor\ts_params\tLambdaEx\t488\t543\t633\nview\tview\t1\n";
    char* p = text;
    list.SetAllText(p, "sensor");
    // The pointer comes back null when the text ends with a line break. LinesSplitAtTheirLastTab
    // shows the other case, a last line without one.
    EXPECT_EQ(p, nullptr);
    LONG id = Id("sensor.s_params.LambdaEx");
    CComVariant v;
    ASSERT_EQ(md->get_ValueByID(id, 1, 1, &v), S_OK);
    // The text "488" has become a double, not a string, because this key takes one number per
    // channel.
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 488.0);
    // Channels count from one, so 543 is channel 2. The third number, 633, has no channel to go to
    // and is dropped.
    EXPECT_EQ(Value("sensor.s_params.LambdaEx", 1, 2), "543");
    EXPECT_EQ(Value("sensor.s_params.LambdaEx", 1, 3), "<none>");
    EXPECT_EQ(AllText(), "sensor\ts_params\tLambdaEx\t488\t543\n");

    // A number list stops at its first text that is no number; a longer key word is no list.
    SetAll("sensor\ts_params\tLambdaEm\t 500 x 600\nsensor\ts_params\tLambdaExtra\t1\t2\n", "sensor");
    // From " 500 x 600" the 500 goes to channel 1 and the "x" ends the list, so channel 2 stays
    // without a value.
    EXPECT_EQ(Value("sensor.s_params.LambdaEm", 1, 1), "500");
    EXPECT_EQ(Value("sensor.s_params.LambdaEm", 1, 2), "<none>");
    // "LambdaExtra" is handled as an ordinary line: it splits at its last tab, which makes "1"
    // part of the name and "2" the value.
    EXPECT_EQ(Value("sensor.s_params.LambdaExtra.1"), "2");
}

TEST_F(InfoListTest, LinesSplitAtTheirLastTab)
{
    // Leading blanks, a carriage return, an empty line and a last line without a break are mixed
    // in on purpose. In the "document" line the pattern stands further in, and the name starts
    // there: history.inner.
    std::string text = "  history\tdate\tToday\r\nview\tview\tx\n\nhistory\ta\tb\tc\n"
                       "document\tx\thistory\tinner\tvalue\nhistory\tlast\tv";
    char* p = text.data();
    list.SetAllText(p, "history\t");
    EXPECT_EQ(Value("history.date"), "Today");
    EXPECT_EQ(Value("history.a.b"), "c");
    EXPECT_EQ(Value("history.inner"), "value");
    EXPECT_EQ(Value("history.last"), "v");
    // The text ended: the pointer stands at its end; the text itself is unchanged.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, '\0');
    // Nine characters are the two blanks and "history". A reader that cut the text with zeros at
    // the tabs and did not put them back would fail here.
    EXPECT_EQ(text.substr(0, 9), "  history");
}

TEST_F(InfoListTest, SetTextTakesBothKeyFormsGetTextOnlyTabs)
{
    list.SetText("history/foo", "one");
    EXPECT_EQ(Value("history.foo"), "one");
    list.SetText("history\tfoo", "two");
    EXPECT_EQ(Value("history.foo"), "two");

    CString value;
    list.GetText(value, "history\tfoo", "default");
    EXPECT_STREQ(value, "two");
    // The item exists and holds "two", yet the slash form is not found and the default comes back.
    list.GetText(value, "history/foo", "default");
    EXPECT_STREQ(value, "default");
    list.GetText(value, "history\tmissing", "default");
    EXPECT_STREQ(value, "default");

    // Values are stored unchanged; an empty value reads back empty.
    list.SetText("history\tfoo", "  a\tb ");
    // Tabs and outer blanks survive here. They are changed when the text lines are written or a
    // row is edited, not by this call.
    list.GetText(value, "history\tfoo", "default");
    EXPECT_STREQ(value, "  a\tb ");
    list.SetText("history\tfoo", "");
    list.GetText(value, "history\tfoo", "default");
    // The default stands for a missing item only. An item that holds an empty text gives that
    // empty text.
    EXPECT_STREQ(value, "");
}

// The prefix is compared over its own length, case ignored: a name that goes on without a dot
// ("historyX") matches too; one that differs before the prefix ends ("histor.y") does not.
TEST_F(InfoListTest, RemovingHistoryRemovesTheHistoryItemsOnly)
{
    Put("history.rm.date", CComVariant("d"));
    Put("History.rm.Upper", CComVariant("u"));
    Put("historyX.rm", CComVariant("x"));
    Put("histor.y", CComVariant("kept"));
    Put("sensor.rm.pinhole", CComVariant("1"));
    Put("sensor.rm.lambda", CComVariant(488.0), 1, 1);
    Put("other.rm", CComVariant("kept"));

    list.RemoveAllText("history");
    EXPECT_EQ(Value("history.rm.date"), "<none>");
    EXPECT_EQ(Value("History.rm.Upper"), "<none>");
    EXPECT_EQ(Value("historyX.rm"), "<none>");
    EXPECT_EQ(Value("histor.y"), "kept");
    EXPECT_EQ(Value("sensor.rm.pinhole"), "1");

    // Slash and tab may be mixed in one key. The prefix is long enough here to take the pinhole
    // item and leave its neighbour with the per-channel value.
    list.RemoveAllText("sensor/rm\tpinhole");
    EXPECT_EQ(Value("sensor.rm.pinhole"), "<none>");
    EXPECT_EQ(Value("sensor.rm.lambda", 1, 1), "488");

    // Removes what is left of the history and sensor items, per-channel values included. Names
    // outside these two groups stay.
    list.RemoveAll();
    EXPECT_EQ(Value("sensor.rm.lambda", 1, 1), "<none>");
    EXPECT_EQ(Value("other.rm"), "kept");
    EXPECT_EQ(Value("histor.y"), "kept");
}

TEST_F(InfoListTest, RowsFollowTheMetadataSortedByName)
{
    // The items are added in reverse order, so the expected order can only come from sorting.
    Put("history.rows.b", CComVariant("2"));
    Put("history.rows.a", CComVariant("1"));
    Put("sensor.rows.c", CComVariant(3.0), 1, 1); // per channel: no text, no row
    Put("other.rows.x", CComVariant("x"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"history/rows/a=1", "history/rows/b=2"}));

    // A row typed by the user keeps its place; a removed item's row goes.
    list.AddTail(new CInfoListItem("new label", "none"));
    // "0" sorts before "a", so the new row goes in front of the present ones, and the typed row
    // stays behind them.
    Put("history.rows.0", CComVariant("0"));
    list.RemoveAllText("history\trows\tb");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"history/rows/0=0", "history/rows/a=1", "new label=none"}));

    // Removing a row empties its value, so it does not come back.
    POSITION pos = list.GetHeadPosition();
    list.RemoveAt(pos);
    EXPECT_EQ(Value("history.rows.0"), "");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"history/rows/a=1", "new label=none"}));
}

TEST_F(InfoListTest, FindItemGivesTheRowOfAnItemWithText)
{
    Put("history.find.x", CComVariant("x"));
    CInfoListItem* item = list.FindItem("history/find\tx");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_pOwner, &list);
    // The same row comes back for the dotted form, and the count of one shows that repeated
    // lookups add no second row.
    EXPECT_EQ(list.FindItem("history.find.x"), item);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.FindItem("history\tfind\tmissing"), nullptr);
    Put("history.find.empty", CComVariant(""));
    EXPECT_EQ(list.FindItem("history\tfind\tempty"), nullptr);
}

TEST_F(InfoListTest, RenamingARowMovesItsValue)
{
    Put("history.y", CComVariant(5.0));
    CInfoListItem* row = list.FindItem("history\ty");
    ASSERT_NE(row, nullptr);
    // The value moves to the new name and the old item goes. The key is given with a tab and shown
    // with a slash, and the number 5.0 reads as "5".
    row->SetText(0, "history\tx");
    EXPECT_EQ(Value("history.y"), "<none>");
    EXPECT_EQ(Value("history.x"), "5");
    CString key;
    row->GetText(key, 0);
    EXPECT_STREQ(key, "history/x");

    // An edited row changes its value before storing it: a tab becomes a blank and an empty text
    // becomes "none". SetText of the list stores both as they are.
    row->SetText(1, "a\tb");
    EXPECT_EQ(Value("history.x"), "a b");
    row->SetText(1, "");
    EXPECT_EQ(Value("history.x"), "none");
}

TEST_F(InfoListTest, RenamingIsRefusedForReservedTakenAndStructuredNames)
{
    Put("history.ren.a", CComVariant("a"));
    Put("history.ren.b", CComVariant("b"));
    Put("sensor.ren.channels", CComVariant(1.0), 1, 1);
    CInfoListItem* a = list.FindItem("history\tren\ta");
    ASSERT_NE(list.FindItem("history\tren\tb"), nullptr);
    // One name is reserved, one belongs to another item and one holds values per channel. A
    // refused rename leaves the old name and its value in place.
    for (const char* refused : {"axis.size", "history/ren/b", "sensor\tren\tchannels"}) {
        a->SetText(0, refused);
        EXPECT_EQ(Value("history.ren.a"), "a") << refused;
    }
    EXPECT_EQ(Value("history.ren.b"), "b");

    // A typed row without an item keeps its texts until its key names one.
    CInfoListItem* typed = new CInfoListItem("new label", "none");
    list.AddTail(typed);
    typed->SetText(1, "typed value");
    // An id of 0 means that the row has no item behind it. The rename that follows creates one and
    // gives it the text typed earlier.
    EXPECT_EQ(typed->m_nID, 0);
    typed->SetText(0, "history/ren/typed");
    EXPECT_EQ(Value("history.ren.typed"), "typed value");
    EXPECT_GT(typed->m_nID, 7);
}

TEST_F(InfoListTest, AssignmentCopiesHistoryAndSensorItems)
{
    IMetaData* other = NewMetaData(3);
    CInfoList source;
    source.SetMetaData(other);
    other->put_Value(CComBSTR("history.copy.count"), -1, 0, CComVariant("7"));
    // The id is taken from one metadata object and used on the other, so it has to stand for the
    // same name in both.
    LONG lambda = Id("sensor.copy.lambda");
    other->put_ValueByID(lambda, 1, 1, CComVariant(488.0));
    other->put_ValueByID(lambda, 1, 2, CComVariant(543.0));
    other->put_Value(CComBSTR("other.copy"), -1, 0, CComVariant("not copied"));
    Put("history.copy.mine", CComVariant("kept"));

    // Assignment merges: history and sensor items of the source are added with their channel
    // values, and an item that only the target has stays.
    list = source;
    EXPECT_EQ(Value("history.copy.count"), "7");
    EXPECT_EQ(Value("sensor.copy.lambda", 1, 2), "543");
    EXPECT_EQ(Value("other.copy"), "<none>");
    EXPECT_EQ(Value("history.copy.mine"), "kept");
    // The source outlives the release of its metadata in this scope, so it is detached first, in
    // the same order as in TearDown.
    source.SetMetaData(nullptr);
    other->Release();
}

TEST_F(InfoListTest, WithoutMetadataNothingHappens)
{
    CInfoList empty;
    CString value;
    empty.GetText(value, "history\tdate", "default");
    EXPECT_STREQ(value, "default");
    empty.SetText("history\tdate", "x");
    EXPECT_EQ(empty.FindItem("history\tdate"), nullptr);
    CString text;
    empty.GetAllText(text, "");
    EXPECT_TRUE(text.IsEmpty());
    char line[] = "history\tdate\tx\n";
    char* p = line;
    empty.SetAllText(p, "history");
    // Without metadata the text is not read at all and the pointer stays at its start, neither
    // null nor at the end.
    EXPECT_EQ(p, line);
    EXPECT_EQ(empty.GetHeadPosition(), nullptr);

    // A row that belongs to no list keeps its two texts itself, so an edit still works.
    CInfoListItem row("k", "v");
    row.SetText(1, "w");
    CString got;
    row.GetText(got, 1);
    EXPECT_STREQ(got, "w");
    CRect rect;
    EXPECT_EQ(row.SetFocus(nullptr, rect, 0, 0x8001, 0), nullptr);
}

} // namespace
