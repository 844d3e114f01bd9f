#pragma once
#include <string>

namespace lw::test
{

// A fresh folder under the test program's own temporary root, removed with the object.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

  private:
    std::string m_path;
};

// Root that the test main made and pointed QZ_REGISTRY_DIR and the settings folders into.
const std::string& TestRoot();

// Whole contents of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

} // namespace lw::test
