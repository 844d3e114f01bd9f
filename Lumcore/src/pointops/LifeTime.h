#pragma once
// CLifeTime, the page "Lifetime" (template 206) of the operation "LifeTime": per pixel of a source
// of four gate channels, the lifetime, amplitude and reduced chi-square of a gated mono-exponential
// fit into a float document "LifeTime <n>" of three channels, live while data arrive. The page is
// the operation's run; CPpLifeTime::go calls its FitLine. The result's info lines are kept in the
// application's profile file (section "Lifetime-Info") when the result or the source goes, and
// given to the next result.
//
// THREAD-SAFETY: construction, handlers and document events on the GUI thread; FitLine on the
// run's worker, which takes the settings under m_settingsLock and reaches the window only by a
// posted message.

#include "LifetimeFit.h"
#include "LogScrollEdit.h"
#include "LwButton.h"
#include "PpOpCompilation.h"
#include "VkPropPage.h"

#include <atomic>
#include <mutex>
#include <vector>

class CPpOp;

class LUMCORE_API CLifeTime : public CLwPropPage, public CPpOpCompilation
{
    DECLARE_DYNCREATE(CLifeTime)
  public:
    // Dynamic creation: no operation, no template, no document.
    CLifeTime();
    CLifeTime(CPpOp* op, UINT templateId, CLumwiseDoc* source);
    ~CLifeTime() override;

    // The analysis of the current line of part, this run or a helper of it (on the worker or a
    // pool thread; a helper fits with a fitter of its thread).
    void FitLine(CPpOpCompilation& part);
    // Makes and binds the result "LifeTime <n>".
    void NewDstDoc();

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;

    // The info lines of doc into section "<name>-Info" of the application's profile file, and
    // back (1 when a section was read).
    static int SaveLifetimeInfo(CLumwiseDoc* doc, const char* name);
    static int LoadLifetimeInfo(CLumwiseDoc* doc, const char* name);

    afx_msg void OnCheckGo();
    afx_msg void OnButtonOnce();
    afx_msg void OnButtonCancel();

    // The settings as the controls hold them.
    lw::LifetimeSettings Settings();

    CLwButton m_btnAutoBestFit;
    CLogScrollEdit m_editMaxLifetime;
    CLogScrollEdit m_editGateWidth[4];
    CLogScrollEdit m_editBackground;
    CLogScrollEdit m_editThreshold;
    CLogScrollEdit m_editMaxChi2;
    CLogScrollEdit m_editStartValue;
    int m_bSelfDelete = 0;
    // The worker's.
    lw::CLifetimeLineFit m_fit;
    std::vector<double> m_aLineStat; // under m_statLock
    std::mutex m_statLock;
    // The mean of the lines' figures that are not 0; not a number while there is none.
    std::atomic<double> m_dAverageStat{0.0};

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;

    afx_msg void OnMaxLifetime();
    afx_msg void OnCheckAutobestfit();
    afx_msg void OnBackground();
    afx_msg void OnThreshold();
    afx_msg void OnMaxChi2();
    afx_msg void OnStartValue();
    afx_msg void OnGateWidth(UINT id);
    DECLARE_MESSAGE_MAP()

  private:
    CPpOp* m_pOperation = nullptr;
    // The settings the worker reads: a copy the handlers renew.
    std::mutex m_settingsLock;
    lw::LifetimeSettings m_settings;
    void TakeSettings();
    // False (with a message on the GUI thread) when the source has no four gate channels.
    bool CheckSource();
    void WriteInt(const char* key, int value);
};

// Runs the command "LifeTime" as from the menu.
LUMCORE_API void LifeTime();
