// Writes the macro reference, "MacroRef.html", from the type libraries the macro host gives its
// macros: every object with its properties and methods (hidden ones marked), every enumeration with
// its constants and every record with its fields.
// Usage: qz_macro_reference <MacroRef.html>

#include "QzK7Objects.h"
#include "VarnokDataDocuments.h"
#include "VkModules.h"
#include "VkToolBar.h"

#include "com/typedesc.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

// Turns type descriptions into one HTML page. main opens the output stream and hands it, with one
// library after another, to WriteLibrary, which writes the objects through WriteInterface, then
// the enumerations, then the records through WriteRecords. TypeName, Parameters and FieldText put
// signatures together as plain text; Escaped is applied once, where the text goes into the page,
// so escaping in those helpers as well would make the entities visible. The stream is not checked
// on the way: main tests it once, after closing.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The type as a macro declares it.
std::string TypeName(VARTYPE vt)
{
    // The array flag comes off first and a second call names the element type, so VT_ARRAY | VT_I4
    // gives "Long()". VT_BYREF is dropped below because Parameters writes it out as "ByRef".
    if (vt & VT_ARRAY)
        return TypeName(static_cast<VARTYPE>(vt & ~VT_ARRAY)) + "()";
    switch (vt & ~VT_BYREF) {
    // An empty name tells the callers to leave out " As "; WriteInterface then also lists the
    // member as a method instead of a function.
    case VT_EMPTY:
        return "";
    case VT_I1:
    case VT_UI1:
        return "Byte";
    case VT_I2:
    case VT_UI2:
        return "Integer";
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return "Long";
    case VT_I8:
    case VT_UI8:
        return "LongLong";
    case VT_R4:
        return "Single";
    case VT_R8:
        return "Double";
    case VT_CY:
        return "Currency";
    case VT_DATE:
        return "Date";
    case VT_BSTR:
        return "String";
    case VT_BOOL:
        return "Boolean";
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return "Object";
    case VT_DECIMAL:
        return "Decimal";
    default:
        return "Variant";
    }
}

// Lists the first count parameters, so that a put accessor can be shown without its last one, the
// new value. A count above the number of parameters is cut to it.
std::string Parameters(const lw::MemberDesc& member, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count && i < member.params.size(); ++i) {
        const lw::ParamDesc& p = member.params[i];
        const bool optional = (p.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) != 0;
        // An optional VT_BYREF | VT_I4 parameter n ends up as "[ByRef n As Long]". Having a
        // default value is enough to make it optional.
        std::string one = ((p.vt & VT_BYREF) ? "ByRef " : "") + p.name;
        const std::string type = p.record ? p.record().Name() : TypeName(p.vt);
        if (!type.empty())
            one += " As " + type;
        text += (i ? ", " : "") + (optional ? "[" + one + "]" : one);
    }
    return text;
}

// "IApplication" is the Application object.
std::string ObjectName(const std::string& interfaceName)
{
    // The second letter must be a capital, so a name such as "Image" keeps its I. The cast is
    // needed because isupper is undefined for a negative char.
    if (interfaceName.size() > 1 && interfaceName[0] == 'I' &&
        std::isupper(static_cast<unsigned char>(interfaceName[1])))
        return interfaceName.substr(1);
    return interfaceName;
}

// The accessors found under one property name, pointing into the interface's own descriptions. An
// entry is made only when an accessor is stored in it, so at least one of the two is set.
struct Property {
    const lw::MemberDesc* get = nullptr;
    const lw::MemberDesc* put = nullptr;
};

void WriteInterface(std::ofstream& out, const std::string& title, const lw::InterfaceDesc& itf)
{
    // The map sorts by name, so this list keeps the properties in the order in which the interface
    // gives them.
    std::vector<std::string> order;
    std::map<std::string, Property> properties;
    std::vector<const lw::MemberDesc*> methods;
    std::map<std::string, bool> hidden;
    for (const lw::MemberDesc* m : itf.Members()) {
        if (m->funcFlags & FUNCFLAG_FRESTRICTED)
            continue;
        // Kept by name: one hidden accessor marks the whole property. Restricted members are
        // already dropped here and do not count.
        if (m->funcFlags & FUNCFLAG_FHIDDEN)
            hidden[m->name] = true;
        if (m->kind == INVOKE_FUNC) {
            methods.push_back(m);
            continue;
        }
        // Has to come before properties[m->name], which creates the entry; after it the name would
        // look known and never reach the list.
        if (!properties.count(m->name))
            order.push_back(m->name);
        Property& p = properties[m->name];
        (m->kind == INVOKE_PROPERTYGET ? p.get : p.put) = m;
    }
    // An interface left without members gets neither a heading nor an empty table.
    if (order.empty() && methods.empty())
        return;
    out << "<h3 id=\"" << Escaped(title) << "\">" << Escaped(title) << "</h3>\n";
    if (!itf.Help().empty())
        out << "<p>" << Escaped(itf.Help()) << "</p>\n";
    out << "<table>\n";
    for (const std::string& name : order) {
        const Property& p = properties[name];
        const lw::MemberDesc& any = p.get ? *p.get : *p.put;
        // The parameters of a get accessor are all indices, while a put accessor has the new value
        // behind them: a write-only property with (index, value) has 2 - 1 = 1 index.
        const size_t indices =
            p.get ? p.get->params.size() : (p.put->params.empty() ? 0 : p.put->params.size() - 1);
        std::string signature = name;
        if (indices)
            signature += "(" + Parameters(any, indices) + ")";
        const std::string type = p.get ? TypeName(p.get->resultVt) : TypeName(p.put->params.back().vt);
        if (!type.empty())
            signature += " As " + type;
        const char* access = p.get && p.put ? "property"
                             : p.get        ? "read-only property"
                                            : "write-only property";
        out << "<tr><td><code>" << Escaped(signature) << "</code></td><td>" << (hidden[name] ? "hidden " : "")
            << access << "</td></tr>\n";
    }
    for (const lw::MemberDesc* m : methods) {
        std::string signature = m->name + "(" + Parameters(*m, m->params.size()) + ")";
        const std::string type = TypeName(m->resultVt);
        if (!type.empty())
            signature += " As " + type;
        out << "<tr><td><code>" << Escaped(signature) << "</code></td><td>"
            << (hidden[m->name] ? "hidden " : "") << (type.empty() ? "method" : "function") << "</td></tr>\n";
    }
    out << "</table>\n";
}

// A record's field as a Type block declares it: "iIndex(0 To 5) As Long".
std::string FieldText(const lw::RecordDesc::Field& f)
{
    std::string text = f.name;
    // The upper bound is inclusive: lower bound 0 with 6 elements gives 0 + 6 - 1 = 5. The sum is
    // made in long long so that it does not wrap.
    if (f.type.elements)
        text += "(" + std::to_string(f.type.lowerBound) + " To " +
                std::to_string(static_cast<long long>(f.type.lowerBound) + f.type.elements - 1) + ")";
    const lw::RecordDesc* record = f.type.record ? &f.type.record() : nullptr;
    // A record's name comes first, then a pointer makes the field a Variant whatever its vt, and
    // only then does vt decide.
    const std::string type = record ? record->Name() : f.type.pointers ? "Variant" : TypeName(f.type.vt);
    return text + " As " + (type.empty() ? "Variant" : type);
}

void WriteRecords(std::ofstream& out, const lw::TypeLibDesc& library)
{
    for (const lw::TypeLibDesc::Entry& e : library.Entries()) {
        if (e.kind != TKIND_RECORD || !e.rec)
            continue;
        out << "<h3 id=\"" << Escaped(e.rec->Name()) << "\">Type " << Escaped(e.rec->Name()) << "</h3>\n";
        out << "<p>A record: <code>Dim r As " << Escaped(e.rec->Name())
            << "</code>, its fields read and written as <code>r.field</code>.</p>\n<table>\n";
        for (const lw::RecordDesc::Field& f : e.rec->Fields())
            out << "<tr><td><code>" << Escaped(FieldText(f)) << "</code></td><td>" << Escaped(f.help)
                << "</td></tr>\n";
        out << "</table>\n";
    }
}

void WriteLibrary(std::ofstream& out, const lw::TypeLibDesc& library)
{
    out << "<h2>" << Escaped(library.Name()) << "</h2>\n";
    if (!library.Help().empty())
        out << "<p>" << Escaped(library.Help()) << "</p>\n";
    // Objects and enumerations are picked out in separate passes over the same entries, so the
    // page groups them whatever their order in the library.
    for (const lw::TypeLibDesc::Entry& e : library.Entries()) {
        if (e.kind == TKIND_DISPATCH && e.itf && !(e.itf->TypeFlags() & TYPEFLAG_FHIDDEN))
            WriteInterface(out, ObjectName(e.itf->Name()), *e.itf);
    }
    for (const lw::TypeLibDesc::Entry& e : library.Entries()) {
        // Hidden enumerations and those without constants are left out, heading included.
        if (e.kind != TKIND_ENUM || !e.en || (e.en->TypeFlags() & TYPEFLAG_FHIDDEN) ||
            e.en->Constants().empty())
            continue;
        out << "<h3 id=\"" << Escaped(e.en->Name()) << "\">Enumeration " << Escaped(e.en->Name())
            << "</h3>\n<table>\n";
        for (const lw::EnumDesc::Constant& c : e.en->Constants())
            out << "<tr><td><code>" << Escaped(c.name) << "</code></td><td>" << c.value << "</td><td>"
                << Escaped(c.help) << "</td></tr>\n";
        out << "</table>\n";
    }
    WriteRecords(out, library);
}

} // namespace

int main(int argc, char** argv)
{
    // The exit code is 2 for a wrong call and 1 for a page that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <MacroRef.html>\n", argv[0]);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>Qz-K7 Macro Reference</title>\n<link rel=\"stylesheet\" "
           "href=\"help.css\">\n</head>\n<body>\n"
           "<h1>Macro Reference</h1>\n"
           "<p>The objects, properties, methods and constants that macros reach. <code>Application</code> is "
           "global: its members can be named without it. Parameters in brackets are optional; "
           "<code>ByRef</code> parameters give a value back to the variable passed; a record parameter takes "
           "a "
           "variable declared with the record's type.</p>\n";
    WriteLibrary(out, QzK7Library());
    WriteLibrary(out, VarnokDataDocumentsLibrary());
    WriteLibrary(out, DevicesLibrary());
    WriteLibrary(out, ToolBarLibrary());
    out << "</body>\n</html>\n";
    // Closing flushes what is still buffered, and a failure there sets the stream's error state.
    // That state stays set, so the one test below also covers a file that did not open and the
    // writes before.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
