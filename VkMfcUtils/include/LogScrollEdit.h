#pragma once
// CLogScrollEdit: an edit box holding a floating-point value with range, step grid, unit and
// display format, coupled to a spin button, scroll bar or track bar that follows it in the dialog
// (its buddies). Buddy positions map onto the range linearly or through a power law (the gamma).
// The shown value may differ from the internal one by gain and offset, a reciprocal or an owner's
// conversion function.
//
// THREAD-SAFETY: the value setters may run on any thread (off the window's thread they post WM_APP
// and the window shows the value); everything else runs on the window's thread.

#include "VkExport.h"
#include "mfc/CString.h"
#include "mfc/afxcmn.h"

#include <atomic>

class CDataExchange;
class CLogScrollEdit;

// The scroll-bar or track-bar buddy: forwards its scroll events to the edit and applies the
// positions the edit posts (WM_APP + 1: page, position; WM_APP: page).
class VKMFCUTILS_API CLogScroll : public CScrollBar
{
  public:
    explicit CLogScroll(CLogScrollEdit* owner);
    ~CLogScroll() override;

    CLogScrollEdit* m_pOwner;
    BOOL m_bTrackBar = FALSE;
    int m_nTrackPos = 0;

  protected:
    afx_msg void HScroll(UINT nSBCode, UINT nPos);
    afx_msg void VScroll(UINT nSBCode, UINT nPos);
    afx_msg LRESULT OnSetPage(WPARAM page, LPARAM redraw);
    afx_msg LRESULT OnSetPos(WPARAM page, LPARAM position);
    DECLARE_MESSAGE_MAP()
};

// The spin-button buddy: forwards its clicks to the edit.
class VKMFCUTILS_API CLogSpin : public CSpinButtonCtrl
{
  public:
    explicit CLogSpin(CLogScrollEdit* owner);
    ~CLogSpin() override;

    CLogScrollEdit* m_pOwner;

  protected:
    afx_msg void OnDeltapos(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

class VKMFCUTILS_API CLogScrollEdit : public CEdit
{
  public:
    CLogScrollEdit();
    ~CLogScrollEdit() override;

    // Custom recording: the statement, the text of "<index>" and the letter that chooses the text
    // of "<value>" (d, f, g, i, j, m; anything else the window text).
    CString* m_pScript = nullptr;
    CString* m_pScriptIndex = nullptr;
    const char* m_pScriptValueCode = nullptr;

    // --- Range ---
    void SetRange(double lower, double higher, double step, const char* unit = nullptr, BOOL show = TRUE);
    // A step of exactly DBL_EPSILON keeps the current step.
    void SetRange_(double lower, double higher, double step);
    void SetGamma(double gamma);
    void SetScrollPage(double page, BOOL redraw = TRUE);
    // mask 0x1 range, 0x2 page, 0x4 value.
    void SetScrollInfo(UINT mask, double value, double lower, double higher, double page, BOOL show = TRUE);
    void SetFlags(DWORD flags);
    void ModifyFlags(DWORD remove, DWORD add);
    void SetPageSteps(int steps) { m_nPageSteps = steps; }
    void SetUnit(const CString& unit) { m_strUnit = unit; }

    // --- Conversion between the internal and the shown value ---
    void SetConversion(double gain, double offset);
    void SetConversionCallback(CWnd* target, double (CWnd::*function)(UINT, int, double), UINT id);
    virtual double CValue2Value(double shown);
    virtual double Value2CValue(double value);
    double GetConvValue() { return Value2CValue(m_dValue); }
    void SetConvValue(double shown, BOOL force = FALSE) { SetValue(CValue2Value(shown), force); }
    double GetCLower() const { return m_dCGain * m_dLower + m_dCOffset; }
    double GetCHigher() const { return m_dCGain * m_dHigher + m_dCOffset; }

    // --- Text ---
    // An empty format shows the value through FormatAxisNumber with the precision as digits.
    void SetFormat(const CString& format, int width = 1, int precision = 3);
    virtual LONG ScanText(const char* text, double& value);
    virtual LONG FormatValue(double value, CString& text);
    // %H, %M, %S, %I (hours, minutes, seconds, milliseconds), each with optional width digits.
    static CString FormatTime(const CString& format, UINT milliseconds);
    static UINT ScanTime(const CString& text, const char* format);

    // --- Value ---
    virtual double CheckLimitations(double value);
    // Empty when the value is valid, else the message naming the range and step.
    CString Checkrange(double value);
    void SetValue(double value, BOOL force = FALSE);
    void SetUncheckedValue(double value, BOOL show = TRUE);
    void PostValue(double value);
    void PostUncheckedValue(double value);
    void UpdateEdit(double value);
    void UpdateScrollPos(double value, int unused = 0);
    double ConvertPos(int position);

    double GetValue() const { return m_dValue; }
    double GetLower() const { return m_dLower; }
    double GetHigher() const { return m_dHigher; }
    double GetStep() const { return m_dStep; }
    double GetGamma() const { return m_dGamma; }
    double GetCGain() const { return m_dCGain; }
    double GetCOffset() const { return m_dCOffset; }
    DWORD GetFlags() const { return m_dwFlags; }
    const char* GetUnit() const { return m_strUnit; }
    CLogScroll& GetScroll() { return m_Scroll; }
    CLogSpin& GetSpin() { return m_Spin; }
    int GetPageSteps() const { return m_nPageSteps; }
    int GetPositions() const { return m_nPositions; }
    double GetStepsPerPos() const { return m_dStepsPerPos; }
    double GetLineStep() const { return m_dLineStep; }

    // --- Window side ---
    // Attaches the edit and, on the first exchange, the spin, scroll bar or track bar after it.
    void DDX_Control(CDataExchange* pDX, int id);
    virtual void OnScroll(UINT code, UINT position);
    virtual BOOL OnDeltapos(int position, int delta);
    virtual void NotifyParent();
    virtual bool WriteScript();
    // Takes the typed text: always when forced, else once it holds a line break.
    void Update(BOOL force);
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Atomic: the value setters may run on any thread.
    std::atomic<double> m_dValue{0};
    double m_dHigher = 100;
    double m_dLower = 0;
    double m_dStep = 1;
    double m_dLineStep = 1;
    double m_dGamma = 1;
    double m_dStepsPerPos = 1;
    int m_nPositions = 100;
    DWORD m_dwFlags = 0;
    CString m_strFormat;
    int m_nWidth = 1;
    int m_nPrecision = 3;
    CString m_strUnit;
    double m_dCGain = 1;
    double m_dCOffset = 0;
    double m_dScrollPage = 1;
    int m_nPageSteps = 10;
    BOOL m_bEditing = FALSE;
    CWnd* m_pConvWnd = nullptr;
    double (CWnd::*m_pfnConv)(UINT, int, double) = nullptr;
    UINT m_nConvId = 0;
    CLogScroll m_Scroll;
    CLogSpin m_Spin;

  protected:
    bool OnWindowThread() const;
    void SelectToFirstBlank();
    void ShowAgain() { SetUncheckedValue(m_dValue, TRUE); }

    afx_msg void OnUpdate();
    afx_msg void OnKillfocus();
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg LRESULT OnPostValue(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

VKMFCUTILS_API void DDX_LogScrollEdit(CDataExchange* pDX, int id, CLogScrollEdit& edit);
