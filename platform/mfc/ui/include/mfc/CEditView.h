#pragma once
// CEditView, a view that is a multi-line edit control: the document's text is the control's text.
// Its window is of the "Edit" class, so the control draws and edits; the view's map sees the
// messages first. Serialize reads and writes the text raw (SerializeRaw): bytes as they are, no
// length prefix. A change typed into the control marks the document modified.
//
// THREAD-SAFETY: GUI thread, as every view.

#include "mfc/CView.h"
#include "mfc/afxctrls.h"
#include "mfc/ui_export.h"

class CArchive;

class QZMFCUI_API CEditView : public CView
{
    DECLARE_DYNCREATE(CEditView)
  public:
    // The framework's style of an edit view: both scroll bars, no word wrap, the selection kept.
    static constexpr DWORD dwStyleDefault = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL |
                                            ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE | ES_NOHIDESEL;

    CEditView();

    // The control: a CEdit on the view's own window (the view is not a CEdit object).
    CEdit& GetEditCtrl() const
    {
        m_edit.m_hWnd = m_hWnd;
        return m_edit;
    }
    // Every cxEachStop dialog units.
    void SetTabStops(int cxEachStop);
    // Loading replaces the control's text by the archive's bytes up to its end; storing writes the
    // control's text.
    void SerializeRaw(CArchive& ar);
    void Serialize(CArchive& ar) override;
    // The control's text.
    CString GetText() const;
    void SetText(const CString& text);

  protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* pDC) override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    BOOL OnEditChange();
    DECLARE_MESSAGE_MAP()

  private:
    // Never the window's object, so it never destroys the window.
    mutable CEdit m_edit;
};
