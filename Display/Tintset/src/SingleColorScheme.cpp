// Lookup-table maps, their collection, the LUT library with its files, and the single-channel
// (LUT) scheme with its view schemes and render.

#include "BuiltinLuts.h"
#include "RenderKernels.h"
#include "SchemeBase.h"
#include "TintsetClasses.h"
#include "TintsetDescriptions.h"
#include "TintsetLibrary.h"
#include "TintsetModule.h"

#include "com/safearray.h"
#include "gdi/icon.h"
#include "mfc/controls.h"
#include "mfc/windlg.h"
#include "win32/module.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace lw::tintset
{
namespace
{

// Leaves d zeroed, so a second call finds null pointers, on which CoTaskMemFree does nothing.
void FreePoints(tagLutDescriptor& d)
{
    CoTaskMemFree(d.redPoints);
    CoTaskMemFree(d.greenPoints);
    CoTaskMemFree(d.bluePoints);
    d = {};
}

// Copies count points into a task-memory array held in *to (freed when count is 0).
bool CopyPoints(const tagLutPoint* from, LONG count, tagLutPoint** to)
{
    // CoTaskMemRealloc with zero bytes frees the block and returns null, which would read as out
    // of memory below. An empty list is therefore handled on its own and counts as success.
    if (count <= 0) {
        CoTaskMemFree(*to);
        *to = nullptr;
        return true;
    }
    // *to must be null or a CoTaskMem block: null gives a fresh allocation, a block is resized. On
    // failure the old block is untouched and *to still points to it.
    void* p = CoTaskMemRealloc(*to, size_t(count) * sizeof(tagLutPoint));
    if (!p)
        return false;
    *to = static_cast<tagLutPoint*>(p);
    std::memcpy(*to, from, size_t(count) * sizeof(tagLutPoint));
    return true;
}

// Fills one byte of all 257 entries from a component's points.
void Interpolate(const tagLutPoint* points, LONG count, RGBQUAD* table, BYTE RGBQUAD::*component)
{
    // The stride of sizeof(RGBQUAD), 4 bytes, steps to the same component of the next entry. For
    // green, at offset 1 in the entry, the bytes written are 1, 5, 9 and so on.
    auto* first = reinterpret_cast<unsigned char*>(&(table[0].*component));
    InterpolateLutComponent(points, count, first, static_cast<std::ptrdiff_t>(sizeof(RGBQUAD)));
}

bool DescriptorIsValid(const tagLutDescriptor* d)
{
    return d && d->redCount > 0 && d->greenCount > 0 && d->blueCount > 0 && d->redPoints && d->greenPoints &&
           d->bluePoints;
}

// Keeps one colour table in two forms: the 257 entries of m_table that views read, and the point
// lists of m_desc. put_Lut derives the points from the table and put_LutDescriptor derives the
// table from the points; both end in Changed(). CSingleViewColorScheme compares the change counter
// to learn that its own copy has gone stale.
class CSingleChannelColorMap : public CTintsetRoot, public lw::DispatchImpl<ISingleChannelColorMap>
{
  public:
    BEGIN_COM_MAP(CSingleChannelColorMap)
    COM_INTERFACE_ENTRY(ISingleChannelColorMap)
    COM_INTERFACE_ENTRY(IChannelColorMap)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    void FinalRelease()
    {
        FreePoints(m_desc);
        DropIcon();
    }

    STDMETHOD(get_Name)(BSTR* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        return CopyBstr(m_name, pVal);
    }
    STDMETHOD(put_Name)(BSTR newVal) override
    {
        // CComBSTR copies the string, so the caller keeps its own. The change counter stays as it
        // is because the table has not changed.
        m_name = newVal;
        return S_OK;
    }
    STDMETHOD(get_Lut)(RGBQUAD** pLut) override
    {
        // Hands out the map's own table rather than a copy. The pointer is good while the map
        // lives, must not be freed, and its contents change in place on the next put_Lut or
        // put_LutDescriptor.
        TS_CHECK_POINTER(pLut, "pLut");
        *pLut = m_table;
        return S_OK;
    }
    STDMETHOD(get_ChangeCounter)(ULONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_changeCounter;
        return S_OK;
    }
    STDMETHOD(get_Icon)(HICON* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        // The icon is drawn on first request and kept until the table changes or another handle is
        // set. If CreateIcon fails, m_icon stays null and the next call tries again.
        if (!m_icon) {
            BYTE andBits[16 * 2] = {};
            BYTE xorBits[16 * 16 * 4];
            // The 16 columns sample the table in steps of 16: column 0 shows entry 0, column 1
            // entry 16, column 15 entry 240, alike in every row. An RGBQUAD has the byte order of
            // a 32-bit pixel, so its four bytes are copied as they are.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    std::memcpy(xorBits + (y * 16 + x) * 4, &m_table[16 * x], 4);
            m_icon = CreateIcon(nullptr, 16, 16, 1, 32, andBits, xorBits);
            // Marks the handle for DestroyIcon in DropIcon, so callers of get_Icon must not
            // destroy it.
            m_ownIcon = true;
        }
        *pVal = m_icon;
        return S_OK;
    }
    STDMETHOD(put_Icon)(HICON newVal) override
    {
        // A handle given to the map stays its giver's.
        DropIcon();
        // Null is accepted and brings back the drawn icon, since the next get_Icon then finds no
        // handle.
        m_icon = newVal;
        m_ownIcon = false;
        return S_OK;
    }
    STDMETHOD(put_Lut)(RGBQUAD* pLut) override
    {
        TS_CHECK_POINTER(pLut, "pLut");
        // Reads 257 entries, so pLut must point to a full table that includes the entry after 255.
        std::memcpy(m_table, pLut, sizeof m_table);
        tagLutPoint points[3][257];
        // One point per entry, so the descriptor reproduces the table value by value: an entry 10
        // with red 40 gives the red point {10, 40}. The index is taken modulo 256, so k = 256 gets
        // index 0.
        for (int k = 0; k < 257; ++k) {
            points[0][k] = {BYTE(k % 256), m_table[k].rgbRed};
            points[1][k] = {BYTE(k % 256), m_table[k].rgbGreen};
            points[2][k] = {BYTE(k % 256), m_table[k].rgbBlue};
        }
        if (!CopyPoints(points[0], 257, &m_desc.redPoints) ||
            !CopyPoints(points[1], 257, &m_desc.greenPoints) ||
            !CopyPoints(points[2], 257, &m_desc.bluePoints))
            return E_OUTOFMEMORY;
        m_desc.redCount = m_desc.greenCount = m_desc.blueCount = 257;
        Changed();
        return S_OK;
    }
    STDMETHOD(get_LutDescriptor)(tagLutDescriptor* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        // The arrays already in *pVal are resized, so on entry its pointers must be null or
        // CoTaskMem blocks; an uninitialised record would pass a stray address to
        // CoTaskMemRealloc. The caller owns the copies and frees them.
        if (!CopyPoints(m_desc.redPoints, m_desc.redCount, &pVal->redPoints) ||
            !CopyPoints(m_desc.greenPoints, m_desc.greenCount, &pVal->greenPoints) ||
            !CopyPoints(m_desc.bluePoints, m_desc.blueCount, &pVal->bluePoints))
            return E_OUTOFMEMORY;
        pVal->redCount = m_desc.redCount;
        pVal->greenCount = m_desc.greenCount;
        pVal->blueCount = m_desc.blueCount;
        return S_OK;
    }
    // A descriptor with an empty component has nothing to interpolate from: refused.
    STDMETHOD(put_LutDescriptor)(tagLutDescriptor* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        // Checked before anything is copied, so a refused descriptor leaves the points, the table
        // and the counter as they were.
        if (!DescriptorIsValid(pVal))
            return E_INVALIDARG;
        // The points are copied, so the caller may free its arrays after the call. The library
        // relies on this when it passes pointers into a local vector.
        if (!CopyPoints(pVal->redPoints, pVal->redCount, &m_desc.redPoints) ||
            !CopyPoints(pVal->greenPoints, pVal->greenCount, &m_desc.greenPoints) ||
            !CopyPoints(pVal->bluePoints, pVal->blueCount, &m_desc.bluePoints))
            return E_OUTOFMEMORY;
        m_desc.redCount = pVal->redCount;
        m_desc.greenCount = pVal->greenCount;
        m_desc.blueCount = pVal->blueCount;
        Interpolate(m_desc.redPoints, m_desc.redCount, m_table, &RGBQUAD::rgbRed);
        Interpolate(m_desc.greenPoints, m_desc.greenCount, m_table, &RGBQUAD::rgbGreen);
        Interpolate(m_desc.bluePoints, m_desc.blueCount, m_table, &RGBQUAD::rgbBlue);
        for (RGBQUAD& e : m_table)
            e.rgbReserved = 0;
        Changed();
        return S_OK;
    }

  private:
    // Every table change must end here, or views would go on using their cached copy. It also
    // forgets an icon given through put_Icon, so a caller that wants its own icon has to set it
    // after the table.
    void Changed()
    {
        ++m_changeCounter;
        DropIcon();
    }
    void DropIcon()
    {
        // A handle that came in through put_Icon is forgotten without being destroyed.
        if (m_icon && m_ownIcon)
            DestroyIcon(m_icon);
        m_icon = nullptr;
        m_ownIcon = false;
    }

    CComBSTR m_name;
    ULONG m_changeCounter = 0;
    tagLutDescriptor m_desc = {};
    // get_Lut gives out the address of this array, so the storage must stay in place for the life
    // of the map.
    RGBQUAD m_table[257] = {};
    HICON m_icon = nullptr;
    bool m_ownIcon = false;
};

// Fixes the item type and its enumerator's identifier, so the collection and the library share one
// implementation and differ only in the interface they expose.
template <class Itf>
using CSingleChannelColorMapListT =
    CChannelMapListT<Itf, ISingleChannelColorMap, &IID_IEnumSingleChannelColorMap>;

class CSingleChannelColorMapCollection : public CSingleChannelColorMapListT<ISingleChannelColorMapCollection>
{
  public:
    BEGIN_COM_MAP(CSingleChannelColorMapCollection)
    COM_INTERFACE_ENTRY(ISingleChannelColorMapCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

// Creates a map, names it and fills its table from desc. The const_cast is needed because the
// interface method takes a plain pointer; put_LutDescriptor only reads the record. A descriptor
// with an empty component comes back as E_INVALIDARG.
HRESULT NewMap(const char* name, const tagLutDescriptor& desc, CComPtr<ISingleChannelColorMap>& map)
{
    HRESULT hr = CreateServerObject(CLSID_SingleChannelColorMap, &map);
    if (FAILED(hr))
        return hr;
    map->put_Name(CComBSTR(name));
    return map->put_LutDescriptor(const_cast<tagLutDescriptor*>(&desc));
}

// Fills itself on construction with the built-in tables and then with those from two optional
// files. Order matters: CSingleColorScheme::AddView takes item 0 as the map of the first view.
class CSingleChannelColorMapLibrary : public CSingleChannelColorMapListT<ISingleChannelColorMapLibrary>
{
  public:
    BEGIN_COM_MAP(CSingleChannelColorMapLibrary)
    COM_INTERFACE_ENTRY(ISingleChannelColorMapLibrary)
    COM_INTERFACE_ENTRY(ISingleChannelColorMapCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT FinalConstruct()
    {
        // The address of a function in this module finds the module itself, so the icons are
        // looked up in its resources and not in those of the host program.
        HINSTANCE module = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&lw::LutFilePath));
        for (const BuiltinLut& lut : kBuiltinLuts) {
            std::vector<tagLutPoint> points;
            for (auto [from, count] : {std::pair{lut.red, lut.redCount}, std::pair{lut.green, lut.greenCount},
                                       std::pair{lut.blue, lut.blueCount}})
                for (int k = 0; k < count; ++k)
                    points.push_back({from[k].lutIndex, from[k].lutValue});
            // The three lists lie one after another in one vector, and the pointers are taken only
            // once it has stopped growing, since growth can move its storage. With counts 2, 3 and
            // 2, green starts at element 2 and blue at element 5.
            tagLutPoint* red = points.data();
            tagLutPoint* green = red + lut.redCount;
            tagLutPoint* blue = green + lut.greenCount;
            // A table that could not be added is skipped whole; otherwise m_coll.back() below
            // would be the previous map and would get the wrong icon.
            if (!AddMap(lut.name, {lut.redCount, red, lut.greenCount, green, lut.blueCount, blue}))
                continue;
            // Shared, so the map never destroys it; without the resource the map draws its own.
            auto icon = static_cast<HICON>(
                LoadImageA(module, MAKEINTRESOURCEA(lut.iconId), IMAGE_ICON, 16, 16, LR_SHARED));
            if (icon)
                m_coll.back()->put_Icon(icon);
        }
        // A file that is not found gives an empty path and is passed over, so construction
        // succeeds without either file.
        for (const char* file : {"system.lut", "customlut.ini"}) {
            std::string path = lw::LutFilePath(file);
            if (!path.empty())
                lw::ParseLutFile(path, [this](const std::string& name, const tagLutDescriptor& desc) {
                    // The result goes back to ParseLutFile, which stops reading that file on
                    // false.
                    return AddMap(name.c_str(), desc);
                });
        }
        return S_OK;
    }

  private:
    bool AddMap(const char* name, const tagLutDescriptor& desc)
    {
        CComPtr<ISingleChannelColorMap> map;
        if (FAILED(NewMap(name, desc, map)))
            return false;
        m_coll.emplace_back(map);
        return true;
    }
};

// Ties one view to one map and keeps a gamma-adjusted copy of the map's table. Several views can
// share a map, each with its own copy.
class CSingleViewColorScheme : public CViewChannelNumberT<ISingleViewColorScheme, 0>
{
  public:
    BEGIN_COM_MAP(CSingleViewColorScheme)
    COM_INTERFACE_ENTRY(ISingleViewColorScheme)
    COM_INTERFACE_ENTRY(IViewColorScheme)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_Map)(IChannelColorMap** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        // A view without a map answers with null and S_OK.
        if (m_map)
            return m_map->QueryInterface(IID_IChannelColorMap, reinterpret_cast<void**>(pVal));
        return S_OK;
    }
    STDMETHOD(put_Map)(IChannelColorMap* newVal) override
    {
        TS_CHECK_POINTER(newVal, "newVal");
        CComPtr<ISingleChannelColorMap> map;
        // Any IChannelColorMap can be passed in, but a map that does not also offer
        // ISingleChannelColorMap leaves map null and is stopped by the next check.
        newVal->QueryInterface(IID_ISingleChannelColorMap, reinterpret_cast<void**>(&map));
        TS_CHECK_POINTER(map.p, "pMap");
        if (!SameObject(map.p, m_map.p))
            m_map = map;
        return S_OK;
    }
    STDMETHOD(get_Lut)(sAddToBitmapArgs* pArgs, RGBQUAD** pVal) override
    {
        TS_CHECK_POINTER(pArgs, "pArgs");
        TS_CHECK_POINTER(pVal, "pVal");
        if (!m_map)
            return E_UNEXPECTED;
        // The objects behind the result are noted before the cache test, so they are recorded even
        // when the cached table is used.
        if (pArgs->pCookies) {
            CookieListAppend(pArgs->pCookies, m_map.p);
            CookieListAppend(pArgs->pCookies, pArgs->pStretch);
        }
        double gamma = 1.0;
        // Without a stretch the gamma stays 1.0 and the table is used unchanged.
        if (pArgs->pStretch)
            pArgs->pStretch->get_Gamma(&gamma);
        ULONG counter = 0;
        m_map->get_ChangeCounter(&counter);
        // The copy is rebuilt when the map, its change counter or the gamma differs from the
        // values it was built with.
        if (!m_tableBuilt || m_map.p != m_tableMap || counter != m_tableCounter || gamma != m_tableGamma) {
            RGBQUAD* source = nullptr;
            HRESULT hr = m_map->get_Lut(&source);
            if (FAILED(hr) || !source)
                return FAILED(hr) ? hr : E_UNEXPECTED;
            if (gamma == 1.0) {
                std::memcpy(m_table, source, sizeof m_table);
            } else {
                // The limits keep 1.0 / g between 0.05 and 20, which also rules out a division by
                // zero.
                double g = gamma < 0.05 ? 0.05 : gamma > 20 ? 20 : gamma;
                // Position i takes the colour found at i raised to 1 / gamma on a 0 to 1 scale.
                // With gamma 2 and i = 64, the root of 64 / 255 is about 0.501, times 255 about
                // 127.7, cut to 127, so entry 64 shows source colour 127.
                for (int i = 0; i < 256; ++i)
                    m_table[i] = source[static_cast<int>(255 * std::pow(i * (1.0 / 255), 1.0 / g))];
            }
            m_tableBuilt = true;
        }
        // The key is stored only after a successful build, so a failed get_Lut above is tried
        // again on the next call. The table handed out belongs to the view and is overwritten by a
        // later rebuild, so callers copy what they want to keep.
        m_tableMap = m_map.p;
        m_tableCounter = counter;
        m_tableGamma = gamma;
        *pVal = m_table;
        return S_OK;
    }
    // The pen and the plain colour are fixed white, whatever the map or the arguments.
    STDMETHOD(get_PenColor)(sAddToBitmapArgs*, COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = 0x00FFFFFF;
        return S_OK;
    }
    STDMETHOD(get_Color)(sAddToBitmapArgs*, COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = 0x00FFFFFF;
        return S_OK;
    }
    // The two range arguments are not used: the result holds the map's first 256 entries, without
    // the stretch's gamma.
    STDMETHOD(get_Colors)(LONG, LONG, VARIANT* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        if (!m_map)
            return E_UNEXPECTED;
        RGBQUAD* table = nullptr;
        m_map->get_Lut(&table);
        if (!table)
            return E_UNEXPECTED;
        // VariantClear reads the variant's old type, so pVal must be an initialised VARIANT.
        // Afterwards the array belongs to the caller.
        VariantClear(pVal);
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 256);
        if (!array)
            return E_OUTOFMEMORY;
        for (LONG i = 0; i < 256; ++i) {
            // Packs the entry as a COLORREF, red in the low byte: red 255, green 128, blue 0 gives
            // 0x000080FF.
            LONG value = table[i].rgbRed | (LONG(table[i].rgbGreen) << 8) | (LONG(table[i].rgbBlue) << 16);
            SafeArrayPutElement(array, &i, &value);
        }
        pVal->vt = VT_ARRAY | VT_I4;
        pVal->parray = array;
        return S_OK;
    }
    // The clone refers to the same map object, so later changes to that map show in both views.
    // The cached table is not carried over; the clone builds its own on its first get_Lut.
    STDMETHOD(Clone)(ISingleViewColorScheme** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        CComPtr<ISingleViewColorScheme> clone;
        CreateServerObject(CLSID_SingleViewColorScheme, &clone);
        TS_CHECK_POINTER(clone.p, "pClone");
        clone->put_Channel(m_channel);
        clone->put_Visible(m_visible);
        if (m_map)
            clone->put_Map(m_map);
        *pVal = clone.Detach();
        return S_OK;
    }

  private:
    CComPtr<ISingleChannelColorMap> m_map;
    RGBQUAD m_table[257] = {};
    bool m_tableBuilt = false;
    ULONG m_tableCounter = 0;
    double m_tableGamma = 1.0;
    // Used only for comparison and never dereferenced, so it holds no reference.
    const void* m_tableMap = nullptr;
};

class CSingleViewColorSchemeCollection
    : public CTintsetRoot,
      public CCollectionT<ISingleViewColorSchemeCollection, ISingleViewColorScheme,
                          &IID_IEnumSingleViewColorScheme>
{
  public:
    BEGIN_COM_MAP(CSingleViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(ISingleViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(put_Count)(LONG newVal) override
    {
        if (newVal > kMaxCount)
            return E_INVALIDARG;
        // The list only grows here; a count at or below the current size changes nothing. New
        // views have no map, and their get_Lut returns E_UNEXPECTED until put_Map is called.
        while (Size() < newVal) {
            CComPtr<ISingleViewColorScheme> view;
            CreateServerObject(CLSID_SingleViewColorScheme, &view);
            TS_CHECK_POINTER(view.p, "pSVCS");
            m_coll.emplace_back(view);
        }
        return S_OK;
    }
};

// Draws one channel per view through that view's lookup table. Views live in m_views, are added by
// AddView and are reached through ViewAt, which checks the index. AddToBitmap joins the view's
// table with the channel's stretch and passes both to the renderer.
class CSingleColorScheme : public CColorSchemeBase<ISingleColorScheme>
{
  public:
    CSingleColorScheme() : CColorSchemeBase("Single Channel LUT", "lut", "AddView()") {}

    BEGIN_COM_MAP(CSingleColorScheme)
    COM_INTERFACE_ENTRY(ISingleColorScheme)
    COM_INTERFACE_ENTRY(IColorScheme)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT FinalConstruct() { return CreateServerObject(CLSID_SingleViewColorSchemeCollection, &m_views); }

    STDMETHOD(put_ChannelCount)(LONG newVal) override
    {
        if (newVal < 0)
            return E_INVALIDARG;
        LONG count = 0;
        m_views->get_Count(&count);
        for (LONG v = 0; v < count; ++v) {
            CComPtr<ISingleViewColorScheme> view;
            m_views->get_Item(v, &view);
            TS_CHECK_POINTER(view.p, "psvcs");
            LONG channel = 0;
            view->get_Channel(&channel);
            // A view on a channel that no longer exists moves to the last remaining one: going
            // from 4 channels to 2 moves a view on channel 3 to channel 1, while one on channel 0
            // stays.
            if (channel >= newVal)
                view->put_Channel(newVal - 1);
        }
        m_channelCount = newVal;
        return S_OK;
    }
    STDMETHOD(AddView)(LONG iTemplateViewIndex, LONG* iNewViewIndex) override;
    STDMETHOD(GetViewColorScheme)(LONG iViewIndex, LONG iChannelIndex, IViewColorScheme** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        CComPtr<ISingleViewColorScheme> view;
        HRESULT hr = ViewAt(iViewIndex, view);
        if (FAILED(hr))
            return hr;
        // A negative channel index accepts whatever channel the view shows. Otherwise the index
        // must match it, or the call returns E_FAIL with *pVal null.
        if (iChannelIndex >= 0) {
            LONG channel = 0;
            view->get_Channel(&channel);
            if (channel != iChannelIndex)
                return E_FAIL;
        }
        return view->QueryInterface(IID_IViewColorScheme, reinterpret_cast<void**>(pVal));
    }
    STDMETHOD(AddToBitmap)(sAddToBitmapArgs* pArgs) override;
    STDMETHOD(CreateControl)(LONG_PTR hParent, IDispatch** ppCtrl) override
    {
        return CreateSchemeControl("CreateLutColorDlg", hParent, static_cast<ISingleColorScheme*>(this),
                                   ppCtrl);
    }
    STDMETHOD(Clone)(IColorScheme** ppVal) override { return CloneName(CLSID_SingleColorScheme, ppVal); }
    // Visibility follows from the view's channel number: 1 for the one channel the view shows, 0
    // for the others.
    STDMETHOD(get_Visible)(LONG iViewIndex, LONG iChannel, LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        CComPtr<ISingleViewColorScheme> view;
        HRESULT hr = ViewAt(iViewIndex, view);
        if (FAILED(hr))
            return hr;
        LONG channel = 0;
        view->get_Channel(&channel);
        *pVal = channel == iChannel ? 1 : 0;
        return S_OK;
    }
    STDMETHOD(put_Visible)(LONG iViewIndex, LONG iChannel, LONG newVal) override
    {
        CComPtr<ISingleViewColorScheme> view;
        HRESULT hr = ViewAt(iViewIndex, view);
        if (FAILED(hr))
            return hr;
        // Hiding is refused, since a view here shows one channel at a time. Making another channel
        // visible switches the view to it and so hides the former one.
        if (!newVal)
            return E_INVALIDARG;
        return view->put_Channel(iChannel);
    }
    STDMETHOD(get_OverloadIndicator)(VARIANT_BOOL* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        return E_NOTIMPL;
    }
    STDMETHOD(put_OverloadIndicator)(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHOD(get_Colors)(LONG iViewIndex, LONG iFirstChannel, LONG iChannelCount, VARIANT* pVal) override
    {
        CComPtr<ISingleViewColorScheme> view;
        HRESULT hr = ViewAt(iViewIndex, view);
        if (FAILED(hr))
            return hr;
        return view->get_Colors(iFirstChannel, iChannelCount, pVal);
    }
    STDMETHOD(get_DarkLevelIndicator)(VARIANT_BOOL* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        return E_NOTIMPL;
    }
    STDMETHOD(put_DarkLevelIndicator)(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHOD(get_Views)(ISingleViewColorSchemeCollection** pVal) override
    {
        // A reference is added for the caller, who must release it.
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_views;
        (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(get_PrivateColorMapLibrary)(ISingleChannelColorMapCollection** pVal) override
    {
        return PrivateLibrary(m_privateLibrary, CLSID_SingleChannelColorMapCollection, pVal);
    }
    STDMETHOD(get_LastSelectedNonGreyColorMap)(BSTR* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        return CopyBstr(m_lastNonGrey, pVal);
    }
    STDMETHOD(put_LastSelectedNonGreyColorMap)(BSTR newVal) override
    {
        m_lastNonGrey = newVal;
        return S_OK;
    }

  private:
    // Rejects an index outside 0 to count - 1 before asking the collection, so the callers can use
    // view without a test of their own once this succeeds.
    HRESULT ViewAt(LONG iViewIndex, CComPtr<ISingleViewColorScheme>& view)
    {
        LONG count = 0;
        m_views->get_Count(&count);
        if (iViewIndex < 0 || iViewIndex >= count)
            return E_INVALIDARG;
        m_views->get_Item(iViewIndex, &view);
        TS_CHECK_POINTER(view.p, "psvcs");
        return S_OK;
    }

    // Created in FinalConstruct, whose failure is returned, so the methods use it without a null
    // test.
    CComPtr<ISingleViewColorSchemeCollection> m_views;
    CComPtr<ISingleChannelColorMapCollection> m_privateLibrary;
    CComBSTR m_lastNonGrey{"false-color"};
};

// Adds one view and reports its index, which equals the old view count. The first view gets item 0
// of the map library; later ones are clones of the template view and share its map. An index of -1
// picks the last view as template.
STDMETHODIMP CSingleColorScheme::AddView(LONG iTemplateViewIndex, LONG* iNewViewIndex)
{
    const LONG count = m_viewCount;
    if (count >= kMaxCount)
        return E_OUTOFMEMORY;
    if (iTemplateViewIndex == -1)
        iTemplateViewIndex = count - 1;
    if (count == 0) {
        m_views->put_Count(count + 1);
        CComPtr<ISingleViewColorScheme> view;
        m_views->get_Item(count, &view);
        TS_CHECK_POINTER(view.p, "pvcsNew");
        IClassFactory* factory = ServerClassFactory(CLSID_SingleChannelColorMapLibrary);
        TS_CHECK_POINTER(factory, "pCf");
        CComPtr<ISingleChannelColorMapLibrary> library;
        // The library is obtained through its class factory, which the server keeps per process.
        factory->CreateInstance(nullptr, IID_ISingleChannelColorMapLibrary,
                                reinterpret_cast<void**>(&library));
        TS_CHECK_POINTER(library.p, "pLib");
        CComPtr<ISingleChannelColorMap> map;
        library->get_Item(0, &map);
        TS_CHECK_POINTER(map.p, "pMap");
        view->put_Map(map);
    } else {
        CComPtr<ISingleViewColorScheme> templ;
        m_views->get_Item(iTemplateViewIndex, &templ);
        TS_CHECK_POINTER(templ.p, "pvcsTemplate");
        CComPtr<ISingleViewColorScheme> clone;
        templ->Clone(&clone);
        TS_CHECK_POINTER(clone.p, "pvcsClone");
        m_views->AddItem(clone);
    }
    // The caller may pass null when it does not need the index.
    if (iNewViewIndex)
        *iNewViewIndex = count;
    // Raised last, so a return on an error above leaves the view count unchanged.
    m_viewCount = count + 1;
    return S_OK;
}

// Renders the channel pArgs->iCurrentChannel for the view pArgs->viewIndex. The view's own channel
// number is not consulted; the caller chooses the channel.
STDMETHODIMP CSingleColorScheme::AddToBitmap(sAddToBitmapArgs* pArgs)
{
    TS_CHECK_POINTER(pArgs, "pArgs");
    HRESULT hr = NoteCookies(pArgs, {static_cast<ISingleColorScheme*>(this), pArgs->pStretches});
    if (FAILED(hr))
        return hr;
    hr = CheckRenderRequest(pArgs);
    if (FAILED(hr))
        return hr;
    // An empty target is a success with nothing to draw.
    if (pArgs->bmiBitsSize[2] == 0 || pArgs->bmiBitsSize[3] == 0)
        return S_OK;
    if (pArgs->iCurrentChannel < 0 || pArgs->iCurrentChannel >= pArgs->dataSize[1])
        return E_INVALIDARG;

    // The -1 skips the channel match in GetViewColorScheme.
    CComPtr<IViewColorScheme> view;
    if (FAILED(GetViewColorScheme(pArgs->viewIndex, -1, &view)) || !view)
        return E_FAIL;
    pArgs->Channel = pArgs->iCurrentChannel;
    if (pArgs->pCookies)
        CookieListAppend(pArgs->pCookies, view.p);
    CComPtr<IChannelStretch> stretch;
    // iCurrentChannel counts within the data block, while the stretches cover the whole channel
    // range. With an offset of 2, block channel 1 uses stretch 3.
    pArgs->pStretches->get_Item(pArgs->iCurrentChannel + pArgs->dataFirstChannelOffset, &stretch);
    TS_CHECK_POINTER(stretch.p, "pStretch");
    if (pArgs->pCookies)
        CookieListAppend(pArgs->pCookies, stretch.p);
    // Must be set before get_Lut, which reads the gamma from pArgs->pStretch.
    pArgs->pStretch = stretch;
    RGBQUAD* table = nullptr;
    hr = view->get_Lut(pArgs, &table);
    if (FAILED(hr))
        return hr;
    ChannelDraw plan;
    plan.args = pArgs;
    plan.channel = pArgs->iCurrentChannel;
    hr = stretch->get_SlopeOffset(pArgs, &plan.slope, &plan.offset);
    if (FAILED(hr))
        return hr;
    // Copied, so the plan does not depend on the view's cached table. Slot 256 then repeats entry
    // 255 in place of the table's own last entry.
    std::memcpy(plan.colours, table, 256 * sizeof(RGBQUAD));
    plan.colours[256] = table[255];
    DrawChannels(&plan, 1, true);
    return S_OK;
}

} // namespace

// This creator and the four after it differ only in the class they instantiate.
HRESULT CreateSingleChannelColorMap(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CSingleChannelColorMap>(outer, iid, object);
}
HRESULT CreateSingleChannelColorMapCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CSingleChannelColorMapCollection>(outer, iid, object);
}
HRESULT CreateSingleColorScheme(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CSingleColorScheme>(outer, iid, object);
}
HRESULT CreateSingleViewColorScheme(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CSingleViewColorScheme>(outer, iid, object);
}
HRESULT CreateSingleViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CSingleViewColorSchemeCollection>(outer, iid, object);
}
IClassFactory* SingleChannelColorMapLibraryFactory()
{
    return &CLibraryFactory<CSingleChannelColorMapLibrary>::Instance();
}

} // namespace lw::tintset

namespace lw
{

// Looks for fileName beside the module, then in the user's data directory, and returns the first
// path that is a regular file. An empty string means neither place has it.
std::string LutFilePath(const char* fileName)
{
    struct stat st;
    char module[4096];
    DWORD n = GetModuleFileNameA(lw::GetModuleOfAddress(reinterpret_cast<const void*>(&LutFilePath)), module,
                                 sizeof module);
    // A length equal to the buffer size means the path was cut off, so it is not used.
    if (n > 0 && n < sizeof module) {
        std::string path(module, n);
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            path = path.substr(0, slash + 1) + fileName;
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                return path;
        }
    }
    std::string data;
    // XDG_DATA_HOME wins over HOME, and a variable that is set but empty counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::string(home) + "/.local/share";
    if (data.empty())
        return {};
    std::string path = data + "/Varnok/" + fileName;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

namespace
{

// Leading white space, optional sign, decimal digits up to the first other character.
long LenientNumber(const std::string& token)
{
    size_t i = 0;
    while (i < token.size() && std::strchr(" \t\r\n\v\f", token[i]))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    long value = 0;
    // The remainder keeps the last nine digits, so a long run of digits cannot grow without limit:
    // 1234567890 becomes 234567890. Text without digits gives 0.
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        value = (value * 10 + (token[i] - '0')) % 1000000000L;
    return negative ? -value : value;
}

// The tokens after "lut\t", split at runs of tabs.
bool LutTokens(const std::string& line, std::vector<std::string>& tokens)
{
    // The marker may stand anywhere in the line and what precedes it is ignored.
    // "lut\tFire\tred\t2\t0\t0\t255\t255" gives Fire, red, 2, 0, 0, 255, 255.
    size_t at = line.find("lut\t");
    if (at == std::string::npos)
        return false;
    tokens.clear();
    size_t i = at + 4;
    while (i < line.size()) {
        size_t end = line.find('\t', i);
        if (end == std::string::npos)
            end = line.size();
        if (end > i)
            tokens.push_back(line.substr(i, end - i));
        i = end + 1;
    }
    return true;
}

} // namespace

// Reads tables of three lines each, red, green and blue in that order under one name, and passes
// each complete table to add. Reading ends at the first line that does not fit or when add returns
// false; tables passed on before that stay. Returns how many add accepted.
int ParseLutFile(const std::string& path,
                 const std::function<bool(const std::string&, const tagLutDescriptor&)>& add)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    // A table file is a few kilobytes; what lies beyond 16 MiB is not read.
    constexpr size_t kMaxFileBytes = size_t(16) << 20;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size <= 0)
        return 0;
    std::string text(std::min(size_t(size), kMaxFileBytes), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // Shortened to what was really read, so no filler bytes are parsed.
    text.resize(size_t(in.gcount()));
    size_t pos = 0;
    // Skips blank lines and leading white space, then takes the text up to the line end. An empty
    // result, and so false, means the text is used up.
    auto nextLine = [&](std::string& line) {
        while (pos < text.size() && std::strchr(" \t\r\n\v\f", text[pos]))
            ++pos;
        size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        line = text.substr(pos, end - pos);
        pos = end;
        return !line.empty();
    };
    static const char* const kWords[3] = {"red", "green", "blue"};
    int added = 0;
    for (;;) {
        std::string name;
        std::vector<tagLutPoint> points[3];
        for (int component = 0; component < 3; ++component) {
            std::string line;
            std::vector<std::string> tokens;
            if (!nextLine(line) || !LutTokens(line, tokens) || tokens.size() < 3)
                return added;
            if (component == 0)
                name = tokens[0];
            else if (tokens[0] != name)
                return added;
            if (tokens[1] != kWords[component])
                return added;
            long count = LenientNumber(tokens[2]);
            // Each point needs two tokens after the name, colour and count: a count of 2 needs at
            // least 7. Further tokens are ignored.
            if (count < 1 || count > 256 || tokens.size() < 3 + 2 * size_t(count))
                return added;
            for (long k = 0; k < count; ++k) {
                // Values outside a byte wrap round: 256 becomes 0 and -1 becomes 255. The second %
                // 256 brings the non-negative case back into range after the added 256.
                long index = LenientNumber(tokens[3 + 2 * k]), value = LenientNumber(tokens[4 + 2 * k]);
                points[component].push_back(
                    {BYTE(((index % 256) + 256) % 256), BYTE(((value % 256) + 256) % 256)});
            }
        }
        // The record borrows the vectors' storage, which ends with this pass of the loop, so add
        // has to copy the points, as put_LutDescriptor does.
        tagLutDescriptor desc = {LONG(points[0].size()), points[0].data(),       LONG(points[1].size()),
                                 points[1].data(),       LONG(points[2].size()), points[2].data()};
        if (!add(name, desc))
            return added;
        ++added;
    }
}

} // namespace lw
