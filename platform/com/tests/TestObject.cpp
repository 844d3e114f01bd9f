/*
 * Implements a small COM object, its event sink and the type library that describes them, within
 * the test process itself. TestLibrary builds the library once; two static registrations publish
 * the class and the library, which lets NewTestObject reach CTestObject through CoCreateInstance.
 * Setters keep state in the object, getters hand out strings or counted references that the caller
 * must free, and FireChanged sends a number to the advised sinks, where TestSink::Invoke stores
 * it. The CTestObject methods that take output pointers answer E_POINTER when one is null.
 */
#include "TestObject.h"

#include "com/combstr.h"
#include "com/comvariant.h"

#include "win32/format.h"

int CTestObject::s_alive = 0;

const lw::TypeLibDesc& TestLibrary()
{
    // These statics are built on the first call, in this order: the library refers to coclass and
    // colors, so both must exist before it. Later calls return the same object.
    static const lw::CoClassDesc& coclass = lw::DescribeClass("TestObject", CLSID_TestObject)
                                                .Help("TestObject Class")
                                                .Default(lw::DescriptionOf<ITestObject>())
                                                .Implements(lw::DescriptionOf<ITestObject1>())
                                                .Source(lw::DescriptionOf<_ITestObjectEvents>());
    static const lw::EnumDesc& colors = lw::DescribeEnum("TestColor", &GUID_TestColor)
                                            .Value("tcRed", tcRed)
                                            .Value("tcGreen", tcGreen)
                                            .Value("tcBlue", tcBlue, "the blue one");
    static const lw::TypeLibDesc& lib = lw::DescribeLibrary("QzTestLib", LIBID_TestLib, 1, 0)
                                            .Help("Qz test library 1.0")
                                            .Add(lw::DescriptionOf<ITestObject1>())
                                            .Add(lw::DescriptionOf<ITestObject>())
                                            .Add(lw::DescriptionOf<_ITestObjectEvents>())
                                            .Add(coclass)
                                            .Add(colors);
    return lib;
}

namespace
{

// The test program is the server: its classes and library are known while it runs.
QZ_OBJECT_ENTRY_AUTO(CLSID_TestObject, CTestObject, "QzTest.TestObject.1", "QzTest.TestObject");
const lw::AutoTypeLibrary g_library(TestLibrary());

} // namespace

CTestObject::CTestObject()
{
    ++s_alive;
}

CTestObject::~CTestObject()
{
    // Gives back the reference that putref_Partner took.
    if (m_partner)
        m_partner->Release();
    --s_alive;
}

HRESULT CTestObject::get_Name(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocStringLen(m_name.data(), static_cast<UINT>(m_name.size()));
    return S_OK;
}

HRESULT CTestObject::put_Name(BSTR name)
{
    // A null BSTR counts as the empty string. Taking the length from SysStringLen rather than from
    // the first zero keeps embedded zeros.
    m_name = name ? std::u16string(name, SysStringLen(name)) : std::u16string();
    return S_OK;
}

HRESULT CTestObject::get_Visible(VARIANT_BOOL* visible)
{
    if (!visible)
        return E_POINTER;
    *visible = m_visible;
    return S_OK;
}

HRESULT CTestObject::put_Visible(VARIANT_BOOL visible)
{
    // Any non-zero input is stored as VARIANT_TRUE, so a caller that puts 1 reads back -1.
    m_visible = visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestObject::Add(LONG a, LONG b, LONG* sum)
{
    if (!sum)
        return E_POINTER;
    *sum = a + b;
    return S_OK;
}

HRESULT CTestObject::Join(BSTR first, BSTR second, BSTR separator, BSTR* joined)
{
    if (!joined)
        return E_POINTER;
    // "a", "b" and the separator ", " give "a, b". The default separator comes from the interface
    // description, not from here. Detach hands the string to the caller, so the destructor of text
    // does not free it.
    CComBSTR text(first);
    text.AppendBSTR(separator);
    text.AppendBSTR(second);
    *joined = text.Detach();
    return S_OK;
}

HRESULT CTestObject::Scale(double factor, VARIANT offset, double* result)
{
    if (!result)
        return E_POINTER;
    double value = factor * 2;
    // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND. Then a factor of
    // 1.5 gives 3; with an offset of 4, or the text "4", it gives 7. An offset that does not
    // convert returns early and leaves *result unwritten.
    if (!(offset.vt == VT_ERROR && offset.scode == DISP_E_PARAMNOTFOUND)) {
        CComVariant number;
        HRESULT hr = VariantChangeType(&number, &offset, 0, VT_R8);
        if (FAILED(hr))
            return hr;
        value += number.dblVal;
    }
    *result = value;
    return S_OK;
}

HRESULT CTestObject::Swap(LONG* a, LONG* b)
{
    if (!a || !b)
        return E_POINTER;
    std::swap(*a, *b);
    return S_OK;
}

HRESULT CTestObject::Fail(BSTR message)
{
    return lw::ReportErrorW(E_FAIL, u"QzTest.TestObject.1", message);
}

HRESULT CTestObject::get_Item(LONG index, VARIANT* item)
{
    if (!item)
        return E_POINTER;
    // Checked while index is still signed: 0 or a negative index would turn into a huge size_t
    // below. With three items, 1 to 3 are valid.
    if (index < 1 || index > static_cast<LONG>(m_items.size()))
        return DISP_E_BADINDEX;
    const std::u16string& text = m_items[static_cast<size_t>(index - 1)];
    // Whatever *item held is overwritten without being cleared, since an output argument counts as
    // uninitialized. The caller owns the string.
    item->vt = VT_BSTR;
    item->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

HRESULT CTestObject::get_Color(TestColor* color)
{
    if (!color)
        return E_POINTER;
    *color = m_color;
    return S_OK;
}

HRESULT CTestObject::put_Color(TestColor color)
{
    m_color = color;
    return S_OK;
}

HRESULT CTestObject::get__NewEnum(IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    std::vector<CComVariant> items;
    for (const std::u16string& text : m_items)
        items.emplace_back(text.c_str());
    IEnumVARIANT* e = nullptr;
    // The range is half-open, from the first item to one past the last, so an empty list gives two
    // equal pointers.
    HRESULT hr = lw::CreateEnumVariant(items.data(), items.data() + items.size(), &e);
    *enumerator = e;
    return hr;
}

HRESULT CTestObject::get_Partner(ITestObject** partner)
{
    if (!partner)
        return E_POINTER;
    *partner = m_partner;
    // The caller gets a reference of its own to release. Without a partner it gets null and still
    // S_OK.
    if (m_partner)
        m_partner->AddRef();
    return S_OK;
}

HRESULT CTestObject::putref_Partner(ITestObject* partner)
{
    // The new partner is referenced before the old one is released. If both are the same object,
    // releasing first could drop its last reference and destroy it.
    if (partner)
        partner->AddRef();
    if (m_partner)
        m_partner->Release();
    m_partner = partner;
    return S_OK;
}

HRESULT CTestObject::FireChanged(LONG value)
{
    lw::FireEvent<&DIID__ITestObjectEvents>(*this, kDispOnChanged, CComVariant(value));
    return S_OK;
}

HRESULT CTestObject::PartnerName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    // A null BSTR stands for the empty string, so having no partner is a success.
    if (!m_partner)
        return S_OK;
    return m_partner->get_Name(name);
}

HRESULT CTestObject::Describe(VARIANT value, BSTR* text)
{
    if (!text)
        return E_POINTER;
    CComVariant copy;
    // Follows a by-reference argument to its value for the text, while the number printed is the
    // type as passed: a VT_BYREF | VT_I4 argument that points to 42 gives "16387:42". A value
    // without a text form, such as VT_NULL, gives "1:?".
    VariantCopyInd(&copy, &value);
    CComVariant asText;
    std::string valueText = SUCCEEDED(VariantChangeType(&asText, &copy, 0, VT_BSTR))
                                ? lw::Utf16ToUtf8(asText.bstrVal, SysStringLen(asText.bstrVal))
                                : "?";
    *text =
        lw::SysAllocStringUtf8(lw::Format("%d:%s", static_cast<int>(value.vt), valueText.c_str()).c_str());
    return S_OK;
}

ITestObject* NewTestObject()
{
    ITestObject* object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                                reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

HRESULT TestSink::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // The event interface adds no methods to IDispatch, so one pointer serves the three ids.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__ITestObjectEvents) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG TestSink::Release()
{
    // Just counts and does not delete: the tests keep their sinks in local variables.
    return --m_refs;
}

HRESULT TestSink::GetTypeInfoCount(UINT* count)
{
    *count = 0;
    return S_OK;
}

HRESULT TestSink::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    *info = nullptr;
    return E_NOTIMPL;
}

HRESULT TestSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT TestSink::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                         UINT*)
{
    // The flags must equal DISPATCH_METHOD exactly, and the single argument must be a VT_I4, the
    // form in which FireChanged is expected to send it. Anything else is refused and not recorded.
    if (member != kDispOnChanged || flags != DISPATCH_METHOD || !params || params->cArgs != 1 ||
        params->rgvarg[0].vt != VT_I4)
        return DISP_E_MEMBERNOTFOUND;
    received.push_back(params->rgvarg[0].lVal);
    if (onEvent) {
        // The callback is moved out and the member cleared before it runs, so an event fired from
        // inside it does not run it again, and it may set a new onEvent. The explicit null is
        // needed because a moved-from std::function has an unspecified state.
        auto run = std::move(onEvent);
        onEvent = nullptr;
        run();
    }
    return S_OK;
}
