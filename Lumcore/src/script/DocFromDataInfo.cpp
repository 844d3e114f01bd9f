// CLumwiseDoc and its scriptable object: a document (re)built from a description (DataInfo), with
// the statements that rebuild it, and the DataDocument object it hands out.

#include "DocumentObjects.h"
#include "Ics.h"
#include "LumwiseDoc.h"
#include "ScriptText.h"
#include "VarnokDataDocuments.h"
#include "VkDataInfo.h"

#include "VkRecording.h"
#include "VkString.h"

#include "Tintset/Tintset.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "com/objbase.h"
#include "win32/format.h"

#include <vector>

namespace
{

// Rebuilds an image document from a script's data description. Read first copies the whole
// description into a plain Description, so a description that can't be read fails before the
// document is touched. OnNewDocument then sizes the store, sets the axes, metadata and color
// schemes, and last, while recording, writes statements from the values the document ended up
// with. Per-axis arrays share one index: axis 0 helps choose the pixel type, and axes 1 to dims
// follow it.
struct Description {
    LONG dims = 0;
    LONG dataType = 0;
    LONG sizes[6] = {};
    CString labels[6];
    CString units[6];
    double origins[6] = {};
    double fields[6] = {};
    CStringArray positions[6];
    CString title;
};

// Fills d from all six axes, whatever dims says. The first failing call ends the read and its code
// is returned, leaving d partly filled; only a failing get_Position is tolerated.
HRESULT Read(IDataInfo1* info, Description& d)
{
    HRESULT hr = info->get_Dimensions(&d.dims);
    if (FAILED(hr))
        return hr;
    // dims does not count axis 0, so dims + 1 axes are in use. With dims at 5 the last one is
    // index 5, the end of the six-element arrays.
    if (d.dims < 1 || d.dims > 5)
        return E_INVALIDARG;
    VkDataType type = vkUnsignedInteger;
    if (FAILED(hr = info->get_DataType(&type)))
        return hr;
    d.dataType = type;
    for (int a = 0; a < 6; ++a) {
        const auto axis = static_cast<VkDimension>(a);
        if (FAILED(hr = info->get_Size(axis, &d.sizes[a])))
            return hr;
        CComBSTR label, unit;
        if (FAILED(hr = info->get_Label(axis, &label.m_str)) ||
            FAILED(hr = info->get_Unit(axis, &unit.m_str)))
            return hr;
        d.labels[a] = lw::FromBstr(label);
        d.units[a] = lw::FromBstr(unit);
        if (FAILED(hr = info->get_Origin(axis, &d.origins[a])) ||
            FAILED(hr = info->get_Field(axis, &d.fields[a])))
            return hr;
        // A field of exactly 0 marks an irregular axis, whose samples carry their own texts. Axes
        // beyond dims are skipped, and a size of 0 or less gives an empty list.
        if (d.fields[a] == 0.0 && a <= d.dims) {
            d.positions[a].SetSize(d.sizes[a] > 0 ? d.sizes[a] : 0);
            for (LONG i = 0; i < d.sizes[a]; ++i) {
                CComBSTR text;
                // Positions are asked for from 1 while the array counts from 0. A failed call is
                // treated as an empty text, so the third sample then reads "3".
                if (FAILED(info->get_Position(axis, i + 1, &text.m_str)))
                    text.Empty();
                CString position = lw::FromBstr(text);
                // An empty text reads as the sample number.
                d.positions[a][i] =
                    position.IsEmpty() ? FormatCString("%d", static_cast<int>(i + 1)) : position;
            }
        }
    }
    CComBSTR title;
    if (FAILED(hr = info->get_Title(&title.m_str)))
        return hr;
    d.title = lw::FromBstr(title);
    return S_OK;
}

// Each "\r"-ended piece of a template is one recorded line.
void RecordLines(const CString& text)
{
    int start = 0;
    while (start < text.GetLength()) {
        int end = text.Find('\r', start);
        // A last piece without "\r" runs to the end of the text. end is the index of its last
        // character, as it is for the other pieces, so the length below holds for both.
        if (end < 0)
            end = text.GetLength() - 1;
        lw::RecordStatement(CBString(static_cast<LPCTSTR>(text.Mid(start, end - start + 1))));
        start = end + 1;
    }
}

// The element texts of an irregular axis: values when every text is a number in full (trailing
// white space cut), else names.
void TakePositions(const CStringArray& texts, CArrayFloat& values, CStringArray& names)
{
    // Both lists are emptied first, so at most one of them is filled afterwards and nothing from
    // an earlier description remains.
    values.RemoveAll();
    names.RemoveAll();
    std::vector<double> read;
    for (INT_PTR i = 0; i < texts.GetSize(); ++i) {
        CString text = texts[i];
        text.TrimRight();
        double v = 0;
        int used = -1;
        // %n gives the number of characters read, which must be the whole text. "1.5" reads 3 of 3
        // and counts as a number; "12 nm" reads 2 of 5 and ends the loop.
        if (lw::Scan(text, "%lf%n", &v, &used) < 1 || used != text.GetLength())
            break;
        read.push_back(v);
    }
    // The counts agree only if no text stopped the loop. An empty list agrees too and leaves both
    // results empty.
    if (static_cast<INT_PTR>(read.size()) == texts.GetSize()) {
        for (double v : read)
            values.Add(static_cast<float>(v));
    } else {
        // The names are copied from the untrimmed texts, so their trailing white space is kept.
        names.Copy(texts);
    }
}

// Gives a null pointer when the object can't be created; callers test the result instead of an
// error code.
template <class I> CComPtr<I> Create(const CLSID& clsid)
{
    CComPtr<I> made;
    ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I), reinterpret_cast<void**>(&made));
    return made;
}

// The multi-channel scheme keeps a map named "Custom" among its own maps and follows the channels.
void KeepCustomMap(IColorSchemeCollection* schemes, LONG channels)
{
    CComPtr<IUnknown> found;
    if (FAILED(schemes->FindColorScheme(&IID_IMultiColorScheme, &found)) || !found)
        return;
    CComQIPtr<IMultiColorScheme> multi(found.p);
    CComPtr<IMultiChannelColorMapCollection> kept;
    if (!multi || FAILED(multi->get_PrivateColorMapLibrary(&kept)) || !kept)
        return;
    LONG count = 0;
    kept->get_Count(&count);
    bool have = false;
    // Map items count from 0. An item that can't be read or named is passed over as not being
    // "Custom".
    for (LONG i = 0; i < count && !have; ++i) {
        CComPtr<IMultiChannelColorMap> map;
        CComBSTR name;
        have = SUCCEEDED(kept->get_Item(i, &map)) && map && SUCCEEDED(map->get_Name(&name.m_str)) &&
               lw::FromBstr(name) == "Custom";
    }
    // Added only when absent, so rebuilding a document with the same schemes does not pile up
    // copies.
    if (!have) {
        if (auto map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap)) {
            map->put_Name(CComBSTR("Custom"));
            kept->AddItem(map);
        }
    }
    multi->put_ChannelCount(channels);
}

} // namespace

BOOL CLumwiseDoc::OnNewDocument(IDataInfo1* info, const char* dataPath)
{
    if (!info) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Description d;
    if (FAILED(Read(info, d))) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Schemes the document already has are kept. If none can be made the pointer is tested again
    // below, and the color steps are skipped.
    if (!m_pColorSchemes) {
        auto library = Create<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary);
        CComPtr<IColorSchemeCollection> schemes;
        if (library && SUCCEEDED(library->GetDefaultColorSchemeCollection(&schemes)) && schemes)
            put_ColorSchemes(schemes);
    }
    int sizes[6];
    // Every size is raised to at least 1, including those of axes beyond dims.
    for (int a = 0; a < 6; ++a)
        sizes[a] = d.sizes[a] > 0 ? static_cast<int>(d.sizes[a]) : 1;
    const int type = DataTypeToPixelType(sizes[0], d.dataType);
    const CString storage = dataPath ? dataPath : "";
    // A null and an empty dataPath take the same branch, which passes no storage path. The axis
    // count is dims + 1 because axis 0 is included.
    const BOOL resized = storage.IsEmpty() ? Resize(type, d.dims + 1, sizes, nullptr, 0, nullptr, 0)
                                           : Resize(type, d.dims + 1, sizes, nullptr, 0,
                                                    const_cast<char*>(static_cast<LPCTSTR>(storage)), -9);
    if (!resized)
        return FALSE;

    for (int a = 0; a < 6; ++a) {
        CString label = d.labels[a];
        if (label.IsEmpty())
            label = lw::DefaultAxisLabel(a);
        // A label an earlier axis in use carries is counted up until it is unique.
        for (int b = 0; a <= d.dims && b < a; ++b) {
            // After a label is counted up, b returns to 0 through the loop's increment, because
            // the new text may equal a label that was already passed.
            if (m_strLabel[b] == label) {
                IncrementTitleNumber(label);
                b = -1;
            }
        }
        m_strLabel[a] = label;
        m_strUnit[a] = d.units[a];
        m_dOrigin[a] = d.origins[a];
        m_dScale[a] = d.fields[a];
        // A regular or unused axis brings an empty list, which clears the values and names the
        // document held for it before.
        TakePositions(d.positions[a], m_aPosition[a], m_aPositionText[a]);
    }
    // Axis 0 keeps a scale of 1 whatever field the description gave.
    m_dScale[0] = 1.0;
    if (!d.title.IsEmpty())
        SetTitle(d.title);
    // The axes as they are now, element values and names included.
    if (m_pMetaData)
        m_pMetaData->ClearAll();
    // Runs after the axis loop because the defaults are taken from the axes. The description's own
    // metadata is merged in afterwards; one without IDataInfo2 leaves just the defaults.
    InitializeMetaDataFromDefault();
    CComPtr<IDataInfo2> info2;
    if (SUCCEEDED(info->QueryInterface(IID_IDataInfo2, reinterpret_cast<void**>(&info2))) && info2) {
        CComPtr<IMetaData> metaData;
        if (SUCCEEDED(info2->get_MetaData(&metaData)) && metaData && m_pMetaData)
            m_pMetaData->Merge(metaData);
    }
    OnLabelsChanged();

    if (m_pColorSchemes) {
        // The channel count is the size of axis 1 as the document holds it after Resize.
        KeepCustomMap(m_pColorSchemes, m_aSize[1]);
        if (m_strUnit[1] == "nm")
            lw::SetTrueColorMaps(this, m_pColorSchemes);
    }
    SetModifiedFlag(TRUE);
    UpdateModifiedFlag();

    // Labels and title come from the document, not from d, so the statements carry the labels
    // already made unique. With dims at 2 the loop writes size, unit and label for axes 0, 1 and
    // 2.
    if (lw::IsRecording()) {
        CString head = m_strRecordNewHead;
        head.Replace("<dimension>", FormatCString("%d", static_cast<int>(d.dims)));
        head.Replace("<title>", lw::MacroQuote(GetTitle()));
        RecordLines(head);
        for (int a = 0; a <= d.dims; ++a) {
            CString size = m_strRecordSize;
            size.Replace("<index>", FormatCString("%d", a));
            size.Replace("<size>", FormatCString("%d", m_aSize[a]));
            RecordLines(size);
            CString unit = m_strRecordUnit;
            unit.Replace("<index>", FormatCString("%d", a));
            // The index is filled in before the unit, so a unit that itself contains "<index>" is
            // left as it is. The label below follows the same order.
            unit.Replace("<unit>", lw::MacroQuote(m_strUnit[a]));
            RecordLines(unit);
            CString label = m_strRecordLabel;
            label.Replace("<index>", FormatCString("%d", a));
            label.Replace("<label>", lw::MacroQuote(m_strLabel[a]));
            RecordLines(label);
        }
        RecordLines(m_strRecordNewTail);
    }
    return TRUE;
}

HRESULT CLumwiseDoc::GetDispObject(IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The reference QueryInterface adds belongs to the caller. A document without an object still
    // answers S_OK, with a null pointer.
    if (m_pDataDocument)
        m_pDataDocument->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    return S_OK;
}
