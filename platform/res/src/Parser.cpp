/*
 * Turns resource-script text into a ResourceSet in two passes. Lexer reads the script and its
 * includes line by line, handles directives and macros, and collects one flat token list in which
 * each token knows its file and line. Parser then walks that list statement by statement, leaving
 * numbers and styles to Evaluator, which moves the same position; Lexer uses Evaluator too, for
 * #if. Problems are thrown as ParseError from wherever they are found, and ParseResourceScript
 * turns them into a message and an empty set.
 */
#include "names.h"
#include "res/script.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

namespace lw
{
namespace
{

// ReadWholeFile compares a file's size with this 64 MiB limit before it allocates memory for it.
constexpr size_t kMaxFileBytes = 64u << 20;
// Stops a file that includes itself, directly or through others, before the recursion in
// Lexer::Run uses up the stack.
constexpr int kMaxIncludeDepth = 32;
// Macro bodies are stored expanded, so a chain in which each macro names the one before twice
// doubles in size at each step. From a single token, twelve doublings reach this limit and the
// next one fails.
constexpr size_t kMaxMacroTokens = 4096;

// The style controls start from. Script styles are applied on top, so NOT can take either bit away
// again.
constexpr DWORD kChildVisible = 0x40000000 | 0x10000000;
constexpr DWORD WS_POPUP_ = 0x80000000, WS_BORDER_ = 0x00800000, WS_SYSMENU_ = 0x00080000;
constexpr DWORD WS_CAPTION_ = 0x00C00000, WS_TABSTOP_ = 0x00010000, WS_GROUP_ = 0x00020000;
constexpr DWORD DS_SETFONT_ = 0x40;
constexpr WORD kToolBarType = 241;

// Thrown by Lexer, Evaluator and Parser and caught in ParseResourceScript. It carries the file's
// path instead of its index, so the message can be built without the lexer's list.
struct ParseError {
    std::string file;
    int line;
    std::string message;
};

enum class Kind { Ident, Number, String, Punct, End };

// value has meaning for numbers only; the other kinds use text. file is an index into
// Lexer::files, and line is where the logical line began, even for a token that stood on a
// continued line.
struct Token {
    Kind kind = Kind::End;
    std::string text;
    int64_t value = 0;
    int file = 0;
    int line = 0;
};

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Keeps the slash, so a name can be appended directly: "res/app.rc" gives "res/". A path without a
// slash gives an empty folder, which leaves names relative to the working directory.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Scripts may write backslashes, so these become slashes first. The test for an absolute path
// follows that step and therefore also sees a name that began with a backslash.
std::string Resolve(const std::string& folder, std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name[0] == '/')
        return name;
    return folder + name;
}

// Returns false for a missing file, something other than a regular file, one over the size limit
// or a failed read. The type is checked first because opening a directory as a stream can succeed
// on some systems.
bool ReadWholeFile(const std::string& path, std::string& out)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes)
        return false;
    in.seekg(0);
    out.assign(static_cast<size_t>(size), '\0');
    in.read(out.data(), size);
    return static_cast<bool>(in) || size == 0;
}

// Three bytes are enough, since the callers pass at most four hexadecimal digits or three octal
// ones. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Compares the whole name, without regard to case, so a name with a folder in front does not
// match. The include directive asks this after reading has failed, so a readable file of the same
// name is used instead.
bool IsSystemHeader(const std::string& name)
{
    static const char* const known[] = {"windows.h", "winres.h",   "winresrc.h", "afxres.h",  "commctrl.h",
                                        "winuser.h", "richedit.h", "dlgs.h",     "afxres.rc", "verrsrc.h"};
    const std::string lower = [&] {
        std::string s = name;
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return lower == k; });
}

// Reads the files of a script into one token list, doing the preprocessor's work on the way.
class Lexer
{
  public:
    // Token::file indexes this list, so entries must keep their places. A file included twice is
    // listed twice.
    std::vector<std::string> files;
    std::vector<Token> tokens;

    [[noreturn]] void Fail(int file, int line, const std::string& message) const
    {
        throw ParseError{files[static_cast<size_t>(file)], line, message};
    }

    // Splits the text into logical lines and passes them on in order. An include calls this again
    // for its file before the next line is read, so its tokens land where the directive stood, and
    // macros defined there hold afterwards. Conditions and comments, however, have to end in the
    // file that began them.
    void Run(const std::string& text, const std::string& path, int depth)
    {
        // Tested before the new path is added, so the last entry is the file holding the include
        // that went too deep.
        if (depth > kMaxIncludeDepth)
            Fail(static_cast<int>(files.size()) - 1, 0, "includes nested too deeply");
        const int file = static_cast<int>(files.size());
        files.push_back(path);
        const size_t conditionsAtStart = m_conditions.size();
        size_t pos = 0;
        int line = 1;
        while (pos < text.size()) {
            // One logical line: backslash-newline joins lines.
            std::string lineText;
            const int startLine = line;
            while (pos < text.size()) {
                const char c = text[pos];
                if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\n' || text[pos + 1] == '\r')) {
                    // Steps over the backslash together with its line end: three characters for CR
                    // LF, two for a single one.
                    pos += text[pos + 1] == '\r' && pos + 2 < text.size() && text[pos + 2] == '\n' ? 3 : 2;
                    ++line;
                    // The space keeps the last word of one line from merging with the first word
                    // of the next.
                    lineText += ' ';
                    continue;
                }
                ++pos;
                if (c == '\n') {
                    ++line;
                    break;
                }
                lineText += c;
            }
            HandleLine(lineText, file, startLine, depth);
        }
        if (m_inComment)
            Fail(file, line, "unterminated comment");
        if (m_conditions.size() != conditionsAtStart)
            Fail(m_conditions.back().file, m_conditions.back().line, "#if without #endif");
    }

  private:
    // State of one open #if. taken stays set once a branch has been read, so later #elif and #else
    // branches are skipped. outerActive records whether the surrounding lines are read; when they
    // are not, none of the branches may be.
    struct Condition {
        bool active; // lines are read
        bool taken;  // some branch was already active
        bool outerActive;
        int file;
        int line;
    };
    std::vector<Condition> m_conditions;
    // Bodies are stored with the macros in them already replaced. An empty body is valid and makes
    // the name vanish from the token list.
    std::map<std::string, std::vector<Token>> m_macros;
    bool m_inComment = false;

    bool Active() const { return m_conditions.empty() || m_conditions.back().active; }

    // A "#" inside an open comment is plain text. Directives are handled even in skipped regions,
    // because nested #if and #endif must still be counted. Other skipped lines are dropped
    // untokenized, so odd characters in them raise no error and a comment opened there has no
    // effect.
    void HandleLine(const std::string& text, int file, int line, int depth)
    {
        size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (!m_inComment && i < text.size() && text[i] == '#') {
            Directive(text.substr(i + 1), file, line, depth);
            return;
        }
        if (!Active())
            return;
        std::vector<Token> raw;
        Tokenize(text, file, line, raw);
        for (Token& t : raw)
            Emit(t, tokens, 0);
    }

    // One replacement is enough, as bodies were expanded when they were defined. A macro thus uses
    // the values its names had at its own #define, and a macro that names itself cannot loop.
    void Emit(const Token& t, std::vector<Token>& out, int depth)
    {
        if (t.kind == Kind::Ident) {
            auto it = m_macros.find(t.text);
            if (it != m_macros.end()) {
                for (Token m : it->second) {
                    // The copies take the place of use, so a message points at the line that used
                    // the macro and not at its definition.
                    m.file = t.file;
                    m.line = t.line;
                    out.push_back(m);
                }
                return;
            }
        }
        out.push_back(t);
    }

    // Appends the tokens of one logical line to out without replacing macros, which #ifdef and
    // defined() rely on to see the names themselves. An open comment is remembered in m_inComment
    // and continues on the next line.
    void Tokenize(const std::string& s, int file, int line, std::vector<Token>& out)
    {
        size_t i = 0;
        const size_t n = s.size();
        while (i < n) {
            if (m_inComment) {
                const size_t end = s.find("*/", i);
                if (end == std::string::npos)
                    return;
                m_inComment = false;
                i = end + 2;
                continue;
            }
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (std::isspace(c)) {
                ++i;
            } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
                return;
            } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
                m_inComment = true;
                i += 2;
            } else if (c == '"' || ((c == 'L' || c == 'l') && i + 1 < n && s[i + 1] == '"')) {
                // Steps over the L of a wide string; with or without it the text is kept the same
                // way.
                if (c != '"')
                    ++i;
                out.push_back(ReadString(s, i, file, line));
            } else if (std::isdigit(c)) {
                Token t{Kind::Number, {}, 0, file, line};
                size_t start = i;
                // The limit is tested after each digit, so the 64-bit value cannot overflow
                // however long the number is. 4294967295 passes and 4294967296 fails.
                uint64_t v = 0;
                if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                    i += 2;
                    if (i >= n || !std::isxdigit(static_cast<unsigned char>(s[i])))
                        Fail(file, line, "bad hexadecimal number");
                    while (i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) {
                        const char d = s[i++];
                        v = v * 16 + static_cast<uint64_t>(
                                         std::isdigit(static_cast<unsigned char>(d))
                                             ? d - '0'
                                             : (std::tolower(static_cast<unsigned char>(d)) - 'a' + 10));
                        if (v > 0xFFFFFFFFull)
                            Fail(file, line, "number too large");
                    }
                } else {
                    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) {
                        v = v * 10 + static_cast<uint64_t>(s[i++] - '0');
                        if (v > 0xFFFFFFFFull)
                            Fail(file, line, "number too large");
                    }
                }
                while (i < n && (s[i] == 'L' || s[i] == 'l' || s[i] == 'U' || s[i] == 'u'))
                    ++i;
                // Letters left after the suffix mean this was no number. "12ab" is refused here
                // instead of being read as 12 followed by a word.
                if (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
                    Fail(file, line, "bad number '" + s.substr(start, i + 1 - start) + "'");
                t.value = static_cast<int64_t>(v);
                t.text = s.substr(start, i - start);
                out.push_back(t);
            } else if (std::isalpha(c) || c == '_') {
                const size_t start = i;
                // A dot may be part of a word, so an unquoted file name such as app.ico is one
                // token.
                while (i < n &&
                       (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '.'))
                    ++i;
                out.push_back(Token{Kind::Ident, s.substr(start, i - start), 0, file, line});
            } else {
                static const char* const two[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>"};
                std::string p(1, static_cast<char>(c));
                // Two-character operators replace the single character when both match. Otherwise
                // "<<" would reach Evaluator as two comparisons.
                for (const char* t : two)
                    if (i + 1 < n && s[i] == t[0] && s[i + 1] == t[1])
                        p = t;
                if (p.size() == 1 && std::string_view(",|{}()+-*/~!&^<>%").find(static_cast<char>(c)) ==
                                         std::string_view::npos)
                    Fail(file, line, std::string("unexpected character '") + static_cast<char>(c) + "'");
                i += p.size();
                out.push_back(Token{Kind::Punct, p, 0, file, line});
            }
        }
    }

    // Expects i at the opening quote and leaves it just after the closing one. The line ends the
    // search, so a forgotten quote is reported where the string started and does not swallow the
    // following lines.
    Token ReadString(const std::string& s, size_t& i, int file, int line)
    {
        Token t{Kind::String, {}, 0, file, line};
        ++i; // opening quote
        const size_t n = s.size();
        for (;;) {
            if (i >= n)
                Fail(file, line, "unterminated string");
            const char c = s[i++];
            if (c == '"') {
                // A doubled quote stands for one quote inside the string: "say ""hi""" gives say
                // "hi".
                if (i < n && s[i] == '"') {
                    t.text += '"';
                    ++i;
                    continue;
                }
                return t;
            }
            if (c != '\\') {
                t.text += c;
                continue;
            }
            if (i >= n)
                Fail(file, line, "unterminated string");
            const char e = s[i++];
            switch (e) {
            case 'n':
                t.text += '\n';
                break;
            case 't':
                t.text += '\t';
                break;
            case 'r':
                t.text += '\r';
                break;
            case 'a':
                t.text += '\a';
                break;
            case 'b':
                t.text += '\b';
                break;
            case 'f':
                t.text += '\f';
                break;
            case 'v':
                t.text += '\v';
                break;
            case '\\':
                t.text += '\\';
                break;
            case '"':
                t.text += '"';
                break;
            case '\'':
                t.text += '\'';
                break;
            case '?':
                t.text += '?';
                break;
            case 'x':
            case 'X': {
                uint32_t v = 0;
                int digits = 0;
                // Takes up to four digits, as many as one 16-bit unit holds. A hexadecimal letter
                // right after a shorter code is therefore read as part of it.
                while (digits < 4 && i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) {
                    const char d = s[i++];
                    v = v * 16 +
                        static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(d))
                                                  ? d - '0'
                                                  : std::tolower(static_cast<unsigned char>(d)) - 'a' + 10);
                    ++digits;
                }
                if (digits == 0)
                    Fail(file, line, "\\x without hexadecimal digits");
                AppendUtf8(t.text, v);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    uint32_t v = static_cast<uint32_t>(e - '0');
                    // At most two more digits follow the first: \101 is computed as 1, 8, 65, the
                    // letter A. The result is added as UTF-8, so codes from 128 up take two bytes.
                    for (int k = 0; k < 2 && i < n && s[i] >= '0' && s[i] <= '7'; ++k)
                        v = v * 8 + static_cast<uint32_t>(s[i++] - '0');
                    AppendUtf8(t.text, v);
                } else {
                    // An unknown escape keeps its backslash, so "\d" stays two characters.
                    t.text += '\\';
                    t.text += e;
                }
            }
        }
    }

    // The conditional directives come first and run in skipped regions as well, to keep the stack
    // of conditions in step. The test of Active() after them ends the work for skipped lines, so a
    // skipped #define, #include or #error, or an unknown directive there, does nothing.
    void Directive(const std::string& rest, int file, int line, int depth)
    {
        size_t i = 0;
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < rest.size() && std::isalpha(static_cast<unsigned char>(rest[j])))
            ++j;
        const std::string name = rest.substr(i, j - i);
        const std::string args = rest.substr(j);

        if (name == "if" || name == "ifdef" || name == "ifndef") {
            // Inside a skipped region the expression is not evaluated, so errors in it do not
            // matter. The condition is still pushed, inactive, for its #endif to remove.
            const bool outer = Active();
            bool value = false;
            if (outer) {
                std::vector<Token> raw;
                Tokenize(args, file, line, raw);
                if (name == "if") {
                    value = EvalCondition(raw, file, line);
                } else {
                    if (raw.size() != 1 || raw[0].kind != Kind::Ident)
                        Fail(file, line, "#" + name + " needs one name");
                    // The comparison serves both forms: #ifdef is true when the name is known,
                    // #ifndef when it is not.
                    value = (m_macros.count(raw[0].text) != 0) == (name == "ifdef");
                }
            }
            m_conditions.push_back({outer && value, outer && value, outer, file, line});
        } else if (name == "elif") {
            if (m_conditions.empty())
                Fail(file, line, "#elif without #if");
            Condition& c = m_conditions.back();
            // Evaluated only while no earlier branch was taken. With "#if 1" before it, even a
            // malformed #elif expression is passed over.
            if (c.outerActive && !c.taken) {
                std::vector<Token> raw;
                Tokenize(args, file, line, raw);
                c.active = EvalCondition(raw, file, line);
                c.taken = c.active;
            } else {
                c.active = false;
            }
        } else if (name == "else") {
            if (m_conditions.empty())
                Fail(file, line, "#else without #if");
            Condition& c = m_conditions.back();
            // Reads the last branch if none was taken before. Setting taken next keeps a further
            // #elif from becoming active.
            c.active = c.outerActive && !c.taken;
            c.taken = true;
        } else if (name == "endif") {
            if (m_conditions.empty())
                Fail(file, line, "#endif without #if");
            m_conditions.pop_back();
        } else if (!Active()) {
            return;
        } else if (name == "define") {
            std::vector<Token> raw;
            size_t k = 0;
            while (k < args.size() && (args[k] == ' ' || args[k] == '\t'))
                ++k;
            size_t e = k;
            while (e < args.size() && (std::isalnum(static_cast<unsigned char>(args[e])) || args[e] == '_'))
                ++e;
            const std::string macro = args.substr(k, e - k);
            if (macro.empty() || std::isdigit(static_cast<unsigned char>(macro[0])))
                Fail(file, line, "#define needs a name");
            // Counts as function-like when the bracket touches the name. In "#define A (1)" the
            // space makes it part of the body.
            if (e < args.size() && args[e] == '(')
                return; // function-like macros have no use in resource scripts
            Tokenize(args.substr(e), file, line, raw);
            std::vector<Token> body;
            // Expanded now and not at use, which is what lets Emit replace a name in a single
            // step. Defining a name again replaces its body without complaint, but macros built
            // from the old body keep it.
            for (const Token& t : raw)
                Emit(t, body, 0);
            if (body.size() > kMaxMacroTokens)
                Fail(file, line, "#define " + macro + " is too long");
            m_macros[macro] = body;
        } else if (name == "undef") {
            std::vector<Token> raw;
            Tokenize(args, file, line, raw);
            if (raw.size() == 1 && raw[0].kind == Kind::Ident)
                m_macros.erase(raw[0].text);
        } else if (name == "include") {
            std::string target;
            // Searches the raw text, because a path may hold characters the tokenizer would
            // refuse. Macros are not replaced here, so the name has to be written out.
            size_t k = args.find_first_of("\"<");
            if (k != std::string::npos) {
                const char close = args[k] == '"' ? '"' : '>';
                const size_t end = args.find(close, k + 1);
                if (end != std::string::npos)
                    target = args.substr(k + 1, end - k - 1);
            }
            if (target.empty())
                Fail(file, line, "#include needs a file name");
            // Relative to the file that holds the directive, which need not be the main script.
            const std::string path = Resolve(FolderOf(files[static_cast<size_t>(file)]), target);
            std::string text;
            if (!ReadWholeFile(path, text)) {
                // A well-known Windows header that cannot be read is skipped without error. Names
                // in it that the built-in table knows are resolved there later.
                if (IsSystemHeader(target))
                    return;
                Fail(file, line, "cannot read included file '" + target + "'");
            }
            const bool wasInComment = m_inComment;
            m_inComment = false;
            Run(text, path, depth + 1);
            m_inComment = wasInComment;
        } else if (name == "pragma" || name == "line" || name.empty()) {
            return;
        } else if (name == "error") {
            Fail(file, line, "#error" + args);
        } else {
            Fail(file, line, "unknown directive #" + name);
        }
    }

    bool EvalCondition(const std::vector<Token>& raw, int file, int line);
    friend class Evaluator;

  public:
    const std::map<std::string, std::vector<Token>>& Macros() const { return m_macros; }
    // Sets a macro to one number from outside the script, as if it had been defined before the
    // first line.
    void Define(const std::string& name, int64_t value)
    {
        m_macros[name] = {Token{Kind::Number, std::to_string(value), value, 0, 0}};
    }
};

// Integer expressions over a token list: script values (names from the built-in table) and, for
// #if, comparisons, logic and defined().
class Evaluator
{
  public:
    // Holds references only, so the tokens, position and files must outlive it. pos belongs to the
    // caller and is moved as tokens are read. A null condition means script values; a lexer means
    // #if rules, where defined() works and unknown names count as 0.
    Evaluator(const std::vector<Token>& t, size_t& pos, const std::vector<std::string>& files,
              const Lexer* condition)
        : m_t(t), m_pos(pos), m_files(files), m_condition(condition)
    {
    }

    // Script values stop below the comparisons, so there "<" or "&&" ends the expression and is
    // left for the caller to judge.
    int64_t Expression() { return m_condition ? LogicalOr() : BitOr(); }
    // Bitwise or and above: the operand of NOT and of "|" in a style.
    int64_t Xor() { return BitXor(); }

    // Past the last token this gives a fixed End token, so callers can look ahead without testing
    // the position.
    const Token& Peek() const
    {
        static const Token end;
        return m_pos < m_t.size() ? m_t[m_pos] : end;
    }
    bool IsPunct(const char* p) const { return Peek().kind == Kind::Punct && Peek().text == p; }

    [[noreturn]] void Fail(const std::string& message) const { FailAt(m_pos, message); }
    // At the token just read.
    [[noreturn]] void FailBefore(const std::string& message) const { FailAt(m_pos ? m_pos - 1 : 0, message); }
    [[noreturn]] void FailAt(size_t pos, const std::string& message) const
    {
        const Token& t = pos < m_t.size() ? m_t[pos] : (m_t.empty() ? Peek() : m_t.back());
        throw ParseError{m_files.empty() ? std::string() : m_files[static_cast<size_t>(t.file)], t.line,
                         message};
    }

  private:
    const std::vector<Token>& m_t;
    size_t& m_pos;
    const std::vector<std::string>& m_files;
    const Lexer* m_condition;
    int m_depth = 0;

    bool Accept(const char* p)
    {
        if (IsPunct(p)) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Uses bitwise operators on truth values on purpose, here and in LogicalAnd. The right side
    // must be parsed even when the left has settled the result, or its tokens would remain unread
    // and be reported as unexpected.
    int64_t LogicalOr()
    {
        int64_t v = LogicalAnd();
        while (Accept("||"))
            v = (LogicalAnd() != 0) | (v != 0);
        return v;
    }
    int64_t LogicalAnd()
    {
        int64_t v = Compare();
        while (Accept("&&"))
            v = (Compare() != 0) & (v != 0);
        return v;
    }
    // The six comparisons share one level and apply from left to right with results 0 or 1, so 3 >
    // 2 > 1 becomes 1 > 1, which is 0.
    int64_t Compare()
    {
        int64_t v = BitOr();
        for (;;) {
            if (Accept("=="))
                v = v == BitOr();
            else if (Accept("!="))
                v = v != BitOr();
            else if (Accept("<="))
                v = v <= BitOr();
            else if (Accept(">="))
                v = v >= BitOr();
            else if (Accept("<"))
                v = v < BitOr();
            else if (Accept(">"))
                v = v > BitOr();
            else
                return v;
        }
    }
    int64_t BitOr()
    {
        int64_t v = BitXor();
        while (Accept("|"))
            v |= BitXor();
        return v;
    }
    int64_t BitXor()
    {
        int64_t v = BitAnd();
        while (Accept("^"))
            v ^= BitAnd();
        return v;
    }
    int64_t BitAnd()
    {
        int64_t v = Shift();
        while (Accept("&"))
            v &= Shift();
        return v;
    }
    int64_t Shift()
    {
        int64_t v = Add();
        for (;;) {
            if (Accept("<<")) {
                const int64_t s = Add();
                // Counts outside 0 to 31 give 0. The shift is done on an unsigned value, because
                // shifting a negative one to the left is not defined in older C++.
                v = s >= 0 && s < 32 ? static_cast<int64_t>(static_cast<uint64_t>(v) << s) : 0;
            } else if (Accept(">>")) {
                const int64_t s = Add();
                v = s >= 0 && s < 32 ? v >> s : 0;
            } else {
                return v;
            }
        }
    }
    int64_t Add()
    {
        int64_t v = Mul();
        for (;;) {
            if (Accept("+"))
                v = Wrap(v + Mul());
            else if (Accept("-"))
                v = Wrap(v - Mul());
            else
                return v;
        }
    }
    int64_t Mul()
    {
        int64_t v = Unary();
        for (;;) {
            if (Accept("*")) {
                v = Wrap(v * Unary());
            } else if (IsPunct("/") || IsPunct("%")) {
                const bool mod = Peek().text == "%";
                ++m_pos;
                const int64_t d = Unary();
                if (d == 0)
                    FailBefore("division by zero");
                // Computed in 64 bits before wrapping, so the lowest 32-bit value divided by -1
                // does not trap; it wraps back to itself.
                v = Wrap(mod ? v % d : v / d);
            } else {
                return v;
            }
        }
    }
    // Reduces to a signed 32-bit value: 0xFFFFFFFF becomes -1 and 0x80000000 becomes -2147483648.
    // Styles get their bits back when callers cast to DWORD, while id checks see such values as
    // negative and refuse them.
    static int64_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
    int64_t Unary()
    {
        // Brackets and chained signs both pass through here, so this one count bounds the
        // recursion and with it the stack. After an error the count is not restored, since the
        // throw ends the whole parse.
        if (++m_depth > 200)
            Fail("expression nested too deeply");
        int64_t v;
        if (Accept("-"))
            v = Wrap(-Unary());
        else if (Accept("+"))
            v = Unary();
        else if (Accept("~"))
            v = Wrap(~Unary());
        else if (Accept("!"))
            v = !Unary();
        else
            v = Primary();
        --m_depth;
        return v;
    }
    int64_t Primary()
    {
        const Token& t = Peek();
        if (Accept("(")) {
            const int64_t v = Expression();
            if (!Accept(")"))
                Fail("')' expected");
            return v;
        }
        if (t.kind == Kind::Number) {
            ++m_pos;
            return Wrap(t.value);
        }
        if (t.kind == Kind::Ident) {
            if (m_condition && t.text == "defined") {
                ++m_pos;
                const bool paren = Accept("(");
                if (Peek().kind != Kind::Ident)
                    Fail("defined needs a name");
                // Looks at macros alone; a name known just to the built-in table is not defined in
                // this sense.
                const bool d = m_condition->Macros().count(Peek().text) != 0;
                ++m_pos;
                if (paren && !Accept(")"))
                    Fail("')' expected");
                return d;
            }
            int64_t v = 0;
            // Macros were replaced before this point, so a script's own #define wins over the
            // built-in value of the same name.
            if (res::BuiltinValue(t.text, v)) {
                ++m_pos;
                return Wrap(v);
            }
            // In a condition an unknown name counts as 0, as in C. In script values it is an
            // error, which catches misspelt ids.
            if (m_condition) {
                ++m_pos;
                return 0;
            }
            Fail("unknown name '" + t.text + "'");
        }
        if (t.kind == Kind::End)
            Fail("unexpected end of file in an expression");
        Fail("number expected, found '" + t.text + "'");
    }
};

bool Lexer::EvalCondition(const std::vector<Token>& raw, int file, int line)
{
    if (raw.empty())
        Fail(file, line, "#if needs an expression");
    // defined() must see names before they are replaced by their values.
    std::vector<Token> expanded;
    // Copies the word defined, a bracket after it and the next token unchanged, and expands the
    // rest. With "#define A 5", defined(A) would otherwise turn into defined(5) and fail for want
    // of a name.
    for (size_t k = 0; k < raw.size(); ++k) {
        if (raw[k].kind == Kind::Ident && raw[k].text == "defined") {
            expanded.push_back(raw[k]);
            if (k + 1 < raw.size() && raw[k + 1].text == "(") {
                expanded.push_back(raw[++k]);
            }
            if (k + 1 < raw.size())
                expanded.push_back(raw[++k]);
            continue;
        }
        Emit(raw[k], expanded, 0);
    }
    size_t pos = 0;
    Evaluator e(expanded, pos, files, this);
    const int64_t v = e.Expression();
    // Anything left over means the expression ended early, as in "#if 1 2".
    if (pos != expanded.size())
        Fail(file, line, "unexpected '" + expanded[pos].text + "' in #if");
    return v != 0;
}

bool IsWord(const Token& t, const char* w)
{
    return t.kind == Kind::Ident && t.text == w;
}
// Braces and the words are interchangeable, so a block opened with BEGIN may also be closed with a
// brace.
bool IsOpen(const Token& t)
{
    return (t.kind == Kind::Punct && t.text == "{") || IsWord(t, "BEGIN");
}
bool IsClose(const Token& t)
{
    return (t.kind == Kind::Punct && t.text == "}") || IsWord(t, "END");
}

// These words are accepted and dropped. The comparison is exact, so they must be in upper case.
bool IsMemoryOption(const Token& t)
{
    static const char* const options[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                          "PURE",    "IMPURE",     "SHARED", "NONSHARED"};
    return t.kind == Kind::Ident &&
           std::any_of(std::begin(options), std::end(options), [&](const char* o) { return t.text == o; });
}

// What a control keyword stands for: its window class, the style bits added to kChildVisible, and
// whether its statement begins with a text before the id.
struct ControlKind {
    const char* keyword;
    const char* className;
    DWORD style;
    bool hasText;
};

const ControlKind kControls[] = {
    {"LTEXT", "Static", 0x0 | WS_GROUP_, true},
    {"RTEXT", "Static", 0x2 | WS_GROUP_, true},
    {"CTEXT", "Static", 0x1 | WS_GROUP_, true},
    {"PUSHBUTTON", "Button", 0x0 | WS_TABSTOP_, true},
    {"DEFPUSHBUTTON", "Button", 0x1 | WS_TABSTOP_, true},
    {"CHECKBOX", "Button", 0x2 | WS_TABSTOP_, true},
    {"AUTOCHECKBOX", "Button", 0x3 | WS_TABSTOP_, true},
    {"RADIOBUTTON", "Button", 0x4 | WS_TABSTOP_, true},
    {"AUTORADIOBUTTON", "Button", 0x9 | WS_TABSTOP_, true},
    {"STATE3", "Button", 0x5 | WS_TABSTOP_, true},
    {"AUTO3STATE", "Button", 0x6 | WS_TABSTOP_, true},
    {"GROUPBOX", "Button", 0x7, true},
    {"PUSHBOX", "Button", 0xA | WS_TABSTOP_, true},
    {"EDITTEXT", "Edit", 0x0 | WS_BORDER_ | WS_TABSTOP_, false},
    {"COMBOBOX", "ComboBox", 0x1 | WS_TABSTOP_, false},
    {"LISTBOX", "ListBox", 0x1 | WS_BORDER_, false},
    {"SCROLLBAR", "ScrollBar", 0x0, false},
    {"ICON", "Static", 0x3, true},
};

// Recursive descent over the finished token list, with one method per statement. m_eval holds a
// reference to m_pos, so reading a value moves the parser too, and m_pos must not be copied
// elsewhere and put back later. The token list does not change meanwhile, so references to tokens
// stay valid after moving on.
class Parser
{
  public:
    Parser(const std::vector<Token>& tokens, const std::vector<std::string>& files, ResourceSet& out)
        : m_t(tokens), m_files(files), m_out(out), m_eval(tokens, m_pos, files, nullptr)
    {
    }

    void Run()
    {
        while (Peek().kind != Kind::End)
            Statement();
    }

  private:
    const std::vector<Token>& m_t;
    const std::vector<std::string>& m_files;
    ResourceSet& m_out;
    size_t m_pos = 0;
    Evaluator m_eval;

    const Token& Peek() const { return m_eval.Peek(); }
    // Gives the current token and moves past it. The end token is not consumed but reported, so
    // loops built on this stop at the end of the script.
    const Token& Next()
    {
        const Token& t = Peek();
        if (t.kind == Kind::End)
            Fail("unexpected end of file");
        ++m_pos;
        return t;
    }
    // Points at the token about to be read. FailBefore points at the one just read, for values
    // found wrong after they were consumed.
    [[noreturn]] void Fail(const std::string& message) const { m_eval.Fail(message); }
    [[noreturn]] void FailBefore(const std::string& message) const { m_eval.FailBefore(message); }
    bool AcceptComma()
    {
        if (m_eval.IsPunct(",")) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void Comma()
    {
        if (!AcceptComma())
            Fail("',' expected" + Found());
    }
    std::string Found() const
    {
        const Token& t = Peek();
        return t.kind == Kind::End ? ", found the end of the file" : ", found '" + t.text + "'";
    }
    int64_t Value() { return m_eval.Expression(); }
    std::string String()
    {
        if (Peek().kind != Kind::String)
            Fail("string expected" + Found());
        return Next().text;
    }
    void Open()
    {
        if (!IsOpen(Peek()))
            Fail("BEGIN or '{' expected" + Found());
        ++m_pos;
    }
    // Running out of tokens is an error here, so the loops that call this until it returns true
    // cannot run past the end of the script.
    bool AcceptClose()
    {
        if (Peek().kind == Kind::End)
            Fail("END or '}' missing");
        if (IsClose(Peek())) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // A quoted name is text even if it looks like a number. A bare word is text unless the
    // built-in table knows it; words defined as macros have become numbers by now. What remains is
    // an expression that must fit 16 bits. Text is stored in upper case so that later lookups can
    // ignore case.
    ResName Name()
    {
        const Token& t = Peek();
        ResName n;
        if (t.kind == Kind::String) {
            n.isNumber = false;
            n.text = Upper(Next().text);
            return n;
        }
        int64_t v = 0;
        if (t.kind == Kind::Ident && !res::BuiltinValue(t.text, v)) {
            n.isNumber = false;
            n.text = Upper(Next().text);
            return n;
        }
        v = Value();
        if (v < 0 || v > 0xFFFF)
            FailBefore("resource id out of range");
        n.number = static_cast<int32_t>(v);
        return n;
    }

    // "a | b | NOT c" applied in order over a starting value.
    DWORD Style(DWORD start)
    {
        // Xor() stops at "|", which leaves this loop to see a NOT after each bar. From 0x50000000,
        // "NOT 0x10000000 | 0x1" clears one bit, then sets another, and gives 0x40000001.
        DWORD v = start;
        for (;;) {
            if (IsWord(Peek(), "NOT")) {
                ++m_pos;
                v &= ~static_cast<DWORD>(m_eval.Xor());
            } else {
                v |= static_cast<DWORD>(m_eval.Xor());
            }
            if (!m_eval.IsPunct("|"))
                return v;
            ++m_pos;
        }
    }

    void SkipMemoryOptions()
    {
        while (IsMemoryOption(Peek()))
            ++m_pos;
    }

    // LANGUAGE, CHARACTERISTICS and VERSION carry nothing we keep.
    bool OptionalStatement()
    {
        if (IsWord(Peek(), "LANGUAGE")) {
            ++m_pos;
            Value();
            Comma();
            Value();
            return true;
        }
        if (IsWord(Peek(), "CHARACTERISTICS") || IsWord(Peek(), "VERSION")) {
            ++m_pos;
            Value();
            return true;
        }
        return false;
    }

    // Skips what stands before the block, then the block with those nested in it. Nothing inside
    // is checked except that the openings and closings balance.
    void SkipBlock()
    {
        while (!IsOpen(Peek()))
            Next();
        int level = 0;
        do {
            const Token& t = Next();
            if (IsOpen(t))
                ++level;
            else if (IsClose(t))
                --level;
        } while (level > 0);
    }

    // Tells statements apart by their first words. After the unnamed ones comes a name and then
    // the type, which decides the method. A quoted type, or an unknown bare word followed by a
    // quoted file name, is taken as a type of the script's own.
    void Statement()
    {
        if (OptionalStatement())
            return;
        if (IsWord(Peek(), "STRINGTABLE")) {
            ++m_pos;
            StringTable();
            return;
        }
        const Token& first = Peek();
        if (first.kind == Kind::Punct)
            Fail("resource name expected" + Found());
        ResName name = Name();
        const Token& type = Peek();
        if (type.kind == Kind::String) {
            ++m_pos;
            UserFile(std::move(name), type.text);
            return;
        }
        if (type.kind != Kind::Ident)
            Fail("resource type expected" + Found());
        const std::string kind = Next().text;
        if (kind == "DIALOG" || kind == "DIALOGEX") {
            Dialog(std::move(name), kind == "DIALOGEX");
        } else if (kind == "MENU" || kind == "MENUEX") {
            Menu(std::move(name), kind == "MENUEX");
        } else if (kind == "ACCELERATORS") {
            Accelerators(std::move(name));
        } else if (kind == "ICON" || kind == "BITMAP" || kind == "CURSOR") {
            File(std::move(name), kind == "ICON" ? 14 : kind == "BITMAP" ? 2 : 12);
        } else if (kind == "TOOLBAR") {
            ToolBar(std::move(name));
        } else if (kind == "VERSIONINFO" || kind == "TEXTINCLUDE" || kind == "DESIGNINFO" ||
                   kind == "GUIDELINES") {
            SkipBlock();
        } else if (Peek().kind == Kind::String && !IsNumberedType(kind)) {
            UserFile(std::move(name), kind);
        } else {
            // Steps back so that the message points at the type word and not at what follows it.
            --m_pos;
            Fail("resource type '" + kind + "' is not supported");
        }
    }

    void StringTable()
    {
        SkipMemoryOptions();
        while (OptionalStatement()) {
        }
        Open();
        while (!AcceptClose()) {
            const int64_t id = Value();
            if (id < 0 || id > 0xFFFF)
                FailBefore("string id out of range");
            // The comma between id and text is optional in scripts.
            AcceptComma();
            std::string text = String();
            // Looks through the strings of earlier tables too, since they all share one set of
            // ids.
            for (auto& e : m_out.strings)
                if (e.id == static_cast<UINT>(id))
                    FailBefore("string id " + std::to_string(id) + " is defined twice");
            m_out.strings.push_back({static_cast<UINT>(id), std::move(text)});
        }
    }

    // Reads position and size, then the optional statements in whatever order they come, then the
    // controls. A repeated statement replaces what the earlier one set. The dialog is added once
    // its block is closed, so a partly read one does not enter the set.
    void Dialog(ResName name, bool extended)
    {
        DialogTemplate d;
        d.name = std::move(name);
        d.extended = extended;
        SkipMemoryOptions();
        d.x = static_cast<int32_t>(Value());
        Comma();
        d.y = static_cast<int32_t>(Value());
        Comma();
        d.cx = static_cast<int32_t>(Value());
        Comma();
        d.cy = static_cast<int32_t>(Value());
        // In a plain DIALOG a comma here is left unread and fails as an unexpected statement.
        if (extended && AcceptComma())
            d.helpId = static_cast<DWORD>(Value());
        bool styleSet = false;
        for (;;) {
            if (OptionalStatement())
                continue;
            const Token& t = Peek();
            if (IsOpen(t))
                break;
            if (IsWord(t, "STYLE")) {
                ++m_pos;
                d.style = Style(0);
                styleSet = true;
            } else if (IsWord(t, "EXSTYLE")) {
                ++m_pos;
                d.exStyle = Style(0);
            } else if (IsWord(t, "CAPTION")) {
                ++m_pos;
                d.caption = String();
            } else if (IsWord(t, "FONT")) {
                ++m_pos;
                d.fontSize = static_cast<int32_t>(Value());
                Comma();
                d.fontName = String();
                // Weight, italic and character set may be left off from the end. Those missing
                // keep the template's defaults of 0, false and 1.
                if (AcceptComma()) {
                    d.fontWeight = static_cast<int32_t>(Value());
                    if (AcceptComma()) {
                        d.fontItalic = Value() != 0;
                        if (AcceptComma())
                            d.fontCharset = static_cast<int32_t>(Value());
                    }
                }
            } else if (IsWord(t, "MENU")) {
                ++m_pos;
                d.menu = Name();
            } else if (IsWord(t, "CLASS")) {
                ++m_pos;
                d.windowClass = Name();
            } else {
                Fail("dialog statement expected" + Found());
            }
        }
        // The default applies just when no STYLE was given; a STYLE of 0 counts as given.
        if (!styleSet)
            d.style = WS_POPUP_ | WS_BORDER_ | WS_SYSMENU_;
        // Added after the loop because CAPTION and FONT may stand before STYLE, which would
        // overwrite the bits. For the same reason a NOT in STYLE cannot take them away.
        if (!d.caption.empty())
            d.style |= WS_CAPTION_;
        if (!d.fontName.empty())
            d.style |= DS_SETFONT_;
        Open();
        while (!AcceptClose())
            d.controls.push_back(Control());
        m_out.dialogs.push_back(std::move(d));
    }

    // A text may be a string, a resource number or a bare word. A number is stored as "#101" to
    // tell it from ordinary text, and a word without a known value is kept as it is written.
    std::string ControlText()
    {
        const Token& t = Peek();
        if (t.kind == Kind::String)
            return Next().text;
        int64_t v = 0;
        if (t.kind == Kind::Ident && !res::BuiltinValue(t.text, v))
            return Next().text;
        return "#" + std::to_string(Value());
    }

    // Handles the general CONTROL statement, which gives class and style itself, and the short
    // forms whose defaults come from kControls. The order of the fields differs: CONTROL has its
    // style before the rectangle, while the short forms may have it after.
    DialogControl Control()
    {
        DialogControl c;
        const Token& t = Peek();
        if (t.kind != Kind::Ident)
            Fail("control statement expected" + Found());
        const std::string keyword = t.text;
        ++m_pos;
        if (keyword == "CONTROL") {
            c.text = ControlText();
            Comma();
            c.id = static_cast<int32_t>(Value());
            Comma();
            // A quoted class is kept as written, for classes of the program's own. A bare word has
            // to be one of the standard six, in either case, and is stored in the spelling used
            // here.
            if (Peek().kind == Kind::String) {
                c.className = Next().text;
            } else if (Peek().kind == Kind::Ident) {
                static const char* const classes[] = {"Button",  "Edit",      "Static",
                                                      "ListBox", "ScrollBar", "ComboBox"};
                const std::string word = Upper(Next().text);
                for (const char* k : classes)
                    if (Upper(k) == word)
                        c.className = k;
                if (c.className.empty())
                    FailBefore("unknown control class '" + word + "'");
            } else {
                Fail("control class expected" + Found());
            }
            Comma();
            c.style = Style(kChildVisible);
            Comma();
            Rect(c, true);
            if (AcceptComma()) {
                c.exStyle = Style(0);
                if (AcceptComma())
                    c.helpId = static_cast<DWORD>(Value());
            }
        } else {
            const ControlKind* kind = nullptr;
            for (const ControlKind& k : kControls)
                if (keyword == k.keyword)
                    kind = &k;
            if (!kind) {
                --m_pos;
                Fail("control statement '" + keyword + "' is not supported");
            }
            c.className = kind->className;
            if (kind->hasText) {
                c.text = ControlText();
                Comma();
            }
            c.id = static_cast<int32_t>(Value());
            Comma();
            Rect(c, keyword != "ICON");
            // The defaults are set before the optional style is read, so a script's style adds to
            // them and NOT removes from them.
            c.style = kChildVisible | kind->style;
            if (AcceptComma()) {
                // A combo box's kind given in the style replaces the default simple one, so that
                // CBS_DROPDOWN stays an editable drop-down and does not become a list (1 | 2).
                const bool combo = keyword == "COMBOBOX";
                c.style = Style(combo ? c.style & ~DWORD{0x3} : c.style);
                // The style named no kind, for instance when it gave just scroll or sort bits, so
                // the simple kind cleared above is put back.
                if (combo && (c.style & 0x3) == 0)
                    c.style |= 0x1;
                if (AcceptComma()) {
                    c.exStyle = Style(0);
                    if (AcceptComma())
                        c.helpId = static_cast<DWORD>(Value());
                }
            }
        }
        // Creation data after a control is read past and not kept.
        if (IsOpen(Peek()))
            SkipBlock();
        return c;
    }

    // Without sizeRequired the rectangle may end after y, and the size stays 0. Once a comma
    // follows, both width and height have to be given.
    void Rect(DialogControl& c, bool sizeRequired)
    {
        c.x = static_cast<int32_t>(Value());
        Comma();
        c.y = static_cast<int32_t>(Value());
        if (!sizeRequired) {
            // ICON: the size may be left out.
            if (!AcceptComma())
                return;
        } else {
            Comma();
        }
        c.cx = static_cast<int32_t>(Value());
        Comma();
        c.cy = static_cast<int32_t>(Value());
    }

    void Menu(ResName name, bool extended)
    {
        MenuTemplate m;
        m.name = std::move(name);
        m.extended = extended;
        SkipMemoryOptions();
        while (OptionalStatement()) {
        }
        MenuItems(m.items, extended, 0);
        m_out.menus.push_back(std::move(m));
    }

    // Collects option words with or without commas between them. A word that is no option ends the
    // list, but after a comma it is an error, so a trailing comma is refused.
    UINT MenuOptions()
    {
        UINT flags = 0;
        for (;;) {
            const bool comma = AcceptComma();
            const Token& t = Peek();
            UINT f = 0;
            if (IsWord(t, "CHECKED"))
                f = MF_CHECKED_FLAG;
            else if (IsWord(t, "GRAYED"))
                f = MF_GRAYED_FLAG;
            else if (IsWord(t, "INACTIVE"))
                f = MF_DISABLED_FLAG;
            else if (IsWord(t, "MENUBARBREAK"))
                f = MF_MENUBARBREAK_FLAG;
            else if (IsWord(t, "MENUBREAK"))
                f = MF_MENUBREAK_FLAG;
            else if (IsWord(t, "HELP"))
                f = MF_HELP_FLAG;
            else if (comma)
                Fail("menu option expected" + Found());
            else
                return flags;
            ++m_pos;
            flags |= f;
        }
    }

    // Reads one block of items and calls itself for each popup, so the nesting in the script
    // becomes the nesting of children. The depth limit bounds that recursion.
    void MenuItems(std::vector<MenuItem>& items, bool extended, int depth)
    {
        if (depth > 64)
            Fail("menus nested too deeply");
        Open();
        while (!AcceptClose()) {
            MenuItem item;
            const Token& t = Peek();
            if (IsWord(t, "MENUITEM")) {
                ++m_pos;
                if (IsWord(Peek(), "SEPARATOR")) {
                    ++m_pos;
                    // The bit is the same in the plain and the extended form, so both fields are
                    // filled and readers of either see a separator.
                    item.flags = MF_SEPARATOR_FLAG;
                    item.type = MF_SEPARATOR_FLAG;
                } else if (extended) {
                    item.text = String();
                    ExtendedFields(item, false);
                } else {
                    item.text = String();
                    Comma();
                    item.id = static_cast<int32_t>(Value());
                    item.flags = MenuOptions();
                }
            } else if (IsWord(t, "POPUP")) {
                ++m_pos;
                item.text = String();
                if (extended)
                    ExtendedFields(item, true);
                else
                    item.flags = MenuOptions();
                // Added last, because both ways of reading the options assign flags as a whole.
                item.flags |= MF_POPUP_FLAG;
                MenuItems(item.children, extended, depth + 1);
            } else {
                Fail("MENUITEM or POPUP expected" + Found());
            }
            items.push_back(std::move(item));
        }
    }

    // Fields are optional from the end, and one in the middle may be left empty. After the text,
    // ", , , 3" leaves id and type at 0 and sets state to 3. A fourth field, the help id, is read
    // for popups alone.
    void ExtendedFields(MenuItem& item, bool popup)
    {
        if (AcceptComma()) {
            if (!m_eval.IsPunct(","))
                item.id = static_cast<int32_t>(Value());
            if (AcceptComma()) {
                if (!m_eval.IsPunct(","))
                    item.type = Style(0);
                if (AcceptComma()) {
                    if (!m_eval.IsPunct(","))
                        item.state = Style(0);
                    if (popup && AcceptComma())
                        item.helpId = static_cast<DWORD>(Value());
                }
            }
        }
        // Type and state bits are joined, so code that looks at flags alone sees extended items
        // too.
        item.flags = item.type | item.state;
    }

    void Accelerators(ResName name)
    {
        AcceleratorTable table;
        table.name = std::move(name);
        SkipMemoryOptions();
        while (OptionalStatement()) {
        }
        Open();
        while (!AcceptClose()) {
            // Some errors show only after the options are read. The remembered position lets their
            // messages point at the key that began the entry.
            const size_t entry = m_pos;
            bool control = false;
            int64_t key = 0;
            std::string text;
            bool quoted = false;
            if (Peek().kind == Kind::String) {
                quoted = true;
                text = Next().text;
                if (text.size() == 2 && text[0] == '^') {
                    // "^C" is 67 - 64, which is 3. The allowed range from @ to _ gives the control
                    // codes 0 to 31.
                    const int c = std::toupper(static_cast<unsigned char>(text[1]));
                    if (c < '@' || c > '_')
                        FailBefore("bad control character \"" + text + "\"");
                    key = c - 0x40;
                    control = true;
                } else if (text.size() == 1) {
                    key = static_cast<unsigned char>(text[0]);
                } else {
                    FailBefore("accelerator key must be one character");
                }
            } else {
                key = Value();
            }
            Comma();
            const int64_t cmd = Value();
            BYTE flags = 0;
            bool ascii = false;
            for (;;) {
                const bool comma = AcceptComma();
                const Token& t = Peek();
                if (IsWord(t, "VIRTKEY"))
                    flags |= FVIRTKEY;
                else if (IsWord(t, "ASCII"))
                    ascii = true;
                else if (IsWord(t, "NOINVERT"))
                    flags |= FNOINVERT;
                else if (IsWord(t, "ALT"))
                    flags |= FALT;
                else if (IsWord(t, "SHIFT"))
                    flags |= FSHIFT;
                else if (IsWord(t, "CONTROL"))
                    flags |= FCONTROL;
                else if (comma)
                    Fail("accelerator option expected" + Found());
                else
                    break;
                ++m_pos;
            }
            // ASCII is the default and sets no flag of its own, so a separate variable is needed
            // to notice the contradiction.
            if (ascii && (flags & FVIRTKEY))
                m_eval.FailAt(entry, "accelerator is both ASCII and VIRTKEY");
            if (control && (flags & FVIRTKEY))
                m_eval.FailAt(entry, "a \"^\" accelerator cannot be VIRTKEY");
            // Virtual key codes of letters equal their capitals, so "s" with VIRTKEY becomes 83. A
            // key given as a number is left as it is.
            if ((flags & FVIRTKEY) && quoted)
                key = std::toupper(static_cast<int>(key));
            // A command may be written as a negative 16-bit number; the cast below stores -1 as
            // 0xFFFF.
            if (key < 0 || key > 0xFFFF || cmd < -0x8000 || cmd > 0xFFFF)
                m_eval.FailAt(entry, "accelerator value out of range");
            table.entries.push_back(ACCEL{flags, static_cast<WORD>(key), static_cast<WORD>(cmd)});
        }
        m_out.accelerators.push_back(std::move(table));
    }

    // Writes the low byte first, whatever the byte order of the machine: 0x0110 becomes 10 01.
    static void AppendWord(std::string& out, int64_t v)
    {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }

    // Kept in the binary form Windows gives RT_TOOLBAR: version 1, width, height, count, then
    // the button ids (0 for a separator).
    void ToolBar(ResName name)
    {
        SkipMemoryOptions();
        const int64_t cx = Value();
        if (cx <= 0 || cx > 0xFFFF)
            FailBefore("button width out of range");
        Comma();
        const int64_t cy = Value();
        if (cy <= 0 || cy > 0xFFFF)
            FailBefore("button height out of range");
        while (OptionalStatement()) {
        }
        std::vector<int64_t> ids;
        Open();
        while (!AcceptClose()) {
            if (IsWord(Peek(), "SEPARATOR")) {
                ++m_pos;
                ids.push_back(0);
            } else if (IsWord(Peek(), "BUTTON")) {
                ++m_pos;
                const int64_t id = Value();
                // An id of 0 would read back as a separator in the binary form, so a button may
                // not have it.
                if (id <= 0 || id > 0xFFFF)
                    FailBefore("button id out of range");
                ids.push_back(id);
            } else {
                Fail("BUTTON or SEPARATOR expected" + Found());
            }
            // The count is stored in one WORD, so more entries than this could not be described.
            if (ids.size() > 0xFFFF)
                FailBefore("too many buttons");
        }
        for (const ResourceFile& f : m_out.files)
            if (f.type == kToolBarType && SameName(f.name, name))
                FailBefore("the toolbar is defined twice");
        ResourceFile f;
        f.type = kToolBarType;
        f.name = std::move(name);
        AppendWord(f.bytes, 1);
        AppendWord(f.bytes, cx);
        AppendWord(f.bytes, cy);
        // Separators are counted as well. Three buttons and one separator give 4, and 8 + 4 * 2 =
        // 16 bytes in all.
        AppendWord(f.bytes, static_cast<int64_t>(ids.size()));
        for (int64_t id : ids)
            AppendWord(f.bytes, id);
        m_out.files.push_back(std::move(f));
    }

    // Plain comparison is enough, since Name() has already put text names into upper case.
    static bool SameName(const ResName& a, const ResName& b)
    {
        return a.isNumber == b.isNumber && (a.isNumber ? a.number == b.number : a.text == b.text);
    }

    // Windows' numbered types that are not read here; taking them as named types would hide them.
    static bool IsNumberedType(const std::string& kind)
    {
        static const char* const numbered[] = {"RCDATA",    "MESSAGETABLE", "FONT",     "FONTDIR",
                                               "HTML",      "MANIFEST",     "PLUGPLAY", "VXD",
                                               "ANICURSOR", "ANIICON",      "DLGINIT"};
        for (const char* n : numbered)
            if (kind == n)
                return true;
        return false;
    }

    // A resource of a type the script names ("282 REGISTRY \"x.rgs\""): the file's bytes as they are.
    void UserFile(ResName name, const std::string& typeName)
    {
        if (typeName.empty())
            FailBefore("resource type name is empty");
        const std::string type = Upper(typeName);
        for (const ResourceFile& f : m_out.files)
            if (f.typeName == type && SameName(f.name, name))
                FailBefore("the " + type + " resource is defined twice");
        File(std::move(name), 0, type);
    }

    // Reads the named file whole into the set. The path is resolved against the folder of the
    // script file where the name stands, so an included script refers to files beside itself.
    void File(ResName name, WORD type, std::string typeName = std::string())
    {
        SkipMemoryOptions();
        const Token& t = Peek();
        if (t.kind != Kind::String && t.kind != Kind::Ident)
            Fail("file name expected" + Found());
        const std::string fileName = Next().text;
        const std::string& script = m_files[static_cast<size_t>(t.file)];
        ResourceFile f;
        f.type = type;
        f.typeName = std::move(typeName);
        f.name = std::move(name);
        if (!ReadWholeFile(Resolve(FolderOf(script), fileName), f.bytes)) {
            // Steps back so that the message points at the file name.
            --m_pos;
            Fail("cannot read '" + fileName + "'");
        }
        m_out.inputs.push_back(Resolve(FolderOf(script), fileName));
        m_out.files.push_back(std::move(f));
    }
};

} // namespace

bool ParseResourceScript(const std::string& text, const std::string& scriptPath, ResourceSet& out,
                         std::string& error)
{
    // Cleared first, so nothing of an earlier parse remains in the result.
    out = ResourceSet();
    Lexer lexer;
    try {
        // Resource compilers define this name, and headers shared with C code test it to hide what
        // a script cannot read.
        lexer.Define("RC_INVOKED", 1);
        lexer.Run(text, scriptPath, 0);
        lexer.tokens.push_back(
            Token{Kind::End, {}, 0, 0, lexer.tokens.empty() ? 1 : lexer.tokens.back().line});
        // The closing token takes the file of the last real one, so a message about a missing END
        // names the file where the text stopped.
        lexer.tokens.back().file = lexer.tokens.size() > 1 ? lexer.tokens[lexer.tokens.size() - 2].file : 0;
        // Assigned before parsing, because the parser appends the icons, bitmaps and other files
        // it reads.
        out.inputs = lexer.files;
        Parser parser(lexer.tokens, lexer.files, out);
        parser.Run();
    } catch (const ParseError& e) {
        error = e.file + ":" + std::to_string(e.line) + ": " + e.message;
        out = ResourceSet();
        return false;
    } catch (const std::bad_alloc&) {
        // There is no token to blame for this, so the message names the script without a line.
        error = scriptPath + ": out of memory";
        out = ResourceSet();
        return false;
    }
    return true;
}

// An unreadable script fails before parsing starts, and out is then left as the caller passed it.
// Otherwise this behaves like ParseResourceScript on the file's text.
bool ParseResourceFile(const std::string& scriptPath, ResourceSet& out, std::string& error)
{
    std::string text;
    if (!ReadWholeFile(scriptPath, text)) {
        error = scriptPath + ": cannot read the file";
        return false;
    }
    return ParseResourceScript(text, scriptPath, out, error);
}

} // namespace lw
