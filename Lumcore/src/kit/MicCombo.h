#pragma once
// The objective selector: a drop-down list of the microscope's nosepiece positions ("1: 60x Oil",
// "2: none" ...) and "Other ..." last, tied to the nosepiece of VkParts. Choosing a position turns
// the nosepiece (an empty one only while the limit control is off) and tells the parent; "Other
// ..." opens the objective settings. A turn made elsewhere (any thread) reaches the control through
// a posted WM_APP. While recording, a choice records m_szVbaPath with "<value>" the objective's name.
//
// THREAD-SAFETY: the control's own thread; OnObjChanged from any thread.

#include "LumcoreExport.h"

#include "VkParts.h"

#include "mfc/afxwin.h"

#include <atomic>

class CDataExchange;

class LUMCORE_API CMicCombo : public CComboBox
{
  public:
    static constexpr UINT kChangedMessage = WM_APP;
    // Item data of "Other ...".
    static constexpr DWORD_PTR kOther = static_cast<DWORD_PTR>(-1);

    CMicCombo();
    ~CMicCombo() override;

    // Attaches the control; the first time its list is built.
    void DDX_Control(CDataExchange* dx, int id);
    // Rebuilds the list from the nosepiece and selects the position turned in.
    void Update();
    // The nosepiece's position: turns it, and reads it.
    int SetCurSel(int position);
    int GetCurSel() const;
    // A new position (-1: the positions changed), from any thread.
    virtual void OnObjChanged(int position);

    // The statement recorded after a choice ("<value>": the objective's name); null for none.
    static const char16_t* m_szVbaPath;

  protected:
    afx_msg void OnChosen();
    afx_msg LRESULT OnChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    void NotifyParent();

    // The window turns elsewhere are posted to: set when the list is built, read by any thread.
    std::atomic<HWND> m_hPostTo{nullptr};
    lw::CObjCallBack m_callback;
};

LUMCORE_API void DDX_Control(CDataExchange* dx, int id, CMicCombo& combo);
