#pragma once
// CAnnotation: the base of everything the user draws on an image view as part of the picture
// (texts, rulers, legends, events, cross-hairs and, through CAnnRoi, the spots). It adds colours
// and a name to the tracker, deletes itself on the Delete key, its context menu and the closing
// of its view, and compares itself with another annotation by type and position (pasting).
//
// THREAD-SAFETY: GUI thread only.

#include "LwTracker.h"

#include <initializer_list>
#include <utility>

class CAnnProps;

class LUMCORE_API CAnnotation : public LwTracker
{
  public:
    // Attached to the view at the rectangle (x, y, x + 4, y + 4).
    CAnnotation(CLumwiseView* view, const char* type, CPoint point, UINT style);
    ~CAnnotation() override;

    // The general properties page applies its settings; the default changes nothing.
    virtual BOOL OnApply(CAnnProps* page);
    // TRUE when other is of the same type (text form up to its first tab) at the same normalised
    // rectangle.
    virtual BOOL AnnotationTypeAndPositionSameAs(CAnnotation* other);

    void OnDraw(CDC* dc) override;
    // Leaves the view and deletes itself.
    void OnCloseView() override;
    // Escape clears the focus; Delete deletes the annotation (recorded while recording).
    BOOL OnViewKeyDown(UINT key, UINT repeat, UINT flags) override;
    // "&Delete" answers 45.
    long OnViewRButtonDown(UINT flags, POINT point) override;

    HRESULT get_Left(long* value) override;
    HRESULT put_Left(long value) override;
    HRESULT get_Top(long* value) override;
    HRESULT put_Top(long value) override;
    HRESULT get_Width(long* value) override;
    HRESULT get_Height(long* value) override;
    HRESULT get_Name(BSTR* value) override;
    HRESULT get_Color(COLORREF* value) override;
    HRESULT put_Color(COLORREF value) override;
    HRESULT get_BackgroundColor(COLORREF* value) override;
    HRESULT put_BackgroundColor(COLORREF value) override;

    COLORREF m_crBackground = 0;
    COLORREF m_crColor = 0xFFFFFF;
    CString m_strName;

    // A script's text: at most 250 characters, every double quote made an apostrophe.
    static CString ScriptText(const char* text);
    static CString ScriptText(BSTR text);

  protected:
    // The context menu's choice (0 when none); the items are (command, text) pairs.
    UINT ShowMenu(POINT point, const std::initializer_list<std::pair<UINT, const char*>>& items);
    // "&Properties" (the double click's page, answers 1) and "&Delete" (answers 45).
    long PropertiesMenu(UINT flags, POINT point);
    // The white frame two pixels around the rectangle of a selected annotation, and its handles.
    void DrawSelectionFrame(CDC* dc) const;
};
