#pragma once
// The annotations' property pages: CAnnProps ("Lines", a foreground and a background line with
// colour, style and size, which changes nothing itself but hands itself to the annotation's
// OnApply), CAnnRoiProps ("Spot": a spot's label, colour and bleaching) and CPolyLineProps
// ("Poly-Line": a line's label, colour, width, length label and bleaching). Swatches are
// owner-drawn buttons that open the colour dialog.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "LogScrollEdit.h"
#include "LwComboBox.h"
#include "VkPropPage.h"
#include "mfc/afxctrls.h"

class CAnnotation;
class CAnnRoi;
class CAnnPolyLine;

// Draws an owner-drawn swatch: the colour, a raised edge (sunken while pressed).
LUMCORE_API void DrawColorSwatch(LPDRAWITEMSTRUCT dis, COLORREF colour);
// The colour dialog from colour (solid colours); true with the chosen one in colour.
LUMCORE_API bool ChooseSwatchColor(CWnd* owner, COLORREF& colour);

class LUMCORE_API CAnnProps : public CLwPropPage
{
  public:
    // The opener owns the page; annotation may be null.
    explicit CAnnProps(CAnnotation* annotation);
    ~CAnnProps() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnApply() override;

    CLogScrollEdit m_editForeSize;
    CLogScrollEdit m_editBackSize;
    CLwComboBox m_comboForeStyle{0};
    CLwComboBox m_comboBackPattern{0};
    CAnnotation* m_pAnnotation = nullptr;
    COLORREF m_crForeground = 0xFF00FF;
    COLORREF m_crBackground = 0x00FF00;

  protected:
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnForeColor();
    afx_msg void OnBackColor();
    DECLARE_MESSAGE_MAP()
};

class LUMCORE_API CAnnRoiProps : public CLwPropPage
{
  public:
    // Deleted by its sheet.
    explicit CAnnRoiProps(CAnnRoi* spot);
    ~CAnnRoiProps() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CAnnRoi* m_pSpot = nullptr;
    CEdit m_editName;
    CLogScrollEdit m_editBorderWidth;
    CLwComboBox m_comboBleachMode{0};
    CLwComboBox m_comboBleach{0};
    COLORREF m_crColor = 0;

  protected:
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnColor();
    afx_msg void OnBleachMode();
    afx_msg void OnNameChange();
    DECLARE_MESSAGE_MAP()
};

class LUMCORE_API CPolyLineProps : public CLwPropPage
{
  public:
    // The line's own page; the opener owns it.
    explicit CPolyLineProps(CAnnPolyLine* line);
    ~CPolyLineProps() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CAnnPolyLine* m_pLine = nullptr;
    CEdit m_editName;
    CLogScrollEdit m_editWidth;
    CButton m_btnShowLength;
    CLwComboBox m_comboBleach{0};
    COLORREF m_crPageColor = 0;

  protected:
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnColorButton();
    afx_msg void OnNameChange();
    afx_msg void OnUpdateWidth();
    DECLARE_MESSAGE_MAP()
};
