// Help topics and the small string and number helpers.

#include "LwHelpers.h"

#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// One line of a topic file, with title and topic in lower case.
struct CTopic {
    CString helpFile;
    CString title;
    CString topic;
};

// applicationLoaded is set by the first title lookup, not by LwAddTopics, so topics added earlier
// do not stop the application's own from loading.
struct TopicTable {
    std::vector<std::unique_ptr<CTopic>> topics;
    bool applicationLoaded = false;
};

TopicTable& Topics()
{
    static TopicTable table;
    return table;
}

// Changes only A to Z, so the result does not depend on the locale and other bytes, such as UTF-8
// sequences, stay intact.
std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

int LwAddTopics(const char* helpFile)
{
    const std::string file = helpFile ? helpFile : "";
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    // A dot counts only after the last slash. "/x/app.chm" reads "/x/app.htb", while "/a.b/help"
    // has no extension, leaves base empty and returns 0.
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? file.substr(0, dot)
                                 : std::string();
    std::ifstream in(base + ".htb");
    if (base.empty() || !in)
        return 0;
    const CString chm = (base + ".chm").c_str();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = Lower(line);
        auto topic = std::make_unique<CTopic>();
        topic->helpFile = chm;
        // The first equals sign splits the line: "intro.htm=Start Page" gives topic "intro.htm"
        // and title "start page". A line without one becomes a title with an empty topic.
        const size_t eq = line.find('=');
        topic->topic = eq == std::string::npos ? "" : line.substr(0, eq).c_str();
        topic->title = eq == std::string::npos ? line.c_str() : line.substr(eq + 1).c_str();
        Topics().topics.push_back(std::move(topic));
    }
    return 1;
}

int LwHelpMapTitle(CString& helpFile, CString& topic, const CString& title)
{
    TopicTable& table = Topics();
    if (!table.applicationLoaded) {
        // The flag is set before loading, so an absent topic file is not tried again on each
        // lookup.
        table.applicationLoaded = true;
        CWinApp* app = AfxGetApp();
        if (app && app->m_pszHelpFilePath)
            LwAddTopics(app->m_pszHelpFilePath);
    }
    const std::string wanted = Lower(static_cast<const char*>(title));
    // The wanted title loses one character from its end per round. "View 12" finds a topic titled
    // "the view" once it is down to "view". Among equal lengths the topic added first wins; with
    // no match, or an empty title, both outputs stay as they were.
    for (size_t k = wanted.size(); k >= 1; --k) {
        const std::string part = wanted.substr(0, k);
        for (const auto& t : table.topics) {
            if (std::strstr(t->title, part.c_str())) {
                helpFile = t->helpFile;
                topic = t->topic;
                return 1;
            }
        }
    }
    return 0;
}

void LwClearTopics()
{
    Topics().topics.clear();
    Topics().applicationLoaded = false;
}

int removeNl(CString& text)
{
    const int before = text.GetLength();
    text.Remove('\r');
    text.Remove('\n');
    return text.GetLength() != before ? TRUE : FALSE;
}

int removeNl(char* text)
{
    if (!text)
        return FALSE;
    // out never runs ahead of in, so the text is compacted within its own buffer.
    char* out = text;
    bool removed = false;
    for (const char* in = text; *in; ++in) {
        if (*in == '\r' || *in == '\n')
            removed = true;
        else
            *out++ = *in;
    }
    *out = '\0';
    return removed ? TRUE : FALSE;
}

int strcnt(const char* text, char c)
{
    int count = 0;
    for (const char* p = text; p && *p; ++p)
        count += *p == c;
    return count;
}

int sigdigits(double value, int digits)
{
    double a = std::fabs(value);
    // Endless tenths of an infinity: no decimals, as for any value with more digits than asked.
    if (std::isinf(a))
        return 0;
    if (a < 0.001)
        return digits;
    if (a < 1.0)
        return digits < 0 ? 0 : digits;
    // Each digit before the decimal point uses up one of those asked for: 12.5 with 4 digits takes
    // two rounds and leaves 2 decimals.
    while (a >= 1.0) {
        a *= 0.1;
        --digits;
    }
    return digits < 0 ? 0 : digits;
}

void fStrFormat(CString& out, double value, int digits)
{
    if (value == 0.0) {
        out = "0";
        return;
    }
    // Infinities and NaN have no decimal exponent: they show as the runtime writes them.
    if (!std::isfinite(value)) {
        out.Format("%g", value);
        return;
    }
    // p is the decimal exponent cut toward zero. With 3 digits, 1234567 has p = 6, which is beyond
    // 3, and prints as "1.23e6"; 12.3456 has p = 1 and prints as "12.35".
    const int p = static_cast<int>(std::trunc(std::log10(std::fabs(value))));
    if (p > digits || p < -digits)
        out.Format("%.*fe%d", digits - 1, value / std::pow(10.0, p), p);
    else
        out.Format("%.*g", digits + 1, value);
}

int ButtonChecked(CWnd* dialog, int id)
{
    // A box in the indeterminate state counts as not checked.
    return dialog->IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
}
