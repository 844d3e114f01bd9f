#pragma once
// Text documents: plain text files, above all the text headers of ICS images and the program's
// reports, edited in the framework's edit view. CEditDoc keeps whether the file's lines end with a
// line feed alone (the view shows and edits carriage-return-line-feed ends); CEditFrame is its MDI
// child frame; CEditDocTemplate ties them together with its own "Recent Text Files" list.
//
// THREAD-SAFETY: GUI thread.

#include "IdsDocTemplate.h"
#include "ViewFrame.h"

#include "mfc/CDocument.h"
#include "mfc/CEditView.h"
#include "mfc/CString.h"

#include <string>
#include <string_view>

namespace qz
{

// Whether a text's lines end with a line feed alone: it holds a line feed and its first one starts
// the text or follows something other than a carriage return.
bool HasLineFeedEnds(std::string_view text);
// Every line feed becomes carriage return and line feed.
std::string LineFeedsToCrLf(std::string_view text);
// Every carriage-return-line-feed pair becomes a line feed.
std::string CrLfToLineFeeds(std::string_view text);
// Whether a file gets the wide tab stops of ICS headers (its extension is ".ics", any case).
bool WantsHeaderTabStops(const char* path);
// The text window's rectangle from the stored fractions of the screen (left, top, right, bottom),
// moved inside the MDI client (client coordinates) when one is given, keeping its size.
CRect TextWindowRect(const double fractions[4], SIZE screen, const CRect* client);

// The stored placement: application profile "TextDoc"/"Position".
inline constexpr const char* kTextDocSection = "TextDoc";
inline constexpr const char* kTextDocPosition = "Position";
// The tab stops of ICS headers, in dialog units.
inline constexpr int kHeaderTabStops = 64;

} // namespace qz

class CEditDoc : public CDocument
{
    DECLARE_DYNCREATE(CEditDoc)
  public:
    CEditDoc();

    BOOL m_bLineFeedEnds = FALSE;

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    void OnCloseDocument() override;
    BOOL SaveModified() override;
    void Serialize(CArchive& ar) override;
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;

    CEditView* GetEditView() const;

  private:
    // Puts the frame where the profile says.
    void PlaceFrame();
    // Writes where the frame is.
    void StorePlacement();
};

class CEditFrame : public CLwMDIChildWnd
{
    DECLARE_DYNCREATE(CEditFrame)
  public:
    CEditFrame() = default;

  protected:
    afx_msg void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnNcLButtonDown(UINT hitTest, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CEditDocTemplate : public CLwMultiDocTemplate
{
    DECLARE_DYNAMIC(CEditDocTemplate)
  public:
    CEditDocTemplate();
    ~CEditDocTemplate() override;

    CLwRecentFileList* GetRecentFileList() override { return m_pRecentFileList; }

  private:
    CLwRecentFileList* m_pRecentFileList = nullptr;
};
