// The save road's view of the automatic file names.

#include "SaveNaming.h"

namespace
{

CSaveNaming* g_pNaming = nullptr;

} // namespace

CSaveNaming::~CSaveNaming()
{
    if (g_pNaming == this)
        g_pNaming = nullptr;
}

namespace lw
{

CSaveNaming* SaveNaming()
{
    return g_pNaming;
}

void SetSaveNaming(CSaveNaming* naming)
{
    g_pNaming = naming;
}

} // namespace lw
