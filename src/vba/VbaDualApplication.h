#pragma once
// The templates that join the framework's application and main frame to the macro host.
//
// CVkVbaDualApplication<TApp, TSlave, TItf, piid>: the application class TApp derives from it (it
// derives from CWinApp). It owns the host (CVkVbaHost), the Application object TSlave (asked for
// the interface piid), the devices' Modules object, the editor state and the host locale; StartVba
// starts macros (profile "VBA"/"Enable", default 1), EndVba ends them at exit; RunMacro runs a macro
// by name; the may-quit question and the terminate notice are the close's.
//
// CVkVbaMainFrame<TBase>: the main frame derives from it (TBase a CMDIFrameWnd); it sets
// g_hMainWnd when the window is made and enables or disables the editor with the frame.
//
// THREAD-SAFETY: GUI thread only.

#include "MacroEditor.h"
#include "MacrosDialog.h"
#include "VbaHost.h"
#include "VkVbaAppSlave.h"

#include "ScriptText.h"
#include "VkModules.h"
#include "VkRecorder.h"
#include "VkSplash.h"

#include "com/combstr.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"
#include "win32/module.h"

#include <memory>

template <class TApp, class TSlave, class TItf, const IID* piid> class CVkVbaDualApplication : public CWinApp
{
  public:
    explicit CVkVbaDualApplication(LPCTSTR name) : CWinApp(name) {}

    // Runs "module.macro" or "project.module.macro" unchanged; E_FAIL without host or name.
    virtual HRESULT RunMacro(BSTR name)
    {
        if (!m_pVbaHost || !name || !*name)
            return E_FAIL;
        return m_pVbaHost->RunMacro(lw::FromBstr(name));
    }
    // The host's locale (pictures of object classes have no place here).
    virtual HRESULT RegisterHost()
    {
        m_lcidHost = 1033;
        return m_pVbaHost ? S_OK : E_FAIL;
    }

    // Starts macros; always 1.
    int StartVba()
    {
        if (lw::TheAppProfile().GetProfileInt("VBA", "Enable", 1) != 0) {
            SplashSetText("Initializing VBA ...");
            if (!m_pVbaHost) {
                try {
                    m_pVbaHost = std::make_unique<CVkVbaHost>();
                } catch (...) {
                    AfxMessageBox("Error creating APC host.", MB_OK | MB_ICONSTOP);
                }
                RegisterHost();
            }
            if (m_pVbaHost) {
                if (auto* slave = GetApplicationObject())
                    slave->QueryInterface(*piid, reinterpret_cast<void**>(&m_spApplication));
                SplashSetText("Creating default VBA objects ...");
                StartScriptBoot();
            }
        }
        if (!m_spApplication)
            if (auto* slave = GetApplicationObject())
                slave->QueryInterface(*piid, reinterpret_cast<void**>(&m_spApplication));
        g_pApplication = m_spApplication;
        m_spModules.Release();
        CreateModulesObject(&m_spModules);
        if (auto* slave = GetApplicationObject())
            slave->SetModules(m_spModules);
        if (m_pVbaHost)
            m_pVbaHost->Start(m_spApplication);
        return 1;
    }

    // The end of the run: the host terminates and every object is let go.
    void EndVba()
    {
        if (m_pVbaHost) {
            m_pVbaHost->Terminate();
            m_pVbaHost.reset();
        }
        if (auto* slave = GetApplicationObject())
            slave->SetModules(nullptr);
        g_pApplication.Release();
        m_spModules.Release();
        m_spApplication.Release();
        m_hEditorWnd = nullptr;
        m_nEditorState = 0;
    }

    // False while a macro runs.
    BOOL VbaMayQuit() const { return !m_pVbaHost || m_pVbaHost->MayQuit(); }
    // The application terminates: recording is gathered, projects saved, the editor closed.
    void VbaTerminate()
    {
        if (m_pVbaHost)
            m_pVbaHost->Terminate();
    }

    // Command 31841: the editor (the host made when missing).
    void OpenVbaEditor()
    {
        if (!m_pVbaHost) {
            StartVba();
            if (!m_pVbaHost)
                return;
        }
        if (m_pVbaHost->Editor().Open()) {
            m_nEditorState = 1;
            m_hEditorWnd = m_pVbaHost->Editor().m_hWnd;
        }
    }
    // Command 31843: the "Macros" dialog; nothing without a host.
    void ShowMacrosDialog()
    {
        if (m_pVbaHost)
            DoMacrosDialog(*m_pVbaHost);
    }

    // The Modules object with a new reference; E_POINTER for a null out pointer.
    HRESULT GetModulesObject(IDispatch** modules)
    {
        if (!modules)
            return E_POINTER;
        *modules = m_spModules;
        if (*modules)
            (*modules)->AddRef();
        return S_OK;
    }

    // The host's message filter first (while a macro runs).
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg && m_pVbaHost && m_pVbaHost->FilterMessage(*msg))
            return TRUE;
        return CWinApp::PreTranslateMessage(msg);
    }

    BOOL OnIdle(LONG count) override
    {
        if (m_pVbaHost)
            m_pVbaHost->PollRecorder();
        return CWinApp::OnIdle(count);
    }

    CVkVbaHost* VbaHost() const { return m_pVbaHost.get(); }

    std::unique_ptr<CVkVbaHost> m_pVbaHost;
    CComPtr<IDispatch> m_spApplication;
    CComPtr<IDispatch> m_spModules;
    // 0 none, 1 just opened or frame deactivated, 2 frame activated.
    int m_nEditorState = 0;
    HWND m_hEditorWnd = nullptr;
    LCID m_lcidHost = 1033;

  private:
    // "Scriptboot" of the program's folder, when there is one: its "VBAInit" once per process.
    static void StartScriptBoot()
    {
        static bool s_done = false;
        if (s_done)
            return;
        s_done = true;
        if (HMODULE boot = ::LoadLibraryA("Scriptboot.so"))
            if (auto init = reinterpret_cast<void (*)()>(::GetProcAddress(boot, "VBAInit")))
                init();
    }
};

template <class TBase> class CVkVbaMainFrame : public TBase
{
  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_CREATE: {
            const LRESULT created = TBase::WindowProc(message, wParam, lParam);
            if (created != -1)
                g_hMainWnd = this->m_hWnd;
            return created;
        }
        case WM_ENABLE:
            if (CVkVbaHost* host = CVkVbaHost::Current())
                if (CMacroEditor* editor = host->ExistingEditor(); editor && ::IsWindow(editor->m_hWnd))
                    ::EnableWindow(editor->m_hWnd, wParam ? TRUE : FALSE);
            break;
        default:
            break;
        }
        return TBase::WindowProc(message, wParam, lParam);
    }
};
