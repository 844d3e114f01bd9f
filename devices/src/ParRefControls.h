#pragma once
// Parameter-bound controls: each is a control of the utility library and a parameter reference at
// once. It fills itself from the parameter's description, shows the value, follows every change
// the device reports, writes the user's input to the device, keeps its enable state with the
// parameter's flags and records the user's action.
//
// They live here, not beside the utility library's controls, because they derive from the
// references of this library, which links the utility library.
//
// THREAD-SAFETY: CallBack runs on the thread that reported the change; the controls touch their
// windows only on the window's own thread and post WM_APP (wParam: 7 description, 8 value, or the
// class's own reason) to themselves from any other.
#include "LogScrollEdit.h"
#include "LwComboBox.h"
#include "ParamRef.h"
#include "RadioButton.h"
#include "ShadeButton.h"
#include "mfc/afxctrls.h"

#include <atomic>
#include <vector>

class CBrush;

class CDataExchange;
class CStringArray;

// A boolean on a shaded button. A negative value disables the button, which then shows the
// value's bitwise complement as its check state.
class DEVICES_API CBtnParRef : public CxShadeButton, public CBoolParamRef
{
  public:
    CBtnParRef();
    CBtnParRef(CWnd* owner, CallBackMember member);
    ~CBtnParRef() override;

    BOOL Attach(int deviceIndex, UINT paramId);
    void Detach() { CBoolParamRef::Detach(); }
    // The value last shown, not the button's own check state.
    int GetCheck() const { return m_nLastValue; }
    // Sets the parameter; the button follows the device's answer.
    DWORD SetCheck(int value) { return CBoolParamRef::SetValue(value); }
    void CallBack(UINT code) override;
    virtual BOOL WriteScript();

    std::atomic<int> m_nLastValue{0};
    // 0: the enable state follows the value's sign only; else also DevFlagDisabled and the icons.
    int m_nFollowFlags = 0;
    // A statement in which "<value>" stands for the value's text, or null.
    const char* m_pszScript = nullptr;
    CStringArray* m_pValueTexts = nullptr;

  protected:
    void Show(UINT code);
    afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnClicked();
    DECLARE_MESSAGE_MAP()
    friend DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CBtnParRef& button);
};
DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CBtnParRef& button);

// A long enumeration or long range in a combo box: one item per value or per step.
class DEVICES_API CComboParRefLong : public CLwComboBox, public CLongParamRef
{
  public:
    CComboParRefLong();
    CComboParRefLong(CWnd* owner, CallBackMember member);
    ~CComboParRefLong() override;

    BOOL Attach(int deviceIndex, UINT paramId);
    void Detach() { CLongParamRef::Detach(); }
    // Fills the items from the description and selects the device's value.
    void Init();
    void CallBack(UINT code) override;
    bool WriteScript() override;

    BOOL m_bFollowFlags = FALSE;

  protected:
    void SelectDeviceValue();
    void PreSubclassWindow() override;
    afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSelEndOk();
    DECLARE_MESSAGE_MAP()
    friend DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CComboParRefLong& combo);

  private:
    std::vector<CString> m_texts;
    std::vector<LONG> m_values;
};
DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CComboParRefLong& combo);

// A long enumeration in a radio group: button i stands for entry i.
class DEVICES_API CRadioParRefLong : public CLongEnumParamRef, public CRadioButton
{
  public:
    CRadioParRefLong();
    CRadioParRefLong(CWnd* owner, CallBackMember member);
    ~CRadioParRefLong() override;
    BOOL Attach(int deviceIndex, UINT paramId);
    void Detach() { CLongEnumParamRef::Detach(); }
    // The parameter's value (the group's own is its current button's).
    LONG GetValue() { return CLongEnumParamRef::GetValue(); }
    DWORD SetValue(LONG v) { return CLongEnumParamRef::SetValue(v); }
    void CallBack(UINT code) override;
    // After the group's own: the selected entry is set when it differs from the device's value.
    void Sync() override;
    bool WriteScript() override;

    BOOL m_bFollowFlags = FALSE;
    friend DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CRadioParRefLong& group);

  private:
    void FollowFlags();
};
DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CRadioParRefLong& group);

// A long range in the numeric edit.
class DEVICES_API CEditParRefLong : public CLogScrollEdit, public CLongRangeParamRef
{
  public:
    CEditParRefLong();
    CEditParRefLong(CWnd* owner, CallBackMember member);
    ~CEditParRefLong() override;
    BOOL Attach(int deviceIndex, UINT paramId) { return CLongRangeParamRef::Attach(deviceIndex, paramId); }
    void Detach() { CLongRangeParamRef::Detach(); }
    // The parameter's value; the sets snap and clamp into its range (a double is truncated).
    LONG GetValue() { return CLongRangeParamRef::GetValue(); }
    DWORD SetValue(int v) { return CLongRangeParamRef::SetValue(v); }
    DWORD SetValue(double v) { return CLongRangeParamRef::SetValue(static_cast<LONG>(v)); }
    // The edit's shown value and range, as longs (truncated).
    LONG GetLastValue() const { return static_cast<LONG>(CLogScrollEdit::GetValue()); }
    LONG GetLower() const { return static_cast<LONG>(CLogScrollEdit::GetLower()); }
    LONG GetHigher() const { return static_cast<LONG>(CLogScrollEdit::GetHigher()); }
    void CallBack(UINT code) override;
    void NotifyParent() override;
    bool WriteScript() override;
};

// A double range in the numeric edit.
class DEVICES_API CEditParRefDouble : public CLogScrollEdit, public CDoubleRangeParamRef
{
  public:
    CEditParRefDouble();
    CEditParRefDouble(CWnd* owner, CallBackMember member);
    ~CEditParRefDouble() override;
    BOOL Attach(int deviceIndex, UINT paramId);
    void Detach() { CDoubleRangeParamRef::Detach(); }
    // The parameter's value; the sets snap and clamp into its range.
    double GetValue() { return CDoubleRangeParamRef::GetValue(); }
    DWORD SetValue(LONG v) { return CDoubleRangeParamRef::SetValue(static_cast<double>(v)); }
    DWORD SetValue(double v) { return CDoubleRangeParamRef::SetValue(v); }
    // The edit's range.
    double GetLower() const { return CLogScrollEdit::GetLower(); }
    double GetHigher() const { return CLogScrollEdit::GetHigher(); }
    void CallBack(UINT code) override;
    void NotifyParent() override;
    bool WriteScript() override;
};

// A string in an edit control: a single-line edit sets its text when it loses the focus, a
// multi-line one as soon as a line break is typed.
class DEVICES_API CEditParRefSzString : public CEdit, public CSzStringParamRef
{
  public:
    CEditParRefSzString(CWnd* owner = nullptr, CallBackMember member = nullptr);
    ~CEditParRefSzString() override;
    BOOL Attach(int deviceIndex, UINT paramId);
    void Detach() { CSzStringParamRef::Detach(); }
    void CallBack(UINT code) override;

  protected:
    void Commit();
    void PreSubclassWindow() override;
    afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam);
    afx_msg void OnUpdate();
    afx_msg void OnKillFocus();
    DECLARE_MESSAGE_MAP()

  private:
    // The parameter's own value going into the edit: no set follows from it.
    bool m_bRefreshing = false;
};

// A long range with a scale and an offset parameter in the numeric edit: the edit shows
// (offset + fixed offset + value) * scale / fixed scale.
class DEVICES_API CEditParRefScaled : public CLogScrollEdit, public CScaledParamRef
{
  public:
    explicit CEditParRefScaled(double fixedScale = 1.0);
    CEditParRefScaled(CWnd* owner, CallBackMember member, double fixedScale);
    ~CEditParRefScaled() override;
    BOOL Attach(int deviceIndex, UINT valueId, UINT scaleId = static_cast<UINT>(-1),
                UINT offsetId = static_cast<UINT>(-1));
    void Detach() { CScaledParamRef::Detach(); }
    // The value parameter's own value; the set snaps and clamps into its range.
    LONG GetValue() { return CScaledParamRef::GetValue(); }
    DWORD SetValue(LONG v) { return CScaledParamRef::SetValue(v); }
    double GetScaledValue() { return CScaledParamRef::GetScaledValue(); }
    DWORD SetScaledValue(double x) { return CScaledParamRef::SetScaledValue(x); }
    void SetFixedScale(double v);
    void SetFixedOffset(double v);
    void CallBack(UINT code) override;
    void NotifyParent() override;

  private:
    // The edit's conversion from the scale and offset, set when one of them changed.
    void Convert();
};

// Any numeric parameter with a scale parameter in the numeric edit; an enumeration is edited by its
// index.
class DEVICES_API CEditParRefVarScaled : public CLogScrollEdit, public CScaledVarParamRef
{
  public:
    CEditParRefVarScaled(double fixedScale = 1.0, double fixedOffset = 0.0);
    CEditParRefVarScaled(CWnd* owner, CallBackMember member, double fixedScale, double fixedOffset);
    ~CEditParRefVarScaled() override;
    BOOL Attach(int deviceIndex, UINT valueId, UINT scaleId = static_cast<UINT>(-1));
    void Detach() { CScaledVarParamRef::Detach(); }
    double GetValue() { return CScaledVarParamRef::GetValue(); }
    double GetScaledValue() { return CScaledVarParamRef::GetScaledValue(); }
    UINT SetValue(double v) { return CScaledVarParamRef::SetValue(v); }
    DWORD SetScaledValue(double x) { return CScaledVarParamRef::SetScaledValue(x); }
    void SetFixedScale(double v);
    void SetFixedOffset(double v);
    void CallBack(UINT code) override;
    double CValue2Value(double shown) override;
    double Value2CValue(double value) override;
    void NotifyParent() override;

  private:
    bool IsEnum();
    void Convert();
};

// A long enumeration shown as its read-only text.
class DEVICES_API CEditParRefLongEnum : public CEdit, public CLongEnumParamRef
{
  public:
    CEditParRefLongEnum();
    ~CEditParRefLongEnum() override;
    BOOL Attach(int deviceIndex, UINT paramId);
    void Detach() { CLongEnumParamRef::Detach(); }
    // A copy of the brush, so the caller's may go.
    void SetBkBrush(CBrush& brush);
    void SetBkColor(COLORREF color);
    void CallBack(UINT code) override;
    // Does nothing here.
    virtual void OnValueShown() {}
    // Records nothing.
    virtual BOOL WriteScript() { return TRUE; }

  protected:
    afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH CtlColor(CDC* dc, UINT color);
    DECLARE_MESSAGE_MAP()

  private:
    friend DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CEditParRefLongEnum& edit);
    void UseBrush(HBRUSH brush);
    HBRUSH m_hBrush = nullptr;
    bool m_bOwnBrush = false;
};
// Subclasses the edit; every exchange that loads the dialog shows the device's value again.
DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CEditParRefLongEnum& edit);

// A string in a combo box whose items are the texts used so far.
class DEVICES_API CComboParRefSzString : public CComboBox, public CSzStringParamRef
{
  public:
    CComboParRefSzString(CWnd* owner = nullptr, CallBackMember member = nullptr);
    ~CComboParRefSzString() override;
    BOOL Attach(int deviceIndex, UINT paramId);
    void Detach() { CSzStringParamRef::Detach(); }
    void CallBack(UINT code) override;
    // Through the parameter's sink only; FALSE without one.
    bool WriteScript();

  protected:
    void Refresh();
    void Commit(const CString& text);
    afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSelEndOk();
    afx_msg void OnEditUpdate();
    afx_msg void OnKillFocus();
    DECLARE_MESSAGE_MAP()

  private:
    BOOL m_bEdited = FALSE;
};

// A long holding an IPv4 address (first octet most significant) in an edit control that takes the
// typing itself, octet by octet. The control does not set the device: its owner reads GetAddress.
class DEVICES_API CIpCtrlParRef : public CEdit, public CLongRangeParamRef
{
  public:
    CIpCtrlParRef();
    ~CIpCtrlParRef() override;
    BOOL Attach(int deviceIndex, UINT paramId);
    void Detach() { CLongRangeParamRef::Detach(); }
    void SetAddress(BYTE a, BYTE b, BYTE c, BYTE d);
    void SetAddress(DWORD address);
    // TRUE when the address is not 0.
    BOOL GetAddress(BYTE& a, BYTE& b, BYTE& c, BYTE& d) const;
    BOOL GetAddress(DWORD& address) const;
    void Sync();
    void CallBack(UINT code) override;
    virtual void NotifyParent();
    friend DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CIpCtrlParRef& control);

  protected:
    // The text of the four octets; starts[k], ends[k]: where octet k's digits stand.
    static CString Text(DWORD address, int starts[4], int ends[4]);
    void Show(int selStart, int selEnd);
    afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    DECLARE_MESSAGE_MAP()

  private:
    std::atomic<DWORD> m_dwAddress{0};
};
DEVICES_API void DDX_Control(CDataExchange* pDX, int id, CIpCtrlParRef& control);
