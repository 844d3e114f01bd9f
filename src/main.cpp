// The workbench program.

#include "LumwiseApp.h"

namespace
{
CLumwiseApp theApp;
} // namespace

int main(int argc, char** argv)
{
    theApp.SetArguments(argc, argv);
    return AfxWinMain(argc, argv);
}
