// Builds the packed setup: qz_setup_pack <launcher> <package file> <packed setup>. The package's
// own file name becomes the name the launcher writes it under.
#include "SetupPayload.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: qz_setup_pack <launcher> <package.deb> <packed setup>\n", stderr);
        return 2;
    }
    std::string package(argv[2]);
    const std::string name =
        package.substr(package.rfind('/') == std::string::npos ? 0 : package.rfind('/') + 1);
    if (!qz::setup::IsSafePackageName(name)) {
        std::fprintf(stderr, "qz_setup_pack: %s is not a plain .deb file name\n", name.c_str());
        return 1;
    }
    if (!qz::setup::Pack(argv[1], name, package, argv[3])) {
        std::fprintf(stderr, "qz_setup_pack: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
