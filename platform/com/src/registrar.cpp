/*
 * Runs registrar scripts, which describe registry keys and values as nested blocks, to register or
 * unregister a component. Lexer turns the text into tokens and fills in %NAME% replacements,
 * Parser builds a tree of Root, Key and Value from them, and Register or Unregister walks that
 * tree. The whole script is parsed before the registry is touched, so a syntax error changes
 * nothing. Inside, failures travel as exceptions, ScriptError for the text and WriteError for the
 * registry, and RunRegistrarScript turns them into HRESULTs.
 */
#include "com/registrar.h"

#include "com/errorinfo.h"

#include "win32/error.h"
#include "win32/registry.h"

#include <cctype>
#include <optional>

namespace lw
{

namespace
{

// Deeper nesting than any real script; keeps hostile input from exhausting the stack.
constexpr int kMaxDepth = 32;

// Thrown by Lexer and Parser; line counts from 1 and ends up in the message given to the caller.
struct ScriptError {
    int line;
    std::string message;
};

struct Token {
    std::string text;
    // Quoted or made from a replacement: always a name or text, never a keyword or a brace.
    bool literal = false;
    int line = 0;
};

bool SameWord(std::string_view a, std::string_view b)
{
    // Comparing lengths first keeps the loop within both views, which need not end in a zero.
    if (a.size() != b.size())
        return false;
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

class Lexer
{
  public:
    Lexer(std::string_view text, const RegistrarReplacements& replacements)
        : m_text(text), m_replacements(replacements)
    {
    }

    // Splits the script at white space and quotes. Braces and '=' get no special treatment here,
    // so they must stand apart: "{" is a brace, while "{a" is one ordinary word.
    std::vector<Token> Run()
    {
        std::vector<Token> tokens;
        for (;;) {
            while (m_at < m_text.size() && IsSpace(m_text[m_at]))
                Advance();
            if (m_at >= m_text.size())
                return tokens;
            Token t;
            t.line = m_line;
            if (m_text[m_at] == '\'') {
                t.literal = true;
                Advance();
                for (;;) {
                    if (m_at >= m_text.size())
                        throw ScriptError{t.line, "text in quotes is not closed"};
                    if (m_text[m_at] == '\'') {
                        // Two quotes in a row inside quoted text stand for one, so 'it''s' gives
                        // the text it's.
                        if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '\'') {
                            t.text += '\'';
                            Advance();
                            Advance();
                            continue;
                        }
                        Advance();
                        break;
                    }
                    Char(t);
                }
            } else {
                // A quote also ends a bare word, so a'b' gives two tokens: the word a and the
                // literal b.
                while (m_at < m_text.size() && !IsSpace(m_text[m_at]) && m_text[m_at] != '\'')
                    Char(t);
            }
            tokens.push_back(std::move(t));
        }
    }

  private:
    // Moves are made one character at a time through here so that m_line stays right, also for
    // line breaks inside quotes.
    void Advance()
    {
        if (m_text[m_at] == '\n')
            ++m_line;
        ++m_at;
    }

    // One character of a token, or a whole %NAME%.
    void Char(Token& t)
    {
        if (m_text[m_at] != '%') {
            t.text += m_text[m_at];
            Advance();
            return;
        }
        // The closing '%' is searched for in the rest of the script, so the check of the name
        // below is what catches a stray sign that happens to pair with a much later one.
        const size_t close = m_text.find('%', m_at + 1);
        if (close == std::string_view::npos)
            throw ScriptError{m_line, "a lone '%' (%% stands for a percent sign)"};
        const std::string_view name = m_text.substr(m_at + 1, close - m_at - 1);
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                throw ScriptError{m_line, "a lone '%' (%% stands for a percent sign)"};
        if (name.empty()) {
            t.text += '%';
        } else {
            const std::string* value = nullptr;
            // The loop does not stop at a match, so when a name is listed twice, ignoring case,
            // the last entry wins.
            for (const auto& r : m_replacements)
                if (SameWord(r.first, name))
                    value = &r.second;
            if (!value)
                throw ScriptError{m_line, "unknown replacement %" + std::string(name) + "%"};
            // The value is added as it is and not scanned again, so quotes, spaces or percent
            // signs in it, as in a file path, cannot split the token. One replacement makes the
            // whole token literal, even if the rest was bare; %% does not.
            t.text += *value;
            t.literal = true;
        }
        while (m_at <= close)
            Advance();
    }

    std::string_view m_text;
    // Held by reference, so the replacements must outlive the lexer.
    const RegistrarReplacements& m_replacements;
    size_t m_at = 0;
    int m_line = 1;
};

enum class Modifier { None, NoRemove, ForceRemove, Delete };

struct Value {
    std::string name; // empty: the key's default value
    DWORD type = REG_SZ;
    std::string text;
    DWORD number = 0;

    // Gives the data exactly as it is stored in the registry; SetValue writes it and RemoveIfOurs
    // compares against it, so both must share this one form.
    std::string Bytes() const
    {
        if (type == REG_DWORD) {
            std::string bytes;
            // Lowest byte first: 258 is 0x0102 and gives the bytes 02 01 00 00.
            for (int i = 0; i < 4; ++i)
                bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
            return bytes;
        }
        // The stored size of a REG_SZ value includes its closing zero, so it is added as a real
        // character.
        return text + '\0';
    }
};

struct Key {
    std::string name;
    Modifier modifier = Modifier::None;
    // Absent when the script gives no "=" after the key name, which differs from a default value
    // set to empty text.
    std::optional<Value> defaultValue;
    std::vector<Value> values;
    std::vector<Key> children;
    int line = 0;
};

struct Root {
    HKEY key = nullptr;
    std::vector<Key> keys;
};

// A recursive descent parser that looks at most one token ahead. Next takes a token or throws at
// the end, AtWord only peeks, and m_at is the one position they share.
class Parser
{
  public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    std::vector<Root> Run()
    {
        std::vector<Root> roots;
        while (m_at < m_tokens.size()) {
            const Token& t = Next("a root key");
            Root root;
            root.key = RootKey(t);
            Open();
            // Top level keys start at depth 1, so kMaxDepth counts the levels below the root key.
            while (!AcceptClose())
                root.keys.push_back(ParseKey(1));
            roots.push_back(std::move(root));
        }
        return roots;
    }

  private:
    static HKEY RootKey(const Token& t)
    {
        static const struct {
            const char* shortName;
            const char* longName;
            HKEY key;
        } roots[] = {
            {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
            {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
            {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
            {"HKU", "HKEY_USERS", HKEY_USERS},
        };
        if (!t.literal)
            for (const auto& r : roots)
                if (SameWord(t.text, r.shortName) || SameWord(t.text, r.longName))
                    return r.key;
        throw ScriptError{t.line, "unknown root key '" + t.text + "'"};
    }

    // Literal tokens match no word, which lets a script use '{' or 'Delete' in quotes as a plain
    // name.
    bool IsWord(const Token& t, const char* word) const { return !t.literal && SameWord(t.text, word); }
    bool AtWord(const char* word) const { return m_at < m_tokens.size() && IsWord(m_tokens[m_at], word); }

    int LastLine() const { return m_tokens.empty() ? 1 : m_tokens.back().line; }

    // The reference points into m_tokens, which does not change during parsing, so it stays valid
    // across further calls.
    const Token& Next(const char* what)
    {
        if (m_at >= m_tokens.size())
            throw ScriptError{LastLine(), std::string(what) + " expected at the end of the script"};
        return m_tokens[m_at++];
    }

    void Open()
    {
        const Token& t = Next("'{'");
        if (!IsWord(t, "{"))
            throw ScriptError{t.line, "'{' expected, found '" + t.text + "'"};
    }

    // Running out of tokens throws instead of returning false; otherwise the loops that call this
    // would go on past the end.
    bool AcceptClose()
    {
        if (m_at >= m_tokens.size())
            throw ScriptError{LastLine(), "'}' missing at the end of the script"};
        if (IsWord(m_tokens[m_at], "}")) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::string Name(const char* what)
    {
        const Token& t = Next(what);
        if (!t.literal && (t.text == "{" || t.text == "}" || t.text == "="))
            throw ScriptError{t.line, std::string(what) + " expected, found '" + t.text + "'"};
        // An empty name is kept for a key's default value, so no named value or key may have one.
        if (t.text.empty())
            throw ScriptError{t.line, std::string(what) + " is empty"};
        // A backslash would name a path of keys that unregistration could not take apart.
        if (t.text.find('\\') != std::string::npos)
            throw ScriptError{t.line, std::string(what) + " '" + t.text + "' holds a backslash"};
        return t.text;
    }

    // "= s 'text'" or "= d 'number'"; the '=' is already taken.
    Value Data(std::string name)
    {
        Value v;
        v.name = std::move(name);
        const Token& type = Next("a value type");
        const Token& data = Next("a value");
        if (!data.literal && (data.text == "{" || data.text == "}" || data.text == "="))
            throw ScriptError{data.line, "a value expected, found '" + data.text + "'"};
        if (IsWord(type, "s")) {
            v.type = REG_SZ;
            v.text = data.text;
            // A zero would end the text early for readers of REG_SZ and break the comparison made
            // when unregistering.
            if (v.text.find('\0') != std::string::npos)
                throw ScriptError{data.line, "text holds a zero character"};
        } else if (IsWord(type, "d")) {
            v.type = REG_DWORD;
            v.number = Number(data);
        } else {
            throw ScriptError{type.line, "value type '" + type.text + "' is not supported (s or d)"};
        }
        return v;
    }

    static DWORD Number(const Token& t)
    {
        const std::string& s = t.text;
        // The size test leaves a bare "0x" to the decimal branch, where the 'x' is refused as a
        // digit.
        const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        const int base = hex ? 16 : 10;
        uint64_t v = 0;
        size_t i = hex ? 2 : 0;
        if (i >= s.size())
            throw ScriptError{t.line, "number expected, found '" + s + "'"};
        for (; i < s.size(); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            if (digit < 0)
                throw ScriptError{t.line, "number expected, found '" + s + "'"};
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            // Checked after each digit, so v never grows far enough to overflow its 64 bits.
            // "0xFFFFFFFF" passes, and "4294967296" is one too large.
            if (v > 0xFFFFFFFFu)
                throw ScriptError{t.line, "number '" + s + "' is too large"};
        }
        return static_cast<DWORD>(v);
    }

    // Reads an optional modifier, the name, an optional default value and an optional block of
    // values and subkeys. The block may be left out altogether, so a name alone is a complete key.
    Key ParseKey(int depth)
    {
        if (depth > kMaxDepth)
            throw ScriptError{m_at < m_tokens.size() ? m_tokens[m_at].line : LastLine(),
                              "keys nested too deeply"};
        Key key;
        key.line = m_at < m_tokens.size() ? m_tokens[m_at].line : LastLine();
        // A bare modifier word is taken as a modifier here; a key with such a name has to be
        // quoted.
        if (AtWord("NoRemove"))
            key.modifier = Modifier::NoRemove;
        else if (AtWord("ForceRemove"))
            key.modifier = Modifier::ForceRemove;
        else if (AtWord("Delete"))
            key.modifier = Modifier::Delete;
        if (key.modifier != Modifier::None)
            ++m_at;
        key.name = Name("a key name");
        if (AtWord("=")) {
            ++m_at;
            key.defaultValue = Data(std::string());
        }
        if (AtWord("{")) {
            ++m_at;
            while (!AcceptClose()) {
                // Likewise a bare val starts a value, and anything else in the block is read as a
                // subkey.
                if (AtWord("val")) {
                    ++m_at;
                    std::string name = Name("a value name");
                    const Token& eq = Next("'='");
                    if (!IsWord(eq, "="))
                        throw ScriptError{eq.line, "'=' expected, found '" + eq.text + "'"};
                    key.values.push_back(Data(std::move(name)));
                } else {
                    key.children.push_back(ParseKey(depth + 1));
                }
            }
        }
        return key;
    }

    std::vector<Token> m_tokens;
    size_t m_at = 0;
};

struct WriteError {
    LONG code;
    std::string message;
};

// Closes the key on each way out, including a WriteError thrown while values or children are
// written. Out is meant for one call per object, as a second handle would replace the first
// without closing it.
class OpenKey
{
  public:
    OpenKey() = default;
    ~OpenKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

  private:
    HKEY m_key = nullptr;
};

void SetValue(HKEY key, const Value& v, const std::string& keyName)
{
    const std::string bytes = v.Bytes();
    // A null name addresses the key's default value.
    const LONG rc =
        RegSetValueExA(key, v.name.empty() ? nullptr : v.name.c_str(), 0, v.type,
                       reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (rc != ERROR_SUCCESS)
        throw WriteError{rc, "cannot set " +
                                 (v.name.empty() ? std::string("the default value") : "'" + v.name + "'") +
                                 " of '" + keyName + "'"};
}

// Writes a key, then its values, then its children, each child relative to its parent's open
// handle. The first failure throws and ends the run.
void Register(HKEY parent, const Key& k)
{
    // ForceRemove clears the old tree and then builds the key anew, while Delete stops after
    // clearing, so values and children under a Delete key are not written.
    if (k.modifier == Modifier::Delete || k.modifier == Modifier::ForceRemove) {
        const LONG rc = RegDeleteTreeA(parent, k.name.c_str());
        // A key that is not there already meets the goal of the deletion.
        if (rc != ERROR_SUCCESS && rc != static_cast<LONG>(ERROR_FILE_NOT_FOUND))
            throw WriteError{rc, "cannot delete '" + k.name + "'"};
        if (k.modifier == Modifier::Delete)
            return;
    }
    OpenKey key;
    // Opens the key if it exists, so None and NoRemove add to what is already there.
    const LONG rc = RegCreateKeyExA(parent, k.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, key.Out(), nullptr);
    if (rc != ERROR_SUCCESS)
        throw WriteError{rc, "cannot create '" + k.name + "'"};
    if (k.defaultValue)
        SetValue(key.Get(), *k.defaultValue, k.name);
    for (const Value& v : k.values)
        SetValue(key.Get(), v, k.name);
    for (const Key& child : k.children)
        Register(key.Get(), child);
}

// Removes a value only while it still holds what the script wrote.
void RemoveIfOurs(HKEY key, const Value& v)
{
    const char* name = v.name.empty() ? nullptr : v.name.c_str();
    DWORD type = 0;
    DWORD size = 0;
    // The first query gets only the size. If the value grows before the second query, that one
    // fails and the value is left alone.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return;
    std::string held(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(held.data()), &size) !=
        ERROR_SUCCESS)
        return;
    held.resize(size);
    std::string ours = v.Bytes();
    if (v.type == REG_SZ) {
        // Zeros at the end are dropped on both sides, so text stored without its closing zero
        // still counts as equal.
        while (!held.empty() && held.back() == '\0')
            held.pop_back();
        ours.pop_back();
    }
    if (type == v.type && held == ours)
        RegDeleteValueA(key, name);
}

// Undoes Register as far as the key still holds the script's own data. It throws no WriteError,
// and missing keys are passed over, so unregistering twice also succeeds.
void Unregister(HKEY parent, const Key& k)
{
    if (k.modifier == Modifier::Delete)
        return;
    OpenKey key;
    if (RegOpenKeyExA(parent, k.name.c_str(), 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS)
        return;
    // Children go first, since a key can be removed only after they have left it empty.
    for (const Key& child : k.children)
        Unregister(key.Get(), child);
    for (const Value& v : k.values)
        RemoveIfOurs(key.Get(), v);
    // A NoRemove key keeps its default value as well, but its named values and children have been
    // handled by now.
    if (k.modifier == Modifier::NoRemove)
        return;
    if (k.defaultValue)
        RemoveIfOurs(key.Get(), *k.defaultValue);
    DWORD subKeys = 0;
    DWORD values = 0;
    // Values or subkeys added by others keep the key alive. ForceRemove gets no special treatment
    // here and follows the same rule.
    if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subKeys == 0 && values == 0)
        RegDeleteKeyA(parent, k.name.c_str());
}

} // namespace

HRESULT RunRegistrarScript(std::string_view script, const RegistrarReplacements& replacements,
                           bool doRegister, std::string* error)
{
    std::vector<Root> roots;
    try {
        roots = Parser(Lexer(script, replacements).Run()).Run();
    } catch (const ScriptError& e) {
        const std::string text = "line " + std::to_string(e.line) + ": " + e.message;
        if (error)
            *error = text;
        ReportError(DISP_E_EXCEPTION, "Registrar", ("Registrar script " + text).c_str());
        // Set after ReportError, so that nothing done in that call can replace the code the caller
        // reads.
        SetLastError(ERROR_INVALID_DATA);
        return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    try {
        for (const Root& root : roots)
            for (const Key& key : root.keys)
                doRegister ? Register(root.key, key) : Unregister(root.key, key);
    } catch (const WriteError& e) {
        if (error)
            *error = e.message;
        SetLastError(static_cast<DWORD>(e.code));
        return HRESULT_FROM_WIN32(static_cast<DWORD>(e.code));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Clears text left from an earlier run, so an empty string goes with success.
    if (error)
        error->clear();
    return S_OK;
}

} // namespace lw
