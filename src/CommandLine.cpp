/*
 * Walks the arguments once, left to right, and leaves the result in the fields of an info object.
 * ParseCommandLine strips one dash and calls the virtual ParseParam, so CLumwiseCmdInfo handles
 * its own switches first and hands the rest to the base class. Order matters for plain arguments,
 * because their meaning depends on the fields filled before them.
 */
#include "CommandLine.h"

#include "win32/debug.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL last)
{
    if (flag)
        ParseParamFlag(param);
    else
        ParseParamNotFlag(param);
    ParseLast(last);
}

void CCommandLineInfo::ParseParamFlag(const char* param)
{
    if (strcasecmp(param, "pt") == 0)
        m_nShellCommand = FilePrintTo;
    else if (strcasecmp(param, "p") == 0)
        m_nShellCommand = FilePrint;
    else if (strcasecmp(param, "Unregister") == 0 || strcasecmp(param, "Unregserver") == 0)
        m_nShellCommand = AppUnregister;
    else if (strcasecmp(param, "dde") == 0)
        m_nShellCommand = FileDDE;
    else if (strcasecmp(param, "Embedding") == 0)
        m_bRunEmbedded = TRUE;
    else if (strcasecmp(param, "Automation") == 0)
        m_bRunAutomated = TRUE;
}

void CCommandLineInfo::ParseParamNotFlag(const char* param)
{
    // The first plain argument is the file. Later ones count only once "pt" was seen: "-pt a P D
    // Q" gives file a, printer P, driver D and port Q.
    if (m_strFileName.IsEmpty())
        m_strFileName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = param;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
        m_strDriverName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
        m_strPortName = param;
}

void CCommandLineInfo::ParseLast(BOOL last)
{
    // FileNew is the default, so a file name turns it into FileOpen, while a command chosen by a
    // switch stays.
    if (last && m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
}

void ParseCommandLine(int argc, char** argv, CCommandLineInfo& info)
{
    for (int i = 1; i < argc; ++i) {
        const char* param = argv[i];
        BOOL flag = FALSE;
        // A lone "-" stays a plain argument.
        if (param[0] == '-' && param[1]) {
            flag = TRUE;
            ++param;
        }
        info.ParseParam(param, flag, i == argc - 1);
    }
}

namespace
{

bool StartsNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// The count after the switch's name, one "=" skipped; anything but a count above 0 is 1.
int ProcessorCount(const char* rest)
{
    if (*rest == '=')
        ++rest;
    char* end = nullptr;
    // "=8" and "8x" give 8; "", "=0" and "x" give 1. The upper bound keeps the cast to int in
    // range.
    long n = std::strtol(rest, &end, 10);
    return end != rest && n > 0 && n < 1 << 20 ? static_cast<int>(n) : 1;
}

} // namespace

void CLumwiseCmdInfo::ParseParam(const char* param, BOOL flag, BOOL last)
{
    if (m_bExpectProfilePath) {
        m_strProfilePath = param;
        m_bExpectProfilePath = FALSE;
        ParseLast(last);
        return;
    }
    if (!flag) {
        CCommandLineInfo::ParseParam(param, flag, last);
        return;
    }
    OutputDebugStringA(param);
    // "smp" is tested before "s", which would also match "smp=4" and then read "mp=4" as 1.
    if (strcasecmp(param, "config") == 0 || strcasecmp(param, "c") == 0)
        m_bExpectProfilePath = TRUE;
    else if (strcasecmp(param, "Register") == 0 || strcasecmp(param, "RegServer") == 0)
        m_bRegister = TRUE;
    else if (strcasecmp(param, "dde") == 0)
        m_bDde = TRUE;
    else if (StartsNoCase(param, "smp"))
        m_nProcessors = ProcessorCount(param + 3);
    else if (StartsNoCase(param, "s"))
        m_nProcessors = ProcessorCount(param + 1);
    else if (strcasecmp(param, "nosplash") == 0 || strcasecmp(param, "n") == 0)
        m_bSplash = FALSE;
    else {
        // The base class calls ParseLast itself, hence the return before the call below.
        CCommandLineInfo::ParseParam(param, flag, last);
        return;
    }
    ParseLast(last);
}
