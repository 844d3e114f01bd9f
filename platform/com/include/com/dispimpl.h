#pragma once
// IDispatch answered from an interface's description (com/typedesc.h).
//
//   class CSpot : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<ISpot> { ... };
//
// lw::DispatchImpl<I> derives from I and implements its four IDispatch methods over
// lw::DescriptionOf<I>(); the class implements I's own methods. IDispatchImpl keeps the Active Template
// Library's parameters (IID, LIBID, version) so declarations read as they do there; the description
// is what answers, whether or not the library is registered.

#include "com/dispatch.h"
#include "com/typedesc.h"

namespace lw
{

template <class I> class DispatchImpl : public I
{
  public:
    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT index, LCID, ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        *info = DescriptionOf<I>().TypeInfo();
        (*info)->AddRef();
        return S_OK;
    }
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return DescGetIDsOfNames(DescriptionOf<I>(), iid, names, count, ids);
    }
    STDMETHOD(Invoke)
    (DISPID member, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
     EXCEPINFO* exception, UINT* argError) override
    {
        return DescInvoke(static_cast<IDispatch*>(static_cast<I*>(this)), DescriptionOf<I>(), member, iid,
                          lcid, flags, params, result, exception, argError);
    }
};

} // namespace lw

template <class T, const IID* piid = &QZ_UUIDOF(T), const GUID* plibid = nullptr, WORD wMajor = 1,
          WORD wMinor = 0>
class IDispatchImpl : public lw::DispatchImpl<T>
{
};
