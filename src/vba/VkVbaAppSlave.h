#pragma once
// CVkVbaAppSlave, the Application object: the root of the main program's object model for macros
// and automation clients. One per process (GetApplicationObject, or the class factory of
// "Varnok.QzK7.Application"); it holds the MainWindow object, the ToolBars object, the Modules
// object the macro start hands it, the two acquisition slots and the outside object.
//
// Run hands a macro name to the macro host (qz::MacroHost); a window-path statement ("Window." or
// "Command." first) is executed by the window-path interpreter instead. A name the host does not
// know fails with the host's error: it is never taken for a window-path statement.
//
// THREAD-SAFETY: GUI thread only.

#include "QzK7Objects.h"
#include "ScriptText.h"
#include "VkMainWindow.h"
#include "VkToolBars.h"

#include "VkVbaError.h"
#include "VkVbaObject.h"

#include "mfc/CString.h"

// The result of a macro host that knows no macro of the name.
inline constexpr HRESULT kMacroNotFound = static_cast<HRESULT>(0x8004053D);

namespace qz
{
// What the Application needs of the macro host. The host installs itself with SetMacroHost.
class MacroHost
{
  public:
    virtual ~MacroHost() = default;
    // Runs "module.macro" or "project.module.macro"; kMacroNotFound (with error information) when
    // there is no such macro.
    virtual HRESULT RunMacro(const CString& name) = 0;
};
// Answers the host it replaces; null removes it.
MacroHost* SetMacroHost(MacroHost* host);
MacroHost* GetMacroHost();

// True for the statements of the window-path interpreter: "Window." or "Command." first.
bool IsWindowPathStatement(const CString& text);
// Executes one window-path statement for a script, unattended: a failure shows no box; it answers
// 0 with the message for the script's error in *message ("The statement failed: <statement>", and
// the interpreter's reason after a line break when it gave one).
int ExecuteWindowPath(const CString& statement, CString* message = nullptr);
} // namespace qz

class CVkVbaAppSlave : public CComObjectRootEx<CComSingleThreadModel>,
                       public lw::VkCoClass<&CLSID_Application>,
                       public IProvideClassInfo2Impl<&CLSID_Application>,
                       public ISupportErrorInfoImpl<&IID_IApplication>,
                       public IDispatchImpl<IApplication, &IID_IApplication, &LIBID_QzK7>
{
  public:
    BEGIN_COM_MAP(CVkVbaAppSlave)
    COM_INTERFACE_ENTRY(IApplication)
    COM_INTERFACE_ENTRY(IApplication3)
    COM_INTERFACE_ENTRY(IApplication2)
    COM_INTERFACE_ENTRY(IApplication1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    HRESULT FinalConstruct();
    // Unbinds and releases the MainWindow object, then DarkRoomMode, the outside object and the
    // acquisition slots; forgets the process's Application object.
    void FinalRelease();

    // The devices' Modules object (one reference kept; null releases it).
    void SetModules(IDispatch* modules) { m_spModules = modules; }

    STDMETHOD(get_Application)(IDispatch** application) override;
    STDMETHOD(get_Parent)(IDispatch** parent) override;
    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(get_VbaVersion)(BSTR* version) override;
    STDMETHOD(get_VbaHost)(IDispatch** host) override;
    STDMETHOD(Run)(BSTR name) override;
    STDMETHOD(get_MacroBarVisible)(VARIANT_BOOL* visible) override;
    STDMETHOD(put_MacroBarVisible)(VARIANT_BOOL visible) override;
    STDMETHOD(GetAcquireSetting)(LONG setting, LONG what, BSTR* value) override;
    STDMETHOD(get_ProfileName)(BSTR* name) override;
    STDMETHOD(get_AcquireBarState)(LONG* state) override;
    STDMETHOD(get_Modules)(IDispatch** modules) override;
    STDMETHOD(get_DataDocuments)(IDispatch** documents) override;
    STDMETHOD(get_VbaProject)(IDispatch** project) override;
    STDMETHOD(get_Recorder)(IUnknown** recorder) override;
    STDMETHOD(put_Recorder)(IUnknown* recorder) override;
    STDMETHOD(get_Acquisition)(IDispatch** object) override;
    STDMETHOD(put_Acquisition)(IDispatch* object) override;
    STDMETHOD(Help)(LONG command, LONG data) override;
    STDMETHOD(get_Acquisition2)(IDispatch** object) override;
    STDMETHOD(put_Acquisition2)(IDispatch* object) override;
    STDMETHOD(get_Windows)(IDispatch** windows) override;
    STDMETHOD(get_ToolBars)(IDispatch** bars) override;
    STDMETHOD(get_MainWindow)(IMainWindow** window) override;
    STDMETHOD(PointsToPixels)(double points, VARIANT_BOOL horizontal, double* pixels) override;
    STDMETHOD(PixelsToPoints)(double pixels, VARIANT_BOOL horizontal, double* points) override;
    STDMETHOD(get_OutsideObject)(IDispatch** object) override;
    STDMETHOD(get_StartupProfile)(BSTR* path) override;
    STDMETHOD(SaveStartupProfileAs)(BSTR path) override;
    STDMETHOD(get_DarkRoomMode)(IDispatch** mode) override;

  private:
    lw::CNameBstr m_name;                   // the application's name as handed out last
    CVkMainWindow* m_pMainWindow = nullptr; // one reference
    CComPtr<IDispatch> m_spToolBars;
    CComPtr<IDispatch> m_spModules;
    CComPtr<IDispatch> m_spAcquisition;
    CComPtr<IDispatch> m_spAcquisition2;
    CComPtr<IDispatch> m_spOutsideObject;
    CComPtr<IDispatch> m_spDarkRoomMode; // made on the first request, kept with the object
};

using CVkVbaAppSlaveObject = CVkVbaObject<CVkVbaAppSlave>;

// The process's Application object without a new reference: the existing one, else a new one
// remembered as the process's (held by nobody until the caller takes a reference); null without
// memory.
CVkVbaAppSlaveObject* GetApplicationObject();

// The value of the "Acquire Settings" bar that GetAcquireSetting reads, from the bar's windows:
// setting selects the label's caption, what the part of the value (see the member).
HRESULT ReadAcquireSetting(HWND bar, LONG setting, LONG what, CString& value);
