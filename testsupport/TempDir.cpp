/*
 * Gives tests scratch folders and whole-file reads and writes. The first call of TestRoot makes
 * one root for the process, and each TempDir holds a numbered folder below it until it is
 * destroyed.
 */
#include "TempDir.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace lw::test
{

namespace fs = std::filesystem;

const std::string& TestRoot()
{
    static const std::string root = [] {
        std::string base = fs::temp_directory_path().string() + "/qztest-XXXXXX";
        char* made = mkdtemp(base.data());
        return std::string(made ? made : "/tmp");
    }();
    return root;
}

TempDir::TempDir()
{
    // Atomic, so objects made on several threads get different folders: d0, then d1.
    static std::atomic<int> counter{0};
    m_path = TestRoot() + "/d" + std::to_string(counter++);
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

TempDir::~TempDir()
{
    // With the error code, a failed removal is ignored instead of throwing from the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string& name) const
{
    return m_path + "/" + name;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace lw::test
