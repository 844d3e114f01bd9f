// Prints the MIME type that the desktop's shared database gives each file named on the command
// line, as the program's own file dialog sees it.
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QMimeDatabase database;
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", qPrintable(database.mimeTypeForFile(QString::fromLocal8Bit(argv[i])).name()));
    return 0;
}
