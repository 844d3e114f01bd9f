#pragma once
// CSaveNaming: what the save road asks of the automatic file names and the save settings: whether
// and when to ask for a name, the name template and the next name, the check of a typed name, the
// folder and filter of the last save, the recent files and the "file saved" message. The document
// template keeps them (CIdsDocTemplate derives from this); lw::SaveNaming is the template's while
// it lives, null without one.
//
// THREAD-SAFETY: GUI thread only, as the template.

#include "LumcoreExport.h"

#include "mfc/CString.h"

class LUMCORE_API CSaveNaming
{
  public:
    // Bits of m_nFileFlags.
    static constexpr int kPromptNever = 0x01;
    static constexpr int kPromptOnce = 0x02;
    static constexpr int kPromptAlways = 0x04;
    static constexpr int kGlobalCounter = 0x08;
    static constexpr int kTemplateCounter = 0x10;
    // Of the save road only (never in m_nFileFlags): the path is the document's own file, which a
    // File Save writes again without asking whether to replace it.
    static constexpr int kOwnFile = 0x200;

    int m_bClosing = 0;
    int m_nFileFlags = 42;
    int m_bShowFileSavedMessage = 1;
    CString m_strNameTemplate = "a########";
    CString m_strSettingPath;
    int m_nSettingFilterIdx = -1;

    CString GetSettingPath() const { return m_strSettingPath; }
    void SetSettingPath(const char* path) { m_strSettingPath = path ? path : ""; }
    int GetSettingFilterIdx() const { return m_nSettingFilterIdx; }
    void SetSettingFilterIdx(int index) { m_nSettingFilterIdx = index; }

    // A typed name checked against the name template (askAgain: the user wants to type another);
    // FALSE when it is refused.
    virtual int CheckName(char* path, int bufferSize, bool* askAgain, bool quiet) = 0;
    // The next automatic name for the save format at formatIndex.
    virtual CString GetNextName(int formatIndex) = 0;
    // A file was saved under an automatic name: the counters move on.
    virtual void IncrementName(const char* path) = 0;
    // The path goes to the front of the recent-file list.
    virtual void AddRecentFile(const char* path) = 0;

  protected:
    CSaveNaming() = default;
    virtual ~CSaveNaming();
};

namespace lw
{

LUMCORE_API CSaveNaming* SaveNaming();
LUMCORE_API void SetSaveNaming(CSaveNaming* naming);

} // namespace lw
