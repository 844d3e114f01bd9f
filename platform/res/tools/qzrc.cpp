// Compiles a resource script into a C++ source that registers the resources with the library
// it is linked into.
//   qzrc <script.rc> <output.cpp> [--depfile <file>]

#include "res/script.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

std::string EscapeDepPath(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        else if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

// Leaves a file with the same text untouched, so its time stays and a build need not compile it
// again. A file that can't be opened for reading is simply written.
bool WriteIfChanged(const std::string& path, const std::string& text)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == text)
                return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer first, so a failed write shows in the state returned below.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    std::string script, output, depfile;
    // The option may stand anywhere among the paths. A third path clears the script name and ends
    // the loop, which leads to the usage text and exit code 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--depfile" && i + 1 < argc)
            depfile = argv[++i];
        else if (script.empty())
            script = a;
        else if (output.empty())
            output = a;
        else
            script.clear(), i = argc;
    }
    if (script.empty() || output.empty()) {
        std::fprintf(stderr, "usage: qzrc <script.rc> <output.cpp> [--depfile <file>]\n");
        return 2;
    }
    lw::ResourceSet set;
    std::string error;
    if (!lw::ParseResourceFile(script, set, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string data = lw::SerializeResources(set);

    std::string src;
    src += "// Made by qzrc from " + script + "; changes belong in the script.\n";
    src += "#include \"res/resources.h\"\n\nnamespace\n{\n\nalignas(8) const unsigned char kResources[] = {";
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 20 == 0)
            src += "\n   ";
        // Unsigned, because a negative char would index before the start of the hex digits. Byte
        // 0xa7 comes out as "0xa7,".
        const unsigned char b = static_cast<unsigned char>(data[i]);
        src += " 0x";
        src += hex[b >> 4];
        src += hex[b & 15];
        src += ',';
    }
    // The generated static object registers the bytes when its library is loaded and unregisters
    // them when it goes. Anchor exists for its address, which lies in that library. The unnamed
    // namespace lets several generated sources be linked together.
    src += "\n};\n\n"
           "void Anchor() {}\n\n"
           "struct Registration {\n"
           "    Registration() { lw::RegisterResources(reinterpret_cast<const void*>(&Anchor), kResources, "
           "sizeof kResources); }\n"
           "    ~Registration() { lw::UnregisterResources(kResources); }\n"
           "} g_registration;\n\n"
           "} // namespace\n";
    if (!WriteIfChanged(output, src)) {
        std::fprintf(stderr, "%s: cannot write the file\n", output.c_str());
        return 1;
    }
    // Written even when the output was left alone, since the list of inputs may have changed
    // without changing the resources.
    if (!depfile.empty()) {
        std::string dep = EscapeDepPath(output) + ":";
        for (const std::string& in : set.inputs)
            dep += " \\\n  " + EscapeDepPath(in);
        dep += "\n";
        std::ofstream out(depfile, std::ios::binary | std::ios::trunc);
        out << dep;
        if (!out) {
            std::fprintf(stderr, "%s: cannot write the file\n", depfile.c_str());
            return 1;
        }
    }
    return 0;
}
