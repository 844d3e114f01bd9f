/*
 * Implements a small in-process COM server: it describes ILoaded for dispatch calls, registers
 * CLoaded under its class ID and program ID, and publishes a type library for the interface.
 */
#include "LoadedServer.h"

#include "com/comobj.h"
#include "com/dispimpl.h"

QZ_INTERFACE_DESCRIPTION(ILoaded)
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<ILoaded>("ILoaded").Get<&ILoaded::get_Where>(1, "Where");
    return desc;
}

namespace
{

class CLoaded : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<ILoaded>
{
  public:
    BEGIN_COM_MAP(CLoaded)
    COM_INTERFACE_ENTRY(ILoaded)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_Where)(BSTR* where) override
    {
        // A null out pointer is refused before anything is allocated; on success the caller owns
        // the string and frees it with SysFreeString.
        if (!where)
            return E_POINTER;
        *where = SysAllocString(u"loaded server");
        return S_OK;
    }
};

const lw::TypeLibDesc& Library()
{
    static const lw::TypeLibDesc& lib =
        lw::DescribeLibrary("QzLoadedLib", LIBID_Loaded, 1, 0).Add(lw::DescriptionOf<ILoaded>());
    return lib;
}

QZ_OBJECT_ENTRY_AUTO(CLSID_Loaded, CLoaded, "QzTest.Loaded.1", nullptr);
const lw::AutoTypeLibrary g_library(Library());

} // namespace
