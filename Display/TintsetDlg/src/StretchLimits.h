#pragma once
// CStretchLimits: the modal "Coarse Intensity Scaling Settings" dialog (template 13009) for the
// coarse dark and saturation levels of the intensity stretches, each kept within two bounds.
//
// THREAD-SAFETY: GUI thread only.

#include "DialogObject.h"

namespace lw::tintsetdlg
{

class TINTSETDLG_API CStretchLimits : public CTintsetDialog
{
  public:
    explicit CStretchLimits(CWnd* pParent);
    ~CStretchLimits() override;

    double m_dCoarseDarkLevel = 0;       // edit 13008
    double m_dCoarseSaturationLevel = 0; // edit 1036
    double m_dLowerBound = 0.0;
    double m_dUpperBound = 255.0;

  protected:
    // Both levels as numbers within the bounds; a failed check keeps the dialog open.
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace lw::tintsetdlg
