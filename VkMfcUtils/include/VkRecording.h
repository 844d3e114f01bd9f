#pragma once
// Recording through the recorder link: the rules every control follows, and the statement texts
// of the utility library's controls and bars. User text inside a string literal has each '"'
// doubled, so no name can change what a replayed statement does.

#include "BString.h"
#include "VkExport.h"
#include "mfc/CString.h"

namespace lw
{

// The text with every '"' doubled, as the macro language reads a string literal.
VKMFCUTILS_API CString MacroQuote(const char* text);
VKMFCUTILS_API CBString MacroQuote(const CBString& text);

// True while the recorder link is set and its recording state is 1.
VKMFCUTILS_API bool IsRecording();
// The recorder's line count; -1 without a recorder.
VKMFCUTILS_API LONG RecorderLineCount();
// Adds the statement while recording; true when it was added.
VKMFCUTILS_API bool RecordStatement(const CBString& statement);

// Reads the line count when made; Record adds a statement only while recording and only when
// nothing was recorded since (the owner's handler recorded nothing itself).
class VKMFCUTILS_API CRecordIfSilent
{
  public:
    CRecordIfSilent();
    bool OwnerRecorded() const;
    bool Record(const CBString& statement) const;

  private:
    LONG m_before;
};

// Macro.Run "Window.<path>","SetValue","<state>"  (a button's state)
VKMFCUTILS_API CBString StatementButtonState(const CBString& path, int state);
// Macro.Run "Window.<path>","SetValue","<choice>"  (a combo box's choice)
VKMFCUTILS_API CBString StatementComboChoice(const CBString& path, const CBString& choice);
// Macro.Run "Window.<path>","SetValue","<value>"  (a numeric edit's value, "%lf")
VKMFCUTILS_API CBString StatementNumericValue(const char* path, double value);
// Macro.Run "Window.<path>","Select",""  (a radio button)
VKMFCUTILS_API CBString StatementRadioSelect(const char* path);
// Macro.Run "Window.<path>","<action>",""  (a tool-bar button)
VKMFCUTILS_API CBString StatementToolButton(const CBString& path, const CBString& action);
// <tab>Toolbars("<bar>").DockState = <state>   and .Left, .Top, .Visible
VKMFCUTILS_API CBString StatementBarDockState(const char* bar, const char16_t* state);
VKMFCUTILS_API CBString StatementBarLeft(const char* bar, double left);
VKMFCUTILS_API CBString StatementBarTop(const char* bar, double top);
VKMFCUTILS_API CBString StatementBarVisible(const char* bar, const char16_t* visible);
// A control's own statement template with each "<value>" replaced by the value text.
VKMFCUTILS_API CBString StatementFromTemplate(const CBString& statementTemplate, const CBString& value);

} // namespace lw
