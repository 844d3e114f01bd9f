/*
 * Turns a ResourceSet into one flat byte string and back. The bytes are a magic number followed by
 * five counted lists: strings, dialogs, menus, accelerators and files. Numbers take four bytes,
 * lowest byte first, and each text carries its length in front. Nothing in the bytes names a
 * field, so both directions must handle the same fields in the same order, and a change to one
 * needs the same change in the other. Reading goes on under a failure flag that is judged once at
 * the end.
 */
#include "res/script.h"

#include <cstring>

namespace lw
{
namespace
{

constexpr uint32_t kMagic = 0x32535251; // "QRS2"

class Writer
{
  public:
    std::string out;
    void U32(uint32_t v)
    {
        // The shifts fix the byte order whatever the machine's own is: 0x32535251 goes out as 51
        // 52 53 32.
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Str(const std::string& s)
    {
        // The length counts bytes and no terminator follows, so a text may hold zero bytes, as
        // file contents can.
        U32(static_cast<uint32_t>(s.size()));
        out += s;
    }
    void Name(const ResName& n)
    {
        // Number and text are both written whichever one is in use, so a name takes at least 12
        // bytes.
        U32(n.isNumber ? 1 : 0);
        I32(n.number);
        Str(n.text);
    }
    void Items(const std::vector<MenuItem>& items)
    {
        // Children follow their item directly; an item without any still writes a count of 0,
        // which ends the recursion.
        U32(static_cast<uint32_t>(items.size()));
        for (const MenuItem& m : items) {
            Str(m.text);
            I32(m.id);
            U32(m.flags);
            U32(m.type);
            U32(m.state);
            U32(m.helpId);
            Items(m.children);
        }
    }
};

// Walks bytes it does not own, so they must outlive it. m_at never passes m_n, which keeps m_n -
// m_at from wrapping around. A failed read clears ok and nothing sets it again, so callers may
// read several fields and check later.
class Reader
{
  public:
    Reader(const unsigned char* p, size_t n) : m_p(p), m_n(n) {}
    bool ok = true;
    uint32_t U32()
    {
        if (m_n - m_at < 4) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(m_p[m_at + static_cast<size_t>(i)]) << (8 * i);
        m_at += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // A count of records of at least minSize bytes each, never more than the data can hold.
    uint32_t Count(size_t minSize)
    {
        const uint32_t c = U32();
        // Dividing avoids the overflow that c * minSize could meet. With 24 bytes left and records
        // of 8, a count of 3 passes and 4 fails. A failed count becomes 0, so the loop over it
        // never starts.
        if (ok && c > (m_n - m_at) / minSize)
            ok = false;
        return ok ? c : 0;
    }
    std::string Str()
    {
        const uint32_t len = U32();
        if (!ok || len > m_n - m_at) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_p + m_at), len);
        m_at += len;
        return s;
    }
    ResName Name()
    {
        ResName n;
        n.isNumber = U32() != 0;
        n.number = I32();
        n.text = Str();
        return n;
    }
    bool Items(std::vector<MenuItem>& items, int depth)
    {
        // A list at depth 65 is refused before its count is read, even if it is empty. This bounds
        // the recursion, and items can sit at depths 0 to 63.
        if (depth > 64)
            return ok = false;
        // The smallest item is seven four-byte values: the text's length, five numbers and the
        // child count.
        const uint32_t count = Count(28);
        for (uint32_t i = 0; i < count && ok; ++i) {
            MenuItem m;
            m.text = Str();
            m.id = I32();
            m.flags = U32();
            m.type = U32();
            m.state = U32();
            m.helpId = U32();
            // The result can be dropped because a failure further down clears ok, which stops this
            // loop too.
            Items(m.children, depth + 1);
            items.push_back(std::move(m));
        }
        return ok;
    }
    bool AtEnd() const { return m_at == m_n; }

  private:
    const unsigned char* m_p;
    size_t m_n;
    size_t m_at = 0;
};

} // namespace

std::string SerializeResources(const ResourceSet& set)
{
    Writer w;
    w.U32(kMagic);
    w.U32(static_cast<uint32_t>(set.strings.size()));
    for (const StringEntry& s : set.strings) {
        w.U32(s.id);
        w.Str(s.text);
    }
    w.U32(static_cast<uint32_t>(set.dialogs.size()));
    for (const DialogTemplate& d : set.dialogs) {
        w.Name(d.name);
        w.U32(d.extended);
        w.U32(d.style);
        w.U32(d.exStyle);
        w.U32(d.helpId);
        w.I32(d.x);
        w.I32(d.y);
        w.I32(d.cx);
        w.I32(d.cy);
        w.Str(d.caption);
        w.Str(d.fontName);
        w.I32(d.fontSize);
        w.I32(d.fontWeight);
        w.U32(d.fontItalic);
        w.I32(d.fontCharset);
        w.Name(d.menu);
        w.Name(d.windowClass);
        w.U32(static_cast<uint32_t>(d.controls.size()));
        for (const DialogControl& c : d.controls) {
            w.I32(c.id);
            w.Str(c.className);
            w.Str(c.text);
            w.U32(c.style);
            w.U32(c.exStyle);
            w.U32(c.helpId);
            w.I32(c.x);
            w.I32(c.y);
            w.I32(c.cx);
            w.I32(c.cy);
        }
    }
    w.U32(static_cast<uint32_t>(set.menus.size()));
    for (const MenuTemplate& m : set.menus) {
        w.Name(m.name);
        w.U32(m.extended);
        w.Items(m.items);
    }
    w.U32(static_cast<uint32_t>(set.accelerators.size()));
    for (const AcceleratorTable& a : set.accelerators) {
        w.Name(a.name);
        w.U32(static_cast<uint32_t>(a.entries.size()));
        for (const ACCEL& e : a.entries) {
            w.U32(e.fVirt);
            w.U32(e.key);
            w.U32(e.cmd);
        }
    }
    w.U32(static_cast<uint32_t>(set.files.size()));
    for (const ResourceFile& f : set.files) {
        w.U32(f.type);
        w.Str(f.typeName);
        w.Name(f.name);
        w.Str(f.bytes);
    }
    return w.out;
}

bool DeserializeResources(const void* data, size_t size, ResourceSet& out)
{
    // Clearing first means that a failed call leaves the set empty, not with its former content.
    out = ResourceSet();
    if (!data)
        return false;
    Reader r(static_cast<const unsigned char*>(data), size);
    if (r.U32() != kMagic)
        return false;
    for (uint32_t i = 0, n = r.Count(8); i < n && r.ok; ++i) {
        StringEntry s;
        s.id = r.U32();
        s.text = r.Str();
        out.strings.push_back(std::move(s));
    }
    // The minimum only has to be a lower bound: a dialog with empty texts and no controls takes 96
    // bytes, so 64 limits the count without refusing valid data.
    for (uint32_t i = 0, n = r.Count(64); i < n && r.ok; ++i) {
        DialogTemplate d;
        d.name = r.Name();
        d.extended = r.U32() != 0;
        d.style = r.U32();
        d.exStyle = r.U32();
        d.helpId = r.U32();
        d.x = r.I32();
        d.y = r.I32();
        d.cx = r.I32();
        d.cy = r.I32();
        d.caption = r.Str();
        d.fontName = r.Str();
        d.fontSize = r.I32();
        d.fontWeight = r.I32();
        d.fontItalic = r.U32() != 0;
        d.fontCharset = r.I32();
        d.menu = r.Name();
        d.windowClass = r.Name();
        for (uint32_t k = 0, m = r.Count(40); k < m && r.ok; ++k) {
            DialogControl c;
            c.id = r.I32();
            c.className = r.Str();
            c.text = r.Str();
            c.style = r.U32();
            c.exStyle = r.U32();
            c.helpId = r.U32();
            c.x = r.I32();
            c.y = r.I32();
            c.cx = r.I32();
            c.cy = r.I32();
            d.controls.push_back(std::move(c));
        }
        out.dialogs.push_back(std::move(d));
    }
    for (uint32_t i = 0, n = r.Count(20); i < n && r.ok; ++i) {
        MenuTemplate m;
        m.name = r.Name();
        m.extended = r.U32() != 0;
        r.Items(m.items, 0);
        out.menus.push_back(std::move(m));
    }
    for (uint32_t i = 0, n = r.Count(16); i < n && r.ok; ++i) {
        AcceleratorTable a;
        a.name = r.Name();
        for (uint32_t k = 0, m = r.Count(12); k < m && r.ok; ++k) {
            ACCEL e;
            // SerializeResources widened these from 8 and 16 bits, so the casts lose nothing that
            // it wrote.
            e.fVirt = static_cast<BYTE>(r.U32());
            e.key = static_cast<WORD>(r.U32());
            e.cmd = static_cast<WORD>(r.U32());
            a.entries.push_back(e);
        }
        out.accelerators.push_back(std::move(a));
    }
    for (uint32_t i = 0, n = r.Count(24); i < n && r.ok; ++i) {
        ResourceFile f;
        f.type = static_cast<WORD>(r.U32());
        f.typeName = r.Str();
        f.name = r.Name();
        f.bytes = r.Str();
        out.files.push_back(std::move(f));
    }
    // Left-over bytes count as damage too. Entries stored before a failure, the last perhaps half
    // read, are dropped here.
    if (!r.ok || !r.AtEnd()) {
        out = ResourceSet();
        return false;
    }
    return true;
}

} // namespace lw
