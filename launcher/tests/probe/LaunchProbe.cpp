// The program the launcher's tests start: writes its arguments, one per line with their byte
// counts, to the file that LAUNCH_PROBE_OUT names (or "launch-probe.txt" in its folder).
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* out = std::getenv("LAUNCH_PROBE_OUT");
    std::FILE* f = std::fopen(out && *out ? out : "launch-probe.txt", "w");
    if (!f)
        return 2;
    std::fprintf(f, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "%zu:%s\n", std::strlen(argv[i]), argv[i]);
    std::fclose(f);
    return 0;
}
