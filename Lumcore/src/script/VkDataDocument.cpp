// CVkDataDocument: the scriptable face of an image document and its events.

#include "VkDataDocument.h"

#include "DocumentObjects.h"
#include "FileFormats.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "SaveFormat.h"
#include "ScriptText.h"
#include "VkDataAccessor.h"
#include "VkDataInfo.h"

#include "VkPath.h"
#include "VkString.h"

#include "win32/error.h"
#include "win32/errortext.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

namespace
{

// The text after the path's last "." (none when the last component has no ".").
CString ExtensionAfterDot(const CString& path)
{
    const int slash = path.ReverseFind('/');
    const int dot = path.ReverseFind('.');
    if (dot < 0 || dot < slash)
        return CString();
    return path.Mid(dot + 1);
}

// The code a prompt gives when the user cancels it.
constexpr DWORD kErrorCancelled = 1223;

} // namespace

CVkDataDocument::CVkDataDocument() = default;

CVkDataDocument::~CVkDataDocument() = default;

ULONG CVkDataDocument::InternalAddRef()
{
    const ULONG count = CComObjectRootEx<CComSingleThreadModel>::InternalAddRef();
    if (count == 2 && m_pDoc && m_pDoc->GetDocOwner())
        m_pDoc->GetDocOwner()->OnAddRefOwnedDoc(m_pDoc);
    return count;
}

ULONG CVkDataDocument::InternalRelease()
{
    const ULONG count = CComObjectRootEx<CComSingleThreadModel>::InternalRelease();
    if (count == 1 && m_pDoc && m_pDoc->GetDocOwner())
        m_pDoc->GetDocOwner()->OnReleaseOwnedDoc(m_pDoc);
    return count;
}

HRESULT CVkDataDocument::Attach(CLumwiseDoc* doc)
{
    m_pDoc = doc;
    if (!doc)
        return S_OK;
    m_nLastSave = 0;
    doc->m_strRecordSaveAs = "DataDocuments.ActiveDataDocument.SaveAs ";
    doc->m_strRecordOpen = "DataDocuments.Open \"<value>\"";
    doc->m_strRecordNewHead =
        "Set info = New DataInfo \rinfo.Dimensions = <dimension> \rinfo.Title = \"<title>\" \r";
    doc->m_strRecordNewTail = "DataDocuments.New info \r";
    doc->m_strRecordSize = "info.Size(<index>) = <size> \r";
    doc->m_strRecordUnit = "info.Unit(<index>) = \"<unit>\" \r";
    doc->m_strRecordLabel = "info.Label(<index>) = \"<label>\" \r";
    doc->m_aRecordDataTypes.RemoveAll();
    doc->m_aRecordDataTypes.Add("vkSignedInteger");
    doc->m_aRecordDataTypes.Add("vkUnsignedInteger");
    doc->m_aRecordDataTypes.Add("vkFloatingPoint");
    doc->m_strRecordClose = "DataDocuments.ActiveDataDocument.Close \r";
    return S_OK;
}

HRESULT CVkDataDocument::SaveFailed(const CString& path, DWORD error)
{
    if (error == ERROR_SUCCESS || error == kErrorCancelled)
        return Error("Saving canceled by the user", GUID_NULL, E_FAIL);
    CString text;
    if (path.IsEmpty())
        text.Format("Saving failed: %s", lw::SystemErrorText(error).c_str());
    else
        text.Format("Saving %s failed: %s", static_cast<LPCTSTR>(path), lw::SystemErrorText(error).c_str());
    return Error(static_cast<LPCSTR>(text), GUID_NULL, E_FAIL);
}

STDMETHODIMP CVkDataDocument::get_Name(BSTR* name)
{
    VK_CHECK_POINTER(name);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        *name = m_name.Copy(m_pDoc->GetTitle());
        if (!*name)
            return E_OUTOFMEMORY;
    }
    VK_CATCH_ERROR_ID(CVkDataDocument, get_Name)
    return S_OK;
}

STDMETHODIMP CVkDataDocument::put_Name(BSTR name)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        m_pDoc->SetTitle(lw::FromBstr(name));
    }
    VK_CATCH_ERROR_ID(CVkDataDocument, put_Name)
    return S_OK;
}

STDMETHODIMP CVkDataDocument::Save()
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        m_pDoc->m_bScriptedSave = 1;
        m_pDoc->m_bSaveMessage = 0;
        ::SetLastError(ERROR_SUCCESS);
        const BOOL saved = m_pDoc->DoFileSave();
        const DWORD error = ::GetLastError();
        m_pDoc->m_bScriptedSave = 0;
        m_pDoc->m_bSaveMessage = 1;
        m_nLastSave = saved;
        if (!saved)
            return SaveFailed(m_pDoc->m_strFilePath, error);
    }
    VK_CATCH_ERROR_ID(CVkDataDocument, Save)
    return S_OK;
}

STDMETHODIMP CVkDataDocument::SaveAs(BSTR Filename, VARIANT_BOOL Replace, VARIANT_BOOL UseCount,
                                     VARIANT_BOOL UnixCompatible, VARIANT_BOOL HuygensCompatible,
                                     VARIANT_BOOL SeparateChannel, VkFormat Format, LONG D3, LONG Red,
                                     LONG Green, LONG Blue, LONG ByteOrder, LONG TiffFormat,
                                     VkDimension AxisToAnimate, LONG FrameRate,
                                     VARIANT_BOOL DataRowsInColumns)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        CString path = lw::FromBstr(Filename);
        if (SysStringLen(Filename) > 0 &&
            (lw::HoldsNul(Filename) || !lw::IsValidScriptPath(path, path.GetLength()))) {
            CString text;
            text.Format("%s is not a valid filename.", static_cast<LPCTSTR>(path));
            return Error(static_cast<LPCSTR>(text), CLSID_DataDocument, E_FAIL);
        }
        int format = Format;
        if (format == vkNon)
            format = TiffFormat != -1 ? vkTiff : lw::FormatOfExtension(ExtensionAfterDot(path));

        m_pDoc->m_bSaveMessage = 0;
        m_pDoc->m_bUnattended = 1;
        m_pDoc->m_bScriptedSave = 1;
        lw::SaveRequest& request = m_pDoc->m_saveRequest;
        request.D3 = D3;
        request.Red = Red;
        if (format == vkTiff && ((TiffFormat & 0xFF) == 4 || (TiffFormat & 0xFF) == 5))
            request.SingleChannel = Red;
        request.Green = Green;
        request.Blue = Blue;
        request.ByteOrder = ByteOrder;
        request.TiffFormat = TiffFormat;
        request.UnixCompatible = UnixCompatible != 0;
        request.HuygensCompatible = HuygensCompatible != 0;
        request.SeparateChannel = SeparateChannel != 0;
        request.DataRowsInColumns = DataRowsInColumns != 0;
        request.UseCount = UseCount != 0;
        request.AxisToAnimate = AxisToAnimate;
        request.FrameRate = FrameRate;
        request.Format = format;
        if (const lw::FileFormatEntry* entry = lw::FileFormatAt(format); entry && !path.IsEmpty())
            PathSetExt(path, CString(".") + entry->defaultExt);

        ::SetLastError(ERROR_SUCCESS);
        const BOOL saved = m_pDoc->DoSave(path, Replace != 0);
        const DWORD error = ::GetLastError();
        m_nLastSave = saved;
        m_pDoc->m_bScriptedSave = 0;
        m_pDoc->m_bUnattended = 0;
        m_pDoc->m_bSaveMessage = 1;
        if (!saved)
            return SaveFailed(path, error);
    }
    VK_CATCH_ERROR_ID_TEXT("CVkDataDocument::Save")
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_Filename(BSTR* path)
{
    VK_CHECK_POINTER(path);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        *path = lw::ToBstr(lw::DocumentFilename(m_pDoc));
    }
    VK_CATCH_ERROR_ID_TEXT("CVkDataDocument::get_Path")
    return S_OK;
}

STDMETHODIMP CVkDataDocument::put_Filename(BSTR path)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        const CString text = lw::FromBstr(path);
        if (lw::HoldsNul(path) || !lw::IsValidScriptPath(text, text.GetLength())) {
            CString message;
            message.Format("%s is not a valid filename.", static_cast<LPCTSTR>(text));
            return Error(static_cast<LPCSTR>(message), CLSID_DataDocument, E_FAIL);
        }
        m_pDoc->SetPathName(text, TRUE);
        m_pDoc->m_strFilePath.Empty();
    }
    VK_CATCH_ERROR_ID_TEXT("CVkDataDocument::put_FileName")
    return S_OK;
}

STDMETHODIMP CVkDataDocument::Close()
{
    if (!m_pDoc)
        return S_FALSE;
    VK_TRY
    {
        // The close may destroy the document, which detaches this object.
        CComPtr<IUnknown> keep(GetUnknown());
        m_pDoc->m_bUnattended = 1;
        m_pDoc->Close();
        if (m_pDoc)
            m_pDoc->m_bUnattended = 0;
        CSaveAll::m_bSaveNone = 0;
    }
    VK_CATCH_ERROR_ID(CVkDataDocument, Close)
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_Views(IDispatch** views)
{
    VK_CHECK_POINTER(views);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        *views = nullptr;
        if (m_pDoc->m_pViewsObject)
            m_pDoc->m_pViewsObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(views));
    }
    VK_CATCH_ERROR_ID(CVkDataDocument, get_Views)
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_DataInfo(VkDataInfoOptions options, IDataInfo1** info)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_CHECK_POINTER(info);
    *info = nullptr;
    if (options != vkAbsoluteDataInfo && options != vkRelativeToParentDataInfo)
        return E_INVALIDARG;
    CVkDataInfoObject* made = CVkDataInfoObject::CreateInstance();
    if (!made)
        return E_FAIL;
    made->AddRef();
    if (FAILED(made->InitFromDocument(m_pDoc, options))) {
        made->Release();
        return E_FAIL;
    }
    *info = static_cast<IDataInfo1*>(made);
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_Data(SAFEARRAY** Indices, IDispatch** accessor)
{
    VK_CHECK_POINTER(accessor);
    *accessor = nullptr;
    VK_CHECK_ATTACHED(m_pDoc);
    if (!Indices || !*Indices)
        return E_POINTER;
    SAFEARRAY* list = *Indices;
    VARTYPE vt = VT_EMPTY;
    if (SafeArrayGetDim(list) != 1 || FAILED(SafeArrayGetVartype(list, &vt)) || vt != VT_VARIANT)
        return E_UNEXPECTED;
    CVkDataAccessorObject* made = CVkDataAccessorObject::CreateInstance();
    if (!made)
        return E_FAIL;
    made->AddRef();
    made->SetDocument(this);
    // Element i (in storage order) is the index of axis i + 1; the list ends with -1.
    const int64_t count = std::min<int64_t>(lw::SafeArrayElementCount(list), 5);
    const VARIANT* values = static_cast<const VARIANT*>(list->pvData);
    for (int a = 1; a <= 5; ++a) {
        if (a > count) {
            made->m_aIndex[a] = -1;
            continue;
        }
        CComVariant v;
        const bool number = SUCCEEDED(VariantChangeType(&v, const_cast<VARIANT*>(&values[a - 1]), 0, VT_I4));
        made->m_aIndex[a] = number ? int64_t{v.lVal} : 0;
    }
    *accessor = static_cast<IDataAccessor*>(made);
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_Spots(IDispatch** spots)
{
    VK_CHECK_POINTER(spots);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        *spots = nullptr;
        if (m_pDoc->m_pSpotsObject)
            m_pDoc->m_pSpotsObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(spots));
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_SaveStatus(VARIANT_BOOL* status)
{
    VK_CHECK_POINTER(status);
    *status = m_nLastSave == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_CreationDate(DATE* date)
{
    VK_CHECK_POINTER(date);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        *date = static_cast<double>(m_pDoc->m_date);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataDocument::put_CreationDate(DATE date)
{
    VK_CHECK_ATTACHED(m_pDoc);
    if (!std::isfinite(date))
        return E_INVALIDARG;
    VK_TRY
    {
        // Through SetDate, so the history lines a save writes and the observers follow.
        m_pDoc->SetDate(static_cast<long long>(CLongTime(static_cast<double>(date))));
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataDocument::put_DataInfo(VkDataInfoOptions, IDataInfo1* info)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_CHECK_POINTER(info);
    VK_TRY
    {
        ::SetLastError(ERROR_SUCCESS);
        if (!m_pDoc->OnNewDocument(info, nullptr)) {
            // The description could not be applied: say why instead of answering success.
            const DWORD error = ::GetLastError();
            CString text;
            text.Format("The description cannot be applied to %s: %s",
                        static_cast<LPCTSTR>(m_pDoc->GetTitle()),
                        lw::SystemErrorText(error ? error : ERROR_INVALID_PARAMETER).c_str());
            return Error(static_cast<LPCSTR>(text), GUID_NULL, E_FAIL);
        }
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_IsModified(VARIANT_BOOL* modified)
{
    VK_CHECK_POINTER(modified);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        m_pDoc->UpdateModifiedFlag();
        *modified = m_pDoc->IsModified() ? VARIANT_TRUE : VARIANT_FALSE;
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataDocument::put_IsModified(VARIANT_BOOL modified)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        if (modified) {
            if (m_pDoc->IsReadOnly())
                return Error("The IsModified flag of a read-only document can not be changed.");
            if (m_pDoc->IsMappedFile())
                return Error("The IsModified flag of a disk-mapped document can not be changed.");
        }
        m_pDoc->SetModifiedFlag(modified ? TRUE : FALSE);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_MetaData(IMetaData** metaData)
{
    VK_CHECK_POINTER(metaData);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        return m_pDoc->get_MetaData(metaData);
    }
    VK_CATCH_EXCEPTION_REPORT()
}

HRESULT CVkDataDocument::put_MetaData(IMetaData* metaData)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        return m_pDoc->put_MetaData(metaData);
    }
    VK_CATCH_EXCEPTION_REPORT()
}

STDMETHODIMP CVkDataDocument::get_Frame(LONG Z, LONG T, IDispatch** accessor)
{
    VK_CHECK_POINTER(accessor);
    *accessor = nullptr;
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        // The shapes a frame can be taken from: ch, x, then y, y z, y t, y z t, or t.
        const int n = m_pDoc->m_nDims - 1;
        auto label = [&](int axis) { return axis <= n ? m_pDoc->m_strLabel[axis] : CString(); };
        bool fits = n >= 3 && n <= 5 && label(1) == "ch" && label(2) == "x";
        if (fits && n == 4)
            fits = label(3) == "y";
        if (fits && n == 5)
            fits = label(3) == "y" && label(4) == "z" && label(5) == "t";
        if (!fits)
            return Error("Frame does not support the data format.", GUID_NULL, E_FAIL);
        // Channels and x whole; y whole below it; z and t at the positions asked for.
        LONG index[5] = {0, 0, 0, 0, 0};
        if (n == 3)
            index[2] = label(3) == "t" ? T : 0;
        else if (n == 4)
            index[3] = label(4) == "z" ? Z : (label(4) == "t" ? T : 0);
        else {
            index[3] = Z;
            index[4] = T;
        }
        SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(n));
        if (!list)
            return E_OUTOFMEMORY;
        VARIANT* values = static_cast<VARIANT*>(list->pvData);
        for (int i = 0; i < n; ++i) {
            values[i].vt = VT_I4;
            values[i].lVal = index[i];
        }
        const HRESULT hr = get_Data(&list, accessor);
        SafeArrayDestroy(list);
        return hr;
    }
    VK_CATCH_EXCEPTION_REPORT()
}

STDMETHODIMP CVkDataDocument::get_DataHolder(IDispatch** holder)
{
    VK_CHECK_POINTER(holder);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        *holder = nullptr;
        // The pixel stores are not dispatchable: scripts get them only where a store answers IDispatch.
        if (m_pDoc->m_pDataHolder)
            m_pDoc->m_pDataHolder->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(holder));
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataDocument::FireDataChanged(LONG Dimensions, int64_t* first, int64_t* Size)
{
    VK_CHECK_ATTACHED(m_pDoc);
    if (!first || !Size)
        return E_POINTER;
    VK_TRY
    {
        CIndexRange range;
        for (int i = 0; i < Dimensions && i < 6; ++i) {
            range.m_begin[i] = static_cast<int>(first[i]);
            range.m_end[i] = static_cast<int>(first[i] + Size[i]);
        }
        m_pDoc->OnInvalidate(&range, 0);
        if (m_pDoc)
            m_pDoc->m_dataEvents.FireDataChanged(Dimensions, first, Size);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_DefaultFileFormat(VkFormat* format)
{
    VK_CHECK_POINTER(format);
    VK_CHECK_ATTACHED(m_pDoc);
    lw::CLumcoreModuleState moduleState;
    *format = vkNon;
    if (m_pDoc->m_pSaveOptions && m_pDoc->m_pSaveOptions->m_pFormat)
        *format = static_cast<VkFormat>(
            lw::FormatOfExtension(m_pDoc->m_pSaveOptions->m_pFormat->GetDefaultExtension()));
    return S_OK;
}

STDMETHODIMP CVkDataDocument::put_DefaultFileFormat(VkFormat format)
{
    VK_CHECK_ATTACHED(m_pDoc);
    lw::CLumcoreModuleState moduleState;
    const lw::FileFormatEntry* entry = lw::FileFormatAt(format);
    CSaveFormat* found = entry ? sfList.FindFilter(CString("file.") + entry->defaultExt) : nullptr;
    if (!found)
        return Error("The Format is not supported", GUID_NULL, E_INVALIDARG);
    m_pDoc->SetSaveFormat(found);
    return S_OK;
}

STDMETHODIMP CVkDataDocument::get_Transmitted(IDataDocument** partner)
{
    VK_CHECK_POINTER(partner);
    VK_CHECK_ATTACHED(m_pDoc);
    lw::CLumcoreModuleState moduleState;
    *partner = nullptr;
    if (m_pDoc->m_pTransmittedDoc && m_pDoc->m_pTransmittedDoc->m_pDataDocument)
        m_pDoc->m_pTransmittedDoc->m_pDataDocument->QueryInterface(IID_IDataDocument,
                                                                   reinterpret_cast<void**>(partner));
    return S_OK;
}

// --- Connection points ---

IConnectionPoint* CVkDataDocument::OnClosePoint()
{
    lw::VkConnectionPoint& point = this->m_point;
    point.Bind(this);
    return &point;
}

STDMETHODIMP CVkDataDocument::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    if (!points)
        return E_POINTER;
    IConnectionPoint* list[] = {OnClosePoint(), &m_dataEventsPoint};
    return lw::CreateConnectionPointEnum(list, 2, points);
}

STDMETHODIMP CVkDataDocument::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (iid == DIID__IDataDocumentEvents)
        *point = OnClosePoint();
    else if (iid == IID__IDataDocumentDataEvents)
        *point = &m_dataEventsPoint;
    else
        return CONNECT_E_NOCONNECTION;
    (*point)->AddRef();
    return S_OK;
}

STDMETHODIMP CVkDataDocument::DataEventsPoint::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IConnectionPoint || iid == IID_IUnknown) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CVkDataDocument::DataEventsPoint::AddRef()
{
    return m_owner.GetUnknown()->AddRef();
}

STDMETHODIMP_(ULONG) CVkDataDocument::DataEventsPoint::Release()
{
    return m_owner.GetUnknown()->Release();
}

STDMETHODIMP CVkDataDocument::DataEventsPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = IID__IDataDocumentDataEvents;
    return S_OK;
}

STDMETHODIMP
CVkDataDocument::DataEventsPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = &m_owner;
    m_owner.GetUnknown()->AddRef();
    return S_OK;
}

STDMETHODIMP CVkDataDocument::DataEventsPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    if (!m_owner.m_pDoc) {
        *cookie = 0;
        return CONNECT_E_CANNOTCONNECT;
    }
    const HRESULT hr = m_owner.m_pDoc->m_dataEvents.Advise(sink, cookie);
    return hr == E_FAIL ? CONNECT_E_CANNOTCONNECT : hr;
}

STDMETHODIMP CVkDataDocument::DataEventsPoint::Unadvise(DWORD cookie)
{
    if (!m_owner.m_pDoc)
        return CONNECT_E_NOCONNECTION;
    return m_owner.m_pDoc->m_dataEvents.Unadvise(cookie);
}

STDMETHODIMP CVkDataDocument::DataEventsPoint::EnumConnections(IEnumConnections** connections)
{
    if (!connections)
        return E_POINTER;
    *connections = nullptr;
    return E_NOTIMPL;
}

VK_OBJECT_ENTRY_AUTO(CLSID_DataDocument, CVkDataDocument, "LumCore.DataDocument.1", "LumCore.DataDocument");
