#pragma once
// The view tests' workbench and statement runner: documents shown in image views of an MDI frame,
// the template's DataDocuments object as the root of statements, the active view the view made
// last, and recorded statement lines executed through IDispatch by name, as a macro engine would.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "ScriptCall.h"

#include "DocTestUtil.h"
#include "RecorderTestUtil.h"
#include "TemplateTestUtil.h"
#include "ViewTestUtil.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseView.h"
#include "SaveFormat.h"
#include "TempDir.h"
#include "VarnokDataDocuments.h"

#include "com/combstr.h"
#include "mfc/CWinApp.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace lw::test
{

// One statement: the member path from DataDocuments, each step with its arguments, and the value
// of an assignment.
struct Statement {
    struct Step {
        std::string name;
        std::vector<CComVariant> args;
    };
    std::vector<Step> steps;
    bool assigns = false;
    CComVariant value;
    std::string error; // why the text is no statement
};

// A constant of the type library by its name.
inline bool LibraryConstant(const std::string& name, LONG& value)
{
    for (const auto& entry : VarnokDataDocumentsLibrary().Entries()) {
        if (entry.kind != TKIND_ENUM || !entry.en)
            continue;
        for (const auto& c : entry.en->Constants()) {
            if (c.name == name) {
                value = c.value;
                return true;
            }
        }
    }
    return false;
}

// A literal: "text" (doubled quotes inside), True/False, a number, or a library constant.
inline bool ParseLiteral(std::string text, CComVariant& out)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    text = text.substr(first);
    if (text.empty())
        return false;
    if (text.front() == '"') {
        std::string s;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    s += '"';
                    ++i;
                    continue;
                }
                out = CComVariant(s.c_str());
                return i + 1 == text.size();
            }
            s += text[i];
        }
        return false;
    }
    if (text == "True" || text == "False") {
        out = CComVariant(text == "True");
        return true;
    }
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end && *end == '\0') {
        out = CComVariant(LONG(number));
        return true;
    }
    const double real = std::strtod(text.c_str(), &end);
    if (end && *end == '\0') {
        out = CComVariant(real);
        return true;
    }
    LONG constant = 0;
    if (LibraryConstant(text, constant)) {
        out = CComVariant(constant);
        return true;
    }
    return false;
}

// Splits at the separator outside quotes and parentheses.
inline std::vector<std::string> SplitOutside(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == '(')
            ++depth;
        if (!quoted && c == ')')
            --depth;
        if (!quoted && depth == 0 && c == separator) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    parts.push_back(current);
    return parts;
}

inline Statement ParseStatement(std::string line)
{
    Statement s;
    while (!line.empty() && (line.front() == '\t' || line.front() == ' '))
        line.erase(line.begin());
    const std::vector<std::string> sides = SplitOutside(line, '=');
    if (sides.size() > 2) {
        s.error = "more than one '='";
        return s;
    }
    if (sides.size() == 2) {
        s.assigns = true;
        if (!ParseLiteral(sides[1], s.value)) {
            s.error = "no value: " + sides[1];
            return s;
        }
    }
    std::string path = sides[0];
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back())))
        path.pop_back();
    for (const std::string& part : SplitOutside(path, '.')) {
        Statement::Step step;
        const size_t open = part.find('(');
        step.name = part.substr(0, open);
        if (open != std::string::npos) {
            if (part.back() != ')') {
                s.error = "unclosed arguments: " + part;
                return s;
            }
            const std::string inside = part.substr(open + 1, part.size() - open - 2);
            for (const std::string& a : SplitOutside(inside, ',')) {
                CComVariant v;
                if (!ParseLiteral(a, v)) {
                    s.error = "no argument: " + a;
                    return s;
                }
                step.args.push_back(v);
            }
        }
        s.steps.push_back(step);
    }
    if (s.steps.empty() || s.steps.front().name != "DataDocuments")
        s.error = "not rooted at DataDocuments";
    return s;
}

// The object's default member (DISPID_VALUE) with the arguments, as "Views(2)" calls it.
inline CallResult CallValue(IDispatch* object, const std::vector<CComVariant>& args)
{
    CallResult r;
    std::vector<VARIANT> rgvarg;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        rgvarg.push_back(*it);
    DISPPARAMS params{rgvarg.empty() ? nullptr : rgvarg.data(), nullptr, static_cast<UINT>(rgvarg.size()), 0};
    EXCEPINFO info{};
    r.hr = object->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                          &r.value, &info, nullptr);
    if (r.hr == DISP_E_EXCEPTION && info.bstrDescription)
        r.error = Utf16ToUtf8(info.bstrDescription, SysStringLen(info.bstrDescription));
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    return r;
}

// A property with arguments that takes none is the property's default member with them.
inline CallResult GetStep(IDispatch* object, const Statement::Step& step, WORD flags)
{
    std::vector<Arg> args;
    for (const CComVariant& a : step.args)
        args.emplace_back(a);
    CallResult r = Call(object, flags, step.name, args);
    if (r.hr != DISP_E_BADPARAMCOUNT || step.args.empty())
        return r;
    CallResult whole = Get(object, step.name);
    if (!whole.ok() || !whole.object())
        return r;
    return CallValue(whole.object(), step.args);
}

// Runs one statement from the root object; the result of the last call.
inline CallResult RunStatement(IDispatch* root, const std::string& line)
{
    const Statement s = ParseStatement(line);
    CallResult r;
    if (!s.error.empty()) {
        r.hr = E_INVALIDARG;
        r.error = s.error;
        return r;
    }
    CComPtr<IDispatch> object(root);
    if (!s.steps.front().args.empty()) {
        r = CallValue(root, s.steps.front().args);
        if (!r.ok() || !r.object())
            return r;
        object = r.object();
    }
    for (size_t i = 1; i < s.steps.size(); ++i) {
        std::vector<Arg> args;
        for (const CComVariant& a : s.steps[i].args)
            args.emplace_back(a);
        const bool last = i + 1 == s.steps.size();
        if (last && s.assigns) {
            args.emplace_back(s.value);
            return Put(object, s.steps[i].name, args);
        }
        r = GetStep(object, s.steps[i], DISPATCH_METHOD | DISPATCH_PROPERTYGET);
        if (!r.ok() || last)
            return r;
        object = r.object();
        if (!object) {
            r.hr = E_POINTER;
            r.error = s.steps[i].name + " gave no object";
            return r;
        }
    }
    return r;
}

// Every statement of a recorded line (statements end with a carriage return).
inline std::vector<std::string> StatementsOf(const std::string& line)
{
    std::vector<std::string> statements;
    for (const std::string& part : SplitOutside(line, '\r'))
        if (part.find_first_not_of(" \t") != std::string::npos)
            statements.push_back(part);
    return statements;
}

// An application with a main MDI frame and the image template; documents open into image views
// and the view made last is the active one.
class ViewScriptTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzScriptViews"};
    CMDIFrameWnd* main = nullptr;
    TempDir tmp;
    lw::LumcoreViewHooks savedViews;
    CComPtr<IDispatch> docs;
    std::vector<std::unique_ptr<ViewWindow>> windows;
    std::vector<DocPtr> documents;

    void SetUp() override
    {
        ASSERT_EQ(CLumwiseDoc::put_TmpDir(tmp.path().c_str()), S_OK);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = main;
        lw::LumcoreViewHooks hooks = ViewHooksOf(RUNTIME_CLASS(CLumwiseView));
        hooks.activeView = [] { return g_pActiveView; };
        savedViews = lw::SetLumcoreViewHooks(hooks);
        IdsDocCreateTemplate(nullptr);
        ASSERT_NE(IdsDocGetTemplate(), nullptr);
        IdsDocOnClosing(0);
        ASSERT_EQ(IdsDocGetTemplate()->get_DispObject(&docs), S_OK);
    }

    void TearDown() override
    {
        windows.clear();
        documents.clear();
        docs.Release();
        // Documents a script made are changed ones: closed unsaved, without the question.
        CSaveAll::m_bSaveNone = TRUE;
        CloseTemplateDocuments();
        CSaveAll::m_bSaveNone = FALSE;
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        EndTemplate();
        lw::SetLumcoreViewHooks(savedViews);
    }

    // A document of the sizes (bits, channels, x, y, ...) shown in one image view; with schemes
    // the document gets the library's default colour-scheme collection first.
    CLumwiseView* Open(int type, std::vector<int> sizes, bool schemes = false)
    {
        documents.push_back(MakeDoc(type, sizes));
        CLumwiseDoc* doc = documents.back().get();
        if (!doc)
            return nullptr;
        if (schemes) {
            CComPtr<IColorSchemeLibrary> library =
                MakeInstance<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary);
            CComPtr<IColorSchemeCollection> collection;
            if (library)
                library->GetDefaultColorSchemeCollection(&collection);
            if (collection) {
                collection->put_ChannelCount(doc->m_aSize[1]);
                doc->put_ColorSchemes(collection);
            }
        }
        windows.push_back(std::make_unique<ViewWindow>(doc, 200, 160, false));
        return windows.back()->view;
    }

    static CComPtr<IDispatch> ObjectOf(CLumwiseView* view)
    {
        CComPtr<IDispatch> object;
        if (view && view->m_pViewObject)
            view->m_pViewObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
        return object;
    }
};

} // namespace lw::test
