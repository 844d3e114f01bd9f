#pragma once
// The document's side of the save formats: a format (CSaveFormat) knows its file patterns, reads
// files into a document and makes save options (CSaveOptions) for one, which write the document.
// sfList is the process-wide list in registration order; the template answers for its extensions
// and the document opens and saves through it.
//
// The formats themselves, their options pages and the save dialogs come with the file formats'
// code, which attaches through lw::SaveFormatHooks. Until then IdsDocCreateTemplate reports the
// missing registration and registers the document's own ICS/IDS format (lw::RegisterIcsFormat).
//
// THREAD-SAFETY: the list is filled and read on the GUI thread.

#include "LumcoreExport.h"
#include "VkDialog.h"
#include "VkIcon.h"

#include "mfc/CString.h"
#include "win32/types.h"

#include <memory>
#include <vector>

class CLumwiseDoc;
class CPropertyPage;
class CPropertySheet;
class CSaveFormat;
class CWnd;

namespace lw
{
class IViewColors;
struct FileFormatEntry;
} // namespace lw

namespace lw
{

// What a save step asks of the Save operation page: its folder, name and extension, its overwrite
// question and name numbering, and a refresh of its controls.
class LUMCORE_API ISaveTarget
{
  public:
    virtual CString TargetFolder() const = 0;
    virtual CString TargetName() const = 0;
    virtual CString TargetExt() const = 0;
    virtual bool AutoIncrement() const = 0;
    virtual void SetTargetPath(const CString& path) = 0;
    // IDYES, IDNO (choose another file) or IDCANCEL.
    virtual int CheckOverwrite() = 0;
    virtual void IncrementName() = 0;
    virtual void RefreshControls() = 0;

  protected:
    ~ISaveTarget() = default;
};

} // namespace lw

class LUMCORE_API CSaveOptions
{
  public:
    CSaveOptions(CSaveFormat* format, CLumwiseDoc* doc);
    virtual ~CSaveOptions();
    CSaveOptions(const CSaveOptions&) = delete;
    CSaveOptions& operator=(const CSaveOptions&) = delete;

    // Writes the document to the path with these options; the base writes nothing (FALSE).
    virtual BOOL OnSave(const char* path);
    // One save of the Save operation page: 1 written, 2 stop (the writer failed or the overwrite
    // question was cancelled), IDNO (choose another file).
    virtual int DoSave(lw::ISaveTarget* target);
    // Whether the writer honours m_nPixelValueMode.
    virtual bool UsesPixelValueMode() const { return false; }
    // A copy for another document, naming the same format.
    virtual CSaveOptions* Clone(CLumwiseDoc* doc);
    // Whether the file may be written: IDYES, IDNO (choose another) or IDCANCEL. The base tries an
    // absent file or one to be replaced for writing (and removes what it made), refuses a
    // read-only one and asks before an existing one is overwritten.
    virtual int CheckName(const char* path, BOOL replace);
    // The file a save to the path writes that a reader opens again (the document's path and the
    // recent files name it): the path itself for most formats.
    virtual CString WrittenPath(const char* path) const;
    // Called each time the Save As dialog takes these options for the document.
    virtual void InitSettings(CLumwiseDoc* doc);
    // TIFF options keep the folder they saved to as the template's setting path.
    virtual BOOL IsTiffOptions() const { return FALSE; }
    // Whether the file holds less than the document (the view's rendering, one plane): such a save
    // leaves the document's own file, format and changes as they were.
    virtual bool IsExport() const;
    // Called by every view of the document at its initial update.
    virtual void OnInitialUpdate(lw::IViewColors* view);
    // The one-line summary of the settings; the base's is empty.
    virtual CString GetInfo();

    // The pages that edit these options (not owned); the built-in formats' options are their page.
    std::vector<CPropertyPage*> m_aPages;
    CSaveFormat* m_pFormat;
    CLumwiseDoc* m_pDoc;
    // 0 clip, 1 scale pixel values, 2 the view's lookup table (no built-in writer reads it).
    int m_nPixelValueMode = 0;
    // Save 3-D data as separate files.
    BOOL m_bSave3DSeparate = FALSE;
};

class LUMCORE_API CSaveFormat
{
  public:
    // typeName: "Image Cytometric Data"; filter: the file dialogs' entry ("... (*.ids)"); patterns:
    // "*.ids;*.isr" (the first one's extension is appended by Save As); defaultExt: "ids".
    CSaveFormat(const char* typeName, const char* filter, const char* patterns, const char* defaultExt,
                bool canOpen = true);
    // A built-in format's strings and flags from its entry (FileFormats.h).
    explicit CSaveFormat(const lw::FileFormatEntry& entry);
    // Leaves sfList when it is still listed there.
    virtual ~CSaveFormat();
    CSaveFormat(const CSaveFormat&) = delete;
    CSaveFormat& operator=(const CSaveFormat&) = delete;

    // New options of the format for the document (the document owns them).
    virtual CSaveOptions* CreateOptions(CLumwiseDoc* doc);
    // Reads the file into the document; FALSE after telling the user why.
    virtual BOOL ReadDocument(CLumwiseDoc* doc, const char* path);
    // Registers the format's file types with the desktop; the base does nothing.
    virtual void RegisterShellFileTypes(BOOL compat);
    // m_strDefaultExt ("ids").
    CString GetDefaultExtension() const { return m_strDefaultExt; }
    // The extension (from its ".", any case) is one of the patterns'.
    BOOL HasExtension(const char* ext) const;

    // The colour lines of a file header ("<prefix>\tcolor\t..."): the document's colour schemes,
    // stretches, visibility, display colour sets, named lookup tables and active schemes. Nothing
    // without a colour-scheme collection.
    static void GetColorLines(CLumwiseDoc* doc, CString& text, const char* prefix);
    // Applies them to the document's collection (the library's default one when it has none) and
    // gives it the collection; false when the text has no colour lines.
    static bool SetColorLines(CLumwiseDoc* doc, const CString& text, const char* prefix);

    CString m_strTypeName;
    CString m_strFilter;
    CString m_strPatterns;
    CString m_strDefaultExt;
    int m_nTypeMask = 510, m_nReserved = 0, m_nReserved2 = 6;
    // Offered by the open dialogs and the template's extensions; offered by the save dialogs.
    BYTE m_bCanOpen : 1;
    BYTE m_bCanSave : 1;
    // The file holds less than the document (a rendering of its view, one plane): saving to it
    // is an export, and the document keeps its own file, format and modified state.
    bool m_bExport = false;
};

class LUMCORE_API CSaveFormatList
{
  public:
    CSaveFormatList();
    ~CSaveFormatList();
    CSaveFormatList(const CSaveFormatList&) = delete;
    CSaveFormatList& operator=(const CSaveFormatList&) = delete;

    // The list owns the format.
    void Add(CSaveFormat* format);
    int GetCount() const { return static_cast<int>(m_formats.size()); }
    CSaveFormat* GetAt(int index) const;
    // The first format whose patterns hold the path's extension (from its last "." after the last
    // "/"; any case); its position in *index. Null when none does.
    CSaveFormat* FindFilter(const char* path, int* index = nullptr) const;
    // -1 when the format is not in the list.
    int GetIndex(const CSaveFormat* format) const;
    // filterName: "Images (*<extensions>)"; filterExt: the patterns of the formats offered for
    // opening, ";"-separated, without the first one's "*". FALSE and empty for other indexes.
    BOOL GetDocString(CString& text, int index) const;
    // The dialogs' filter list, "|"-separated and ending in "||": for opening (open non-zero) the
    // "Images (...)" entry of every openable format first, then one entry per format offered.
    CString BuildFilterString(int open) const;
    // Removes and deletes every format.
    void Clear();
    // Stores "File"/"RegFileType" = 1 and registers every format's file types.
    void RegisterShellFileTypes(BOOL compat);

  private:
    friend class CSaveFormat;
    // The format goes out of the list without being deleted (it is being deleted).
    void Forget(const CSaveFormat* format);

    std::vector<std::unique_ptr<CSaveFormat>> m_formats;
};

// The save formats in registration order.
extern LUMCORE_API CSaveFormatList sfList;

// The question box for one document or file (dialog 140 "Save"): save a modified document (Save, No,
// Save None, Cancel) or replace an existing file (Overwrite, No, Overwrite All, Cancel).
class LUMCORE_API CSaveAll : public CLwDialog
{
  public:
    enum SA_MODE { SA_SAVE = 1267, SA_OVERWRITE = 1268 };
    // The answers: cancel, yes, no, save none and overwrite all.
    static constexpr int kCancel = 2;
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;
    static constexpr int kSaveNone = 1267;
    static constexpr int kOverwriteAll = 1268;

    explicit CSaveAll(SA_MODE mode = SA_SAVE, const char* text = "", CWnd* parent = nullptr);
    // With the library's resources; IDYES, IDNO, IDCANCEL, kSaveNone or kOverwriteAll.
    INT_PTR DoModal() override;
    // The overwrite question with the text.
    static int AskOverwrite(const char* text);

    SA_MODE m_mode = SA_SAVE;
    CString m_strText;
    // Set by Save None: the savers of modified documents return at once.
    static BOOL m_bSaveNone;
    // 0: Cancel is disabled.
    static BOOL m_bSaveEnableCancel;
    // The caption when set.
    static const char* g_szSaveTitle;

  protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnYes();
    afx_msg void OnNo();
    afx_msg void OnAll();
    DECLARE_MESSAGE_MAP()

  private:
    CIconButton m_icon;
};

namespace lw
{

// What the file formats' code brings: registration, the Save As dialog, the save question and the
// do-not-show-again box. A call that needs a missing one reports it ("SaveFormatHooks::<member>")
// and takes the fallback named.
struct SaveFormatHooks {
    // Fills sfList (IDS, TIFF, AVI, BMP, XLS). Fallback: the ICS/IDS format only.
    void (*registerSaveFormats)() = nullptr;
    // Asks for the file to save to (path in and out); -1 when cancelled. Fallback: a given path
    // is taken as it is, an empty one cancels.
    int (*saveAsFileDialog)(CLumwiseDoc* doc, CString& path, int mode, BOOL replace, const char* title,
                            int reserved, DWORD flags) = nullptr;
    // The save question (CSaveAll): CSaveAll::kCancel, kYes, kNo or kSaveNone. Fallback: a
    // Yes/No/Cancel message box.
    int (*askSave)(CLumwiseDoc* doc, const char* prompt) = nullptr;
    // A message box with a "do not show again" choice; *showAgain in and out. Fallback: a plain box.
    int (*msgAgain)(const char* text, const char* caption, UINT buttons, int* showAgain) = nullptr;
    // Adds a new file options page to the sheet, which owns it (IdsDocAddOptionPages).
    void (*addOptionPages)(CPropertySheet* sheet) = nullptr;
};

LUMCORE_API SaveFormatHooks SetSaveFormatHooks(const SaveFormatHooks& hooks);
LUMCORE_API const SaveFormatHooks& GetSaveFormatHooks();

// The hook's answers, with their fallbacks.
LUMCORE_API int SaveAsFileDialog(CLumwiseDoc* doc, CString& path, int mode, BOOL replace, const char* title,
                                 int reserved, DWORD flags);
LUMCORE_API int AskSave(CLumwiseDoc* doc, const char* prompt);
LUMCORE_API int MsgAgain(const char* text, const char* caption, UINT buttons, int* showAgain);
// The file options pages (addOptionPages) into the sheet; an exception shows the exception box.
LUMCORE_API void AddOptionPages(CPropertySheet* sheet);

// One entry of a file dialog's filter list: the text shown and its ";"-separated patterns.
struct FileFilter {
    CString name;
    CString patterns;
};

// The file to save to and its format: the save filters (or the ICS/IDS one alone with idsOnly), the
// extension rule, the template's and the options' name checks. The position of the format, the
// path and the document's options set; -1 when cancelled. The library's saveAsFileDialog hook.
LUMCORE_API int DoSaveAsFileDialog(CLumwiseDoc* doc, CString& path, int extraFlags, BOOL replace,
                                   const char* title, int idsOnly, DWORD modeFlags);
// The "Save As Options" sheet: the pages of the addOptionPages hook, then the options' pages,
// opened on the page of "File"/"SaveAsPage", which keeps the page active at the end. The sheet's
// answer (IDCANCEL without pages).
LUMCORE_API int ShowSaveAsOptions(CSaveOptions* options, CWnd* parent);
// The library's File Open dialog over the open filters: the chosen file's format position (also
// the template's last used format), or -1 when cancelled.
LUMCORE_API int FileOpenDlg(CString& path, DWORD extraFlags);
// The extension rule: the position of the filter holding the name's extension (the name kept);
// otherwise entry's first extension is appended (after asking when ask: No keeps the name, Cancel
// gives -1), an unsupported extension removed first when told to, and entry is given.
LUMCORE_API int ApplyExtensionRule(CString& name, const std::vector<FileFilter>& filters, int entry, bool ask,
                                   bool removeUnsupported);
// One of several files to be written: IDYES, IDNO (read-only, or refused) or IDCANCEL. An existing
// file is asked about with the overwrite question until its Overwrite All sets *overwriteAll; an
// absent file is tried for writing and removed again.
LUMCORE_API int CheckTargetFile(const char* path, bool* overwriteAll);
// "<operation> <error name>" ("Unknown Error %d" for codes without a name); empty for 0.
LUMCORE_API CString CommDlgErrorText(const char* operation, DWORD code);
// Shows CommDlgErrorText in an OK box; nothing for 0 (a cancel).
LUMCORE_API void ReportCommDlgError(const char* operation, DWORD code);

// Fills sfList through the hook, or with the ICS/IDS format when the hook is missing.
LUMCORE_API void RegisterSaveFormats();
// Adds the document's own ICS/IDS format (CSaveIdsFormat) to sfList.
LUMCORE_API void RegisterIcsFormat();

} // namespace lw

// ICS/IDS files, read and written by the document itself (position 0).
class LUMCORE_API CSaveIdsFormat : public CSaveFormat
{
  public:
    CSaveIdsFormat();
    CSaveOptions* CreateOptions(CLumwiseDoc* doc) override;
    BOOL ReadDocument(CLumwiseDoc* doc, const char* path) override;
    void RegisterShellFileTypes(BOOL compat) override;
};

// The registry's string values: with a value name the text is stored under that name in the
// sub-key (created when missing), else as the sub-key's default value. TRUE when stored.
LUMCORE_API BOOL LwSetRegKey(HKEY root, const char* subKey, const char* value, const char* valueName);
// A string or a 4-byte value of the sub-key; FALSE when the key or the value cannot be read.
LUMCORE_API BOOL LwGetRegKey(CString& value, HKEY root, const char* subKey, const char* valueName);
LUMCORE_API BOOL LwGetRegKey(DWORD& value, HKEY root, const char* subKey, const char* valueName);
// Associates each extension of the patterns ("*.ids;*.isr") with the file type, asking before an
// extension is taken from another program; with shellNew also a "ShellNew" entry. FALSE when the
// user cancels.
LUMCORE_API BOOL LwRegisterShellFileTypes(const char* fileType, const char* patterns, BOOL shellNew);
