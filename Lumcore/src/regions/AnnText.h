#pragma once
// CAnnText: a one-line text written into an image view. Its rectangle always fits the text: the
// top-left corner is where the user put it, the size follows the text in the view's default font.
// It is its own property page ("Text", an edit of the text).
//
// THREAD-SAFETY: GUI thread only.

#include "Annotation.h"
#include "VkPropPage.h"

#include "gdi/CGdiObject.h"

class LUMCORE_API CAnnText : public CLwPropPage, public CAnnotation
{
    DECLARE_DYNCREATE(CAnnText)
  public:
    static constexpr const char* g_szRoiType = "Text";
    static constexpr int kMaxText = 250;

    CAnnText();
    // "New Text" at the point.
    CAnnText(CLumwiseView* view, CPoint point);
    // From the fields of a "Text" line (left, top, the quoted text); an empty text at (0, 0) when
    // the two numbers are missing.
    CAnnText(CLumwiseView* view, const char* fields);
    ~CAnnText() override;

    // The rectangle's size from the text's extent; the top-left corner stays.
    void Fit();

    void OnDraw(CDC* dc) override;
    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    void OnViewLButtonDlbClk(UINT flags, POINT point) override;
    long OnViewRButtonDown(UINT flags, POINT point) override;
    void OnViewPrint(CDC* dc, CPrintInfo* info) override;
    CString GetInfo() override;
    HRESULT get_Name(BSTR* value) override;
    HRESULT put_Name(BSTR value) override;
    HRESULT get_Text(BSTR* value) override;
    HRESULT put_Text(BSTR value) override;

    CString m_strText;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg void OnChangeText();
    DECLARE_MESSAGE_MAP()

  private:
    CFont m_fontEdit;
};
