// CVkMacroCommands: recorded window-path statements replayed from macros.

#include "VkMacroCommands.h"

#include "VkVbaAppSlave.h"

#include "ScriptText.h"

// Describes the IMacroCommands dispatch interface and replays recorded macro lines. Run joins its
// three strings into one statement through WindowPathStatement, qz::ExecuteWindowPath executes it,
// and the failure text it gives back becomes the script's error description.
const lw::InterfaceDesc& DescribeIMacroCommands()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IMacroCommands>("IMacroCommands", lw::kDualHidden)
            .Help("IMacroCommands Interface")
            .Method<&IMacroCommands::Run>(1, "Run",
                                          {"Path", lw::Param("Action").Default(CComVariant("")),
                                           lw::Param("Value").Default(CComVariant(""))});
    return desc;
}

CString qz::WindowPathStatement(const CString& path, const CString& action, const CString& value)
{
    CString statement = path;
    // An empty action drops the dot as well: path "Window.A" and value "3" give "Window.A(3);",
    // while action "Open" gives "Window.A.Open(3);".
    if (!action.IsEmpty())
        statement += "." + action;
    return statement + "(" + value + ");";
}

STDMETHODIMP CVkMacroCommandsImpl::Run(BSTR path, BSTR action, BSTR value)
{
    VK_TRY
    {
        const CString statement =
            qz::WindowPathStatement(lw::FromBstr(path), lw::FromBstr(action), lw::FromBstr(value));
        CString message;
        if (!qz::ExecuteWindowPath(statement, &message))
            return Error(static_cast<LPCSTR>(message), IID_IMacroCommands, E_FAIL);
    }
    VK_CATCH_ERROR_ID(CVkMacroCommands, Run)
    return S_OK;
}
