#include <QApplication>

#include <clocale>
#include <memory>

namespace lw::test {

// One application object for the whole test program, on the offscreen platform unless the caller
// chose another.
void StartApplication(int& argc, char** argv)
{
    static std::unique_ptr<QApplication> app;
    if (!app) {
        app = std::make_unique<QApplication>(argc, argv);
        std::setlocale(LC_NUMERIC, "C"); // Qt sets the user's locale; numbers keep "."
    }
}

} // namespace lw::test
