/*
 * Loads, shows and saves plain text while keeping the line ends the file came with. Serialize
 * notes on loading whether the text uses bare line feeds, converts it for the edit view, and
 * reverses that on saving. The frame's position travels through the application profile as
 * fractions of the screen: StorePlacement writes it when a document closes, PlaceFrame applies it
 * when one is created or opened. The template owns the recent-file list that SetPathName fills.
 */
#include "EditDoc.h"

#include "IdsDoc.h"
#include "MainWindowMessages.h"
#include "SaveFormat.h"
#include "SmallWindows.h"
#include "VkPath.h"
#include "res/resource.h"

#include "mfc/CArchive.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"

#include <cstdio>
#include <strings.h>

namespace
{

// Null when there is no main window yet or it is not an MDI frame, so callers test the result.
CMDIFrameWnd* MainMdiFrame()
{
    return dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
}

} // namespace

namespace qz
{

// The first line feed decides for the whole text: "a\nb\r\n" gives true, "a\r\nb\n" gives false.
// Text without one gives false and is therefore saved just as the view holds it.
bool HasLineFeedEnds(std::string_view text)
{
    const size_t lf = text.find('\n');
    return lf != std::string_view::npos && (lf == 0 || text[lf - 1] != '\r');
}

std::string LineFeedsToCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // A pair already present in mixed text gains a second carriage return, "\r\n" to "\r\r\n";
        // CrLfToLineFeeds takes exactly one away again, so the round trip restores the file.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string CrLfToLineFeeds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a carriage return directly before a line feed is dropped; a lone one is text and
        // stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

bool WantsHeaderTabStops(const char* path)
{
    if (!path)
        return false;
    return strcasecmp(path + PathGetExt(path), ".ics") == 0;
}

CRect TextWindowRect(const double fractions[4], SIZE screen, const CRect* client)
{
    // Adding 0.5 before the cast rounds to the nearest pixel: 0.25 of 1366 is 341.5 and becomes
    // 342.
    CRect r(
        static_cast<int>(fractions[0] * screen.cx + 0.5), static_cast<int>(fractions[1] * screen.cy + 0.5),
        static_cast<int>(fractions[2] * screen.cx + 0.5), static_cast<int>(fractions[3] * screen.cy + 0.5));
    // Right and bottom are corrected before left and top, so a window larger than the client keeps
    // its top left corner in view. With a client 800 wide, 100..1000 first moves to -100..800 and
    // then to 0..900.
    if (client) {
        if (r.right > client->right)
            r.OffsetRect(client->right - r.right, 0);
        if (r.bottom > client->bottom)
            r.OffsetRect(0, client->bottom - r.bottom);
        if (r.left < 0)
            r.OffsetRect(-r.left, 0);
        if (r.top < 0)
            r.OffsetRect(0, -r.top);
    }
    return r;
}

} // namespace qz

// --- CEditDoc ---

IMPLEMENT_DYNCREATE(CEditDoc, CDocument)

CEditDoc::CEditDoc() = default;

CEditView* CEditDoc::GetEditView() const
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        if (auto* view = dynamic_cast<CEditView*>(GetNextView(pos)))
            return view;
    }
    return nullptr;
}

BOOL CEditDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The document object may have held a line-feed file before; new text is saved with the view's
    // own ends.
    m_bLineFeedEnds = FALSE;
    PlaceFrame();
    return TRUE;
}

BOOL CEditDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    if (!CDocument::OnOpenDocument(lpszPathName))
        return FALSE;
    // The base class has already loaded the text through Serialize, so the view is filled by now.
    if (CEditView* view = GetEditView()) {
        if (qz::WantsHeaderTabStops(lpszPathName))
            view->SetTabStops(qz::kHeaderTabStops);
    }
    PlaceFrame();
    return TRUE;
}

void CEditDoc::Serialize(CArchive& ar)
{
    CEditView* view = GetEditView();
    if (!view) {
        TRACE("CEditDoc::Serialize: no edit view\n");
        return;
    }
    if (ar.IsLoading()) {
        view->SerializeRaw(ar);
        const CString text = view->GetText();
        // This view points into text's buffer, so text must stay alive and unchanged while raw is
        // in use.
        const std::string_view raw(text, static_cast<size_t>(text.GetLength()));
        m_bLineFeedEnds = qz::HasLineFeedEnds(raw);
        if (m_bLineFeedEnds) {
            const std::string shown = qz::LineFeedsToCrLf(raw);
            view->SetText(CString(shown.c_str(), static_cast<int>(shown.size())));
        }
        // This comes after SetText so that loading and converting do not count as the user's edit
        // and cause a save prompt.
        view->GetEditCtrl().SetModify(FALSE);
        return;
    }
    if (!m_bLineFeedEnds) {
        view->SerializeRaw(ar);
        return;
    }
    // The file gets its line feeds back; the view keeps its own ends.
    const CString shown = view->GetText();
    const std::string file =
        qz::CrLfToLineFeeds(std::string_view(shown, static_cast<size_t>(shown.GetLength())));
    ar.Write(file.data(), static_cast<UINT>(file.size()));
}

void CEditDoc::PlaceFrame()
{
    CEditView* view = GetEditView();
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    CWinApp* app = AfxGetApp();
    if (!frame || !app)
        return;
    const CString stored = app->GetProfileString(qz::kTextDocSection, qz::kTextDocPosition, "");
    double f[4];
    // A missing or incomplete entry leaves the frame where the framework put it.
    if (std::sscanf(stored, "%lf %lf %lf %lf", &f[0], &f[1], &f[2], &f[3]) != 4)
        return;
    const SIZE screen{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    CRect client;
    CMDIFrameWnd* main = MainMdiFrame();
    const bool haveClient = main && main->m_hWndMDIClient && ::GetClientRect(main->m_hWndMDIClient, &client);
    const CRect r = qz::TextWindowRect(f, screen, haveClient ? &client : nullptr);
    frame->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEditDoc::StorePlacement()
{
    CEditView* view = GetEditView();
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    CWinApp* app = AfxGetApp();
    if (!frame || !app || !frame->m_hWnd)
        return;
    CRect r;
    // The window rectangle is in screen coordinates, but an MDI child is placed relative to the
    // MDI client; converting here makes the stored values fit SetWindowPos in PlaceFrame.
    frame->GetWindowRect(&r);
    if (CMDIFrameWnd* main = MainMdiFrame(); main && main->m_hWndMDIClient)
        CWnd::FromHandle(main->m_hWndMDIClient)->ScreenToClient(&r);
    const double cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    if (cx <= 0 || cy <= 0)
        return;
    CString text;
    text.Format("%lf %lf %lf %lf", r.left / cx, r.top / cy, r.right / cx, r.bottom / cy);
    app->WriteProfileString(qz::kTextDocSection, qz::kTextDocPosition, text);
}

void CEditDoc::OnCloseDocument()
{
    // The placement has to be read first, because the base class destroys the frames and may
    // delete this document.
    if (GetEditView())
        StorePlacement();
    CDocument::OnCloseDocument();
}

BOOL CEditDoc::SaveModified()
{
    // Once the user has chosen to save none, the shared flag silences this prompt for later
    // documents too.
    if (CSaveAll::m_bSaveNone || !IsModified())
        return TRUE;
    const CString path = GetPathName();
    // The prompt names the document by the first of these that is not empty: file name, whole
    // path, title, "Untitled".
    CString name = path.IsEmpty() ? CString() : path.Mid(PathGetBase(path));
    if (name.IsEmpty())
        name = path;
    if (name.IsEmpty())
        name = GetTitle();
    if (name.IsEmpty())
        name = "Untitled";
    CString prompt = lw::DocumentPrompt(AFX_IDP_ASK_TO_SAVE);
    prompt.Replace("%1", name);
    switch (lw::AskSave(nullptr, prompt)) {
    case CSaveAll::kYes:
        // A failed or cancelled save returns FALSE, which keeps the document open like a cancel at
        // the prompt.
        return DoFileSave();
    case CSaveAll::kNo:
        return TRUE;
    case CSaveAll::kSaveNone:
        CSaveAll::m_bSaveNone = TRUE;
        return TRUE;
    default:
        return FALSE;
    }
}

void CEditDoc::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    // FALSE keeps text files out of the application's general recent list; they go to the
    // template's list below, with the path as the base class stored it.
    CDocument::SetPathName(lpszPathName, FALSE);
    if (!bAddToMRU)
        return;
    if (auto* tmpl = dynamic_cast<CLwMultiDocTemplate*>(GetDocTemplate())) {
        if (CLwRecentFileList* list = tmpl->GetRecentFileList())
            list->Add(GetPathName());
    }
}

// --- CEditFrame ---

IMPLEMENT_DYNCREATE(CEditFrame, CLwMDIChildWnd)

BEGIN_MESSAGE_MAP(CEditFrame, CLwMDIChildWnd)
ON_WM_MDIACTIVATE()
ON_WM_SIZE()
ON_WM_NCLBUTTONDOWN()
END_MESSAGE_MAP()

void CEditFrame::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd)
{
    CLwMDIChildWnd::OnMDIActivate(bActivate, pActivateWnd, pDeactivateWnd);
    // Deactivation leaves the global alone, so it still names this view until another window sets
    // it.
    if (bActivate)
        g_pActiveView = GetActiveView();
}

void CEditFrame::OnSize(UINT type, int cx, int cy)
{
    CLwMDIChildWnd::OnSize(type, cx, cy);
    // Posted, not sent, so the main window handles it after this sizing message is done.
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(lw::mainwnd::kRedrawProgress, type, MAKELPARAM(cx, cy));
}

void CEditFrame::OnNcLButtonDown(UINT hitTest, CPoint point)
{
    // Frozen windows can't be moved or sized by the mouse.
    if (!bLwFrozenViews)
        CLwMDIChildWnd::OnNcLButtonDown(hitTest, point);
}

// --- CEditDocTemplate ---

IMPLEMENT_DYNAMIC(CEditDocTemplate, CLwMultiDocTemplate)

CEditDocTemplate::CEditDocTemplate()
    : CLwMultiDocTemplate(IDR_TEXT_DOCUMENT, RUNTIME_CLASS(CEditDoc), RUNTIME_CLASS(CEditFrame),
                          RUNTIME_CLASS(CEditView))
{
    m_pRecentFileList =
        new CLwRecentFileList("Recent Text Files", IDR_TEXT_RECENT_FILES, ::GetModuleHandleA(nullptr));
}

CEditDocTemplate::~CEditDocTemplate()
{
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
}
