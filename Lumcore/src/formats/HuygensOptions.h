#pragma once
// The Huygens options (dialog 204 "Huygens Options"): the microscope and per-channel parameters the
// Huygens flavour of an ICS header describes. One object lives inside every ICS/IDS options
// object; it is filled from the current objective, the document's history and the profile section
// "Huygens", runs modally from the options page's "Setup" button and stores its values in the
// profile when the options are applied.
//
// THREAD-SAFETY: GUI thread.

#include "LogScrollEdit.h"
#include "LumcoreExport.h"
#include "VkDialog.h"

#include "mfc/afxctrls.h"

class CLumwiseDoc;

class LUMCORE_API CHuygOpt : public CLwDialog
{
  public:
    // An entry of one of the dialog's lists: its text and its item data.
    struct Item {
        const char* text;
        int data;
    };
    // The lists of the three combos, in their order.
    static const Item kMicroscopeTypes[3];
    static const Item kMicroscopeModels[3];
    static const Item kExcitationTypes[2];

    // A combo's list and selection, kept while the dialog has no window.
    class LUMCORE_API CChoice
    {
      public:
        template <size_t N> explicit CChoice(const Item (&items)[N]) : m_pItems(items), m_nCount(int(N)) {}
        // The first item of the text, or of the data; FALSE (selection unchanged) when none has it.
        BOOL SelectText(const char* text);
        BOOL SelectData(int data);
        // The selected item's text ("" when none) and data (-1 when none).
        const char* Text() const;
        int Data() const;
        const Item* m_pItems;
        int m_nCount;
        int m_nSel = -1;
    };

    explicit CHuygOpt(CWnd* parent = nullptr);
    ~CHuygOpt() override;

    // From the objective, the document's history and the profile.
    void InitFromDocument(CLumwiseDoc* doc);
    // Every value of the other; each combo takes the first item with the other's item data.
    void CopyFrom(const CHuygOpt& other);
    // Writes the values to the profile ("Huygens", and "Ids"/"HuygSkipChan").
    void SaveSettings();

    CChoice m_micType{kMicroscopeTypes};
    CChoice m_micModel{kMicroscopeModels};
    CChoice m_photons{kExcitationTypes};
    CLogScrollEdit m_aperture; // thousandths
    CLogScrollEdit m_lensIor;
    CLogScrollEdit m_medIor;
    CLogScrollEdit m_channels;
    CLogScrollEdit m_pinhole[4];
    CLogScrollEdit m_excitation[4];
    CLogScrollEdit m_emission[4];
    BOOL m_bSkipChan = FALSE;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnObjective();
    DECLARE_MESSAGE_MAP()

  private:
    CComboBox m_cbType, m_cbModel, m_cbPhotons;
};
