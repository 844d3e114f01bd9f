#pragma once
// The argument dialog of window-path capture ("Accelerator Key Argument"): the action for a picked
// control and its argument, a typed text or an entry of the control's values.
//
// THREAD-SAFETY: GUI thread; modal.

#include "LumcoreExport.h"

#include "VkDialog.h"

#include "mfc/afxwin.h"

#include <string>
#include <vector>

class LUMCORE_API CGetKeyArg : public CLwDialog
{
  public:
    // Action codes, as the action list's item data.
    enum { kSetValue = 0, kSetFocus, kPrompt, kSetIndex, kUp, kDown, kPageUp, kPageDown, kSelect };

    explicit CGetKeyArg(CWnd* parent = nullptr);

    // Set by the caller: the element's name, its window class ("Edit", "LogScrollEdit", "Button",
    // "ComboBox", "SysListView32", "ScrollBar", "msctls_trackbar32"), its current value and the
    // entries of the value list (text and data) with the one preselected.
    CString m_strName;
    CString m_strClass;
    CString m_strValue;
    std::vector<std::pair<std::string, int>> m_values;
    int m_nValue = -1;

    // After IDOK: the chosen action's text and the argument.
    CString m_strAction;
    CString m_strArgument;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelectAction();
    DECLARE_MESSAGE_MAP()

  private:
    bool HasValueList() const;
    void FitTopLine(const CString& text);
    int ActionCode();
};
