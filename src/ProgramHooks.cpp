/*
 * Connects the libraries to the program by filling their hook tables. The document, view and
 * data-menu tables are fetched, changed in a few entries and set again, which keeps the entries
 * already there; the device and profile tables are built new. Hooks that need the image template
 * look it up when they are called, so they can be installed before it exists. Two further
 * functions report hooks that are missing or installed twice.
 */
#include "ProgramHooks.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DevList.h"
#include "DevicesProfile.h"
#include "DocManager.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "ImageInfo.h"
#include "LumwiseView.h"
#include "PPOp.h"
#include "ProfileDialogs.h"
#include "QzColor.h"
#include "SmallWindows.h"
#include "ViewFrame.h"
#include "VkWindow.h"
#include "VkWindows.h"

#include "mfc/CDocument.h"
#include "mfc/CFileDialog.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"

namespace qz
{
namespace
{

BOOL PromptFileName(CDocument* doc, CString& name, BOOL replace)
{
    return CLwDocManager::DoPromptFileName(name, replace ? "Save As" : "Save Copy As", 0, FALSE,
                                           doc->GetDocTemplate()) == IDOK;
}

// The framework keeps no recent list of its own: a path it is told of goes to the image
// template's list (ten entries, written under "Recent File List" when the list closes, where the
// start-up reads "File1"). Without that list there is nothing to keep it in.
void AddToRecentFileList(LPCTSTR path)
{
    if (!path || !*path)
        return;
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    // Without a template the list is null as well, and the path is dropped silently.
    if (CLwRecentFileList* list = tmpl ? tmpl->GetRecentFileList() : nullptr)
        list->Add(path);
}

} // namespace

BOOL ChooseProfileSaveAsPath(const char* folder, CString& path)
{
    CFileDialog dialog(FALSE, "qzi", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                       "Qz-K7 Startup Profile (*.qzi)|*.qzi||", AfxGetMainWnd());
    // The structure keeps only the pointer, so folder must stay valid until DoModal returns. The
    // path is written only after OK; a cancelled dialog leaves the caller's value alone.
    dialog.m_ofn.lpstrInitialDir = folder;
    dialog.m_ofn.nFilterIndex = 1;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    path = dialog.GetPathName();
    return TRUE;
}

void InstallProgramHooks()
{
    lw::DocumentHooks document = lw::GetDocumentHooks();
    document.promptFileName = &PromptFileName;
    document.addToRecentFileList = &AddToRecentFileList;
    lw::SetDocumentHooks(document);

    lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
    views.viewClass = RUNTIME_CLASS(CLumwiseView);
    // The global is read at each call, so the hook follows the active view instead of keeping the
    // one from installation time.
    views.activeView = [] { return static_cast<CView*>(g_pActiveView); };
    views.loadViewCursors = &LoadViewCursors;
    lw::SetLumcoreViewHooks(views);

    lw::DataMenuHooks data = lw::GetDataMenuHooks();
    data.registerPpOps = &RegisterPpOps;
    data.deletePpOps = &DeletePpOps;
    lw::SetDataMenuHooks(data);

    lw::SetMainWindowHooks(&IsWindowVisible, &PostMessageA);
    lw::SetColorSystemChangedMessage(::RegisterWindowMessageA(lw::kColorSystemChangedMessage));
    // A colour-system change repaints every view.
    CQzColor::SetNotifyFunction([] {
        // The main window is looked up at each change, and without one nothing is sent. The two
        // TRUE arguments make the message reach nested children too, but only windows that have a
        // permanent MFC object.
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessageToDescendants(CQzColor::g_uWmColorSystemChanged, 0, 0, TRUE, TRUE);
    });

    // This table starts from a new object, unlike those above: nothing installed earlier is
    // carried over, so every device hook the program needs must be assigned here.
    lw::DeviceDocHooks devices;
    devices.createDocument = [](const char* name, int type, int dims, int* sizes, char** labels, void* data) {
        return IdsDocCreateDocument(name, type, dims, sizes, labels, data, 0, 0, 0, nullptr);
    };
    devices.createFrame = [](CLumwiseDoc* doc) -> CFrameWnd* {
        // Without the image template the caller gets a null frame and has to expect it; the
        // initial update below then does nothing.
        CIdsDocTemplate* tmpl = IdsDocGetTemplate();
        return tmpl ? tmpl->CreateNewFrame(doc, nullptr) : nullptr;
    };
    devices.initialUpdateFrame = [](CFrameWnd* frame, CLumwiseDoc* doc) {
        if (CIdsDocTemplate* tmpl = IdsDocGetTemplate())
            tmpl->InitialUpdateFrame(frame, doc, TRUE);
    };
    devices.showImageInfo = [](CLumwiseDoc* doc) { doc->GetImageInfo().DoModal(); };
    lw::SetDeviceDocHooks(devices);
    lw::DevicesProfileHooks profile;
    profile.chooseSaveAsPath = &ChooseProfileSaveAsPath;
    profile.saveProfileDialog = &lw::RunSaveProfileDialog;
    lw::SetDevicesProfileHooks(profile);

    // Every child frame carries its Window object; the Windows collection hands it out.
    lw::SetLwMDIChildHooks({&lw::CreateWindowObject, &lw::DetachWindowObject});
    qz::SetWindowObjectGetter([](CMDIChildWnd* frame, IDispatch** window) -> HRESULT {
        // A null frame or one of another class fails the cast and gives E_FAIL with *window
        // untouched. S_OK is returned only together with a non-null object, so the caller needs no
        // second check.
        auto* child = dynamic_cast<CLwMDIChildWnd*>(frame);
        if (!child || !window)
            return E_FAIL;
        child->GetDispObject(window);
        return *window ? S_OK : E_FAIL;
    });
}

std::vector<std::string> ReportMissingHooks()
{
    std::vector<std::string> missing = lw::MissingHooks();
    for (const std::string& name : missing) {
        // Each line goes to the debugger and to standard error, so it can be seen with or without
        // a debugger attached. The list itself is returned unchanged.
        const std::string line = "Hook not installed: " + name + "\n";
        OutputDebugStringA(line.c_str());
        std::fputs(line.c_str(), stderr);
    }
    return missing;
}

std::vector<std::string> ReportHookConflicts()
{
    std::vector<std::string> conflicts = lw::HookConflicts();
    for (const std::string& conflict : conflicts) {
        const std::string line = "Hook installed twice: " + conflict + "\n";
        OutputDebugStringA(line.c_str());
        std::fputs(line.c_str(), stderr);
    }
    return conflicts;
}

} // namespace qz
