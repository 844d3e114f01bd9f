// The lexer and parser: module text to procedures of flat instructions with expression trees.
#include "Limits.h"
#include "Nodes.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace lw::vba
{
namespace
{

enum class Tok {
    Eof,
    Eol,
    Ident,
    Number,
    String,
    Op,
    Dot,
    Comma,
    LParen,
    RParen,
    Colon,
    ColonEq,
    Semicolon,
    Hash
};

struct Token {
    Tok kind = Tok::Eof;
    std::string text;
    Value number;
    int line = 0;
    bool space = false; // blank before it
};

struct ParseFailure {
    int line;
    std::string text;
    long number;
};

[[noreturn]] void FailAt(int line, std::string text, long number = kErrSyntax)
{
    throw ParseFailure{line, std::move(text), number};
}

// Nesting beyond the stack or the expression depth: a compile error, before the tree grows deeper
// than the linker, the run and the tree's own destruction can walk.
void CheckNesting(int line, int depth = 0)
{
    if (depth > kMaxExpressionDepth || StackLow())
        FailAt(line, "Out of stack space", kErrOutOfStack);
}

bool IsIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::vector<Token> Lex(std::string_view s)
{
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    bool space = false;
    auto atStatementStart = [&]() {
        return out.empty() || out.back().kind == Tok::Eol || out.back().kind == Tok::Colon;
    };
    auto eol = [&]() {
        Token t;
        t.kind = Tok::Eol;
        t.line = line;
        out.push_back(std::move(t));
    };
    auto skipToEol = [&]() {
        while (i < s.size() && s[i] != '\r' && s[i] != '\n')
            ++i;
    };
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || static_cast<unsigned char>(c) == 0xA0) {
            ++i;
            space = true;
            continue;
        }
        if (c == '\r' || c == '\n') {
            eol();
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            ++i;
            ++line;
            space = false;
            continue;
        }
        if (c == '\'') {
            skipToEol();
            continue;
        }
        // Line continuation: " _" at the end of a line.
        if (c == '_' && (space || i == 0)) {
            size_t j = i + 1;
            while (j < s.size() && (s[j] == ' ' || s[j] == '\t'))
                ++j;
            if (j >= s.size() || s[j] == '\r' || s[j] == '\n') {
                if (j < s.size()) {
                    if (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n')
                        ++j;
                    ++j;
                    ++line;
                }
                i = j;
                space = true;
                continue;
            }
        }
        Token t;
        t.line = line;
        t.space = space;
        space = false;
        if (IsIdentStart(c)) {
            size_t j = i;
            while (j < s.size() && IsIdentChar(s[j]))
                ++j;
            t.kind = Tok::Ident;
            t.text = std::string(s.substr(i, j - i));
            // Type characters of built-ins and variables ("Left$", "n%").
            if (j < s.size() && (s[j] == '$' || s[j] == '%' || s[j] == '!' || s[j] == '#' || s[j] == '@') &&
                (j + 1 >= s.size() || !IsIdentChar(s[j + 1])))
                ++j;
            i = j;
            if (SameName(t.text, "Rem") && atStatementStart()) {
                skipToEol();
                continue;
            }
            out.push_back(std::move(t));
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
             (out.empty() || (out.back().kind != Tok::Ident && out.back().kind != Tok::RParen) || t.space))) {
            size_t j = i;
            bool real = false;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            if (j < s.size() && s[j] == '.') {
                real = true;
                ++j;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                    ++j;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    real = true;
                    j = k;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                        ++j;
                }
            }
            std::string digits(s.substr(i, j - i));
            char suffix = j < s.size() ? s[j] : 0;
            if (suffix == '#' || suffix == '!' || suffix == '@' || suffix == '&' || suffix == '%')
                ++j;
            else
                suffix = 0;
            if (suffix == '#' || suffix == '!' || suffix == '@')
                real = true;
            double d = std::strtod(digits.c_str(), nullptr);
            // Past the range of a Double (1e400, a hundred thousand digits).
            if (!std::isfinite(d))
                FailAt(line, "Overflow", kErrOverflow);
            t.kind = Tok::Number;
            // Whole numbers are Integer literals where they fit, else Long, else Double ("&" makes
            // a Long, "%" an Integer).
            if (suffix == '%' && (real || d > 32767.0))
                FailAt(line, "Overflow", kErrOverflow);
            if (!real && d <= 32767.0 && suffix != '&')
                t.number = Value::I2(static_cast<SHORT>(d));
            else if (!real && d <= 2147483647.0)
                t.number = Value::I4(static_cast<LONG>(d));
            else
                t.number = Value::R8(d);
            i = j;
            out.push_back(std::move(t));
            continue;
        }
        if (c == '&' && i + 1 < s.size() &&
            (s[i + 1] == 'H' || s[i + 1] == 'h' || s[i + 1] == 'O' || s[i + 1] == 'o')) {
            int base = (s[i + 1] == 'H' || s[i + 1] == 'h') ? 16 : 8;
            size_t j = i + 2;
            unsigned long long v = 0;
            size_t start = j;
            while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j])) &&
                   (base == 16 || (s[j] >= '0' && s[j] <= '7'))) {
                // Wider than a Long's 32 bits.
                if (v > 0xFFFFFFFFull / static_cast<unsigned>(base))
                    FailAt(line, "Overflow", kErrOverflow);
                v = v * static_cast<unsigned>(base) +
                    static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(s[j]))
                                              ? s[j] - '0'
                                              : (std::tolower(s[j]) - 'a' + 10));
                ++j;
            }
            if (j > start) {
                if (v > 0xFFFFFFFFull)
                    FailAt(line, "Overflow", kErrOverflow);
                if (j < s.size() && (s[j] == '&' || s[j] == '%'))
                    ++j;
                bool isLong = s[j - 1] == '&';
                t.kind = Tok::Number;
                // Hexadecimal literals are 16 or 32-bit patterns ("&HFFFF" is -1 as Integer).
                if (v <= 0xFFFF && !isLong)
                    t.number = Value::I2(static_cast<SHORT>(static_cast<uint16_t>(v)));
                else
                    t.number = Value::I4(static_cast<LONG>(static_cast<uint32_t>(v)));
                i = j;
                out.push_back(std::move(t));
                continue;
            }
        }
        if (c == '"') {
            std::string text;
            size_t j = i + 1;
            for (;;) {
                if (j >= s.size() || s[j] == '\r' || s[j] == '\n')
                    FailAt(line, "Expected: end of string");
                if (s[j] == '"') {
                    if (j + 1 < s.size() && s[j + 1] == '"') {
                        text += '"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                text += s[j++];
            }
            t.kind = Tok::String;
            t.text = std::move(text);
            i = j;
            out.push_back(std::move(t));
            continue;
        }
        ++i;
        switch (c) {
        case '.':
            t.kind = Tok::Dot;
            break;
        case ',':
            t.kind = Tok::Comma;
            break;
        case '(':
            t.kind = Tok::LParen;
            break;
        case ')':
            t.kind = Tok::RParen;
            break;
        case ';':
            t.kind = Tok::Semicolon;
            break;
        case '#':
            t.kind = Tok::Hash;
            break;
        case ':':
            if (i < s.size() && s[i] == '=') {
                ++i;
                t.kind = Tok::ColonEq;
            } else
                t.kind = Tok::Colon;
            break;
        case '<':
            t.kind = Tok::Op;
            if (i < s.size() && (s[i] == '>' || s[i] == '=')) {
                t.text = std::string("<") + s[i];
                ++i;
            } else
                t.text = "<";
            break;
        case '>':
            t.kind = Tok::Op;
            if (i < s.size() && s[i] == '=') {
                t.text = ">=";
                ++i;
            } else
                t.text = ">";
            break;
        case '+':
        case '-':
        case '*':
        case '/':
        case '\\':
        case '^':
        case '&':
        case '=':
            t.kind = Tok::Op;
            t.text = std::string(1, c);
            break;
        default:
            FailAt(line, std::string("Invalid character '") + c + "'");
        }
        out.push_back(std::move(t));
    }
    eol();
    Token end;
    end.kind = Tok::Eof;
    end.line = line;
    out.push_back(std::move(end));
    return out;
}

// Statements that reach outside the object model: never part of a macro.
// File and device statements: never part of a macro.
const std::string_view kFileStatements[] = {"Open", "Close", "Declare", "Line", "Input", "Write", "Get",
                                            "Put",  "Lock",  "Unlock",  "Seek", "Width", "Reset", "Print"};

VARTYPE TypeOfName(std::string_view name, bool& known)
{
    known = true;
    struct {
        const char* name;
        VARTYPE vt;
    } static const kTypes[] = {{"Long", VT_I4},        {"Integer", VT_I2},      {"Double", VT_R8},
                               {"Single", VT_R4},      {"String", VT_BSTR},     {"Boolean", VT_BOOL},
                               {"Variant", VT_EMPTY},  {"Object", VT_DISPATCH}, {"Byte", VT_UI1},
                               {"Date", VT_DATE},      {"Currency", VT_CY},     {"LongLong", VT_I8},
                               {"Decimal", VT_DECIMAL}};
    for (auto& t : kTypes)
        if (SameName(name, t.name))
            return t.vt;
    known = false;
    return VT_DISPATCH; // a class of the object model
}

class Parser
{
  public:
    Parser(std::vector<Token> tokens, CompiledModule& module) : m_t(std::move(tokens)), m_module(module) {}

    void ParseModuleText(bool scratch)
    {
        if (scratch) {
            auto proc = std::make_unique<Procedure>();
            proc->name = "Immediate";
            proc->module = &m_module;
            proc->line = 1;
            m_proc = proc.get();
            m_module.procs.push_back(std::move(proc));
            ParseBlock({});
            if (Peek().kind != Tok::Eof)
                FailAt(Peek().line, "Expected: end of statement");
            Emit(Op::Return, Peek().line);
            FinishProc();
            return;
        }
        for (;;) {
            SkipEols();
            if (Peek().kind == Tok::Eof)
                break;
            ParseModuleItem();
        }
    }

    // Where the parser is (for an error a conversion raised).
    int Line() const { return Peek().line; }

  private:
    static bool IsZeroOrOne(const Value& v)
    {
        return (v.v.vt == VT_I2 && (v.v.iVal == 0 || v.v.iVal == 1)) ||
               (v.v.vt == VT_I4 && (v.v.lVal == 0 || v.v.lVal == 1));
    }

    std::vector<Token> m_t;
    size_t m_p = 0;
    CompiledModule& m_module;
    Procedure* m_proc = nullptr;
    struct Loop {
        int kind; // 0 For, 1 Do
        std::vector<int> exits;
    };
    std::vector<Loop> m_loops;
    std::vector<int> m_withSlots;
    int m_blockDepth = 0;
    std::vector<int> m_exitProc;

    const Token& Peek(size_t ahead = 0) const { return m_t[std::min(m_p + ahead, m_t.size() - 1)]; }
    const Token& Next() { return m_t[std::min(m_p++, m_t.size() - 1)]; }
    bool IsWord(const Token& t, std::string_view word) const
    {
        return t.kind == Tok::Ident && SameName(t.text, word);
    }
    bool PeekWord(std::string_view word, size_t ahead = 0) const { return IsWord(Peek(ahead), word); }
    bool AcceptWord(std::string_view word)
    {
        if (PeekWord(word)) {
            ++m_p;
            return true;
        }
        return false;
    }
    void ExpectWord(std::string_view word)
    {
        if (!AcceptWord(word))
            FailAt(Peek().line, "Expected: " + std::string(word));
    }
    bool Accept(Tok kind)
    {
        if (Peek().kind == kind) {
            ++m_p;
            return true;
        }
        return false;
    }
    void Expect(Tok kind, const char* what)
    {
        if (!Accept(kind))
            FailAt(Peek().line, std::string("Expected: ") + what);
    }
    bool AcceptOp(const char* op)
    {
        if (Peek().kind == Tok::Op && Peek().text == op) {
            ++m_p;
            return true;
        }
        return false;
    }
    std::string ExpectIdent(const char* what = "identifier")
    {
        if (Peek().kind != Tok::Ident)
            FailAt(Peek().line, std::string("Expected: ") + what);
        std::string name = Next().text;
        if (!name.empty() && (name.back() == '$' || name.back() == '%' || name.back() == '!' ||
                              name.back() == '#' || name.back() == '@'))
            name.pop_back();
        return name;
    }
    bool AtEndOfStatement() const
    {
        Tok k = Peek().kind;
        return k == Tok::Eol || k == Tok::Colon || k == Tok::Eof || PeekWord("Else");
    }
    void EndStatement()
    {
        if (Peek().kind == Tok::Eol || Peek().kind == Tok::Colon)
            ++m_p;
        else if (Peek().kind != Tok::Eof)
            FailAt(Peek().line, "Expected: end of statement");
    }
    void SkipEols()
    {
        while (Peek().kind == Tok::Eol || Peek().kind == Tok::Colon)
            ++m_p;
    }

    Instr& Emit(Op op, int line)
    {
        m_proc->code.emplace_back();
        Instr& i = m_proc->code.back();
        i.op = op;
        i.line = line;
        return i;
    }
    int Here() const { return static_cast<int>(m_proc->code.size()); }
    int HiddenSlot()
    {
        Variable v;
        m_proc->locals.push_back(std::move(v));
        return static_cast<int>(m_proc->locals.size()) - 1;
    }

    // ---- module level

    void ParseModuleItem()
    {
        const Token& t = Peek();
        int line = t.line;
        if (IsWord(t, "Attribute")) {
            while (Peek().kind != Tok::Eol && Peek().kind != Tok::Eof)
                ++m_p;
            return;
        }
        if (AcceptWord("Option")) {
            if (AcceptWord("Explicit"))
                m_module.optionExplicit = true;
            else if (AcceptWord("Base")) {
                if (Peek().kind != Tok::Number || !IsZeroOrOne(Peek().number))
                    FailAt(line, "Expected: 0 or 1");
                m_module.optionBase = ToLong(Next().number);
            } else if (AcceptWord("Compare")) {
                std::string mode = ExpectIdent("Binary or Text");
                if (SameName(mode, "Text"))
                    m_module.optionCompareText = true;
                else if (!SameName(mode, "Binary") && !SameName(mode, "Database"))
                    FailAt(line, "Expected: Binary or Text");
            } else if (AcceptWord("Private")) {
                ExpectWord("Module");
            } else
                FailAt(line, "Expected: Base or Compare or Explicit or Private");
            EndStatement();
            return;
        }
        if (PeekWord("Declare") ||
            ((PeekWord("Public") || PeekWord("Private")) && IsWord(Peek(1), "Declare")))
            FailAt(line, "Declare statements are not available: macros reach only the application's objects");
        bool isPublic = true;
        bool scoped = false;
        if (AcceptWord("Public") || AcceptWord("Global")) {
            scoped = true;
        } else if (AcceptWord("Private")) {
            isPublic = false;
            scoped = true;
        }
        AcceptWord("Friend");
        bool isStatic = AcceptWord("Static");
        if (PeekWord("Sub") || PeekWord("Function")) {
            ParseProcedure(isPublic);
            return;
        }
        if (PeekWord("Property"))
            FailAt(line, "Property procedures are not supported");
        if (PeekWord("Enum"))
            FailAt(line, std::string(Peek().text) + " blocks are not supported");
        if (!isStatic && AcceptWord("Type")) {
            ParseType(isPublic, line);
            return;
        }
        if (isStatic)
            FailAt(line, "Expected: Sub or Function");
        if (AcceptWord("Const")) {
            ParseConsts(m_module.vars, isPublic && scoped, line);
            EndStatement();
            return;
        }
        if (AcceptWord("Dim") || scoped) {
            ParseVarList(m_module.vars, scoped ? isPublic : false, true, line);
            EndStatement();
            return;
        }
        FailAt(line, "Invalid outside procedure");
    }

    // Type Name / field [(bounds)] [As type] ... / End Type
    void ParseType(bool isPublic, int line)
    {
        TypeDecl t;
        t.name = ExpectIdent("type name");
        t.isPublic = isPublic;
        t.line = line;
        if (m_module.FindType(t.name))
            FailAt(line, "Duplicate declaration in current scope");
        EndStatement();
        std::unordered_set<std::string> names;
        for (;;) {
            SkipEols();
            const Token& at = Peek();
            if (at.kind == Tok::Eof)
                FailAt(line, "Expected: End Type");
            if (AcceptWord("End")) {
                if (!AcceptWord("Type"))
                    FailAt(at.line, "Statement invalid inside Type block");
                EndStatement();
                break;
            }
            TypeField field;
            field.line = at.line;
            field.name = ExpectIdent("field name");
            if (!names.insert(NameKey(field.name)).second)
                FailAt(field.line, "Duplicate declaration in current scope");
            if (Accept(Tok::LParen)) {
                if (Accept(Tok::RParen))
                    FailAt(field.line, "Arrays of variable size are not supported in a Type");
                ParseBounds(field.bounds);
                Expect(Tok::RParen, ")");
                if (field.bounds.size() != 2)
                    FailAt(field.line, "Arrays of more than one dimension are not supported in a Type");
            }
            if (AcceptWord("As")) {
                std::string typeName = ExpectIdent("type");
                while (Accept(Tok::Dot))
                    typeName = ExpectIdent("type");
                bool known;
                field.type = TypeOfName(typeName, known);
                if (!known)
                    field.className = typeName;
                if (AcceptOp("*"))
                    FailAt(field.line, "Strings of fixed length are not supported");
            }
            EndStatement();
            t.fields.push_back(std::move(field));
        }
        if (t.fields.empty())
            FailAt(line, "Type must contain at least one element");
        m_module.typeIndex.emplace(NameKey(t.name), m_module.types.size());
        m_module.types.push_back(std::move(t));
    }

    void ParseConsts(std::vector<Variable>& into, bool isPublic, int line)
    {
        do {
            Variable v;
            v.line = line;
            v.name = ExpectIdent();
            v.isConst = true;
            v.isPublic = isPublic;
            if (AcceptWord("As")) {
                bool known;
                v.type = TypeOfName(ExpectIdent("type"), known);
            }
            if (!AcceptOp("="))
                FailAt(line, "Expected: =");
            v.constExpr = ParseExpr();
            AddVariable(into, std::move(v), line);
        } while (Accept(Tok::Comma));
    }

    void AddVariable(std::vector<Variable>& into, Variable v, int line)
    {
        // The names of each list by their key, so that a long list is checked in linear time.
        Names& names = m_names[&into];
        for (; names.indexed < into.size(); ++names.indexed)
            if (!into[names.indexed].name.empty())
                names.keys.insert(NameKey(into[names.indexed].name));
        if (!v.name.empty() && names.keys.count(NameKey(v.name)))
            FailAt(line, "Duplicate declaration in current scope");
        into.push_back(std::move(v));
    }
    struct Names {
        std::unordered_set<std::string> keys;
        size_t indexed = 0;
    };
    // By list: the module's variables and each procedure's locals live as long as the parser; a
    // list of its own (Static) is dropped from here when it is done with.
    std::unordered_map<const std::vector<Variable>*, Names> m_names;

    // Dim a, b As Long, c(1 To 3) As Double, WithEvents d As DataDocument ...
    void ParseVarList(std::vector<Variable>& into, bool isPublic, bool moduleLevel, int line)
    {
        do {
            Variable v;
            v.line = line;
            v.isPublic = isPublic;
            if (AcceptWord("WithEvents")) {
                if (!moduleLevel)
                    FailAt(line, "Only valid in object module or at module level: WithEvents");
                v.withEvents = true;
            }
            v.name = ExpectIdent();
            if (Accept(Tok::LParen)) {
                v.isArray = true;
                if (!Accept(Tok::RParen)) {
                    ParseBounds(v.bounds);
                    Expect(Tok::RParen, ")");
                }
            }
            if (AcceptWord("As")) {
                if (AcceptWord("New"))
                    v.autoNew = true;
                std::string typeName = ExpectIdent("type");
                // A type of a library: "Lib.Class".
                while (Accept(Tok::Dot))
                    typeName = ExpectIdent("type");
                bool known;
                v.type = TypeOfName(typeName, known);
                if (!known)
                    v.className = typeName;
                if (v.autoNew && known)
                    FailAt(line, "Invalid use of New keyword");
            }
            if (v.withEvents && v.type != VT_DISPATCH)
                FailAt(line, "Expected: object type for WithEvents");
            int index = static_cast<int>(into.size());
            bool fixed = !v.bounds.empty();
            AddVariable(into, std::move(v), line);
            if (!moduleLevel && (fixed || into[static_cast<size_t>(index)].autoNew)) {
                Instr& i = Emit(Op::DimArray, line);
                i.slot = index;
            }
        } while (Accept(Tok::Comma));
    }

    // (1 To 2, 5) → pairs lower, upper (lower null: Option Base).
    void ParseBounds(std::vector<ExprPtr>& bounds)
    {
        do {
            ExprPtr first = ParseExpr();
            if (AcceptWord("To")) {
                bounds.push_back(std::move(first));
                bounds.push_back(ParseExpr());
            } else {
                bounds.push_back(nullptr);
                bounds.push_back(std::move(first));
            }
        } while (Accept(Tok::Comma));
    }

    void ParseProcedure(bool isPublic)
    {
        int line = Peek().line;
        bool isFunction = PeekWord("Function");
        ++m_p;
        auto proc = std::make_unique<Procedure>();
        proc->name = ExpectIdent("procedure name");
        proc->isFunction = isFunction;
        proc->isPublic = isPublic;
        proc->line = line;
        proc->module = &m_module;
        if (m_module.FindProc(proc->name))
            FailAt(line, "Ambiguous name detected: " + proc->name);
        m_proc = proc.get();
        if (Accept(Tok::LParen) && !Accept(Tok::RParen)) {
            do
                ParseParam(line);
            while (Accept(Tok::Comma));
            Expect(Tok::RParen, ")");
        }
        if (AcceptWord("As")) {
            bool known;
            std::string typeName = ExpectIdent("type");
            proc->resultType = TypeOfName(typeName, known);
            if (!known)
                proc->resultClass = typeName;
        }
        EndStatement();
        m_module.procs.push_back(std::move(proc));
        m_exitProc.clear();
        const char* endWord = isFunction ? "Function" : "Sub";
        ParseBlock({"End"});
        int endLine = Peek().line;
        ExpectWord("End");
        if (!AcceptWord(endWord))
            FailAt(endLine, std::string("Expected: End ") + endWord);
        EndStatement();
        for (int at : m_exitProc)
            m_proc->code[static_cast<size_t>(at)].target = Here();
        Emit(Op::Return, endLine);
        FinishProc();
    }

    void ParseParam(int line)
    {
        Param p;
        if (AcceptWord("Optional"))
            p.optional = true;
        if (AcceptWord("ByVal"))
            p.byRef = false;
        else
            AcceptWord("ByRef");
        if (AcceptWord("ParamArray"))
            p.paramArray = true;
        p.name = ExpectIdent("parameter name");
        bool isArray = false;
        if (Accept(Tok::LParen)) {
            Expect(Tok::RParen, ")");
            isArray = true;
        }
        std::string className;
        if (AcceptWord("As")) {
            bool known;
            std::string typeName = ExpectIdent("type");
            p.type = TypeOfName(typeName, known);
            if (!known)
                className = typeName;
        }
        if (isArray)
            p.type = VT_EMPTY;
        if (AcceptOp("=")) {
            if (!p.optional)
                FailAt(line, "Expected: Optional");
            p.defaultExpr = ParseExpr();
        }
        if (!m_proc->params.empty() && m_proc->params.back().optional && !p.optional && !p.paramArray)
            FailAt(line, "Expected: Optional");
        Variable v;
        v.name = p.name;
        v.type = p.type;
        v.isArray = isArray;
        v.className = className;
        AddVariable(m_proc->locals, std::move(v), line);
        m_proc->params.push_back(std::move(p));
    }

    void FinishProc()
    {
        for (auto& i : m_proc->code)
            if (!i.label.empty()) {
                auto it = m_proc->labels.find(Lower(i.label));
                if (it == m_proc->labels.end())
                    FailAt(i.line, "Label not defined: " + i.label);
                i.target = it->second;
            }
        m_proc = nullptr;
    }

    // ---- statements

    // Parses statements until a line starting with one of the words (not consumed) or the end.
    void ParseBlock(std::initializer_list<std::string_view> terminators)
    {
        // Blocks nest no deeper than expressions, whatever the stack would still allow.
        struct Level {
            int& depth;
            explicit Level(int& d) : depth(++d) {}
            ~Level() { --depth; }
        } level(m_blockDepth);
        if (m_blockDepth > kMaxExpressionDepth)
            FailAt(Peek().line, "Out of stack space", kErrOutOfStack);
        for (;;) {
            SkipEols();
            const Token& t = Peek();
            if (t.kind == Tok::Eof)
                return;
            for (std::string_view word : terminators) {
                if (IsWord(t, word)) {
                    // "End" alone is a statement; "End If" etc. end a block.
                    if (SameName(word, "End") && !(Peek(1).kind == Tok::Ident))
                        continue;
                    return;
                }
            }
            if (IsWord(t, "End") && Peek(1).kind == Tok::Ident && !IsWord(Peek(1), "Else"))
                FailAt(t.line, "Unexpected End " + Peek(1).text);
            ParseStatement(false);
            if (Peek().kind != Tok::Eof)
                EndStatement();
        }
    }

    // Statements of a single-line If up to the line's end or Else.
    void ParseInlineStatements()
    {
        for (;;) {
            ParseStatement(true);
            if (Accept(Tok::Colon)) {
                if (Peek().kind == Tok::Eol || PeekWord("Else"))
                    return;
                continue;
            }
            return;
        }
    }

    void ParseStatement(bool inlineIf)
    {
        const Token& t = Peek();
        int line = t.line;
        CheckNesting(line);
        if (t.kind == Tok::Number && !inlineIf && Peek(1).line == t.line) {
            // A line number, alone or before the line's statement ("10 x = 1").
            std::string key = ToText(t.number);
            if (m_proc->labels.count(key))
                FailAt(line, "Duplicate label");
            m_proc->labels[key] = Here();
            ++m_p;
            if (Peek().kind == Tok::Colon)
                ++m_p;
            if (AtEndOfStatement())
                return;
            ParseStatement(inlineIf);
            return;
        }
        if (t.kind != Tok::Ident && t.kind != Tok::Dot)
            FailAt(line, "Syntax error");
        if (t.kind == Tok::Ident && Peek(1).kind == Tok::Colon && !inlineIf && !IsKeyword(t)) {
            // A label.
            std::string key = Lower(t.text);
            if (m_proc->labels.count(key))
                FailAt(line, "Duplicate label");
            m_proc->labels[key] = Here();
            m_p += 2;
            return;
        }
        if (t.kind == Tok::Ident && Peek(1).kind != Tok::ColonEq && Peek(1).kind != Tok::Op &&
            Peek(1).kind != Tok::Dot)
            for (std::string_view word : kFileStatements)
                if (IsWord(t, word))
                    FailAt(line, ForbiddenText(t.text));
        if (AcceptWord("Dim")) {
            ParseVarList(m_proc->locals, false, false, line);
            return;
        }
        if (AcceptWord("Static")) {
            // Kept between calls: a module variable under a name no identifier can take.
            std::vector<Variable> vars;
            ParseVarList(vars, false, true, line);
            m_names.erase(&vars);
            for (Variable& v : vars) {
                if (v.withEvents)
                    FailAt(line, "Only valid in object module or at module level: WithEvents");
                Variable local;
                local.name = v.name;
                local.staticOf = static_cast<int>(m_module.vars.size());
                v.name = m_proc->name + "." + v.name;
                m_module.vars.push_back(std::move(v));
                AddVariable(m_proc->locals, std::move(local), line);
            }
            return;
        }
        if (AcceptWord("Const")) {
            ParseConsts(m_proc->locals, false, line);
            return;
        }
        if (PeekWord("Public") || PeekWord("Private") || PeekWord("Global"))
            FailAt(line, "Invalid attribute in Sub or Function");
        if (AcceptWord("ReDim")) {
            bool preserve = AcceptWord("Preserve");
            do {
                std::string name = ExpectIdent();
                Expect(Tok::LParen, "(");
                Instr& i = Emit(Op::ReDim, line);
                i.flag = preserve;
                i.a = std::make_unique<NameExpr>(name);
                i.a->line = line;
                ParseBounds(i.exprs);
                Expect(Tok::RParen, ")");
                if (AcceptWord("As")) {
                    bool known;
                    i.type = TypeOfName(ExpectIdent("type"), known);
                }
            } while (Accept(Tok::Comma));
            return;
        }
        if (AcceptWord("Erase")) {
            do {
                Instr& i = Emit(Op::Erase, line);
                i.a = std::make_unique<NameExpr>(ExpectIdent());
            } while (Accept(Tok::Comma));
            return;
        }
        if (AcceptWord("If")) {
            ParseIf(line, inlineIf);
            return;
        }
        if (inlineIf && (PeekWord("For") || PeekWord("Do") || PeekWord("While") || PeekWord("Select") ||
                         PeekWord("With")))
            FailAt(line, "Block statements need lines of their own");
        if (AcceptWord("Select")) {
            ExpectWord("Case");
            ParseSelect(line);
            return;
        }
        if (AcceptWord("For")) {
            if (AcceptWord("Each"))
                ParseForEach(line);
            else
                ParseFor(line);
            return;
        }
        if (AcceptWord("Do")) {
            ParseDo(line);
            return;
        }
        if (AcceptWord("While")) {
            int top = Here();
            Instr& test = Emit(Op::JumpIfFalse, line);
            test.a = ParseExpr();
            int testAt = Here() - 1;
            m_loops.push_back({2, {}});
            EndStatement();
            ParseBlock({"Wend"});
            ExpectWord("Wend");
            Instr& back = Emit(Op::Jump, line);
            back.target = top;
            m_proc->code[static_cast<size_t>(testAt)].target = Here();
            PopLoop();
            return;
        }
        if (AcceptWord("With")) {
            int slot = HiddenSlot();
            Instr& set = Emit(Op::SetSlot, line);
            set.slot = slot;
            set.a = ParseExpr();
            EndStatement();
            m_withSlots.push_back(slot);
            ParseBlock({"End"});
            int endLine = Peek().line;
            ExpectWord("End");
            if (!AcceptWord("With"))
                FailAt(endLine, "Expected: End With");
            m_withSlots.pop_back();
            Instr& clear = Emit(Op::ClearSlot, endLine);
            clear.slot = slot;
            return;
        }
        if (AcceptWord("On")) {
            if (AcceptWord("Error")) {
                Instr& i = Emit(Op::OnError, line);
                if (AcceptWord("Resume")) {
                    ExpectWord("Next");
                    i.mode = 1;
                } else {
                    ExpectWord("GoTo");
                    if (Peek().kind == Tok::Number && ToLong(Peek().number) == 0) {
                        ++m_p;
                        i.mode = 0;
                    } else if (AcceptOp("-")) {
                        if (Peek().kind != Tok::Number)
                            FailAt(line, "Syntax error");
                        ++m_p;
                        i.mode = 3; // GoTo -1: the handler ends, the error stays in Err
                    } else {
                        i.mode = 2;
                        i.label = Peek().kind == Tok::Number ? ToText(Next().number) : ExpectIdent("label");
                    }
                }
                return;
            }
            FailAt(line, "Expected: Error");
        }
        if (AcceptWord("Resume")) {
            Instr& i = Emit(Op::Resume, line);
            if (AcceptWord("Next"))
                i.mode = 1;
            else if (!AtEndOfStatement()) {
                i.mode = 2;
                if (Peek().kind == Tok::Number && ToLong(Peek().number) == 0) {
                    ++m_p;
                    i.mode = 0;
                } else
                    i.label = Peek().kind == Tok::Number ? ToText(Next().number) : ExpectIdent("label");
            }
            return;
        }
        if (AcceptWord("GoTo")) {
            Instr& i = Emit(Op::Jump, line);
            i.label = Peek().kind == Tok::Number ? ToText(Next().number) : ExpectIdent("label");
            return;
        }
        if (PeekWord("GoSub") || PeekWord("Return"))
            FailAt(line, "GoSub and Return are not supported");
        if (AcceptWord("Exit")) {
            if (AcceptWord("Sub") || AcceptWord("Function")) {
                Emit(Op::Return, line);
                return;
            }
            if (AcceptWord("Property"))
                FailAt(line, "Exit Property not valid in Sub or Function");
            bool isFor = AcceptWord("For");
            if (!isFor && !AcceptWord("Do"))
                FailAt(line, "Expected: Do or For or Function or Property or Sub");
            for (auto it = m_loops.rbegin(); it != m_loops.rend(); ++it)
                if (it->kind == (isFor ? 0 : 1)) {
                    it->exits.push_back(Here());
                    Emit(Op::Jump, line);
                    return;
                }
            FailAt(line, isFor ? "Exit For not within For...Next" : "Exit Do not within Do...Loop");
        }
        if (PeekWord("End") && !(Peek(1).kind == Tok::Ident)) {
            ++m_p;
            Emit(Op::End, line);
            return;
        }
        if (AcceptWord("Stop")) {
            Emit(Op::End, line);
            return;
        }
        if (IsWord(t, "Debug") && Peek(1).kind == Tok::Dot && IsWord(Peek(2), "Print")) {
            m_p += 3;
            Instr& i = Emit(Op::Print, line);
            while (!AtEndOfStatement()) {
                if (Accept(Tok::Semicolon)) {
                    if (!i.seps.empty())
                        i.seps.back() = ';';
                    continue;
                }
                if (Accept(Tok::Comma)) {
                    if (!i.seps.empty())
                        i.seps.back() = ',';
                    continue;
                }
                i.exprs.push_back(ParseExpr());
                i.seps += ' ';
            }
            return;
        }
        if (AcceptWord("Call")) {
            ExprPtr e = ParsePostfix(false);
            Instr& i = Emit(Op::Eval, line);
            MarkStatement(e.get());
            i.a = std::move(e);
            return;
        }
        bool isSet = AcceptWord("Set");
        if (!isSet)
            AcceptWord("Let");
        ExprPtr target = ParsePostfix(true);
        if (AcceptOp("=")) {
            Instr& i = Emit(Op::Assign, line);
            i.a = std::move(target);
            i.b = ParseExpr();
            i.flag = isSet;
            return;
        }
        if (isSet)
            FailAt(line, "Expected: =");
        // A call statement: arguments without parentheses, if any.
        if (!AtEndOfStatement()) {
            std::vector<Arg> args = ParseArgs(false);
            auto call = std::make_unique<CallExpr>(std::move(target), std::move(args));
            call->line = line;
            target = std::move(call);
        }
        MarkStatement(target.get());
        Instr& i = Emit(Op::Eval, line);
        i.a = std::move(target);
    }

    // Words that begin or end statements never name a label ("Do: ... Loop").
    bool IsKeyword(const Token& t) const
    {
        static const std::string_view kWords[] = {"Do",   "Loop",  "Else", "End",    "Next",   "Wend",
                                                  "Exit", "Stop",  "Call", "Resume", "Return", "Select",
                                                  "With", "While", "For",  "If",     "Dim",    "Case",
                                                  "GoTo", "Let",   "Set",  "Erase",  "ReDim"};
        for (std::string_view w : kWords)
            if (IsWord(t, w))
                return true;
        return false;
    }

    void MarkStatement(Expr* e)
    {
        Node* n = AsNode(e);
        if (n->kind == NodeKind::Call)
            static_cast<CallExpr*>(n)->statement = true;
        else if (n->kind == NodeKind::Name)
            static_cast<NameExpr*>(n)->mustCall = true;
        else if (n->kind != NodeKind::Member)
            FailAt(e->line, "Expected: Sub or Function name or statement");
    }

    void PopLoop()
    {
        for (int at : m_loops.back().exits)
            m_proc->code[static_cast<size_t>(at)].target = Here();
        m_loops.pop_back();
    }

    void ParseIf(int line, bool inlineIf)
    {
        ExprPtr cond = ParseExpr();
        ExpectWord("Then");
        if (Peek().kind != Tok::Eol && Peek().kind != Tok::Eof) {
            // Single-line form.
            int test = Here();
            Instr& jf = Emit(Op::JumpIfFalse, line);
            jf.a = std::move(cond);
            if (Peek().kind == Tok::Number) {
                Instr& go = Emit(Op::Jump, line);
                go.label = ToText(Next().number);
            } else
                ParseInlineStatements();
            if (AcceptWord("Else")) {
                int skip = Here();
                Emit(Op::Jump, line);
                m_proc->code[static_cast<size_t>(test)].target = Here();
                if (Peek().kind == Tok::Number) {
                    Instr& go = Emit(Op::Jump, line);
                    go.label = ToText(Next().number);
                } else
                    ParseInlineStatements();
                m_proc->code[static_cast<size_t>(skip)].target = Here();
            } else
                m_proc->code[static_cast<size_t>(test)].target = Here();
            return;
        }
        if (inlineIf)
            FailAt(line, "Block If inside a single-line If");
        std::vector<int> toEnd;
        int test = Here();
        Emit(Op::JumpIfFalse, line).a = std::move(cond);
        for (;;) {
            EndStatement();
            ParseBlock({"ElseIf", "Else", "End", "EndIf"});
            const Token& t = Peek();
            if (IsWord(t, "ElseIf")) {
                ++m_p;
                toEnd.push_back(Here());
                Emit(Op::Jump, t.line);
                m_proc->code[static_cast<size_t>(test)].target = Here();
                ExprPtr c = ParseExpr();
                ExpectWord("Then");
                test = Here();
                Emit(Op::JumpIfFalse, t.line).a = std::move(c);
                continue;
            }
            if (IsWord(t, "Else")) {
                ++m_p;
                toEnd.push_back(Here());
                Emit(Op::Jump, t.line);
                m_proc->code[static_cast<size_t>(test)].target = Here();
                test = -1;
                EndStatement();
                ParseBlock({"End", "EndIf"});
            }
            int endLine = Peek().line;
            if (AcceptWord("EndIf")) {
            } else {
                if (!AcceptWord("End") || !AcceptWord("If"))
                    FailAt(endLine, "Block If without End If");
            }
            break;
        }
        if (test >= 0)
            m_proc->code[static_cast<size_t>(test)].target = Here();
        for (int at : toEnd)
            m_proc->code[static_cast<size_t>(at)].target = Here();
    }

    void ParseSelect(int line)
    {
        int slot = HiddenSlot();
        Instr& set = Emit(Op::SetSlot, line);
        set.slot = slot;
        set.a = ParseExpr();
        EndStatement();
        SkipEols();
        std::vector<int> toEnd;
        int pending = -1;
        bool sawElse = false;
        for (;;) {
            SkipEols();
            const Token& t = Peek();
            int caseLine = t.line;
            if (IsWord(t, "End") && IsWord(Peek(1), "Select")) {
                m_p += 2;
                break;
            }
            if (!IsWord(t, "Case"))
                FailAt(caseLine, "Select Case without End Select");
            if (sawElse)
                FailAt(caseLine, "Case without Select Case");
            ++m_p;
            if (pending >= 0) {
                toEnd.push_back(Here());
                Emit(Op::Jump, caseLine);
                m_proc->code[static_cast<size_t>(pending)].target = Here();
                pending = -1;
            }
            if (AcceptWord("Else")) {
                sawElse = true;
            } else {
                auto test = std::make_unique<CaseExpr>(slot);
                test->line = caseLine;
                do {
                    CaseClause c;
                    if (AcceptWord("Is")) {
                        c.kind = 2;
                        const Token& op = Next();
                        if (op.kind != Tok::Op)
                            FailAt(caseLine, "Expected: comparison operator");
                        static const std::pair<const char*, BinOp> kOps[] = {
                            {"=", BinOp::Eq}, {"<>", BinOp::Ne}, {"<", BinOp::Lt},
                            {">", BinOp::Gt}, {"<=", BinOp::Le}, {">=", BinOp::Ge}};
                        bool found = false;
                        for (auto& [text, o] : kOps)
                            if (op.text == text) {
                                c.op = o;
                                found = true;
                            }
                        if (!found)
                            FailAt(caseLine, "Expected: comparison operator");
                        c.a = ParseExpr();
                    } else {
                        c.a = ParseExpr();
                        if (AcceptWord("To")) {
                            c.kind = 1;
                            c.b = ParseExpr();
                        }
                    }
                    test->clauses.push_back(std::move(c));
                } while (Accept(Tok::Comma));
                pending = Here();
                Emit(Op::JumpIfFalse, caseLine).a = std::move(test);
            }
            if (Peek().kind == Tok::Colon)
                ++m_p;
            else
                EndStatement();
            ParseBlock({"Case", "End"});
        }
        if (pending >= 0)
            m_proc->code[static_cast<size_t>(pending)].target = Here();
        for (int at : toEnd)
            m_proc->code[static_cast<size_t>(at)].target = Here();
        Instr& clear = Emit(Op::ClearSlot, line);
        clear.slot = slot;
    }

    ExprPtr ParseLoopVariable()
    {
        int line = Peek().line;
        auto name = std::make_unique<NameExpr>(ExpectIdent("variable"));
        name->line = line;
        return name;
    }

    void ParseFor(int line)
    {
        int slot = HiddenSlot();
        HiddenSlot(); // the step
        std::string varName = Peek().text;
        ExprPtr var = ParseLoopVariable();
        if (!AcceptOp("="))
            FailAt(line, "Expected: =");
        ExprPtr start = ParseExpr();
        ExpectWord("To");
        ExprPtr end = ParseExpr();
        ExprPtr step;
        if (AcceptWord("Step"))
            step = ParseExpr();
        int init = Here();
        Instr& i = Emit(Op::ForInit, line);
        i.a = std::move(var);
        i.b = std::move(start);
        i.c = std::move(end);
        i.d = std::move(step);
        i.slot = slot;
        EndStatement();
        ParseLoopBody(varName, Op::ForNext, slot);
        m_proc->code[static_cast<size_t>(init)].target = Here();
        PopLoop();
    }

    // The body of a For loop up to its Next, whose variable, when named, must be the loop's; the
    // Next jumps back to the body. Answers the line of the Next.
    int ParseLoopBody(const std::string& varName, Op nextOp, int slot)
    {
        m_loops.push_back({0, {}});
        int body = Here();
        ParseBlock({"Next"});
        int nextLine = Peek().line;
        ExpectWord("Next");
        if (Peek().kind == Tok::Ident) {
            std::string closing = ExpectIdent();
            if (!SameName(closing, varName))
                FailAt(nextLine, "Invalid Next control variable reference");
        }
        Instr& next = Emit(nextOp, nextLine);
        next.a = std::make_unique<NameExpr>(varName);
        next.a->line = nextLine;
        next.slot = slot;
        next.target = body;
        return nextLine;
    }

    void ParseForEach(int line)
    {
        int slot = HiddenSlot();
        HiddenSlot(); // the position in an array
        std::string varName = Peek().text;
        ExprPtr var = ParseLoopVariable();
        ExpectWord("In");
        int init = Here();
        Instr& i = Emit(Op::ForEachInit, line);
        i.a = std::move(var);
        i.b = ParseExpr();
        i.slot = slot;
        EndStatement();
        int nextLine = ParseLoopBody(varName, Op::ForEachNext, slot);
        int after = Here();
        m_proc->code[static_cast<size_t>(init)].target = after;
        // The enumerator is let go when the loop ends or is left.
        Instr& clear = Emit(Op::ClearSlot, nextLine);
        clear.slot = slot;
        for (int at : m_loops.back().exits)
            m_proc->code[static_cast<size_t>(at)].target = after;
        m_loops.pop_back();
    }

    void ParseDo(int line)
    {
        int top = Here();
        int preTest = -1;
        bool until = false;
        if (AcceptWord("While") || (until = AcceptWord("Until"))) {
            ExprPtr cond = ParseExpr();
            if (until)
                cond = std::make_unique<UnaryExpr>(UnOp::Not, std::move(cond));
            preTest = Here();
            Emit(Op::JumpIfFalse, line).a = std::move(cond);
        }
        EndStatement();
        m_loops.push_back({1, {}});
        ParseBlock({"Loop"});
        int loopLine = Peek().line;
        ExpectWord("Loop");
        bool postUntil = false;
        if (AcceptWord("While") || (postUntil = AcceptWord("Until"))) {
            if (preTest >= 0)
                FailAt(loopLine, "Loop with a condition after Do While");
            ExprPtr cond = ParseExpr();
            if (!postUntil)
                cond = std::make_unique<UnaryExpr>(UnOp::Not, std::move(cond));
            // Loop While c: back to the top while c holds.
            int test = Here();
            Emit(Op::JumpIfFalse, loopLine).a = std::move(cond);
            m_proc->code[static_cast<size_t>(test)].target = top;
        } else {
            Instr& back = Emit(Op::Jump, loopLine);
            back.target = top;
        }
        if (preTest >= 0)
            m_proc->code[static_cast<size_t>(preTest)].target = Here();
        PopLoop();
    }

    // ---- expressions

    std::vector<Arg> ParseArgs(bool inParens)
    {
        std::vector<Arg> args;
        auto atEnd = [&]() { return inParens ? Peek().kind == Tok::RParen : AtEndOfStatement(); };
        if (atEnd())
            return args;
        for (;;) {
            Arg a;
            if (Peek().kind == Tok::Comma || atEnd()) {
                // left out
            } else if (Peek().kind == Tok::Ident && Peek(1).kind == Tok::ColonEq) {
                a.name = ExpectIdent();
                ++m_p;
                a.expr = ParseExpr();
            } else {
                AcceptWord("ByVal");
                a.expr = ParseExpr();
            }
            args.push_back(std::move(a));
            if (!Accept(Tok::Comma))
                break;
        }
        return args;
    }

    ExprPtr ParseExpr() { return ParseBinaryLevel(0); }

    // Binary levels from the loosest: Imp, Eqv, Xor, Or, And, (Not), comparisons, &, + -, Mod, \, * /.
    ExprPtr ParseBinaryLevel(int level)
    {
        struct LevelOps {
            std::vector<std::pair<std::string_view, BinOp>> ops;
            bool words;
        };
        static const LevelOps kLevels[] = {
            {{{"Imp", BinOp::Imp}}, true},
            {{{"Eqv", BinOp::Eqv}}, true},
            {{{"Xor", BinOp::Xor}}, true},
            {{{"Or", BinOp::Or}}, true},
            {{{"And", BinOp::And}}, true},
            {{}, true}, // Not
            {{{"=", BinOp::Eq},
              {"<>", BinOp::Ne},
              {"<=", BinOp::Le},
              {">=", BinOp::Ge},
              {"<", BinOp::Lt},
              {">", BinOp::Gt}},
             false},
            {{{"&", BinOp::Concat}}, false},
            {{{"+", BinOp::Add}, {"-", BinOp::Sub}}, false},
            {{{"Mod", BinOp::Mod}}, true},
            {{{"\\", BinOp::IntDiv}}, false},
            {{{"*", BinOp::Mul}, {"/", BinOp::Div}}, false},
        };
        constexpr int kLevelCount = sizeof(kLevels) / sizeof(kLevels[0]);
        if (level >= kLevelCount)
            return ParseUnary();
        if (level == 5) {
            if (PeekWord("Not")) {
                int line = Next().line;
                CheckNesting(line);
                auto e = std::make_unique<UnaryExpr>(UnOp::Not, ParseBinaryLevel(5));
                e->line = line;
                CheckNesting(line, e->depth);
                return e;
            }
            return ParseBinaryLevel(6);
        }
        ExprPtr left = ParseBinaryLevel(level + 1);
        for (;;) {
            const Token& t = Peek();
            bool matched = false;
            BinOp op{};
            if (level == 6 && (IsWord(t, "Is") || IsWord(t, "Like"))) {
                matched = true;
                op = IsWord(t, "Is") ? BinOp::Is : BinOp::Like;
            }
            for (auto& [text, o] : kLevels[level].ops) {
                if (kLevels[level].words ? IsWord(t, text) : (t.kind == Tok::Op && t.text == text)) {
                    matched = true;
                    op = o;
                    break;
                }
            }
            if (!matched)
                return left;
            int line = Next().line;
            ExprPtr right = ParseBinaryLevel(level + 1);
            auto e = std::make_unique<BinaryExpr>(op, std::move(left), std::move(right));
            e->line = line;
            CheckNesting(line, e->depth);
            left = std::move(e);
        }
    }

    ExprPtr ParseUnary()
    {
        CheckNesting(Peek().line);
        if (Peek().kind == Tok::Op && (Peek().text == "-" || Peek().text == "+")) {
            int line = Peek().line;
            bool neg = Next().text == "-";
            ExprPtr e = ParseUnary();
            if (!neg)
                return e;
            auto u = std::make_unique<UnaryExpr>(UnOp::Neg, std::move(e));
            u->line = line;
            CheckNesting(line, u->depth);
            return u;
        }
        return ParsePower();
    }

    ExprPtr ParsePower()
    {
        ExprPtr left = ParsePostfix(false);
        while (Peek().kind == Tok::Op && Peek().text == "^") {
            int line = Next().line;
            ExprPtr right;
            if (Peek().kind == Tok::Op && Peek().text == "-") {
                ++m_p;
                right = std::make_unique<UnaryExpr>(UnOp::Neg, ParsePostfix(false));
            } else
                right = ParsePostfix(false);
            auto e = std::make_unique<BinaryExpr>(BinOp::Pow, std::move(left), std::move(right));
            e->line = line;
            CheckNesting(line, e->depth);
            left = std::move(e);
        }
        return left;
    }

    ExprPtr WithObject(int line)
    {
        if (m_withSlots.empty())
            FailAt(line, "Invalid or unqualified reference");
        auto slot = std::make_unique<NameExpr>("");
        slot->nk = NameKind::Local;
        slot->slot = m_withSlots.back();
        slot->line = line;
        return slot;
    }

    // statementHead: a "(" after a blank begins the arguments of a call statement, not its own.
    ExprPtr ParsePostfix(bool statementHead)
    {
        const Token& t = Peek();
        int line = t.line;
        ExprPtr e;
        if (t.kind == Tok::Dot) {
            ++m_p;
            std::string member = ExpectIdent("member name");
            e = std::make_unique<MemberExpr>(WithObject(line), member);
        } else if (t.kind == Tok::Number) {
            e = std::make_unique<LiteralExpr>(Next().number);
        } else if (t.kind == Tok::String) {
            e = std::make_unique<LiteralExpr>(Value::Str(Next().text));
        } else if (t.kind == Tok::LParen) {
            ++m_p;
            // A variable in parentheses is a value: it goes ByVal.
            e = std::make_unique<UnaryExpr>(UnOp::Paren, ParseExpr());
            CheckNesting(line, e->depth);
            Expect(Tok::RParen, ")");
            statementHead = false;
        } else if (t.kind == Tok::Hash) {
            FailAt(line, "Date literals are not supported");
        } else if (IsWord(t, "New")) {
            ++m_p;
            std::string name = ExpectIdent("class name");
            while (Accept(Tok::Dot))
                name = ExpectIdent("class name");
            e = std::make_unique<NewExpr>(name);
        } else if (IsWord(t, "True") || IsWord(t, "False")) {
            e = std::make_unique<LiteralExpr>(Value::Bool(IsWord(Next(), "True")));
        } else if (IsWord(t, "Empty")) {
            ++m_p;
            e = std::make_unique<LiteralExpr>(Value());
        } else if (IsWord(t, "Null")) {
            ++m_p;
            Value null;
            null.v.vt = VT_NULL;
            e = std::make_unique<LiteralExpr>(std::move(null));
        } else if (IsWord(t, "Nothing")) {
            ++m_p;
            e = std::make_unique<LiteralExpr>(Value::Obj(nullptr));
        } else if (t.kind == Tok::Ident) {
            static const std::string_view kReserved[] = {
                "Then", "Else",  "ElseIf", "To",       "Step",  "Loop",     "Next",   "Wend",
                "And",  "Or",    "Xor",    "Mod",      "Is",    "Eqv",      "Imp",    "Case",
                "Dim",  "If",    "For",    "Do",       "Sub",   "Function", "Exit",   "Select",
                "With", "Set",   "Let",    "Call",     "On",    "GoTo",     "Resume", "While",
                "As",   "ByVal", "ByRef",  "Optional", "Const", "ReDim",    "Not"};
            for (std::string_view word : kReserved)
                if (IsWord(t, word))
                    FailAt(line, "Expected: expression");
            e = std::make_unique<NameExpr>(ExpectIdent());
        } else
            FailAt(line, "Expected: expression");
        e->line = line;
        for (;;) {
            if (Peek().kind == Tok::Dot) {
                ++m_p;
                std::string member = ExpectIdent("member name");
                e = std::make_unique<MemberExpr>(std::move(e), member);
                e->line = line;
                CheckNesting(line, e->depth);
                continue;
            }
            if (Peek().kind == Tok::LParen && !(statementHead && Peek().space)) {
                ++m_p;
                std::vector<Arg> args = ParseArgs(true);
                Expect(Tok::RParen, ")");
                e = std::make_unique<CallExpr>(std::move(e), std::move(args));
                e->line = line;
                CheckNesting(line, e->depth);
                continue;
            }
            return e;
        }
    }
};

} // namespace

bool ParseModule(std::string_view text, CompiledModule& out, CompileError& error, bool scratch)
{
    std::unique_ptr<Parser> parser;
    try {
        parser = std::make_unique<Parser>(Lex(text), out);
        parser->ParseModuleText(scratch);
        return true;
    } catch (const RtError& e) {
        // A number the parser converts that does not fit ("Option Base 1e308", a line number).
        error.line = parser ? parser->Line() : 1;
        error.text = e.text.empty() ? ErrorText(e.number) : e.text;
        error.number = e.number;
        return false;
    } catch (const ParseFailure& f) {
        error.line = f.line;
        error.text = f.text;
        error.number = f.number;
        return false;
    } catch (const std::bad_alloc&) {
        error.line = 1;
        error.text = ErrorText(kErrOutOfMemory);
        error.number = kErrOutOfMemory;
        return false;
    }
}

} // namespace lw::vba
