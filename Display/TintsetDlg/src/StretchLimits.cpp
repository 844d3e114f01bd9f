// The coarse limits dialog.

#include "StretchLimits.h"

#include "resource.h"

namespace lw::tintsetdlg
{

CStretchLimits::CStretchLimits(CWnd* pParent) : CTintsetDialog(IDD_STRETCH_LIMITS, pParent, FALSE)
{
}

CStretchLimits::~CStretchLimits() = default;

void CStretchLimits::DoDataExchange(CDataExchange* pDX)
{
    CTintsetDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_COARSE_DARK, m_dCoarseDarkLevel);
    // Must directly follow the DDX_Text of the same field: the range check reports on the control
    // exchanged last, so this order puts the focus on the field that failed.
    DDV_MinMaxDouble(pDX, m_dCoarseDarkLevel, m_dLowerBound, m_dUpperBound);
    DDX_Text(pDX, IDC_COARSE_SATURATION, m_dCoarseSaturationLevel);
    DDV_MinMaxDouble(pDX, m_dCoarseSaturationLevel, m_dLowerBound, m_dUpperBound);
}

} // namespace lw::tintsetdlg
