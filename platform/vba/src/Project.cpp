// Projects and modules: names, texts, the folder of .bas files, appended macros.
#include "Internal.h"

#include "win32/error.h"
#include "win32/errortext.h"
#include "win32/safesave.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lw::vba
{
namespace
{

// Accepts a letter followed by letters, digits and underscores, so "Tax_2" passes while "2Tax",
// "_x", "My Mod" and the empty name do not. AddModule and AddMacro both refuse names that fail
// here.
bool IsIdentifier(std::string_view name)
{
    // The cast to unsigned char matters, since std::isalpha is undefined for a negative char such
    // as a byte above 127.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Strips spaces and tabs only. The result is a view into the caller's characters, so it must not
// outlive them.
std::string_view TrimView(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Splits text at "\r\n", "\r" and "\n".
std::vector<std::string_view> Lines(std::string_view text)
{
    // The views point into text, so the string behind them has to stay alive and unchanged while
    // the lines are in use.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // "\r\n" counts as one break. Without the skip it would give an extra empty line and
            // shift every number ProcedureLine returns.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // Only a last line without a line end is added here, so "a\r\n" gives one line, not a second
    // empty one. Empty lines in the middle are kept.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool StartsWithWord(std::string_view line, std::string_view word)
{
    // The word must end at a space, a tab or the end of the line, so "Sub Total()" begins with Sub
    // but "Subtotal = 1" does not.
    if (line.size() < word.size() || !SameName(line.substr(0, word.size()), word))
        return false;
    return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t';
}

struct ProcHead {
    std::string name;
    bool isSub = false;
    bool isPublic = true;
    // True for "Sub A", "Sub A()" and "Sub A( )", false as soon as something else follows the
    // opening bracket.
    bool noParams = false;
};

// The procedure a line begins, read without compiling (so a module with errors still lists them).
bool ReadProcHead(std::string_view line, ProcHead& head)
{
    line = TrimView(line);
    // Callers reuse one ProcHead for a whole module, so what the previous line left must be
    // cleared first.
    head = {};
    // Modifiers are taken off in any order. "Private Static Function Foo(x)" loses two words,
    // clears isPublic, and then gives the name Foo with noParams false. "End Sub" starts with none
    // of the known words and is turned down below.
    for (;;) {
        if (StartsWithWord(line, "Public")) {
            line = TrimView(line.substr(6));
        } else if (StartsWithWord(line, "Private")) {
            head.isPublic = false;
            line = TrimView(line.substr(7));
        } else if (StartsWithWord(line, "Static")) {
            line = TrimView(line.substr(6));
        } else
            break;
    }
    if (StartsWithWord(line, "Sub")) {
        head.isSub = true;
        line = TrimView(line.substr(3));
    } else if (StartsWithWord(line, "Function")) {
        line = TrimView(line.substr(8));
    } else
        return false;
    size_t n = 0;
    while (n < line.size() && (std::isalnum(static_cast<unsigned char>(line[n])) || line[n] == '_'))
        ++n;
    if (n == 0)
        return false;
    head.name = std::string(line.substr(0, n));
    std::string_view rest = TrimView(line.substr(n));
    if (rest.empty())
        head.noParams = true;
    else if (rest[0] == '(') {
        rest = TrimView(rest.substr(1));
        head.noParams = !rest.empty() && rest[0] == ')';
    }
    return true;
}

} // namespace

// ---- Module

Module::Module(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}
Module::~Module() = default;
const std::string& Module::Name() const
{
    return m_impl->name;
}
const std::string& Module::Text() const
{
    return m_impl->text;
}
Project& Module::OwnerProject() const
{
    return *m_impl->project;
}

// Replaces the whole text and tells the engine to invalidate its state. RemoveProcedure and
// AddMacro finish through here, so a new edit should too, rather than writing m_impl->text
// directly.
void Module::SetText(std::string text)
{
    m_impl->text = std::move(text);
    m_impl->project->OwnerEngine().impl().Invalidate();
}

// Parses into a local CompiledModule that is dropped on return, so checking does not change the
// module's text. The error is filled only on failure, and null may be passed when just the result
// is wanted.
bool Module::Check(Error* error)
{
    CompiledModule compiled;
    compiled.owner = m_impl.get();
    CompileError ce;
    if (ParseModule(m_impl->text, compiled, ce))
        return true;
    if (error) {
        *error = {};
        error->number = ce.number;
        error->text = ce.text;
        error->module = m_impl->name;
        error->line = ce.line;
        error->source = m_impl->project->Name();
    }
    return false;
}

// Lists what can be started without arguments: Private procedures, Functions and Subs with
// parameters are left out. The order is that of the text.
std::vector<std::string> Module::Macros()
{
    std::vector<std::string> names;
    ProcHead head;
    for (std::string_view line : Lines(m_impl->text))
        if (ReadProcHead(line, head) && head.isSub && head.isPublic && head.noParams)
            names.push_back(head.name);
    return names;
}

std::vector<std::string> Module::Procedures()
{
    std::vector<std::string> names;
    ProcHead head;
    for (std::string_view line : Lines(m_impl->text))
        if (ReadProcHead(line, head))
            names.push_back(head.name);
    return names;
}

// Counts from 1 and returns 0 when no procedure has the name. The first match wins.
int Module::ProcedureLine(std::string_view name)
{
    ProcHead head;
    int number = 0;
    for (std::string_view line : Lines(m_impl->text)) {
        ++number;
        if (ReadProcHead(line, head) && SameName(head.name, name))
            return number;
    }
    return 0;
}

// Cuts from the procedure's first line through its End line and rewrites the rest with "\r\n" line
// ends. Returns false and leaves the text alone when the name is not found.
bool Module::RemoveProcedure(std::string_view name)
{
    std::vector<std::string_view> lines = Lines(m_impl->text);
    ProcHead head;
    size_t first = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (ReadProcHead(lines[i], head) && SameName(head.name, name)) {
            first = i;
            break;
        }
    if (first == lines.size())
        return false;
    size_t last = first;
    // The loop above stopped at the match, so head still describes that procedure and tells which
    // End line closes it.
    const char* endWord = head.isSub ? "Sub" : "Function";
    while (last < lines.size()) {
        std::string_view t = TrimView(lines[last]);
        if (StartsWithWord(t, "End") &&
            SameName(TrimView(t.substr(3)).substr(0, std::strlen(endWord)), endWord))
            break;
        ++last;
    }
    // One blank line after the End line goes too, so the gap between the neighbours does not grow.
    // With lines "Sub A()", "End Sub", "", "Sub B()", first is 0, last moves from 1 to 2, and "Sub
    // B()" becomes the first line.
    if (last < lines.size() && last + 1 < lines.size() && TrimView(lines[last + 1]).empty())
        ++last;
    // The views in lines still point into m_impl->text, so the result is built in a separate
    // string and handed over only when complete.
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i < first || i > last) {
            text.append(lines[i]);
            text += "\r\n";
        }
    SetText(std::move(text));
    return true;
}

// ---- Project

Project::Project(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}
Project::~Project() = default;
const std::string& Project::Name() const
{
    return m_impl->name;
}
const std::string& Project::Folder() const
{
    return m_impl->folder;
}
Engine& Project::OwnerEngine() const
{
    return *m_impl->engine;
}

std::vector<Module*> Project::Modules() const
{
    std::vector<Module*> list;
    for (auto& m : m_impl->modules)
        list.push_back(m.get());
    return list;
}

Module* Project::FindModule(std::string_view name) const
{
    for (auto& m : m_impl->modules)
        if (SameName(m->Name(), name))
            return m.get();
    return nullptr;
}

// Returns null when the name is no identifier or a module already has it. The project owns the
// module; the returned pointer is valid until the module is removed or Load replaces the list.
Module* Project::AddModule(std::string_view name, std::string text)
{
    if (!IsIdentifier(name) || FindModule(name))
        return nullptr;
    auto impl = std::make_unique<Module::Impl>();
    impl->name = std::string(name);
    impl->text = std::move(text);
    impl->project = this;
    m_impl->modules.push_back(std::make_unique<Module>(std::move(impl)));
    // Each Module is its own heap object, so self stays right when the vector grows and moves its
    // unique_ptrs.
    m_impl->modules.back()->impl().self = m_impl->modules.back().get();
    m_impl->engine->impl().Invalidate();
    return m_impl->modules.back().get();
}

Module& Project::AddNewModule()
{
    // "Module" plus a number is always a valid identifier, so AddModule fails only for a taken
    // name and the loop ends at the first free number.
    for (int n = 1;; ++n)
        if (Module* m = AddModule("Module" + std::to_string(n)))
            return *m;
}

bool Project::RemoveModule(std::string_view name)
{
    auto& list = m_impl->modules;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (SameName((*it)->Name(), name)) {
            // Destroys the module, so pointers to it from FindModule or Modules dangle afterwards.
            // The iterator is invalid as well, hence the immediate return.
            list.erase(it);
            m_impl->engine->impl().Invalidate();
            return true;
        }
    return false;
}

bool Project::Load(const std::string& folder, std::string* errorText)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (errorText)
            *errorText = "The folder " + folder + " does not exist.";
        return false;
    }
    // A save of this folder cut off by a kill is finished first, so every module is of one save.
    lw::RemoveLeftSaveTemporaries(folder.c_str());
    std::vector<fs::path> files;
    // If the folder cannot be opened, the iterator starts at its end, the body is never run, and
    // ec carries the reason to the check below.
    for (auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && SameName(entry.path().extension().string(), ".bas"))
            files.push_back(entry.path());
    if (ec) {
        if (errorText)
            *errorText = "The folder " + folder + " cannot be read: " + ec.message();
        return false;
    }
    // Directory order is unspecified. Sorting fixes the module order and also which of two files
    // claiming the same name gets it: the earlier path.
    std::sort(files.begin(), files.end());
    // Everything is read here before the current modules are touched, so a file that cannot be
    // read leaves the project as it was.
    std::vector<std::pair<std::string, std::string>> loaded;
    for (auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            if (errorText)
                *errorText = "The file " + file.string() + " cannot be read.";
            return false;
        }
        std::stringstream buffer;
        buffer << in.rdbuf();
        std::string content = buffer.str();
        std::string name = file.stem().string();
        // Attribute lines lead the file; the text the editor shows starts after them.
        std::string text;
        // Stays true until the first line that is not an Attribute line, even a blank one.
        // Attribute lines further down are kept as text.
        bool head = true;
        for (std::string_view line : Lines(content)) {
            std::string_view t = TrimView(line);
            if (head && StartsWithWord(t, "Attribute")) {
                std::string_view rest = TrimView(t.substr(9));
                if (rest.size() > 7 && SameName(rest.substr(0, 7), "VB_Name")) {
                    // For VB_Name = "Sheet1" the quotes are at 10 and 17, so six characters from
                    // 11 on are taken. With no quotes, or just one, the file's stem remains the
                    // name.
                    size_t q1 = rest.find('"'), q2 = rest.rfind('"');
                    if (q1 != std::string_view::npos && q2 > q1)
                        name = std::string(rest.substr(q1 + 1, q2 - q1 - 1));
                }
                continue;
            }
            head = false;
            text.append(line);
            text += "\r\n";
        }
        loaded.emplace_back(std::move(name), std::move(text));
        file = file.filename(); // kept for the next save
    }
    m_impl->files.clear();
    // The old modules go before any new one is added, or their names would count as taken in
    // AddModule.
    m_impl->modules.clear();
    // files and loaded run in parallel, one entry for each file read. errorText can be set here
    // although Load returns true; with several files left out it holds the last message.
    for (size_t i = 0; i < loaded.size(); ++i) {
        auto& [name, text] = loaded[i];
        // A name that is no identifier or taken: the file's own name, else the file is left out
        // (and never removed by a save).
        std::string stem = files[i].stem().string();
        // text is passed as a copy, so the second try still has it. A file Foo.bas naming itself
        // "My Mod" fails on the space and is loaded as Foo. The stem is not tried when it is the
        // same name again.
        if (AddModule(name, text) || (!SameName(stem, name) && AddModule(stem, text)))
            m_impl->files.push_back(files[i].string());
        else if (errorText)
            *errorText = "The module name " + name + " is not valid or used twice; " + files[i].string() +
                         " was not loaded.";
    }
    m_impl->folder = folder;
    // Needed for a folder without modules, where AddModule never ran but the old modules are gone.
    m_impl->engine->impl().Invalidate();
    return true;
}

bool Project::Save(const std::string& folderArg, std::string* errorText)
{
    namespace fs = std::filesystem;
    // An empty argument means the folder of the last load or save; if there is none either, the
    // save fails below.
    std::string folder = folderArg.empty() ? m_impl->folder : folderArg;
    std::error_code ec;
    if (folder.empty() || (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec))) {
        if (errorText)
            *errorText = "The folder " + folder + " cannot be made.";
        return false;
    }
    // Every module's new file is written first and then all are renamed into place together, so a
    // failure keeps every old module and a kill never mixes two saves' modules.
    std::vector<std::unique_ptr<lw::CSafeSave>> saves;
    for (auto& m : m_impl->modules) {
        fs::path path = fs::path(folder) / (m->Name() + ".bas");
        auto save = std::make_unique<lw::CSafeSave>();
        // Load strips the leading Attribute lines from the text, so the name line is written anew
        // from the module's current name.
        std::string text = "Attribute VB_Name = \"" + m->Name() + "\"\r\n";
        for (std::string_view line : Lines(m->Text())) {
            text.append(line);
            text += "\r\n";
        }
        if (save->Open(path.c_str()) != ERROR_SUCCESS || save->Write(text) != ERROR_SUCCESS) {
            if (errorText)
                *errorText =
                    "The file " + path.string() + " cannot be written: " + lw::SystemErrorText(save->Error());
            return false;
        }
        saves.push_back(std::move(save));
    }
    // These are borrowed pointers; saves keeps the ownership and must live until CommitTogether
    // has returned.
    std::vector<lw::CSafeSave*> all;
    for (auto& save : saves)
        all.push_back(save.get());
    // Files this project wrote or read here whose modules are gone go with the same commit; other
    // files stay.
    std::vector<std::string> removals;
    // Removals apply only when saving into the project's own folder, compared as a directory and
    // not by spelling. If Foo.bas was loaded as module Bar, Bar.bas is written and Foo.bas goes,
    // unless another module is now called Foo.
    if (fs::equivalent(folder, m_impl->folder.empty() ? folder : m_impl->folder, ec))
        for (const std::string& file : m_impl->files)
            if (!FindModule(fs::path(file).stem().string()))
                removals.push_back((fs::path(folder) / fs::path(file).filename()).string());
    if (DWORD code = lw::CommitTogether(all.data(), all.size(), removals); code != ERROR_SUCCESS) {
        if (errorText)
            *errorText = "The project cannot be saved in " + folder + ": " + lw::SystemErrorText(code);
        return false;
    }
    // Updated only after the commit succeeded, so after a failed save the list still names the
    // files to be removed next time.
    m_impl->files.clear();
    for (auto& m : m_impl->modules)
        m_impl->files.push_back(m->Name() + ".bas");
    m_impl->folder = folder;
    return true;
}

// Appends a Sub without parameters to the named module, creating the module if needed. The name
// must be free among the procedures of the whole project, Private ones and Functions included;
// otherwise nothing changes and false is returned.
bool Project::AddMacro(std::string_view moduleName, std::string_view name,
                       const std::vector<std::string>& statements)
{
    if (!IsIdentifier(name))
        return false;
    for (auto& m : m_impl->modules)
        for (auto& p : m->Procedures())
            if (SameName(p, name))
                return false;
    Module* module = FindModule(moduleName);
    // A valid name not found above is simply created. An invalid one falls back to Module1, and if
    // that is already taken, AddNewModule picks the next free number.
    if (!module)
        module = AddModule(IsIdentifier(moduleName) ? moduleName : "Module1");
    if (!module)
        module = &AddNewModule();
    std::string text = module->Text();
    // An unfinished last line is closed first, then a blank line separates the new macro from what
    // precedes it. An empty module starts directly with the Sub line.
    if (!text.empty() && text.back() != '\r' && text.back() != '\n')
        text += "\r\n";
    if (!text.empty())
        text += "\r\n";
    text += "Sub " + std::string(name) + "()\r\n";
    // One statement may span several lines. Each is indented by four spaces in addition to its own
    // indent, and blank lines are dropped.
    for (const std::string& statement : statements)
        for (std::string_view line : Lines(statement))
            if (!TrimView(line).empty()) {
                text += "    ";
                text.append(line);
                text += "\r\n";
            }
    text += "End Sub\r\n";
    module->SetText(std::move(text));
    return true;
}

// Adds the statements under the first free numbered name and returns that name. With Macro1 and
// Macro2 present and no valid baseName, the result is Macro3.
std::string Project::AppendMacro(std::string_view moduleName, const std::vector<std::string>& statements,
                                 std::string_view baseName)
{
    std::string base = IsIdentifier(baseName) ? std::string(baseName) : std::string("Macro");
    for (int n = 1;; ++n) {
        std::string name = base + std::to_string(n);
        bool taken = false;
        for (auto& m : m_impl->modules)
            for (auto& p : m->Procedures())
                taken = taken || SameName(p, name);
        // AddMacro refuses only invalid or taken names, and base plus digits is always valid, so
        // the loop ends once a number is free.
        if (!taken && AddMacro(moduleName, name, statements))
            return name;
    }
}

} // namespace lw::vba
