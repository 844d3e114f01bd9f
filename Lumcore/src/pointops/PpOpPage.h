#pragma once
// CPpOpPage, the "Point Operation" page (template 169): the user binds an operation of the registry
// to a destination and up to two sources or constants and runs it once or continuously. The page
// is the run itself (CPpOpCompilation). It starts in a modeless sheet of its own and can move into
// the view-properties sheet, where it keeps running.
//
// THREAD-SAFETY: construction, handlers and document events on the GUI thread; the worker only
// posts to the page (count, Enable check, progress).

#include "BufRefCombo.h"
#include "LwButton.h"
#include "PpOpCompilation.h"
#include "VkPropPage.h"

#include "mfc/afxctrls.h"

class CPpOp;

class LUMCORE_API CPpOpPage : public CLwPropPage, public CPpOpCompilation
{
    DECLARE_DYNCREATE(CPpOpPage)
  public:
    explicit CPpOpPage(CPpOp* op = nullptr);
    ~CPpOpPage() override;

    // Makes and binds the destination "<operation> <n>" when none is bound.
    void NewDstDoc();
    // Shows the page in a new modeless "Point Operation" sheet over the main window.
    BOOL ShowInOwnSheet();
    // Whether the page offers the operation (the ones that need their own page are not).
    static bool Offers(const CPpOp* op);

    afx_msg void OnCheckGo();
    afx_msg void OnButtonOnce();
    afx_msg void OnCheckPriority();
    afx_msg void OnButtonCancel();
    afx_msg void OnSelendokComboPpoperator();
    afx_msg void OnButtonOutnew();
    afx_msg void OnCheckAutobestfit();
    afx_msg void OnCommandDstBuf();
    afx_msg void OnCommandSrcBuf();
    afx_msg void OnCommandSrcBuf2();
    afx_msg void OnButtonSrcreg();
    afx_msg void OnButtonSrc2reg();
    afx_msg void OnButtonDstreg();
    afx_msg void OnButtonSetzero();
    afx_msg void OnButtonContinuous();
    afx_msg LRESULT OnSetDlgItemInt(WPARAM control, LPARAM value);

    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;

    CBufRefCombo m_cbSrc2;
    CBufRefCombo m_cbDst;
    CBufRefCombo m_cbSrc1;
    CComboBox m_cbOperator;
    int m_bUpdateDuringEnable;
    int m_bEnable;
    int m_bDeleteOnDestroy;
    // The page lives in the view-properties sheet.
    int m_bContinuous;
    CLwButton m_btnEnable;
    CLwButton m_btnOnce;
    CLwButton m_btnUpdate;
    CLwButton m_btnCancel;
    CLwButton m_btnBestFit;
    CLwButton m_btnSetZero;
    CLwButton m_btnNew;
    CLwButton m_btnContinuous;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

  private:
    // The combo's document or number becomes the operand (or, without a number, the output);
    // a document the operation does not accept is refused with a box and the binding stays.
    bool Bind(CBufRefCombo& combo, CBufRefItem& link, double* constant);
    // The user crops the document the combo names ("New Cropping Area"); the cropped document
    // takes the combo's place.
    void OnButtonRegion(CBufRefCombo& combo, CBufRefItem& link, double* constant);
    void RecordChoice(CWnd* control, const CString& choice);
    void UpdateView();
    bool TakesTwoSources() const;
};

namespace lw
{

// The text shown when the operation does not accept the document as an operand or output.
LUMCORE_API CString PpOpRefusedTypeText(const CPpOp* op, const CLumwiseDoc* doc);

} // namespace lw
