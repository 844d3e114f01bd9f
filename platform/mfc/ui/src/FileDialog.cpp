// The common file dialogs on Qt's non-native QFileDialog. The dialog is a top-level window of the
// layer (its own class): the QFileDialog fills the upper part of its client area as a plain Qt
// child, the hook's child dialog of the layer sits below it. The window's procedure answers the
// CDM_* messages from the QFileDialog's state.

#include "DlgInternal.h"
#include "FileDlgInternal.h"
#include "Gate.h"
#include "WindowTable.h"
#include "mfc/CDialog.h"
#include "mfc/commdlg.h"
#include "res/resources.h"
#include "win32/file.h"
#include "win32/handle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

// Runs the open, save and folder dialogs modally and writes the choice into the caller's
// OPENFILENAMEA. RunDialog checks the record and keeps the state in one Run on its stack, which
// the host window finds through a property and the Qt signals through captured pointers. OK, from
// Qt, the host or the child dialog, ends in TryAccept, which checks the names, fills the record
// and asks the hook. EndRun stops the modal loop, and the widgets must go before the Run does. The
// error kept here is per thread and is cleared when the next dialog starts.
thread_local DWORD t_error = 0;

constexpr const char* kHostClass = "QzFileDialog";
// The window property that leads from the host's handle to its Run. It is absent while the window
// is being created and again once the run is cleaned up.
constexpr const char* kRunProp = "QzFileDialogRun";

struct Filter {
    QString text;         // for Qt: the display text and the patterns in parentheses
    QStringList patterns; // Qt's form: "*" for "*.*"
};

class HostedFileDialog;

// One run of a file dialog.
struct Run {
    // The caller's own record, not a copy: type changes and results are written into it during the
    // run, and the hook gets it with each notification.
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    bool multi = false;
    bool folder = false; // the folder chooser: folders only, the chosen folder is the result
    HWND host = nullptr;
    HWND child = nullptr;
    LPOFNHOOKPROC hook = nullptr;
    lw::DialogTemplate childTemplate;
    std::vector<Filter> filters;
    int filterIndex = 0; // 0-based
    std::string defExt;
    std::string title;
    // These pointers turn null by themselves when Qt deletes the widget, so users test them before
    // use.
    QPointer<HostedFileDialog> fd;
    QPointer<QLineEdit> nameEdit;
    QPointer<QComboBox> typeCombo;
    QPointer<QFileSystemModel> model;
    // Set once, by EndRun; the modal loop runs until then. The flag below it decides between TRUE
    // and FALSE as the result.
    bool ended = false;
    bool accepted = false;
    std::string okPath; // during CDN_FILEOK: the name handed back (CDM_GETFILEPATH answers it)
    DWORD error = 0;
    lw::ui::ModalLoop loop;
};

void TryAccept(Run& r);
LRESULT Notify(Run& r, UINT code, LPSTR file = nullptr);

// Input in the file dialog's widgets, seen before the widgets get it. F1 asks the hook for help
// (the layer's gate gives keys to the focus window of the layer, and the name box takes every
// key). A press in the file list takes the keyboard from the name box, as a list's click does:
// Qt fills the name box with the picked files only while the box lacks the focus, and gives the
// focus on a click only for presses of the window system.
class InputWatch final : public QObject
{
  public:
    InputWatch(Run* run, QObject* parent) : QObject(parent), m_run(run) {}
    // Covers only the widgets that exist at the time of the call, so it must run after the last
    // widget, the Help button included, has been added.
    void WatchAll(QWidget* top)
    {
        top->installEventFilter(this);
        for (QWidget* w : top->findChildren<QWidget*>())
            w->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // An item view gets its mouse presses on its viewport, so the view is the parent of the
        // watched widget. The cast holds because the filter is installed on widgets only.
        // Returning false lets the press select as usual.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            auto* view = qobject_cast<QAbstractItemView*>(static_cast<QWidget*>(watched)->parentWidget());
            if (view && view->viewport() == watched && !view->hasFocus())
                view->setFocus(Qt::MouseFocusReason);
            return false;
        }
        // The keyboard in Qt's part of the dialog is the host window's for the layer, so the own
        // part's control that had it before is no longer the focus window.
        if (e->type() == QEvent::FocusIn) {
            // The test against GetFocus keeps moves between Qt's own widgets from changing the
            // layer's focus again and again.
            if (m_run->host && GetFocus() != m_run->host && IsWindow(m_run->host))
                lw::ui::ChangeFocus(m_run->host, true);
            return false;
        }
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        Notify(*m_run, CDN_HELP);
        // Swallows the key, so the widget that has the focus does not act on F1 as well.
        return true;
    }

  private:
    Run* m_run;
};

// OK goes through the checks of the common dialog instead of Qt's own.
class HostedFileDialog final : public QFileDialog
{
  public:
    HostedFileDialog(Run* run, QWidget* parent) : QFileDialog(parent), m_run(run) {}
    void accept() override { TryAccept(*m_run); }
    // Calls the QDialog version directly. Going through accept() would run TryAccept again; this
    // one closes the dialog and emits finished, which leads to EndRun.
    void Finish() { QDialog::accept(); }

  private:
    Run* m_run;
};

// Text passes between Qt and the byte strings of the interface as UTF-8, here and in FromStd.
std::string ToStd(const QString& s)
{
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString FromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Pairs of NUL-ended texts up to an empty display text; a display text without patterns ends the list.
std::vector<Filter> ParseFilters(LPCSTR p)
{
    // The list "Text", "*.txt;*.log", "All", "*.*" gives two filters, shown as "Text (*.txt
    // *.log)" and "All (*)". A null pointer gives none.
    std::vector<Filter> out;
    while (p && *p) {
        const char* display = p;
        p += std::strlen(p) + 1;
        if (!*p)
            break;
        const char* patterns = p;
        p += std::strlen(p) + 1;
        Filter f;
        for (const QString& one : QString::fromUtf8(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString t = one.trimmed();
            if (t.isEmpty())
                continue;
            // For Qt "*.*" would demand a dot in the name and hide files without an extension, so
            // it becomes "*".
            f.patterns << (t == QLatin1String("*.*") ? QStringLiteral("*") : t);
        }
        f.text = QString::fromUtf8(display) + QLatin1String(" (") + f.patterns.join(QLatin1Char(' ')) +
                 QLatin1Char(')');
        out.push_back(std::move(f));
    }
    return out;
}

// Index of the first character of the file name: 3 for "/a/b.txt", 0 without a slash.
size_t NameStart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// "/a/b.txt" gives "/a", and "/b" gives "/", where cutting at the slash would leave nothing. A
// bare name gives an empty string.
std::string FolderOf(const std::string& path)
{
    size_t ns = NameStart(path);
    return ns <= 1 ? std::string(ns ? "/" : "") : path.substr(0, ns - 1);
}

bool Exists(const std::string& path)
{
    return QFileInfo::exists(FromStd(path));
}

// Sends a WM_NOTIFY to the child dialog, whose procedure passes it to the hook. Without a child
// the answer is 0, which CDN_FILEOK reads as consent. The record sits on the stack, so the
// receiver may use it only during the call.
LRESULT Notify(Run& r, UINT code, LPSTR file)
{
    if (!r.child || !IsWindow(r.child))
        return 0;
    OFNOTIFYA n{};
    n.hdr.hwndFrom = r.host;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = r.ofn;
    n.pszFile = file;
    return SendMessageA(r.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

void Box(Run& r, const std::string& text)
{
    MessageBoxA(r.host, text.c_str(), r.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// May be called both directly and by the finished signal; only the first call stops the loop.
void EndRun(Run& r)
{
    if (r.ended)
        return;
    r.ended = true;
    lw::ui::EndModal(r.host);
}

// The names to hand back, or false (a message was shown, the dialog stays).
bool CheckNames(Run& r, std::vector<std::string>& paths)
{
    const DWORD flags = r.ofn->Flags;
    for (std::string& p : paths) {
        // The search starts at the name, so a dot in a folder does not count: "/a.d/notes" with
        // "txt" becomes "/a.d/notes.txt". The paths are changed in place, so the later checks and
        // the result use the extended names.
        if (!r.defExt.empty() && p.find('.', NameStart(p)) == std::string::npos) {
            std::string with = p + "." + r.defExt;
            // Opening: a file that exists under the name as typed keeps it.
            if (r.save || Exists(with) || !Exists(p))
                p = with;
        }
    }
    // A multiple result holds one folder followed by bare names, which cannot express files from
    // two folders.
    if (paths.size() > 1) {
        for (const std::string& p : paths) {
            if (FolderOf(p) != FolderOf(paths[0])) {
                Box(r, "All files must be chosen from one folder.");
                return false;
            }
        }
    }
    for (const std::string& p : paths) {
        std::string name = p.substr(NameStart(p));
        // For each name the refusals come first and the overwrite question last, so the user is
        // not asked to confirm a name that is then turned down.
        if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !QFileInfo(FromStd(FolderOf(p))).isDir()) {
            Box(r, FolderOf(p) + "\nPath does not exist.\nCheck the path and try again.");
            return false;
        }
        bool exists = Exists(p);
        if ((flags & OFN_FILEMUSTEXIST) && !exists) {
            Box(r, name + "\nFile not found.\nCheck the file name and try again.");
            return false;
        }
        if ((flags & OFN_NOREADONLYRETURN) && exists && !QFileInfo(FromStd(p)).isWritable()) {
            Box(r, name + "\nThis file is set to read-only.\nTry again with a different file name.");
            return false;
        }
        if (r.save && (flags & OFN_OVERWRITEPROMPT) && exists) {
            std::string q = name + " already exists.\nDo you want to replace it?";
            // No is the default button, and any answer but Yes keeps the dialog open.
            if (MessageBoxA(r.host, q.c_str(), r.title.c_str(),
                            MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
                return false;
        }
    }
    return true;
}

// A chosen file that another open of this process does not share: the hook decides (true: take
// the names).
bool CheckSharing(Run& r, const std::vector<std::string>& paths)
{
    // The caller asked for sharing conflicts to be ignored.
    if (r.ofn->Flags & OFN_SHAREAWARE)
        return true;
    for (const std::string& p : paths) {
        if (!Exists(p))
            continue;
        const DWORD access = GENERIC_READ | (r.save ? GENERIC_WRITE : 0);
        // Only a probe: the handle is closed at once. It allows others to read and write, so a
        // conflict comes from what the other open refuses to share.
        HANDLE h = CreateFileA(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            continue;
        }
        // Other errors, such as missing rights, are not a sharing matter and are left to whoever
        // opens the file later.
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            continue;
        // The hook gets a writable copy, so changes it makes do not alter the chosen path.
        std::string file = p;
        // Without a hook the user is warned. From a hook, OFN_SHAREFALLTHROUGH accepts the file,
        // OFN_SHAREWARN shows the box, and any other answer keeps the dialog open without a
        // message from here.
        const LRESULT answer = r.hook ? Notify(r, CDN_SHAREVIOLATION, file.data()) : OFN_SHAREWARN;
        if (answer == OFN_SHAREFALLTHROUGH)
            continue;
        if (answer == OFN_SHAREWARN)
            Box(r, p.substr(NameStart(p)) + "\nThis file is in use.\nEnter a new name or close the file that "
                                            "is open in another program.");
        return false;
    }
    return true;
}

// Fills the caller's record; false when the buffer is too small (the run then fails).
bool FillResult(Run& r, const std::vector<std::string>& paths)
{
    OPENFILENAMEA& o = *r.ofn;
    std::string out;
    size_t offset = 0;
    size_t ext = 0;
    std::string fileName;
    // A single file is returned as its full path. For "/tmp/a.txt" the name offset is 5 and the
    // extension offset 7.
    if (paths.size() == 1) {
        const std::string& p = paths[0];
        out = p;
        out.push_back('\0');
        if (r.multi)
            out.push_back('\0'); // a single file of a multi-selection still ends the list
        offset = NameStart(p);
        fileName = p.substr(offset);
        // "/tmp/a" has no dot and gets 6, the place of the NUL; "/tmp/a." ends in a dot and gets
        // 0.
        size_t dot = fileName.rfind('.');
        if (dot == std::string::npos)
            ext = p.size(); // no extension: the terminating NUL
        else
            ext = dot + 1 == fileName.size() ? 0 : offset + dot + 1;
    } else {
        // Several files are returned as the folder, then the bare names, each NUL-ended, with one
        // more NUL to close the list. For "a" and "b" in "/tmp" the name offset is 5, the start of
        // "a"; the extension offset stays 0.
        out = FolderOf(paths[0]);
        out.push_back('\0');
        offset = out.size();
        for (const std::string& p : paths) {
            out += p.substr(NameStart(p));
            out.push_back('\0');
        }
        out.push_back('\0');
    }
    // The size includes the NULs. When it does not fit, the first two bytes of the buffer get the
    // size needed, at most 65535, provided the buffer has room for them.
    if (out.size() > o.nMaxFile) {
        if (o.nMaxFile >= 2) {
            WORD need = static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
            std::memcpy(o.lpstrFile, &need, sizeof need);
        }
        r.error = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(o.lpstrFile, out.data(), out.size());
    // The record holds offsets as 16-bit values, so larger ones are capped at 65535.
    o.nFileOffset = static_cast<WORD>(std::min<size_t>(offset, 0xFFFF));
    o.nFileExtension = static_cast<WORD>(std::min<size_t>(ext, 0xFFFF));
    if (o.lpstrFileTitle && o.nMaxFileTitle) {
        // One byte is kept for the NUL and a longer name is cut. With several files the name is
        // empty, so the title is too.
        size_t n = std::min<size_t>(fileName.size(), o.nMaxFileTitle - 1);
        std::memcpy(o.lpstrFileTitle, fileName.data(), n);
        o.lpstrFileTitle[n] = '\0';
    }
    // The flag is both input and output, so a value left from an earlier call is cleared first.
    o.Flags &= ~OFN_EXTENSIONDIFFERENT;
    if (paths.size() == 1 && !r.defExt.empty()) {
        size_t dot = fileName.rfind('.');
        std::string typed = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
        // Case does not matter, so "TXT" matches "txt". A name without an extension counts as
        // different.
        if (strcasecmp(typed.c_str(), r.defExt.c_str()) != 0)
            o.Flags |= OFN_EXTENSIONDIFFERENT;
    }
    // Back to the record's counting from 1: the first filter is reported as 1.
    if (!r.filters.empty())
        o.nFilterIndex = static_cast<DWORD>(r.filterIndex + 1);
    return true;
}

// The names in the file-name box (quoted names with multi-selection), resolved in the current
// folder; the files selected in the list when the box is empty. The box wins over the list, as on
// Windows.
QStringList ChosenFiles(Run& r)
{
    QString text = r.nameEdit ? r.nameEdit->text().trimmed() : QString();
    if (text.isEmpty())
        return r.fd->selectedFiles();
    QStringList names;
    // The text "a.txt" "b.txt", with its quotes, gives two names. If the last closing quote is
    // missing, the rest of the text is the name.
    if (text.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 0; i < text.size();) {
            qsizetype open = text.indexOf(QLatin1Char('"'), i);
            if (open < 0)
                break;
            qsizetype close = text.indexOf(QLatin1Char('"'), open + 1);
            QString one = text.mid(open + 1, close < 0 ? -1 : close - open - 1);
            if (!one.isEmpty())
                names << one;
            if (close < 0)
                break;
            i = close + 1;
        }
        // Without multi-selection several quoted names are not split; the text as typed is taken
        // as one name.
        if (!r.multi && names.size() > 1)
            names = QStringList{text};
    } else {
        names << text;
    }
    QDir folder = r.fd->directory();
    QStringList out;
    for (const QString& n : names) {
        // "~" and "~/x" lead to the home folder, as in a shell. A name such as "~x" is an ordinary
        // file in the current folder.
        if (n == QLatin1String("~") || n.startsWith(QLatin1String("~/")))
            out << QDir::cleanPath(QDir::homePath() + n.mid(1));
        else
            out << QDir::cleanPath(folder.absoluteFilePath(n));
    }
    return out;
}

// Each return without Finish, reject or EndRun leaves the dialog open for another try. The record
// may have been filled by then; the next attempt writes it anew.
void TryAccept(Run& r)
{
    // A late OK, after the dialog has ended or its widget is gone, does nothing.
    if (!r.fd || r.ended)
        return;
    QStringList files = ChosenFiles(r);
    if (r.folder) {
        // The folder typed, else the one shown; a name that is no folder keeps the dialog open.
        const QString text = r.nameEdit ? r.nameEdit->text().trimmed() : QString();
        const QString chosen =
            text.isEmpty() || files.isEmpty() ? r.fd->directory().absolutePath() : files[0];
        if (!QFileInfo(chosen).isDir()) {
            Box(r, ToStd(chosen) + "\nThe folder does not exist.");
            return;
        }
        const std::string path = ToStd(QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()));
        // One byte is for the NUL. No other choice by the user would enlarge the buffer, so the
        // run ends with an error instead of a message.
        if (path.size() + 1 > r.ofn->nMaxFile) {
            r.error = FNERR_BUFFERTOOSMALL;
            EndRun(r);
            return;
        }
        std::memcpy(r.ofn->lpstrFile, path.c_str(), path.size() + 1);
        // Set before Finish, whose finished signal already ends the run.
        r.accepted = true;
        r.fd->Finish();
        return;
    }
    if (files.isEmpty())
        return;
    // A folder typed or selected is opened.
    if (files.size() == 1 && QFileInfo(files[0]).isDir()) {
        // The name box is cleared afterwards; otherwise the next OK would resolve the old text
        // inside the new folder.
        r.fd->setDirectory(files[0]);
        if (r.nameEdit)
            r.nameEdit->clear();
        return;
    }
    std::vector<std::string> paths;
    for (const QString& f : files)
        paths.push_back(ToStd(QDir::cleanPath(QFileInfo(f).absoluteFilePath())));
    // CheckNames goes first because it may add the default extension, and the sharing test needs
    // the final names.
    if (!CheckNames(r, paths) || !CheckSharing(r, paths))
        return;
    if (!FillResult(r, paths)) {
        // Ends the run as a failure: FillResult has set the error, and accepted is still false.
        r.fd->reject();
        return;
    }
    // A non-zero answer refuses the name: the dialog stays.
    r.okPath = paths[0];
    // The record is complete at this point, so the hook can read the result through lpOFN. While
    // it decides, CDM_GETFILEPATH answers with okPath instead of working the name out from the
    // box.
    LRESULT refused = Notify(r, CDN_FILEOK);
    r.okPath.clear();
    if (refused != 0)
        return;
    // The hook may have taken the dialog down while it was asked.
    if (!r.fd)
        return;
    r.accepted = true;
    r.fd->Finish();
}

// Sets the patterns on the file model where there is one; otherwise Qt picks the filter by its
// display text. An index outside the list changes nothing.
void ApplyFilter(Run& r)
{
    if (r.filterIndex < 0 || static_cast<size_t>(r.filterIndex) >= r.filters.size())
        return;
    if (r.model)
        r.model->setNameFilters(r.filters[static_cast<size_t>(r.filterIndex)].patterns);
    else if (r.fd)
        r.fd->selectNameFilter(r.filters[static_cast<size_t>(r.filterIndex)].text);
}

void TypeChanged(Run& r, int index)
{
    // A combo box reports -1 when nothing is selected. An unchanged index is dropped, so the hook
    // hears of real changes only.
    if (index < 0 || static_cast<size_t>(index) >= r.filters.size() || index == r.filterIndex)
        return;
    r.filterIndex = index;
    ApplyFilter(r);
    // Written before the notification, so the hook already reads the new type in the record.
    r.ofn->nFilterIndex = static_cast<DWORD>(index + 1);
    Notify(r, CDN_TYPECHANGE);
}

// Returns the size needed including the NUL, and copies only when the text fits whole: "/tmp"
// gives 5. A caller can therefore ask with a null buffer first.
LRESULT Answer(const std::string& s, WPARAM size, LPARAM buffer)
{
    size_t need = s.size() + 1;
    if (buffer && size >= need)
        std::memcpy(reinterpret_cast<char*>(buffer), s.c_str(), need);
    return static_cast<LRESULT>(need);
}

// During CDN_FILEOK this is the name being confirmed. Otherwise an empty box gives the folder with
// a closing slash ("/tmp/"), quoted text gives the first selected file, and other text is resolved
// against the folder shown.
std::string CurrentPath(Run& r)
{
    if (!r.okPath.empty())
        return r.okPath;
    QString folder = r.fd->directory().absolutePath();
    QString text = r.nameEdit ? r.nameEdit->text().trimmed() : QString();
    if (text.isEmpty())
        return ToStd(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
    if (text.startsWith(QLatin1Char('"'))) {
        QStringList files = r.fd->selectedFiles();
        if (!files.isEmpty())
            return ToStd(QDir::cleanPath(files[0]));
    }
    return ToStd(QDir::cleanPath(QDir(folder).absoluteFilePath(text)));
}

void SetControlText(Run& r, int id, LPCSTR text)
{
    QString t = QString::fromUtf8(text ? text : "");
    // Translates the control ids of the common dialog to Qt's parts: the name box, the two buttons
    // and the labels before the name and type boxes. Other ids are ignored.
    switch (id) {
    case edt1:
    case cmb13:
        if (r.nameEdit)
            r.nameEdit->setText(t);
        break;
    case IDOK:
        r.fd->setLabelText(QFileDialog::Accept, t);
        break;
    case IDCANCEL:
        r.fd->setLabelText(QFileDialog::Reject, t);
        break;
    case stc3:
        r.fd->setLabelText(QFileDialog::FileName, t);
        break;
    case stc2:
        r.fd->setLabelText(QFileDialog::FileType, t);
        break;
    default:
        break;
    }
}

// The child keeps its height at the bottom and Qt's part gets the rest. In a client area 500 high,
// a child of 120 starts at 380. A child taller than the area is cut to it.
void Layout(Run& r)
{
    RECT rc{};
    GetClientRect(r.host, &rc);
    int w = rc.right - rc.left;
    int h = rc.bottom - rc.top;
    int ch = 0;
    if (r.child) {
        RECT cr{};
        GetWindowRect(r.child, &cr);
        ch = std::min(h, static_cast<int>(cr.bottom - cr.top));
        SetWindowPos(r.child, nullptr, 0, h - ch, w, ch, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (r.fd)
        r.fd->setGeometry(0, 0, w, std::max(0, h - ch));
}

void FocusName(Run& r)
{
    if (r.nameEdit)
        r.nameEdit->setFocus(Qt::OtherFocusReason);
}

Run* RunOf(HWND host)
{
    return host ? static_cast<Run*>(GetPropA(host, kRunProp)) : nullptr;
}

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    Run* r = RunOf(h);
    // Messages that come before the property is set, or after the Qt dialog has been deleted, get
    // the default handling.
    if (!r || !r->fd)
        return DefWindowProcA(h, m, w, l);
    switch (m) {
    case WM_SIZE:
        Layout(*r);
        return 0;
    case WM_CLOSE:
        // Not passed on, as the default handling would destroy the window in the middle of the
        // run. The rejection ends the loop, and RunDialog then destroys the host.
        r->fd->reject();
        return 0;
    // When the host gets the keyboard, it hands it to the name box, where the user types.
    case WM_SETFOCUS:
        FocusName(*r);
        return 0;

    case WM_COMMAND:
        if (LOWORD(w) == IDOK) {
            r->fd->accept();
            return 0;
        }
        if (LOWORD(w) == IDCANCEL) {
            r->fd->reject();
            return 0;
        }
        break;
    case CDM_GETSPEC:
        return Answer(ToStd(r->nameEdit ? r->nameEdit->text() : QString()), w, l);
    case CDM_GETFILEPATH:
        return Answer(CurrentPath(*r), w, l);
    case CDM_GETFOLDERPATH:
        return Answer(ToStd(r->fd->directory().absolutePath()), w, l);
    case CDM_SETCONTROLTEXT:
        SetControlText(*r, static_cast<int>(w), reinterpret_cast<LPCSTR>(l));
        return 0;
    case CDM_SETDEFEXT:
        // Given without a dot, since CheckNames puts one in. A null pointer switches the default
        // extension off.
        r->defExt = l ? reinterpret_cast<LPCSTR>(l) : "";
        return 0;
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}

// The child dialog's procedure: the framework object's OnInitDialog (when one is attached), then the
// caller's hook. IDOK and IDCANCEL that nobody took go to the file dialog.
INT_PTR ChildProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    HWND host = GetParent(h);
    Run* r = RunOf(host);
    INT_PTR result = FALSE;
    if (m == WM_INITDIALOG) {
        // Null when no framework dialog is attached to the window; the hook then sees
        // WM_INITDIALOG on its own.
        auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(h));
        result = dlg ? dlg->OnInitDialog() : TRUE;
    }
    // The hook runs after OnInitDialog, and its answer replaces the one before.
    if (r && r->hook)
        result = static_cast<INT_PTR>(r->hook(h, m, w, l));
    // Posted and not sent, so this procedure has returned before the dialog can end and its
    // windows go.
    if (!result && r && m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL))
        PostMessageA(host, WM_COMMAND, LOWORD(w), 0);
    return result;
}

void EnsureHostClass()
{
    static std::once_flag once;
    // The class stays registered for later dialogs, so it is set up once for the whole process.
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = &HostProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
        wc.lpszClassName = kHostClass;
        RegisterClassA(&wc);
    });
}

BOOL Fail(DWORD error)
{
    t_error = error;
    return FALSE;
}

// Builds Qt's part inside the host's client area. Start values are set before the signals are
// connected, so in setting them up the selection, folder and type handlers do not run.
void SetUpFileDialog(Run& r, QWidget* area)
{
    const OPENFILENAMEA& o = *r.ofn;
    auto* fd = new HostedFileDialog(&r, area);
    r.fd = fd;
    // Takes away the dialog's window flags, so it lies in the host as a plain child.
    fd->setWindowFlags(Qt::Widget);
    // The parts looked up by name below exist only in Qt's own dialog, not in one supplied by the
    // desktop.
    fd->setOption(QFileDialog::DontUseNativeDialog);
    fd->setOption(QFileDialog::HideNameFilterDetails);
    fd->setOption(QFileDialog::DontConfirmOverwrite);
    fd->setOption(QFileDialog::DontResolveSymlinks);
    fd->setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A single file is AnyFile even for opening: whether it must exist depends on the caller's
    // flags, which CheckNames tests.
    fd->setFileMode(r.folder  ? QFileDialog::Directory
                    : r.multi ? QFileDialog::ExistingFiles
                              : QFileDialog::AnyFile);
    if (r.folder)
        fd->setOption(QFileDialog::ShowDirsOnly);
    // Lets "*.txt" show "A.TXT" too.
    fd->setFilter(fd->filter() & ~QDir::CaseSensitive);
    fd->setViewMode(QFileDialog::List); // the files as a list, as the common dialog shows them
    fd->setAutoFillBackground(true);
    // These object names belong to Qt's dialog. A part that is not found leaves a null pointer,
    // which the code using it tests for.
    r.nameEdit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    r.typeCombo = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    r.model = fd->findChild<QFileSystemModel*>();

    if (!r.filters.empty()) {
        QStringList texts;
        for (const Filter& f : r.filters)
            texts << f.text;
        fd->setNameFilters(texts);
        // The record counts from 1, so 2 becomes index 1. Zero or a number past the list selects
        // the first filter.
        r.filterIndex = (o.nFilterIndex >= 1 && o.nFilterIndex <= r.filters.size())
                            ? static_cast<int>(o.nFilterIndex) - 1
                            : 0;
        if (r.typeCombo && r.model) {
            // The filter is applied here, not by Qt, which would also rename the typed file.
            QObject::disconnect(r.typeCombo, nullptr, fd, nullptr);
            // Set before the connection below, so the initial type causes no CDN_TYPECHANGE.
            r.typeCombo->setCurrentIndex(r.filterIndex);
            Run* run = &r;
            QObject::connect(r.typeCombo, &QComboBox::currentIndexChanged, fd,
                             [run](int index) { TypeChanged(*run, index); });
        } else {
            // With one of the two parts missing, Qt keeps its own filtering; the null model sends
            // ApplyFilter down that way.
            r.model = nullptr;
            if (r.typeCombo) {
                Run* run = &r;
                QObject::connect(r.typeCombo, &QComboBox::currentIndexChanged, fd,
                                 [run](int index) { TypeChanged(*run, index); });
            }
        }
        ApplyFilter(r);
    }

    // The start name: a folder in it is where the dialog opens, else lpstrInitialDir.
    QString start = QString::fromUtf8(o.lpstrFile);
    QString dir;
    QString name;
    if (!start.isEmpty()) {
        // Three cases: "/tmp" as a folder is only opened, "/tmp/a.txt" gives the folder "/tmp" and
        // the name "a.txt", and a bare "a.txt" leaves the folder to the choice below.
        QFileInfo fi(start);
        if (fi.isDir()) {
            dir = start;
        } else if (start.contains(QLatin1Char('/'))) {
            dir = fi.absolutePath();
            name = fi.fileName();
        } else {
            name = start;
        }
    }
    // Also taken when the folder in the start name does not exist. The last resort is the
    // process's current folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        QString initial = QString::fromUtf8(o.lpstrInitialDir ? o.lpstrInitialDir : "");
        dir = !initial.isEmpty() && QFileInfo(initial).isDir() ? QFileInfo(initial).absoluteFilePath()
                                                               : QDir::currentPath();
    }
    fd->setDirectory(dir);
    if (!name.isEmpty()) {
        fd->selectFile(name);
        if (r.nameEdit)
            r.nameEdit->setText(name);
    }

    Run* run = &r;
    // Accepting and rejecting both emit finished, so all closings through Qt reach EndRun here.
    QObject::connect(fd, &QDialog::finished, fd, [run](int) { EndRun(*run); });
    // The selection's notification comes after Qt put the selected names into the file-name box.
    auto* list = fd->findChild<QListView*>(QStringLiteral("listView"));
    // Without the list view, a change of the current file stands in for a change of selection.
    if (list && list->selectionModel())
        QObject::connect(
            list->selectionModel(), &QItemSelectionModel::selectionChanged, fd,
            [run](const QItemSelection&, const QItemSelection&) { Notify(*run, CDN_SELCHANGE); });
    else
        QObject::connect(fd, &QFileDialog::currentChanged, fd,
                         [run](const QString&) { Notify(*run, CDN_SELCHANGE); });
    QObject::connect(fd, &QFileDialog::directoryEntered, fd,
                     [run](const QString&) { Notify(*run, CDN_FOLDERCHANGE); });
    // Help: the button of OFN_SHOWHELP, and F1.
    if (o.Flags & OFN_SHOWHELP) {
        if (auto* buttons = fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
            QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
            help->setObjectName(QStringLiteral("helpButton"));
            QObject::connect(help, &QPushButton::clicked, fd, [run] { Notify(*run, CDN_HELP); });
        }
    }
    (new InputWatch(run, fd))->WatchAll(fd);
}

// The hook's child dialog: the caller's template, or an empty one.
bool MakeChild(Run& r, const lw::DialogTemplate* tpl, lw::ui::CreateHook attach, void* attachCtx)
{
    // Worked on as a copy, so the caller's template keeps its own styles.
    if (tpl)
        r.childTemplate = *tpl;
    DWORD style = r.childTemplate.style;
    // A template written as a window of its own would bring a caption, a frame and popup
    // behaviour. Those bits go, so the child can lie inside the host.
    style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | DS_MODALFRAME | DS_CENTER |
               DS_ABSALIGN);
    r.childTemplate.style = style | WS_CHILD | DS_CONTROL | WS_CLIPSIBLINGS;
    r.childTemplate.x = 0;
    r.childTemplate.y = 0;
    // With OFN_ENABLETEMPLATEHANDLE the hInstance field holds the template and not a module, so it
    // must not be passed as one.
    HINSTANCE instance = (r.ofn->Flags & OFN_ENABLETEMPLATEHANDLE) ? nullptr : r.ofn->hInstance;
    // The create hook belongs to the thread, so it is set just around the creation and cleared
    // even if that fails; a later window would otherwise be attached by mistake.
    if (attach)
        lw::ui::SetThreadCreateHook(attach, attachCtx);
    r.child = lw::ui::CreateDialogFromTemplate(instance, &r.childTemplate, r.host, &ChildProc,
                                               reinterpret_cast<LPARAM>(r.ofn), false);
    if (attach)
        lw::ui::ClearThreadCreateHook();
    if (!r.child)
        return false;
    ShowWindow(r.child, SW_SHOWNA);
    return true;
}

void PlaceHost(Run& r, HWND ownerRoot)
{
    // Qt's wish, but at least 560 by 360. The child's height is added below it, while the wider of
    // the two sets the width.
    QSize hint = r.fd->sizeHint().expandedTo(QSize(560, 360));
    int cw = 0;
    int ch = 0;
    if (r.child) {
        RECT cr{};
        GetWindowRect(r.child, &cr);
        cw = cr.right - cr.left;
        ch = cr.bottom - cr.top;
    }
    int w = std::max(hint.width(), cw);
    int h = hint.height() + ch;
    RECT wr{};
    RECT cr{};
    GetWindowRect(r.host, &wr);
    GetClientRect(r.host, &cr);
    // The difference between window and client area is the thickness of frame and caption. Adding
    // it back gives the client area the wanted size.
    int fw = (wr.right - wr.left) - (cr.right - cr.left);
    int fh = (wr.bottom - wr.top) - (cr.bottom - cr.top);
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (ownerRoot)
        GetWindowRect(ownerRoot, &around);
    // Centred over the owner, or over the screen without one. An owner at 100 with a width of 800
    // puts a window 600 wide at 200. Negative positions are moved to 0, so the caption stays
    // reachable.
    int x = around.left + ((around.right - around.left) - (w + fw)) / 2;
    int y = around.top + ((around.bottom - around.top) - (h + fh)) / 2;
    SetWindowPos(r.host, nullptr, std::max(0, x), std::max(0, y), w + fw, h + fh,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Layout(r);
}

} // namespace

namespace lw::ui
{

// A file dialog (folder false) or the folder chooser (folder true).
static BOOL RunDialog(OPENFILENAMEA* ofn, bool save, bool folder, CreateHook attach, void* attachCtx);

} // namespace lw::ui

BOOL lw::ui::RunFileDialog(OPENFILENAMEA* ofn, bool save, CreateHook attach, void* attachCtx)
{
    return RunDialog(ofn, save, false, attach, attachCtx);
}

namespace lw::ui
{

static BOOL RunDialog(OPENFILENAMEA* ofn, bool save, bool folder, CreateHook attach, void* attachCtx)
{
    // Cleared at the start, so after a plain cancel CommDlgExtendedError gives 0 and a caller can
    // tell it from a failure.
    t_error = 0;
    if (!ofn)
        return Fail(CDERR_INITIALIZATION);
    if (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A)
        return Fail(CDERR_STRUCTSIZE);
    if (!ofn->lpstrFile || ofn->nMaxFile == 0)
        return Fail(CDERR_INITIALIZATION);
    // The start name is read as a NUL-ended string, so an end must lie within the buffer.
    if (!std::memchr(ofn->lpstrFile, 0, ofn->nMaxFile))
        return Fail(FNERR_INVALIDFILENAME);
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook)
        return Fail(CDERR_NOHOOK);
    const lw::DialogTemplate* tpl = nullptr;
    // When both template flags are set, the handle wins over the name.
    if (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) {
        if (!ofn->hInstance)
            return Fail(CDERR_NOHINSTANCE);
        tpl = reinterpret_cast<const lw::DialogTemplate*>(ofn->hInstance);
    } else if (ofn->Flags & OFN_ENABLETEMPLATE) {
        if (!ofn->lpTemplateName)
            return Fail(CDERR_NOTEMPLATE);
        tpl = lw::FindDialogTemplate(ofn->hInstance, ofn->lpTemplateName);
        if (!tpl)
            return Fail(CDERR_FINDRESFAILURE);
    }
    // Widgets need a QApplication, not just a core application object, and may be used only on its
    // thread.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !OnGuiThread())
        return Fail(CDERR_DIALOGFAILURE);

    // Lives on this stack frame while the window property, the signal handlers and the input
    // filter point at it. The finish step below must therefore run on every return after this
    // set-up.
    Run r;
    r.ofn = ofn;
    r.save = save;
    r.folder = folder;
    r.multi = !folder && (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
    r.hook = (ofn->Flags & OFN_ENABLEHOOK) ? ofn->lpfnHook : nullptr;
    r.filters = ParseFilters(ofn->lpstrFilter);
    r.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    r.title = ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");

    EnsureHostClass();
    HWND ownerRoot =
        ofn->hwndOwner && IsWindow(ofn->hwndOwner) ? GetAncestor(ofn->hwndOwner, GA_ROOT) : nullptr;
    // Created hidden, with a provisional size; PlaceHost sets the real one once both parts are
    // known.
    HWND host = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kHostClass, r.title.c_str(),
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, 0, 0,
                                640, 480, ownerRoot, nullptr, nullptr, nullptr);
    WindowWidget* gate = host ? GateOf(host) : nullptr;
    if (!gate) {
        if (host)
            DestroyWindow(host);
        return Fail(CDERR_DIALOGFAILURE);
    }
    r.host = host;
    SetPropA(host, kRunProp, &r);
    SetUpFileDialog(r, gate->ClientArea());

    // The order matters: the Qt dialog goes first, as its handlers hold a pointer to the Run, then
    // the property, then the window. The error is published last, after the clean-up.
    auto finish = [&](BOOL ok) {
        delete r.fd.data();
        RemovePropA(host, kRunProp);
        DestroyWindow(host);
        t_error = r.error;
        return ok;
    };
    // A hook alone is enough for a child dialog, since notifications are delivered through it.
    if ((r.hook || tpl || attach) && !MakeChild(r, tpl, attach, attachCtx)) {
        r.error = CDERR_DIALOGFAILURE;
        return finish(FALSE);
    }
    PlaceHost(r, ownerRoot);
    // Both are sent before the window shows, so the hook can set texts and controls unseen. It may
    // also end the run here, which is why the loop below is entered only if the run has not ended.
    Notify(r, CDN_INITDONE);
    Notify(r, CDN_FOLDERCHANGE);

    // Remembers whether the owner was enabled, so an owner that was disabled before the dialog is
    // not enabled after it.
    bool enableOwner = ownerRoot && IsWindowEnabled(ownerRoot);
    if (enableOwner)
        EnableWindow(ownerRoot, FALSE);
    if (!r.ended) {
        ShowWindow(host, SW_SHOWNORMAL);
        r.fd->show();
        FocusName(r);
        r.loop.hwnd = host;
        // Read by the modal loop, so it returns soon after EndRun has set the flag.
        r.loop.keepGoing = [](void* ctx) -> BOOL { return !static_cast<Run*>(ctx)->ended; };
        r.loop.ctx = &r;
        // Tab, Return and Escape in the own part work as in a dialog of its own.
        ModalDialogKeys keys(r.child);
        RunModal(r.loop);
        TakeQtMouseButtons();
    }
    // The owner is enabled before the host is destroyed, because a disabled window could not take
    // the activation back.
    if (enableOwner)
        EnableWindow(ownerRoot, TRUE);
    if (ownerRoot && GetActiveWindow() == host)
        SetActiveWindow(ownerRoot);
    return finish(r.accepted ? TRUE : FALSE);
}

} // namespace lw::ui

// The buffer is both input and output: a folder in it is where the dialog opens, and the chosen
// one replaces it. On cancel it stays as it was. The size counts the NUL.
BOOL ChooseFolderA(HWND owner, LPCSTR title, LPSTR folder, DWORD size)
{
    t_error = 0;
    if (!folder || size == 0 || !std::memchr(folder, 0, size))
        return Fail(CDERR_INITIALIZATION);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = folder;
    ofn.nMaxFile = size;
    ofn.lpstrTitle = title && *title ? title : "Choose Folder";
    return lw::ui::RunDialog(&ofn, false, true, nullptr, nullptr);
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn)
{
    return lw::ui::RunFileDialog(ofn, false, nullptr, nullptr);
}

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn)
{
    return lw::ui::RunFileDialog(ofn, true, nullptr, nullptr);
}

void lw::ui::SetCommDlgError(DWORD error)
{
    t_error = error;
}

// Must be asked on the thread that ran the dialog. Zero after a FALSE result means that the user
// cancelled.
DWORD CommDlgExtendedError()
{
    return t_error;
}
