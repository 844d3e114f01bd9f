#pragma once
// The program's command line: the framework's own switches (the shell command, the file, embedding
// and automation) and the workbench's ("config"/"c", "Register"/"RegServer", "dde", "smp",
// "nosplash"/"n").
//
// Switches begin with "-" (a leading "/" names a file on this system); the parser hands them over
// without it.
//
// THREAD-SAFETY: none needed; used by the GUI thread at start-up.

#include "mfc/CString.h"

class CCommandLineInfo
{
  public:
    enum {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppUnregister,
        FileNothing = -1,
    };

    virtual ~CCommandLineInfo() = default;
    // One parameter: flag when it was a switch (its "-" removed), last for the last one.
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);

    int m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;

  protected:
    void ParseParamFlag(const char* param);
    void ParseParamNotFlag(const char* param);
    void ParseLast(BOOL last);
};

// Every argument after the program's name, in order.
void ParseCommandLine(int argc, char** argv, CCommandLineInfo& info);

class CLumwiseCmdInfo : public CCommandLineInfo
{
  public:
    void ParseParam(const char* param, BOOL flag, BOOL last) override;

    CString m_strProfilePath;
    BOOL m_bExpectProfilePath = FALSE;
    BOOL m_bRegister = FALSE;
    int m_nProcessors = -1;
    BOOL m_bSplash = TRUE;
    BOOL m_bDde = FALSE;
};
