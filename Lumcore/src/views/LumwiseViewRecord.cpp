// The image view's recorded statements: class-wide templates and the Record operations. Every
// statement is added only while the recorder records and ends with a carriage return.

#include "LumwiseView.h"

#include "VkRecording.h"
#include "mfc/CFrameWnd.h"

namespace
{

// Hands one finished statement to the recorder. It does not ask whether recording is on, so a
// caller must test lw::IsRecording first, as RecordTemplate and RecordActiveView do.
void Record(const CString& line)
{
    lw::RecordStatement(CBString(static_cast<const char*>(line)));
}

// The template with its placeholder replaced and the suffix appended.
void RecordTemplate(const char* statementTemplate, const char* placeholder, const char* value,
                    const char* suffix)
{
    // The string building lies inside the try block too, so a throw while the line is assembled
    // reaches the same handler as one from the recorder.
    try {
        if (!lw::IsRecording())
            return;
        // Replace edits in place, so the work is done on a copy and the shared template stays
        // intact for the next call.
        CString line = statementTemplate;
        if (placeholder)
            line.Replace(placeholder, value);
        // Appended after the replacement, so placeholder text inside a suffix would not be
        // substituted.
        line += suffix;
        Record(line);
    }
    LUMDOC_CATCH_BOX("CLumwiseView::Record")
}

// Turns 0 or 1 into the words False or True. A value of 1 with the ShowCursor template records
// "DataDocuments.ActiveView.ShowCursor = True " and a carriage return.
void RecordSwitch(const char* statementTemplate, int value)
{
    // The value indexes a two-entry array. Anything else, including a nonzero flag such as -1 or
    // 2, records nothing.
    if (value < 0 || value >= 2)
        return;
    RecordTemplate(statementTemplate, "<value>", CLumwiseView::m_strArrayVBAColor[value], "\r");
}

} // namespace

// The placeholder spelling in these templates must match what the Record methods pass. Replace
// leaves the text alone when it finds no match, so a misspelt placeholder would be recorded
// literally.
const char* const CLumwiseView::m_strVBASynchronizePosition =
    "DataDocuments.ActiveView.SynchronizePosition = <value> ";
const char* const CLumwiseView::m_strVBAUpdatePosition = "DataDocuments.ActiveView.UpdatePosition = <value> ";
const char* const CLumwiseView::m_strVBAShowCursor = "DataDocuments.ActiveView.ShowCursor = <value> ";
const char* const CLumwiseView::m_strVBAUseUnits = "DataDocuments.ActiveView.UseUnits = <value> ";
const char* const CLumwiseView::m_strVBAIgnoreAspectRatio =
    "DataDocuments.ActiveView.IgnoreAspectRatio = <value> ";
const char* const CLumwiseView::m_strVBAShowVerticalScale =
    "DataDocuments.ActiveView.ShowVerticalScale = <value> ";
const char* const CLumwiseView::m_strVBAShowHorizontalScale =
    "DataDocuments.ActiveView.ShowHorizontalScale = <value> ";
const char* const CLumwiseView::m_strVBAForceIntegralZoomFactor =
    "DataDocuments.ActiveView.ForceIntegralZoomFactor = <value> ";
const char* const CLumwiseView::m_strVBAForceWindowHeightToImageHeight =
    "DataDocuments.ActiveView.ForceWindowHeightToImageHeight = <value> ";
const char* const CLumwiseView::m_strVBAForceShowIndexPosition =
    "DataDocuments.ActiveView.ShowIndexPosition = <value> ";
const char* const CLumwiseView::m_strVBATileToSkip = "DataDocuments.ActiveView.TilesToSkip = <value> ";
const char* const CLumwiseView::m_strVBAPrint = "DataDocuments.ActiveView.PrintView ";
const char* const CLumwiseView::m_strVBAPrintPreview = "DataDocuments.ActiveView.PrintPreview ";
const char* const CLumwiseView::m_strVBANewView = "DataDocuments.ActiveDataDocument.Views.New";
const char* const CLumwiseView::m_strVBAColorMode =
    "DataDocuments.ActiveView.ColorSettings.ColorMode = <index>";
const char* const CLumwiseView::m_strVBAColorFalseColor =
    "DataDocuments.ActiveView.ColorSettings.Color = \"false-color\" ";
const char* const CLumwiseView::m_strVBAColorGrey =
    "DataDocuments.ActiveView.ColorSettings.Color = \"grey-scale\" ";
// The one template with two placeholders; RecordColor fills the channel itself before
// RecordTemplate fills the value.
const char* const CLumwiseView::m_strVBAColor =
    "DataDocuments.ActiveView.ColorSettings.Visible(<channel>) = <value>";
const char* const CLumwiseView::m_strVBAColorBestFit =
    "DataDocuments.ActiveView.ColorSettings.Best(<index>) ";
const char* const CLumwiseView::m_strVBAColorReset = "DataDocuments.ActiveView.ColorSettings.Reset(<index>)";
// The order matters: index 0 must be False and index 1 True, because flags are used directly as
// the index.
const char* const CLumwiseView::m_strArrayVBAColor[2] = {"False", "True"};

// Builds its line with Format because two names go in, so it repeats the recording test and the
// try block that RecordTemplate gives the other methods.
void CLumwiseView::RecordActiveView()
{
    try {
        if (!lw::IsRecording())
            return;
        CLumwiseDoc* doc = GetDocument();
        // Stays empty when the view has no window or no parent frame; the statement is then still
        // recorded, with an empty view name.
        CString frameText;
        if (CFrameWnd* frame = m_hWnd ? GetParentFrame() : nullptr)
            frame->GetWindowText(frameText);
        CString line;
        // Format takes variable arguments, so the strings are cast to plain pointers. The
        // temporaries behind them live until the call ends.
        line.Format("DataDocuments(\"%s\").Views(\"%s\").Activate\r",
                    static_cast<const char*>(lw::MacroQuote(doc ? doc->GetTitle() : CString())),
                    static_cast<const char*>(lw::MacroQuote(frameText)));
        Record(line);
    }
    LUMDOC_CATCH_BOX("CLumwiseView::RecordActiveView")
}

void CLumwiseView::RecordNewView()
{
    RecordTemplate(m_strVBANewView, nullptr, nullptr, "\r");
}

// This and the following switch recorders differ only in their template; RecordSwitch does the
// range check and the wording for them.
void CLumwiseView::RecordSynchronizePosition(int value)
{
    RecordSwitch(m_strVBASynchronizePosition, value);
}
void CLumwiseView::RecordUpdatePosition(int value)
{
    RecordSwitch(m_strVBAUpdatePosition, value);
}
void CLumwiseView::RecordShowCursor(int value)
{
    RecordSwitch(m_strVBAShowCursor, value);
}
void CLumwiseView::RecordUseUnits(int value)
{
    RecordSwitch(m_strVBAUseUnits, value);
}
void CLumwiseView::RecordIgnoreAspectRatio(int value)
{
    RecordSwitch(m_strVBAIgnoreAspectRatio, value);
}
void CLumwiseView::RecordShowVerticalScale(int value)
{
    RecordSwitch(m_strVBAShowVerticalScale, value);
}
void CLumwiseView::RecordShowHorizontalScale(int value)
{
    RecordSwitch(m_strVBAShowHorizontalScale, value);
}
void CLumwiseView::RecordForceIntegralZoomFactor(int value)
{
    RecordSwitch(m_strVBAForceIntegralZoomFactor, value);
}
void CLumwiseView::RecordForceWindowHeightToImageHeight(int value)
{
    RecordSwitch(m_strVBAForceWindowHeightToImageHeight, value);
}
void CLumwiseView::RecordForceShowIndexPosition(int value)
{
    RecordSwitch(m_strVBAForceShowIndexPosition, value);
}

// Takes a number, not a switch, so zero, negative and large values are recorded as they come.
void CLumwiseView::RecordTileToSkip(int value)
{
    CString number;
    number.Format("%i", value);
    RecordTemplate(m_strVBATileToSkip, "<value>", number, "\r");
}

void CLumwiseView::RecordPrint()
{
    RecordTemplate(m_strVBAPrint, nullptr, nullptr, " \r");
}

void CLumwiseView::RecordPrintPreview()
{
    RecordTemplate(m_strVBAPrintPreview, nullptr, nullptr, " \r");
}

// Maps a menu command to a colour mode and, for two commands, a second statement. Command 32928
// records ColorMode = 2 and, on a new line after a tab, Color = "false-color". Both lines go to
// the recorder as one string.
void CLumwiseView::RecordTrueColor(UINT command)
{
    const char* index = nullptr;
    CString suffix;
    switch (command) {
    case 32926:
        index = "1";
        break;
    case 32928:
        index = "2";
        suffix = CString("\r\t") + m_strVBAColorFalseColor;
        break;
    case 32929:
        index = "2";
        suffix = CString("\r\t") + m_strVBAColorGrey;
        break;
    case 32943:
        index = "3";
        break;
    default:
        break;
    }
    // Ends the last line in each case, whether the suffix already holds a second statement or is
    // still empty.
    suffix += " \r";
    RecordTemplate(m_strVBAColorMode, index ? "<index>" : nullptr, index, suffix);
}

// Channels count from 0 here and from 1 in the statement: channel 0 made visible records
// Visible(1) = True.
void CLumwiseView::RecordColor(int channel, BOOL visible)
{
    CString statement = m_strVBAColor;
    CString number;
    number.Format("%i", channel + 1);
    statement.Replace("<channel>", number);
    // Folds every nonzero BOOL to index 1, so no value is dropped here, unlike in RecordSwitch.
    RecordTemplate(statement, "<value>", m_strArrayVBAColor[visible ? 1 : 0], " \r");
}

// The index is fixed at 0, as it is in RecordResetColor.
void CLumwiseView::RecordBestFitColor()
{
    RecordTemplate(m_strVBAColorBestFit, "<index>", "0", " \r");
}

void CLumwiseView::RecordResetColor()
{
    RecordTemplate(m_strVBAColorReset, "<index>", "0", " \r");
}
