/*
 * Builds the macro statements that repeat user actions on controls and toolbars, and passes them
 * to the global recorder while it is recording. The Statement functions only format text; a line
 * is stored when RecordStatement finds the recorder active. Names and values placed inside a macro
 * string go through MacroQuote first.
 */
#include "VkRecording.h"

#include "VkRecorder.h"

#include <string>

namespace lw
{

// A quote inside a macro string is written twice, so 5" pipe becomes 5"" pipe. A null text gives
// an empty string.
CString MacroQuote(const char* text)
{
    CString quoted(text ? text : "");
    quoted.Replace("\"", "\"\"");
    return quoted;
}

CBString MacroQuote(const CBString& text)
{
    CBString quoted(text);
    quoted.Replace(u"\"", u"\"\"");
    return quoted;
}

bool IsRecording()
{
    if (!g_pRecorder)
        return false;
    LONG state = 0;
    g_pRecorder->GetRecordingState(&state);
    return state == 1;
}

LONG RecorderLineCount()
{
    if (!g_pRecorder)
        return -1;
    LONG count = -1;
    g_pRecorder->GetLineCount(&count);
    return count;
}

bool RecordStatement(const CBString& statement)
{
    if (!IsRecording())
        return false;
    g_pRecorder->AddLine(statement);
    return true;
}

// Create the object before the owner is notified. If the line count has changed afterwards, the
// owner wrote its own statement and Record adds nothing. Without a recorder both counts are -1,
// and RecordStatement then refuses.
CRecordIfSilent::CRecordIfSilent() : m_before(RecorderLineCount())
{
}

bool CRecordIfSilent::OwnerRecorded() const
{
    return RecorderLineCount() != m_before;
}

bool CRecordIfSilent::Record(const CBString& statement) const
{
    if (OwnerRecorded())
        return false;
    return RecordStatement(statement);
}

CBString StatementButtonState(const CBString& path, int state)
{
    return CBString(u"Macro.Run \"Window.%ms\",\"SetValue\",\"%d\"\r", MacroQuote(path), state);
}

CBString StatementComboChoice(const CBString& path, const CBString& choice)
{
    return CBString(u"Macro.Run \"Window.%s\",\"SetValue\",\"%s\"\r", MacroQuote(path), MacroQuote(choice));
}

CBString StatementNumericValue(const char* path, double value)
{
    return CBString(u"Macro.Run \"Window.%hs\",\"SetValue\",\"%lf\"\r", MacroQuote(path), value);
}

CBString StatementRadioSelect(const char* path)
{
    return CBString(u"Macro.Run \"Window.%hs\",\"Select\",\"\"\r", MacroQuote(path));
}

CBString StatementToolButton(const CBString& path, const CBString& action)
{
    return CBString(u"Macro.Run \"Window.%s\",\"%s\",\"\"\r", MacroQuote(path), MacroQuote(action));
}

CBString StatementBarDockState(const char* bar, const char16_t* state)
{
    return CBString(u"\tToolbars(\"%hs\").DockState = %ls\r", MacroQuote(bar), state);
}

CBString StatementBarLeft(const char* bar, double left)
{
    return CBString(u"\tToolbars(\"%hs\").Left = %lf\r", MacroQuote(bar), left);
}

CBString StatementBarTop(const char* bar, double top)
{
    return CBString(u"\tToolbars(\"%hs\").Top = %lf\r", MacroQuote(bar), top);
}

CBString StatementBarVisible(const char* bar, const char16_t* visible)
{
    return CBString(u"\tToolbars(\"%hs\").Visible = %ls\r", MacroQuote(bar), visible);
}

CBString StatementFromTemplate(const CBString& statementTemplate, const CBString& value)
{
    CBString statement(statementTemplate);
    CBString quoted = MacroQuote(value);
    BSTR text = quoted;
    // The value's quotes are doubled before it is inserted, so the template's own quotes stay as
    // they are. A null BSTR stands for an empty value.
    statement.Replace(u"<value>", text ? text : u"");
    return statement;
}

} // namespace lw
