#pragma once
// The control panels of the graph ports, child 400 of the view's settings page: CView1D (dialog
// 133) with a position row per axis 1 to 5 and each row's view option ("current", "merge",
// "tile"), the switches and the graph style; CViewML (dialog 259) for the multi-line port, which
// shows the options of the two axes that can be tiled and the "Show tile indices" box. Every
// control writes straight into the view; the panels keep no settings of their own.
//
// THREAD-SAFETY: GUI thread.

#include "ViewPanel.h"

class CView1DPort;
class CViewMLPort;

class LUMCORE_API CView1D : public CViewPanel
{
  public:
    explicit CView1D(CView1DPort* port);
    ~CView1D() override;

    virtual BOOL Create(CWnd* parent);
    // The row's edit: the axis's range, the index, and for the graphed axis the shown window as
    // its page. Axes 1 to 5 only. 1.
    LRESULT OnSetAxisPosition(WPARAM axis, LPARAM index) override;
    void UpdateScrollRange(int axis, int value) { OnSetAxisPosition(static_cast<WPARAM>(axis), value); }
    // The option box of the axis chose s: written to "View"/"DimViewOption<axis>"; one "tile" at
    // most and "merge" taken from the others; the lines and the layout follow.
    void OnDimViewOption(int axis, int option);
    virtual void OnUseUnits();
    // The radio button of the view's graph style; both disabled when the document presets it.
    void InitGraphStyle();

    // The option box of an axis (1 to 5).
    static int OptionId(int axis);

    CView1DPort* m_pPort;
    CLogScrollEdit m_edit[5];

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    UINT m_nTemplate = 133;
};

class LUMCORE_API CViewML : public CView1D
{
  public:
    explicit CViewML(CViewMLPort* port);

    void OnUseUnits() override;
    void OnShowIndex();
    // The channel option box and the channel edit, by the active colour scheme.
    void UpdateChannelOption();

    CViewMLPort* m_pMLPort;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
