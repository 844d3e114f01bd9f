#pragma once
// CVkColorSettings, the ColorSettings object of one image view: the colour mode, the visible
// channels, the document's coarse display range, the channel stretches, the indicators, and in the
// multi-channel pseudo-colour mode the colours and colour lists. It keeps no colour state: every
// member works on the document's colour-scheme collection and the view's stretches, and announces
// what it changed through the view's colour hub, so the colour pages and the other views follow.
//
// Channels count from 1 for scripts (0: all channels where a member allows it).
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokDataDocuments.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

#include "Tintset/Tintset.h"

#include <initializer_list>

class CLumwiseView;

class LUMCORE_API CVkColorSettings
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_ColorSettings>,
      public IProvideClassInfo2Impl<&CLSID_ColorSettings, nullptr, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_IColorSettings>,
      public IDispatchImpl<IColorSettings, &IID_IColorSettings, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkColorSettings)
    COM_INTERFACE_ENTRY(IColorSettings1)
    COM_INTERFACE_ENTRY(IColorSettings2)
    COM_INTERFACE_ENTRY(IColorSettings3)
    COM_INTERFACE_ENTRY(IColorSettings4)
    COM_INTERFACE_ENTRY(IColorSettings)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    HRESULT Attach(CLumwiseView* view)
    {
        m_pView = view;
        return S_OK;
    }

    // IColorSettings1
    STDMETHOD(get_ColorMode)(LONG* pVal) override;
    STDMETHOD(put_ColorMode)(LONG newVal) override;
    STDMETHOD(get_Visible)(LONG Channel, LONG* pVal) override;
    STDMETHOD(put_Visible)(LONG Channel, LONG newVal) override;
    STDMETHOD(Reset)(LONG Channel) override;
    STDMETHOD(Best)(LONG Channel) override;
    STDMETHOD(get_CoarseDarkLevel)(double* pVal) override;
    STDMETHOD(put_CoarseDarkLevel)(double newVal) override;
    STDMETHOD(get_CoarseSaturationLevel)(double* pVal) override;
    STDMETHOD(put_CoarseSaturationLevel)(double newVal) override;
    STDMETHOD(get_DarkLevel)(LONG Channel, LONG* pVal) override;
    STDMETHOD(put_DarkLevel)(LONG Channel, LONG newVal) override;
    STDMETHOD(get_Saturation)(LONG Channel, LONG* pVal) override;
    STDMETHOD(put_Saturation)(LONG Channel, LONG newVal) override;
    STDMETHOD(get_Gamma)(LONG Channel, double* pVal) override;
    STDMETHOD(put_Gamma)(LONG Channel, double newVal) override;
    STDMETHOD(get_Color)(LONG ColorIndex, BSTR* pVal) override;
    STDMETHOD(put_Color)(LONG ColorIndex, BSTR newVal) override;
    STDMETHOD(get_ApplyToAllViews)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_ApplyToAllViews)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_SaturationIndicator)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_SaturationIndicator)(VARIANT_BOOL newVal) override;
    // IColorSettings2
    STDMETHOD(Bright)(LONG Channel) override;
    STDMETHOD(get_ColorCount)(LONG* pVal) override;
    STDMETHOD(put_ColorCount)(LONG newVal) override;
    STDMETHOD(get_ActiveColorListIndex)(LONG* pVal) override;
    STDMETHOD(put_ActiveColorListIndex)(LONG newVal) override;
    STDMETHOD(get_ColorListCount)(LONG* pVal) override;
    STDMETHOD(get_Group)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_Group)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_GroupBorder)(LONG iMap, LONG* pVal) override;
    STDMETHOD(put_GroupBorder)(LONG iMap, LONG newVal) override;
    STDMETHOD(get_ColorListName)(LONG iCurSel, BSTR* pVal) override;
    STDMETHOD(put_ColorListName)(LONG iCurSel, BSTR newVal) override;
    STDMETHOD(NewColorList)(BSTR NewName) override;
    STDMETHOD(DeleteColorList)(LONG ColorListIndex) override;
    STDMETHOD(get_GroupBorders)(VARIANT* pVal) override;
    STDMETHOD(put_GroupBorders)(VARIANT newVal) override;
    // IColorSettings3
    STDMETHOD(WavelengthToRGB)(double Wavelength, ULONG* pVal) override;
    // IColorSettings4
    STDMETHOD(GetSlopeOffset)(LONG Channel, double* Slope, double* Offset) override;
    // IColorSettings
    STDMETHOD(get_BlackLevelIndicator)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_BlackLevelIndicator)(VARIANT_BOOL newVal) override;

    // The kinds of colour scheme a mode can be.
    enum class Kind { none, multi, single, trueColor, other };

    CLumwiseView* m_pView = nullptr; // null: detached

  private:
    // A member's body with exceptions reported as its error information (the exception report naming
    // the member's file and line).
    template <class Body> HRESULT Guarded(Body body, const lw::VkCallSite& where = lw::VkCallSite::Here());
    // The same for a member bound to the view: RPC_E_DISCONNECTED when detached, then E_POINTER for a
    // null out pointer.
    template <class Body>
    HRESULT Member(std::initializer_list<const void*> out, Body body,
                   const lw::VkCallSite& where = lw::VkCallSite::Here());
    // The same after CheckChannel(channel, false).
    template <class Body>
    HRESULT ChannelMember(LONG channel, std::initializer_list<const void*> out, Body body,
                          const lw::VkCallSite& where = lw::VkCallSite::Here());
    // The same on the multi-channel pseudo-colour scheme: NotMulti(notMulti) in any other mode.
    template <class Body>
    HRESULT MultiMember(std::initializer_list<const void*> out, const char* notMulti, Body body,
                        const lw::VkCallSite& where = lw::VkCallSite::Here());
    // The same on the document's colour-scheme collection: E_FAIL when detached or without one.
    template <class Body>
    HRESULT WithSchemes(Body body, const lw::VkCallSite& where = lw::VkCallSite::Here());
    CComPtr<IColorSchemeCollection> Schemes() const;
    LONG ViewIndex() const;
    // The view's active scheme and its kind (none without a collection or scheme).
    Kind ActiveScheme(IColorScheme** scheme = nullptr) const;
    CComPtr<IMultiColorScheme> MultiScheme() const;
    CComPtr<IChannelStretchCollection> Stretches() const;
    // Channel 0..N (0 all), or 1..N for a single one; E_FAIL and the message otherwise.
    HRESULT CheckChannel(LONG channel, bool single);
    // The colour hub: a notice for a changed object, the pseudo-colour refresh.
    void Notice(IUnknown* object) const;
    void Refresh() const;
    // The mode message when the active scheme is not the multi-channel pseudo-colour one.
    HRESULT NotMulti(const char* message);
    // The document's channel offset within its root buffer and the root's channel count.
    bool ChannelOffset(LONG& offset, LONG& rootChannels) const;
    HRESULT BorderOf(IMultiChannelColorMapCollection* list, LONG map, LONG& border) const;
    HRESULT SetStretchValue(LONG Channel, double value, int which);
    // The scheme, current list and colour count for the group map iMap (from 1), checked.
    HRESULT GroupMap(LONG iMap, CComPtr<IMultiColorScheme>& multi,
                     CComPtr<IMultiChannelColorMapCollection>& list, LONG& count);
    HRESULT PutLevel(LONG Channel, LONG newVal, int which,
                     const lw::VkCallSite& where = lw::VkCallSite::Here());
};

using CVkColorSettingsObject = CVkVbaObject<CVkColorSettings>;

namespace lw
{
// A colour text of ColorSettings.Color in the multi-channel pseudo-colour mode as a colour map: a
// name of the colour library, "#RRGGBB", "hue=<n>", "rgb=<n>" or a wavelength from 400 to 800 nm.
// Null when the text names no colour.
LUMCORE_API CComPtr<IMultiChannelColorMap> ColorMapOfText(const char* text);
} // namespace lw
