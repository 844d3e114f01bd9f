/*
 * Checks the text class, the macro statement builders and the recorder that collects the
 * statements. Statement functions return finished macro lines as CBString text, and
 * RecordStatement adds such a line to the recorder held in the global g_pRecorder, but only while
 * its recording state is on. The RecorderTest fixture fills that global before a test and empties
 * it afterwards, and its Lines helper reads the recorded text back. Tests outside the fixture
 * either need the global to be empty or create a recorder of their own.
 */
#include "BString.h"
#include "VkRecorder.h"
#include "VkRecording.h"

#include "com/comerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// An empty CBString converts to a null BSTR, from which no string can be built, so that case gets
// an empty result.
std::u16string U(const CBString& s)
{
    BSTR text = s;
    return text ? std::u16string(text, s.Length()) : std::u16string();
}

TEST(CBString, FormatsWideAndNarrowAndScriptStrings)
{
    CBString name("Bar \xc3\xa4");
    // In this wide format %ms takes a CBString, %s takes wide text, and %hs and %S take narrow
    // text. The 64-bit value needs %I64d, as 2 to the power of 40 does not fit in 32 bits.
    CBString s(u"%ms|%s|%hs|%S|%d|%I64d", name, u"wide", "narrow", "upper", 42, -(1LL << 40));
    EXPECT_EQ(U(s), u"Bar \u00e4|wide|narrow|upper|42|-1099511627776");
    EXPECT_STREQ(s.GetNarrow(), "Bar \xc3\xa4|wide|narrow|upper|42|-1099511627776");
    CBString empty;
    CBString withNull(u"[%ms]", empty);
    EXPECT_EQ(U(withNull), u"[(null)]");
    CBString big(u"%f", 1e300);
    // 1e300 has 301 digits before the point; the point and six decimals add 7, which makes 308
    // characters.
    EXPECT_EQ(big.Length(), 301u + 7u);
}

TEST(CBString, CopiesShareUntilWritten)
{
    CBString a("text");
    CBString b = a;
    EXPECT_EQ(static_cast<BSTR>(a), static_cast<BSTR>(b));
    // Asking for a writable buffer first gives b a text of its own, so the write below cannot
    // reach a.
    BSTR writable = b.GetWritable();
    EXPECT_NE(writable, static_cast<BSTR>(a));
    writable[0] = u'n';
    EXPECT_EQ(U(a), u"text");
    EXPECT_EQ(U(b), u"next");
    // The narrow form has to follow a change made directly in the wide buffer.
    EXPECT_STREQ(b.GetNarrow(), "next");
    EXPECT_EQ(static_cast<BSTR>(CBString()), nullptr);
    EXPECT_TRUE(CBString("").IsEmpty());
}

TEST(CBString, ReplacesPlaceholders)
{
    CBString s("Set <value> and <value>");
    EXPECT_EQ(s.Replace(u"<value>", u"3"), 2);
    EXPECT_EQ(U(s), u"Set 3 and 3");
    EXPECT_EQ(s.Replace(u"<none>", u"x"), 0);
    // Copy hands out a separate BSTR that the caller must free.
    BSTR out = s.Copy();
    EXPECT_EQ(std::u16string(out, SysStringLen(out)), u"Set 3 and 3");
    SysFreeString(out);
}

class RecorderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        IRecorder* recorder = nullptr;
        ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
        // Attach takes over the reference returned by the create call without adding another.
        g_pRecorder.Attach(recorder);
    }
    // The global outlives the fixture, so it is emptied here; RecorderLink below asserts that it
    // is.
    void TearDown() override { g_pRecorder.Release(); }

    std::vector<std::u16string> Lines()
    {
        std::vector<std::u16string> lines;
        LONG count = 0;
        g_pRecorder->GetLineCount(&count);
        for (LONG i = 0; i < count; ++i) {
            BSTR line = nullptr;
            g_pRecorder->GetLine(i, &line);
            lines.emplace_back(line, SysStringLen(line));
            // Each line is handed out as a BSTR owned by the caller.
            SysFreeString(line);
        }
        return lines;
    }
};

TEST_F(RecorderTest, RecordsOnlyWhileRecording)
{
    EXPECT_FALSE(lw::RecordStatement(CBString("ignored\r")));
    g_pRecorder->SetRecordingState(1);
    EXPECT_TRUE(lw::IsRecording());
    EXPECT_TRUE(lw::RecordStatement(CBString("kept\r")));
    g_pRecorder->SetRecordingState(0);
    EXPECT_FALSE(lw::RecordStatement(CBString("ignored\r")));
    EXPECT_EQ(Lines(), std::vector<std::u16string>{u"kept\r"});
}

TEST_F(RecorderTest, ControlsRecordOnlyWhenTheOwnerDidNot)
{
    g_pRecorder->SetRecordingState(1);
    {
        lw::CRecordIfSilent silent;
        EXPECT_TRUE(silent.Record(CBString("control\r")));
    }
    {
        // The guard must exist before the owner gets its chance to record. A line added after that
        // makes OwnerRecorded true and Record refuse the control's own statement.
        lw::CRecordIfSilent guard;
        lw::RecordStatement(CBString("owner\r"));
        EXPECT_TRUE(guard.OwnerRecorded());
        EXPECT_FALSE(guard.Record(CBString("control\r")));
    }
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"control\r", u"owner\r"}));
}

TEST_F(RecorderTest, StatementTextsQuoteUserText)
{
    // Quotes inside the path are doubled, because the statement puts the whole path between quotes
    // of its own.
    CBString path("Main.Bar \"Tools\".Run");
    EXPECT_EQ(U(lw::StatementButtonState(path, 1)),
              u"Macro.Run \"Window.Main.Bar \"\"Tools\"\".Run\",\"SetValue\",\"1\"\r");
    EXPECT_EQ(U(lw::StatementComboChoice(CBString("Dlg.Combo"), CBString("a\"b"))),
              u"Macro.Run \"Window.Dlg.Combo\",\"SetValue\",\"a\"\"b\"\r");
    EXPECT_EQ(U(lw::StatementNumericValue("Dlg.Edit", 1.5)),
              u"Macro.Run \"Window.Dlg.Edit\",\"SetValue\",\"1.500000\"\r");
    EXPECT_EQ(U(lw::StatementRadioSelect("Dlg.Radio")), u"Macro.Run \"Window.Dlg.Radio\",\"Select\",\"\"\r");
    EXPECT_EQ(U(lw::StatementToolButton(CBString("Main.Tools.Zoom"), CBString("Click"))),
              u"Macro.Run \"Window.Main.Tools.Zoom\",\"Click\",\"\"\r");
    EXPECT_EQ(U(lw::StatementBarDockState("My \"bar\"", u"vkDockLeft")),
              u"\tToolbars(\"My \"\"bar\"\"\").DockState = vkDockLeft\r");
    EXPECT_EQ(U(lw::StatementBarLeft("Bar", 10)), u"\tToolbars(\"Bar\").Left = 10.000000\r");
    EXPECT_EQ(U(lw::StatementBarTop("Bar", -2.5)), u"\tToolbars(\"Bar\").Top = -2.500000\r");
    EXPECT_EQ(U(lw::StatementBarVisible("Bar", u"True")), u"\tToolbars(\"Bar\").Visible = True\r");
    // Only the inserted value has its quotes doubled: x"y becomes x""y, while the quotes belonging
    // to the template stay single.
    EXPECT_EQ(U(lw::StatementFromTemplate(CBString("View.Name = \"<value>\"\r"), CBString("x\"y"))),
              u"View.Name = \"x\"\"y\"\r");
    EXPECT_EQ(std::string(lw::MacroQuote("a\"b\"")), "a\"\"b\"\"");
}

TEST(RecorderLink, EmptyLinkRecordsNothing)
{
    ASSERT_FALSE(g_pRecorder);
    EXPECT_FALSE(lw::IsRecording());
    // The count of -1 tells a missing recorder from one that has no lines yet.
    EXPECT_EQ(lw::RecorderLineCount(), -1);
    EXPECT_FALSE(lw::RecordStatement(CBString("x\r")));
    lw::CRecordIfSilent guard;
    EXPECT_FALSE(guard.Record(CBString("x\r")));
}

TEST(Recorder, ModalRunsNest)
{
    CComPtr<IRecorder> recorder;
    ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
    // An end without a matching begin is refused; after one begin the depth is 1 and the same call
    // succeeds.
    EXPECT_EQ(recorder->EndModal(), E_UNEXPECTED);
    recorder->BeginModal();
    LONG depth = 0;
    recorder->GetModalDepth(&depth);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(recorder->EndModal(), S_OK);
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(recorder->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // Starts as a non-null value to show that a failed query sets the pointer to null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(recorder->QueryInterface(GUID_NULL, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

} // namespace
