#pragma once
// CWavelengthScale: the scale under a wavelength or channel strip. It draws ticks and numbers from
// its minimum to its maximum, or, when it holds an array of labels, one labelled cell per channel.
//
// THREAD-SAFETY: GUI thread only.

#include "TintsetDlg/TintsetDlgExport.h"

#include "com/variant.h"
#include "mfc/afxwin.h"

#include <vector>

namespace lw::tintsetdlg
{

class TINTSETDLG_API CWavelengthScale : public CButton
{
    DECLARE_DYNCREATE(CWavelengthScale)
  public:
    CWavelengthScale();
    ~CWavelengthScale() override;

    void SetMinimum(double value);
    void SetMaximum(double value);
    double Minimum() const { return m_dMinimum; }
    double Maximum() const { return m_dMaximum; }
    // A copy of labels when it holds an array, else none.
    void SetLabels(const VARIANT& labels);
    bool HasLabels() const;
    void Paint(CDC* dc);

    // The text of cell i in label mode: its label, else its number from 1.
    CString CellText(int i) const;
    // The ticks of scale mode, with their labels ("" for a minor tick), for a given inner width.
    struct Tick {
        int x;
        CString label;
        bool major;
    };
    std::vector<Tick> Ticks(int innerLeft, int innerWidth) const;

    double m_dMinimum = 400.0;
    double m_dMaximum = 800.0;
    VARIANT m_vLabels;
    int m_nCells = 1;

  protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

} // namespace lw::tintsetdlg
