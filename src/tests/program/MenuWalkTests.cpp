// Every entry of the main frame's menus and every button of its bars, with each kind of child
// window active: the program survives it, no command goes round in its routing, nothing throws out
// of a handler and no hook is found missing; what is greyed is listed.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "EditDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "TempDir.h"

#include "mfc/CWinApp.h"
#include "mfc/appservices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{

using qz::prog::Frame;

CDocument* ImageDocument()
{
    return qz::prog::SampleDocument();
}

CDocument* DeviceDocument()
{
    CDocument* doc = qz::prog::DeviceDocument();
    qz::prog::Activate(doc);
    return doc;
}

CDocument* TextDocument()
{
    static std::string path;
    if (path.empty()) {
        path = qz::prog::WorkFolder() + "/notes.txt";
        lw::test::WriteFile(path, "a line of text\n");
    }
    for (CDocument* doc : qz::prog::OpenDocuments())
        if (dynamic_cast<CEditDoc*>(doc) && doc->GetPathName() == path.c_str()) {
            qz::prog::Activate(doc);
            return doc;
        }
    CDocument* doc = AfxGetApp()->OpenDocumentFile(path.c_str());
    qz::prog::Activate(doc);
    return doc;
}

struct Walked {
    std::vector<std::string> greyed;
    std::vector<std::string> faults;
};

// Runs one command (chosen from the menu, or pressed on a bar) and checks the program after it.
template <class Act> void Check(const std::string& what, Act act, CDocument* (*active)(), Walked& walked)
{
    const std::set<CDocument*> before = qz::prog::OpenDocuments();
    UINT lastId = 0;
    const unsigned overflows = lw::ui::CommandRoutingOverflows();
    const int exceptions = qz::prog::EscapedExceptionCount();
    const int hooks = qz::prog::MissingHookReportCount();
    const bool device = qz::prog::DeviceDocument() != nullptr;
    {
        qz::prog::AnswerEverything answers;
        act();
        std::string answered;
        for (const std::string& b : answers.boxes)
            answered += " [box: " + b.substr(0, 60) + "]";
        for (const std::string& w : answers.windows)
            answered += " [window: " + w + "]";
        std::printf("ran: %s%s\n", what.c_str(), answered.c_str());
    }
    if (!Frame() || !::IsWindow(Frame()->m_hWnd)) {
        walked.faults.push_back(what + ": the main window is gone");
        return;
    }
    if (lw::ui::CommandRoutingOverflows(&lastId) != overflows)
        walked.faults.push_back(what + ": command " + std::to_string(lastId) + " went round in its routing");
    if (qz::prog::EscapedExceptionCount() != exceptions)
        walked.faults.push_back(what + ": " + qz::prog::EscapedExceptions().back());
    if (qz::prog::MissingHookReportCount() != hooks)
        walked.faults.push_back(what + ": a hook was missing");
    if (device && !qz::prog::DeviceDocument())
        walked.faults.push_back(what + ": the acquisition device's document was closed");
    qz::prog::RestoreAfter(before, active);
}

void WalkMenus(const char* kind, CDocument* (*active)(), Walked& walked)
{
    ASSERT_NE(active(), nullptr) << kind;
    for (const qz::prog::MenuEntry& listed : qz::prog::MenuEntries()) {
        // As the menu shows it now: an earlier entry may have changed what this one offers.
        qz::prog::MenuEntry entry;
        if (!qz::prog::FindMenuEntry(listed.path, &entry))
            continue;
        const std::string what = std::string(kind) + " " + entry.path + " (" + std::to_string(entry.id) + ")";
        if (qz::prog::LeftAloneByWalks(entry.id))
            continue;
        if (!entry.enabled) {
            walked.greyed.push_back(what);
            continue;
        }
        Check(
            what, [&] { qz::prog::Choose(entry.id); }, active, walked);
        active();
    }
}

void WalkBars(const char* kind, CDocument* (*active)(), Walked& walked)
{
    ASSERT_NE(active(), nullptr) << kind;
    for (const qz::prog::BarButton& button : qz::prog::BarButtons()) {
        const std::string what =
            std::string(kind) + " bar \"" + button.bar + "\" button " + std::to_string(button.id);
        if (!button.enabled) {
            walked.greyed.push_back(what);
            continue;
        }
        // The bar may be gone after an earlier button (a layout switch): press only what is there.
        if (!::IsWindow(button.barWindow))
            continue;
        Check(
            what, [&] { qz::prog::Press(button); }, active, walked);
        active();
    }
}

void Report(const Walked& walked)
{
    for (const std::string& g : walked.greyed)
        std::printf("greyed: %s\n", g.c_str());
    std::fflush(stdout);
    for (const std::string& f : walked.faults)
        ADD_FAILURE() << f;
}

struct Kind {
    const char* name;
    CDocument* (*active)();
};

const Kind kKinds[] = {{"image", &ImageDocument},
                       {"device", &DeviceDocument},
                       {"text", &TextDocument},
                       {"spot result", &qz::prog::SpotResultDocument}};

TEST(MenuWalk, EveryBarButtonWithEveryKindOfWindow)
{
    for (const Kind& kind : kKinds) {
        Walked walked;
        WalkBars(kind.name, kind.active, walked);
        Report(walked);
    }
}

TEST(MenuWalk, EveryMenuEntryWithEveryKindOfWindow)
{
    for (const Kind& kind : kKinds) {
        Walked walked;
        WalkMenus(kind.name, kind.active, walked);
        Report(walked);
    }
}

} // namespace
