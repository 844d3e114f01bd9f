#pragma once
// CVkProgressCtrl: a progress bar that paints itself as a blue bar on the face colour with a
// centred text (its window text, else "position / range"), whose colours swap at the bar's end.

#include "VkExport.h"
#include "mfc/afxcmn.h"

class VKMFCUTILS_API CVkProgressCtrl : public CProgressCtrl
{
  public:
    CVkProgressCtrl();
    ~CVkProgressCtrl() override;

  protected:
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
