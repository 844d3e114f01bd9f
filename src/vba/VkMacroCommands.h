#pragma once
// CVkMacroCommands, the global object "Macro" of the macro host: the statements that controls and
// menu commands record as
//     Macro.Run "Window.<path>","<action>","<value>"
// replay as the window-path statement "<path>.<action>(<value>);".
//
// THREAD-SAFETY: GUI thread only.

#include "VkVbaError.h"
#include "VkVbaObject.h"

#include "com/typedesc.h"
#include "mfc/CString.h"

// {CBD2E54B-7A33-45A9-9B77-88FFEC27ABED}
inline constexpr IID IID_IMacroCommands = {
    0xCBD2E54B, 0x7A33, 0x45A9, {0x9B, 0x77, 0x88, 0xFF, 0xEC, 0x27, 0xAB, 0xED}};
// {19F9833B-84B9-4376-88C0-0AC58101E37E}
inline constexpr CLSID CLSID_MacroCommands = {
    0x19F9833B, 0x84B9, 0x4376, {0x88, 0xC0, 0x0A, 0xC5, 0x81, 0x01, 0xE3, 0x7E}};

struct IMacroCommands : IDispatch {
    STDMETHOD(Run)(BSTR path, BSTR action, BSTR value) = 0;
};
QZ_INTERFACE_ID(IMacroCommands, IID_IMacroCommands);
const lw::InterfaceDesc& DescribeIMacroCommands();
QZ_INTERFACE_DESCRIPTION(IMacroCommands)
{
    return DescribeIMacroCommands();
}

namespace qz
{
// "<path>.<action>(<value>);"
CString WindowPathStatement(const CString& path, const CString& action, const CString& value);
} // namespace qz

class CVkMacroCommandsImpl : public CComObjectRootEx<CComSingleThreadModel>,
                             public lw::VkCoClass<&CLSID_MacroCommands>,
                             public ISupportErrorInfoImpl<&IID_IMacroCommands>,
                             public IDispatchImpl<IMacroCommands, &IID_IMacroCommands>
{
  public:
    BEGIN_COM_MAP(CVkMacroCommandsImpl)
    COM_INTERFACE_ENTRY(IMacroCommands)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // Executes the statement; a statement the interpreter refuses fails with its text.
    STDMETHOD(Run)(BSTR path, BSTR action, BSTR value) override;
};

using CVkMacroCommands = CVkVbaObject<CVkMacroCommandsImpl>;
