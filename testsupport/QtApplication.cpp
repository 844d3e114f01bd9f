#include <QApplication>

#include <clocale>
#include <memory>

namespace lw::test
{

namespace
{
// QApplication keeps a reference to argc, so it must outlive the application object.
int g_argc = 0;
std::unique_ptr<QApplication> g_app;
} // namespace

// One application object for the whole test program, on the offscreen platform unless the caller
// chose another.
void StartApplication(int& argc, char** argv)
{
    if (g_app)
        return;
    g_argc = argc;
    g_app = std::make_unique<QApplication>(g_argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // Qt sets the user's locale; numbers keep "."
}

// Ends it while the rest of Qt is still there (not in an exit handler).
void StopApplication()
{
    g_app.reset();
}

} // namespace lw::test
