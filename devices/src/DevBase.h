#pragma once
// The device base class: device plug-ins derive their device objects from CDevBase. It turns the
// device procedure into one virtual operation per code (DevProcFuncTable), holds the device's
// parameters and its settings section, keeps the stored layouts of its documents, shows its
// settings as a modeless sheet with an item in the main menu's "&Configure" menu, asks whether
// changed settings are saved, and hands parameter notifications from device threads to its own
// window's thread.
//
// A plug-in library routes its exported procedure to its objects with lw::DevBaseProc<T>.
//
// THREAD-SAFETY: the device window belongs to the thread that made the device (the GUI thread).
// The framework sends the codes from that thread, parameter clients from any thread; Callback runs
// on the calling thread. DoSettings and the parameter notifications post themselves to the window.
#include "BufRef.h"
#include "DevParam.h"
#include "DevProtocol.h"
#include "DevicesExport.h"
#include "mfc/CString.h"
#include "mfc/CWnd.h"

class CPSheet;
class CCmdUI;
struct IDispatch;

// The device window's messages.
inline constexpr UINT WM_DEV_DO_SETTINGS = 0x8000; // WM_APP: DoSettings((HWND) wParam, (int) lParam)
inline constexpr UINT WM_DEV_PARAM_VALUE = 0x8001; // WM_APP+1: value notification of parameter wParam
inline constexpr UINT WM_DEV_PARAM_INFO = 0x8002;  // WM_APP+2: description notification
inline constexpr UINT WM_DEV_SHOW_ERROR = 0x8003;  // WM_APP+3: a caught failure's text (CString*)
// The device window's user data.
inline constexpr LONG_PTR kDevWindowMarker = 0x84ABCDEF;

class DEVICES_API CDevBase : public CWnd, public CCompilation
{
  public:
    CDevBase(UINT listIndex, CDevBase* parent);
    // Tells the parent (OnUnloadSubDevice), destroys the window; the parameters are the derived
    // class's members.
    ~CDevBase() override;

    // Calls entry code of DevProcFuncTable; every exception is caught and reported, answering 0.
    virtual UINT_PTR DevProc(UINT code, UINT_PTR id, LONG_PTR wParam, LONG_PTR lParam);

    // ---- The 36 procedure operations, in code order ----
    // (section, settings file): the device id (this object) or kNoDevice.
    virtual UINT_PTR DevInit(LONG_PTR section, LONG_PTR settingsFile);
    virtual UINT_PTR Exit(LONG_PTR, LONG_PTR);
    virtual UINT_PTR SetCallback(LONG_PTR callback, LONG_PTR);
    virtual UINT_PTR SetHwnd(LONG_PTR window, LONG_PTR name);
    virtual UINT_PTR GetParamCount(LONG_PTR, LONG_PTR);
    virtual UINT_PTR GetParamInfo(LONG_PTR id, LONG_PTR);
    virtual UINT_PTR GetParamValue(LONG_PTR id, LONG_PTR out);
    virtual UINT_PTR SetParamInfo(LONG_PTR id, LONG_PTR info);
    virtual UINT_PTR SetParamValue(LONG_PTR id, LONG_PTR in);
    virtual UINT_PTR GetInputCount(LONG_PTR, LONG_PTR);
    virtual UINT_PTR GetInputInfo(LONG_PTR input, LONG_PTR);
    virtual UINT_PTR SetCapturePriority(LONG_PTR priority, LONG_PTR);
    virtual UINT_PTR GetDataProc(LONG_PTR, LONG_PTR);
    virtual UINT_PTR UpdateEnable(LONG_PTR enable, LONG_PTR input);
    virtual UINT_PTR GetConfig(LONG_PTR key, LONG_PTR text);
    virtual UINT_PTR SetConfig(LONG_PTR key, LONG_PTR text);
    virtual UINT_PTR SetDoc(LONG_PTR doc, LONG_PTR input);
    virtual UINT_PTR GetMainTitle(LONG_PTR buffer, LONG_PTR selector);
    virtual UINT_PTR GetIcon(LONG_PTR icon, LONG_PTR);
    virtual UINT_PTR GetInfo(LONG_PTR infoList, LONG_PTR);
    virtual UINT_PTR GetDevCount(LONG_PTR count, LONG_PTR);
    virtual UINT_PTR CreateExtraDev(LONG_PTR subIndex, LONG_PTR listIndex);
    virtual UINT_PTR GetDisplayName(LONG_PTR buffer, LONG_PTR);
    virtual UINT_PTR ExtraDevCreated(LONG_PTR, LONG_PTR);
    virtual UINT_PTR GetDispObject(LONG_PTR id, LONG_PTR out);
    virtual UINT_PTR IsParamValueValid(LONG_PTR id, LONG_PTR candidate);
    virtual UINT_PTR CanClose(LONG_PTR, LONG_PTR);
    virtual UINT_PTR ModulesLoaded(LONG_PTR, LONG_PTR);
    virtual UINT_PTR PostLoadBarState(LONG_PTR, LONG_PTR);
    virtual UINT_PTR RecordParamMacro(LONG_PTR id, LONG_PTR);
    virtual UINT_PTR GetRelatedDoc(LONG_PTR type, LONG_PTR doc);
    virtual UINT_PTR GetParamValueString(LONG_PTR id, LONG_PTR out);
    virtual UINT_PTR NewInput(LONG_PTR, LONG_PTR);
    virtual UINT_PTR AfterLoadVBAProjects(LONG_PTR, LONG_PTR);
    virtual UINT_PTR FlushToProfile(LONG_PTR, LONG_PTR);
    virtual UINT_PTR ShowMainWindow(LONG_PTR show, LONG_PTR);

    // ---- Settings ----
    // ReadProfile(null, null).
    virtual int Init();
    // Every persistent parameter from the profile; ParForceSet ones set again. Non-null arguments
    // replace the stored section and file.
    virtual int ReadProfile(const char* section, const char* settingsFile);
    virtual BOOL IsProfileChanged();
    virtual int WriteProfile(const char* section, const char* settingsFile);
    // 1 when the changes were saved; 0 when there were none or they were discarded (read back).
    virtual BOOL AskForSave();
    // 2 adds the menu item under "&Configure", 3 removes it (devices without a parent only).
    virtual void LoadMenu(DWORD flags);
    // The settings sheet (page -1 asks only; below -1 forces page -2 - page).
    virtual CPSheet* DoSettings(HWND parent, int page);
    virtual void AddPropPages();
    virtual void OnUnloadSubDevice(CDevBase* sub);

    // The client callback, while a callback is set and the device is enabled.
    void Callback(UINT code, UINT wParam, void* lParam);

    CString GetProfileString(const char* key, const char* defaultValue);
    int GetProfileInt(const char* key, int defaultValue);
    double GetProfileFloat(const char* key, double defaultValue);
    void SetProfileString(const char* key, const char* value);
    void SetProfileInt(const char* key, int value);
    void SetProfileFloat(const char* key, double value);

    // The menu item's function; the command id is the device's menu cookie.
    static void MenuFunc(UINT id, CCmdUI* ui);

    LRESULT OnDoSettings(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetParamValue(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetParamInfo(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowError(WPARAM wParam, LPARAM lParam);

    BOOL IsEnabled() const { return m_bEnabled.load(); }
    // Whether the calling thread is the device window's.
    bool OnWindowThread() const;
    const CString& GetName() const { return m_strName; }
    UINT GetListIndex() const { return m_nListIndex; }
    CParList& GetParList() { return m_parList; }
    // The id the menu item is registered with.
    UINT GetMenuCookie() const { return m_nMenuCookie; }

    using DEVPROCFUNC = UINT_PTR (CDevBase::*)(LONG_PTR wParam, LONG_PTR lParam);
    static const DEVPROCFUNC DevProcFuncTable[36];

  protected:
    CPSheet* m_pSettingsSheet = nullptr;
    BOOL m_bSettingsPending = FALSE;
    BOOL m_bDeferSettings = TRUE;
    UINT m_nListIndex;
    std::atomic<DEVCALLBACK> m_pfnCallback{nullptr};
    std::atomic<BOOL> m_bEnabled{FALSE};
    CString m_strSettingsFile;
    CString m_strSection;
    BOOL m_bChanged = FALSE;
    CString m_strName;
    CParList m_parList;
    DWORD m_dwReserved = 0;
    CDevBase* m_pParent;

    DECLARE_MESSAGE_MAP()

  private:
    friend class CParBase;
    void ReportFailure(const CString& text);
    UINT m_nMenuCookie = 0;
};

namespace lw
{
// The exported procedure of a plug-in whose devices are T (constructed as T(listIndex, nullptr)):
// code 0 makes one and calls its DevInit(section, settings file from the id place), deleting it
// on a failure; Exit deletes it after its own Exit; every other code goes to the object named by id.
template <class T> UINT_PTR DevBaseProc(UINT code, UINT_PTR id, LONG_PTR wParam, LONG_PTR lParam)
{
    if (code == DevProcCode::DevInit) {
        T* device = new T(static_cast<UINT>(lParam), nullptr);
        UINT_PTR result = device->DevProc(code, id, wParam, static_cast<LONG_PTR>(id));
        if (result == kNoDevice)
            delete device;
        return result;
    }
    if (id == kNoDevice || id == 0)
        return 0;
    auto* device = reinterpret_cast<CDevBase*>(id);
    UINT_PTR result = device->DevProc(code, id, wParam, lParam);
    if (code == DevProcCode::Exit)
        delete device;
    return result;
}
} // namespace lw
