// The main() of a fuzz target in builds without libFuzzer: replays the inputs named (files, or
// folders of files), then mutates them for a while, each mutation run once through
// LLVMFuzzerTestOneInput. An input that ends the process is written to "<program>-crash" in the
// current folder first, for a replay.
//
//   target FILE|FOLDER...                      replays the inputs
//   target --runs N --seconds S FILE|FOLDER...  and then mutates them N times or for S seconds
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{

// Mutations grow inputs up to this size; the targets refuse larger ones themselves.
constexpr size_t kMaxMutation = 1 << 16;

std::string g_crashFile = "fuzz-crash";
std::string g_current;

extern "C" void WriteCrashFile(int sig)
{
    // Only calls that a signal handler may make.
    const int fd = ::open(g_crashFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (done < g_current.size()) {
            const ssize_t n = ::write(fd, g_current.data() + done, g_current.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    const char note[] = "fuzz: the input that ended the run is in the crash file\n";
    [[maybe_unused]] ssize_t n = ::write(2, note, sizeof note - 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void Run(const std::string& input)
{
    g_current = input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Numbers that readers get wrong: signs, zero, the ends of the integer types.
const char* const kNumbers[] = {
    "0",          "-1",         "1",           "255",        "256",   "65535", "65536",
    "2147483647", "2147483648", "-2147483649", "4294967296", "1e308", "nan",   "99999999999999999999"};

std::string Mutate(std::mt19937& random, std::string s, const std::vector<std::string>& pool)
{
    auto pick = [&](size_t n) { return n ? static_cast<size_t>(random() % n) : 0; };
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t at = pick(s.size() + 1);
        switch (random() % 7) {
        case 0:
            if (!s.empty())
                s[pick(s.size())] ^= static_cast<char>(1u << (random() % 8));
            break;
        case 1:
            s.insert(at, 1, static_cast<char>(random() % 256));
            break;
        case 2:
            s.erase(at, 1 + pick(16));
            break;
        case 3: {
            const size_t from = pick(s.size()), n = 1 + pick(64);
            const std::string part = s.substr(from, n);
            s.insert(at, part);
            break;
        }
        case 4: {
            const std::string& other = pool[pick(pool.size())];
            s = s.substr(0, at) + other.substr(pick(other.size()));
            break;
        }
        case 5:
            s.insert(at, kNumbers[pick(std::size(kNumbers))]);
            break;
        default:
            if (!s.empty())
                s[pick(s.size())] = static_cast<char>(random() % 256);
            break;
        }
    }
    if (s.size() > kMaxMutation)
        s.resize(kMaxMutation);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    g_crashFile = std::filesystem::path(argv[0]).filename().string() + "-crash";
    long runs = -1;
    double seconds = -1;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::atol(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::filesystem::is_directory(argv[i])) {
            std::vector<std::filesystem::path> inside;
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            files.push_back(argv[i]);
        }
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(sig, WriteCrashFile);
    std::vector<std::string> pool;
    for (const auto& file : files) {
        pool.push_back(ReadFile(file));
        Run(pool.back());
        std::printf("replayed %s\n", file.c_str());
    }
    if (runs < 0 && seconds < 0)
        return 0;
    if (pool.empty())
        pool.emplace_back();
    std::mt19937 random(12345);
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds < 0 ? 1e9 : seconds);
    long done = 0;
    for (; (runs < 0 || done < runs) && std::chrono::steady_clock::now() < end; ++done) {
        std::string input = Mutate(random, pool[random() % pool.size()], pool);
        Run(input);
        // Some inputs are kept as parents of further mutations.
        if (pool.size() < 256 && input.size() < 8192 && done % 7 == 0)
            pool.push_back(std::move(input));
    }
    std::printf("%ld runs\n", done);
    return 0;
}
