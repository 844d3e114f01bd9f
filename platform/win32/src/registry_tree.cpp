/*
 * Keeps a registry-like tree in memory and converts it to and from a line-based text form. Lookups
 * compare folded names: each node's children stay sorted by their folded name, and its values sit
 * in insertion order with an index from folded name to position. The writer walks the tree depth
 * first from the root and picks the readable form of a value only if that form reproduces its
 * exact bytes. The reader goes line by line, creating keys through AddChild and storing values
 * through SetValue, and it collects bad lines instead of stopping at them. MergeInto brings an
 * existing tree to the state of another while keeping the node objects both have, and nodes that
 * drop out are flagged through MarkDeleted so that whoever still holds one can tell.
 */
#include "registry_tree.h"

#include "settings_io.h"
#include "win32/format.h"

#include <algorithm>
#include <cstring>

// Text form of one root (UTF-8, "\n" line ends; "\r\n" is read too):
//
//   QzRegistry 1
//   [Software\Varnok\Lumwise]            a key: its full path, components separated by "\";
//   @=sz:"default value"                  "%", control bytes become %XX; "[]" is the root itself
//   "Name"=sz:"text with \"quotes\"\n"   REG_SZ stored with one terminator
//   "Path"=expand:"%HOME%/x"              REG_EXPAND_SZ, the same
//   "List"=multi:"one","two"              REG_MULTI_SZ of non-empty strings and the final zero
//   "Count"=dword:0000002a                REG_DWORD of four bytes
//   "Big"=qword:000000000000002a          REG_QWORD of eight bytes
//   "Blob"=hex:00,01,ff                   REG_BINARY
//   "Odd"=hex(1):61,62                    any type with the exact bytes, for what fits no form above
//
// Names and string values escape "\", '"', control bytes (\n \r \t \xHH). Lines starting with ";"
// are comments. Every key is written, so empty keys survive.

namespace lw::reg
{

using settings::Fold;

namespace
{

constexpr std::string_view kSignature = "QzRegistry 1";

// Order for the binary searches over children. The right-hand side must already be folded, since
// only the node's side comes from a stored folded name.
bool LessFolded(const std::shared_ptr<Node>& a, std::string_view folded)
{
    return a->folded < folded;
}

} // namespace

// Returns shared ownership, so the caller's node outlives a later removal from the tree; null if
// there is no such child.
std::shared_ptr<Node> Node::ChildPtr(std::string_view childName) const
{
    std::string f = Fold(childName);
    auto it = std::lower_bound(children.begin(), children.end(), std::string_view(f), LessFolded);
    // lower_bound gives the first child not less than f, which may be a different, greater name,
    // so equality is checked as well.
    if (it != children.end() && (*it)->folded == f)
        return *it;
    return nullptr;
}

// Finds or creates. An existing child keeps the spelling it was created with, even if childName
// differs in case; created may be null.
std::shared_ptr<Node> Node::AddChild(std::string_view childName, bool* created)
{
    std::string f = Fold(childName);
    auto it = std::lower_bound(children.begin(), children.end(), std::string_view(f), LessFolded);
    if (it != children.end() && (*it)->folded == f) {
        if (created)
            *created = false;
        return *it;
    }
    auto child = std::make_shared<Node>();
    child->name = std::string(childName);
    child->folded = std::move(f);
    child->parent = this;
    // Inserting at the lower_bound position keeps children sorted, which every lookup here and the
    // walk in MergeInto depend on.
    children.insert(it, child);
    if (created)
        *created = true;
    return child;
}

// Removes the child only if this exact object is in the list; another node with the same folded
// name is left alone.
void Node::RemoveChild(Node* child)
{
    auto it = std::lower_bound(children.begin(), children.end(), std::string_view(child->folded), LessFolded);
    if (it == children.end() || it->get() != child)
        return;
    std::shared_ptr<Node> keep = *it; // alive until marked
    children.erase(it);
    MarkDeleted(*keep);
}

// Empties the node but leaves it in place: its own deleted flag, name and parent do not change,
// while everything below it is marked deleted.
void Node::Clear()
{
    for (auto& child : children)
        MarkDeleted(*child);
    children.clear();
    values.clear();
    valueIndex.clear();
}

// The pointer leads into the values vector, so adding or deleting a value of this node can
// invalidate it.
const Value* Node::FindValue(std::string_view valueName) const
{
    auto it = valueIndex.find(Fold(valueName));
    return it == valueIndex.end() ? nullptr : &values[it->second];
}

// Returns whether anything changed: writing the same type and bytes again gives false. An
// overwrite keeps the position and the original spelling of the name.
bool Node::SetValue(std::string_view valueName, DWORD type, std::string data)
{
    std::string f = Fold(valueName);
    auto it = valueIndex.find(f);
    if (it != valueIndex.end()) {
        Value& v = values[it->second];
        if (v.type == type && v.data == data)
            return false;
        v.type = type;
        v.data = std::move(data);
        return true;
    }
    // The size before push_back is the index the new value is about to get, so the index entry has
    // to be made first.
    valueIndex.emplace(std::move(f), values.size());
    values.push_back(Value{std::string(valueName), type, std::move(data)});
    return true;
}

bool Node::DeleteValue(std::string_view valueName)
{
    auto it = valueIndex.find(Fold(valueName));
    if (it == valueIndex.end())
        return false;
    size_t index = it->second;
    valueIndex.erase(it);
    values.erase(values.begin() + static_cast<ptrdiff_t>(index));
    // Erasing moves the later values down by one, so their index entries must follow. With A, B, C
    // at 0, 1, 2, deleting B leaves A at 0 and moves C from 2 to 1.
    for (auto& entry : valueIndex)
        if (entry.second > index)
            --entry.second;
    return true;
}

// Flags the whole subtree and cuts its links. Parent is a raw pointer, so it is nulled here before
// it could dangle in a node that someone still holds.
void MarkDeleted(Node& node)
{
    node.deleted = true;
    node.parent = nullptr;
    // Children are marked before the list is cleared, because clearing may release the last
    // reference to them.
    for (auto& child : node.children)
        MarkDeleted(*child);
    node.children.clear();
    node.values.clear();
    node.valueIndex.clear();
}

// Makes target equal to source and uses source up. Both child lists are sorted by folded name, so
// one parallel pass pairs them. With target a, b and source b, c: a is marked deleted, b is merged
// in place, and c moves over. Pointers to target and to b stay good.
void MergeInto(Node& target, Node& source)
{
    // Values are replaced as a whole; the index moves with them because its positions only fit
    // this vector.
    target.values = std::move(source.values);
    target.valueIndex = std::move(source.valueIndex);
    std::vector<std::shared_ptr<Node>> merged;
    merged.reserve(source.children.size());
    auto t = target.children.begin();
    auto s = source.children.begin();
    while (t != target.children.end() || s != source.children.end()) {
        // Only target has this name: the key is gone from source. It is left out of merged, so the
        // assignment at the end drops it.
        if (s == source.children.end() || (t != target.children.end() && (*t)->folded < (*s)->folded)) {
            MarkDeleted(**t);
            ++t;
        } else if (t == target.children.end() || (*s)->folded < (*t)->folded) {
            (*s)->parent = &target;
            // The node moves with its subtree. Its descendants need no change, since their parent
            // pointers refer to nodes that stay the same objects.
            merged.push_back(std::move(*s));
            ++s;
        } else {
            (*t)->name = (*s)->name;
            // The target's node survives and takes source's spelling of the name, which can differ
            // in case though the folded names match.
            MergeInto(**t, **s);
            merged.push_back(std::move(*t));
            ++t;
            ++s;
        }
    }
    target.children = std::move(merged);
    source.children.clear();
}

// ---- writing ----

namespace
{

const char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char b)
{
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

void AppendQuoted(std::string& out, std::string_view s)
{
    out += '"';
    for (char ch : s) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative where char is signed; they
        // would then pass the test for control bytes and be escaped.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                AppendHexByte(out, c);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Escapes "%" itself so that the reader can take every "%" as the start of an escape: "50%"
// becomes "50%25". A "]" needs none, because the reader looks only at the last character of the
// line.
void AppendPathComponent(std::string& out, std::string_view s)
{
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == '%') {
            out += '%';
            AppendHexByte(out, c);
        } else {
            out += ch;
        }
    }
}

// Text without zero bytes followed by exactly one terminator.
bool IsPlainString(std::string_view d)
{
    return !d.empty() && d.back() == '\0' && d.find('\0') == d.size() - 1;
}

// Non-empty strings, each with its terminator, then the final zero.
bool IsPlainMulti(std::string_view d)
{
    if (d.empty() || d.back() != '\0')
        return false;
    // Without the final zero, what remains must be a run of terminated strings. "a\0\0" leaves
    // "a\0" and passes; "a\0" leaves "a" with no terminator and fails. A lone zero is the empty
    // list and passes.
    d.remove_suffix(1);
    size_t start = 0;
    while (start < d.size()) {
        size_t zero = d.find('\0', start);
        if (zero == std::string_view::npos || zero == start)
            return false;
        start = zero + 1;
    }
    return true;
}

// Starts at the last byte, the most significant one: 2a 00 00 00 gives 0x2a. At most eight bytes
// fit the result.
uint64_t LittleEndian(std::string_view d)
{
    uint64_t v = 0;
    for (size_t i = d.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(d[i]);
    return v;
}

void AppendFixedHex(std::string& out, uint64_t v, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        out += kHex[(v >> (i * 4)) & 15];
}

// Writes one line. The type alone does not choose the form: data that the readable form could not
// restore byte for byte, such as a REG_SZ without its terminator or a REG_DWORD of three bytes,
// goes out as hex with the type number.
void AppendValue(std::string& out, const Value& v)
{
    if (v.name.empty())
        out += '@';
    else
        AppendQuoted(out, v.name);
    out += '=';
    const std::string_view d = v.data;
    if ((v.type == 1 || v.type == 2) && IsPlainString(d)) {
        out += v.type == 1 ? "sz:" : "expand:";
        AppendQuoted(out, d.substr(0, d.size() - 1));
    } else if (v.type == 7 && IsPlainMulti(d)) {
        out += "multi:";
        std::string_view rest = d.substr(0, d.size() - 1);
        bool first = true;
        while (!rest.empty()) {
            size_t zero = rest.find('\0');
            if (!first)
                out += ',';
            first = false;
            AppendQuoted(out, rest.substr(0, zero));
            rest.remove_prefix(zero + 1);
        }
    } else if (v.type == 4 && d.size() == 4) {
        out += "dword:";
        AppendFixedHex(out, LittleEndian(d), 8);
    } else if (v.type == 11 && d.size() == 8) {
        out += "qword:";
        AppendFixedHex(out, LittleEndian(d), 16);
    } else {
        if (v.type == 3) {
            out += "hex:";
        } else {
            out += "hex(";
            // Digits come out lowest first and are then written in reverse. Eight hold any 32-bit
            // type, and the do-while gives type 0 its one digit.
            char buf[9];
            int n = 0;
            DWORD t = v.type;
            do {
                buf[n++] = kHex[t & 15];
                t >>= 4;
            } while (t);
            while (n)
                out += buf[--n];
            out += "):";
        }
        for (size_t i = 0; i < d.size(); ++i) {
            if (i)
                out += ',';
            AppendHexByte(out, static_cast<unsigned char>(d[i]));
        }
    }
    out += '\n';
}

// path is one buffer shared by the whole recursion: each child appends its component and the
// resize afterwards restores it for the next sibling.
void AppendKey(std::string& out, std::string& path, const Node& node, bool isRoot)
{
    // The root always exists, so its "[]" line is needed only to carry values. Other keys are
    // written even when empty.
    if (!isRoot || !node.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const Value& v : node.values)
            AppendValue(out, v);
    }
    for (const auto& child : node.children) {
        size_t mark = path.size();
        if (!isRoot)
            path += '\\';
        AppendPathComponent(path, child->name);
        AppendKey(out, path, *child, false);
        path.resize(mark);
    }
}

} // namespace

std::string SerializeStore(const Node& root)
{
    std::string out;
    out += kSignature;
    out += '\n';
    std::string path;
    AppendKey(out, path, root, true);
    return out;
}

// ---- reading ----

namespace
{

// The byte two hex digits stand for, or -1.
int HexByte(char hi, char lo)
{
    const int h = lw::HexDigitValue(hi), l = lw::HexDigitValue(lo);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// A read position in one line. The Take functions advance only on a match, so a failed attempt
// leaves i where it was and the next form can be tried; i never passes the end of s.
struct Cursor {
    std::string_view s;
    size_t i = 0;

    bool AtEnd() const { return i >= s.size(); }
    bool Take(char c)
    {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool TakeWord(std::string_view w)
    {
        if (s.substr(i, w.size()) == w) {
            i += w.size();
            return true;
        }
        return false;
    }
    void SkipBlanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    }
    // Appends the byte of the next two hex digits.
    bool TakeHexByte(std::string& out)
    {
        const int b = i + 2 <= s.size() ? HexByte(s[i], s[i + 1]) : -1;
        if (b < 0)
            return false;
        out += static_cast<char>(b);
        i += 2;
        return true;
    }
};

// Reads one quoted string and undoes AppendQuoted. Fails on an unknown escape or if the line ends
// before the closing quote; out may then hold a partial string.
bool ReadQuoted(Cursor& c, std::string& out)
{
    out.clear();
    if (!c.Take('"'))
        return false;
    while (!c.AtEnd()) {
        char ch = c.s[c.i++];
        if (ch == '"')
            return true;
        if (ch != '\\') {
            out += ch;
            continue;
        }
        if (c.AtEnd())
            return false;
        char e = c.s[c.i++];
        switch (e) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x':
            if (!c.TakeHexByte(out))
                return false;
            break;
        default:
            return false;
        }
    }
    return false;
}

// Reads 1 to maxDigits digits and stops at the first other character, which is left to the caller.
// The limit keeps the value within its type: 8 digits for 32 bits, 16 for 64.
bool ReadHexNumber(Cursor& c, size_t maxDigits, uint64_t& v)
{
    v = 0;
    size_t n = 0;
    while (!c.AtEnd() && lw::HexDigitValue(c.s[c.i]) >= 0) {
        if (++n > maxDigits)
            return false;
        v = (v << 4) | static_cast<uint64_t>(lw::HexDigitValue(c.s[c.i++]));
    }
    return n > 0;
}

// Takes the rest of the line. Nothing after the colon is valid and means zero bytes, but a comma
// must be followed by another byte.
bool ReadHexBytes(Cursor& c, std::string& out)
{
    out.clear();
    c.SkipBlanks();
    if (c.AtEnd())
        return true;
    for (;;) {
        c.SkipBlanks();
        if (!c.TakeHexByte(out))
            return false;
        c.SkipBlanks();
        if (c.AtEnd())
            return true;
        if (!c.Take(','))
            return false;
    }
}

std::string LittleEndianBytes(uint64_t v, size_t n)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

// Stores the value only after the entire line has parsed, so a bad line leaves the key untouched.
// A name seen before in this key is overwritten, so the last line wins.
bool ParseValueLine(std::string_view line, Node& key, std::string& error)
{
    Cursor c{line};
    std::string name;
    // "@" leaves name empty, which is the default value.
    if (!c.Take('@') && !ReadQuoted(c, name)) {
        error = "bad value name";
        return false;
    }
    if (name.size() > kMaxValueNameLength) {
        error = "value name too long";
        return false;
    }
    c.SkipBlanks();
    if (!c.Take('=')) {
        error = "missing '='";
        return false;
    }
    c.SkipBlanks();
    DWORD type = 0;
    std::string data;
    bool ok = false;
    // Tested once and kept, because TakeWord consumes the word it matches and both string forms
    // share the code below.
    const bool isSz = c.TakeWord("sz:");
    if (isSz || c.TakeWord("expand:")) {
        type = isSz ? 1 : 2;
        ok = ReadQuoted(c, data);
        // The terminator is not in the text, so it is added back here: sz:"ab" gives the three
        // bytes 61 62 00.
        data += '\0';
    } else if (c.TakeWord("multi:")) {
        type = 7;
        ok = true;
        std::string item;
        c.SkipBlanks();
        while (ok && !c.AtEnd()) {
            // An empty item would look like the end of the list, and a zero inside an item would
            // split it in two, so both are refused.
            ok = ReadQuoted(c, item) && !item.empty() && item.find('\0') == std::string::npos;
            data += item;
            data += '\0';
            c.SkipBlanks();
            if (ok && !c.AtEnd()) {
                ok = c.Take(',');
                c.SkipBlanks();
            }
        }
        // The final zero closes the list; with no items it is the only byte, which is how the
        // empty list was written.
        data += '\0';
    } else if (c.TakeWord("dword:")) {
        uint64_t v;
        type = 4;
        ok = ReadHexNumber(c, 8, v);
        // Short numbers are fine: dword:2a gives 2a 00 00 00.
        data = LittleEndianBytes(v, 4);
    } else if (c.TakeWord("qword:")) {
        uint64_t v;
        type = 11;
        ok = ReadHexNumber(c, 16, v);
        data = LittleEndianBytes(v, 8);
    } else if (c.TakeWord("hex:")) {
        type = 3;
        ok = ReadHexBytes(c, data);
    } else if (c.TakeWord("hex(")) {
        uint64_t v;
        ok = ReadHexNumber(c, 8, v) && c.Take(')') && c.Take(':');
        type = static_cast<DWORD>(v);
        ok = ok && ReadHexBytes(c, data);
    }
    c.SkipBlanks();
    // Leftover text after otherwise good data also makes the line bad.
    if (!ok || !c.AtEnd()) {
        error = "bad value data";
        return false;
    }
    key.SetValue(name, type, std::move(data));
    return true;
}

// The key a "[...]" line names, made in root only when the whole path is good.
bool ParseKeyPath(std::string_view path, Node& root, Node*& key, std::string& error)
{
    key = &root;
    if (path.empty())
        return true;
    // All components are decoded and checked before the first AddChild, so a bad path creates no
    // keys at all.
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string_view raw =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string name;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                name += raw[i];
                continue;
            }
            // Both digits must lie inside this component: in "a%4" the index i + 2 is 3, equal to
            // the size, so the escape is bad.
            const int b = i + 2 < raw.size() ? HexByte(raw[i + 1], raw[i + 2]) : -1;
            if (b < 0) {
                error = "bad escape in key path";
                return false;
            }
            name += static_cast<char>(b);
            i += 2;
        }
        // Checked after decoding, so the length counts real bytes, with %XX as one, and a %00 is
        // caught. An empty component, as from a doubled or trailing "\", is refused too.
        if (name.empty() || name.size() > kMaxKeyNameLength || name.find('\0') != std::string::npos ||
            names.size() >= kMaxKeyDepth) {
            error = "bad key path";
            return false;
        }
        names.push_back(std::move(name));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Keys that exist are reused, so a path listed twice adds to the same key.
    for (const std::string& name : names)
        key = key->AddChild(name).get();
    return true;
}

} // namespace

// Returns false only if the first line that is neither blank nor a comment is not the signature.
// Other problems go to bad with their line number and reading continues. Text with no such line
// gives true and leaves root as it was. Root is added to, not cleared first.
bool ParseStore(std::string_view text, Node& root, std::vector<std::string>& bad)
{
    Node* key = nullptr;
    size_t badKeyLine = 0; // the values after a bad key line have no key to go to
    bool signed_ = false;
    size_t lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        // Blank and comment lines count too, so the numbers in messages match the text.
        ++lineNo;
        // Also removes the "\r" of a "\r\n" end. Values lose nothing, since their blanks are
        // inside quotes and control bytes are escaped.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == ';')
            continue;
        std::string why;
        if (!signed_) {
            if (line != kSignature)
                return false;
            signed_ = true;
            continue;
        }
        if (line.front() == '[') {
            // Each key line starts afresh, so one bad key costs only the values up to the next "["
            // line.
            badKeyLine = 0;
            if (line.back() != ']' || line.size() < 2)
                why = "bad key line";
            else
                ParseKeyPath(line.substr(1, line.size() - 2), root, key, why);
            if (!why.empty()) {
                // ParseKeyPath has already pointed key at the root by the time it fails, so it is
                // reset; otherwise the root would stand as the current key.
                key = nullptr;
                badKeyLine = lineNo;
            }
        } else if (badKeyLine) {
            why = "value of the bad key line " + std::to_string(badKeyLine);
        } else if (!key) {
            why = "value outside a key";
        } else {
            ParseValueLine(line, *key, why);
        }
        if (!why.empty())
            bad.push_back("line " + std::to_string(lineNo) + ": " + why);
    }
    return true;
}

} // namespace lw::reg
