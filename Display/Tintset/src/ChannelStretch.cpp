// Channel stretches and their collection.

#include "TintsetClasses.h"
#include "TintsetDescriptions.h"
#include "TintsetModule.h"

#include <cmath>

namespace lw::tintset
{
namespace
{

// Keeps the contrast settings of image channels and turns them into the straight line that maps
// data values to display levels. A stretch stores dark level and saturation in percent;
// get_SlopeOffset limits them, applies them to the data range passed in pArgs and returns slope
// and offset for level = slope * value + offset. The setters of dark level, saturation and gamma
// advance a counter by which a caller can notice a change. The collection grows by creating
// stretches through the server and copies settings from another collection index by index.
class CChannelStretch : public CTintsetRoot, public lw::DispatchImpl<IChannelStretch>
{
  public:
    BEGIN_COM_MAP(CChannelStretch)
    COM_INTERFACE_ENTRY(IChannelStretch)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_DarkLevel)(double* pVal) override { return Read(pVal, m_darkLevel); }
    // Stores the value as given; the limit to -100..100 is applied later in get_SlopeOffset, so
    // the getter returns exactly what was set. The counter advances even if the value is the same.
    STDMETHOD(put_DarkLevel)(double newVal) override
    {
        m_darkLevel = newVal;
        ++m_changeCounter;
        return S_OK;
    }
    STDMETHOD(get_Saturation)(double* pVal) override { return Read(pVal, m_saturation); }
    STDMETHOD(put_Saturation)(double newVal) override
    {
        m_saturation = newVal;
        ++m_changeCounter;
        return S_OK;
    }
    STDMETHOD(get_Gamma)(double* pVal) override { return Read(pVal, m_gamma); }
    STDMETHOD(put_Gamma)(double newVal) override
    {
        // The negated comparison also catches NaN, which becomes 0.01 like any value that is too
        // small.
        if (!(newVal >= 0.01))
            newVal = 0.01;
        else if (newVal > 100)
            newVal = 100;
        m_gamma = newVal;
        ++m_changeCounter;
        return S_OK;
    }
    STDMETHOD(get_SlopeOffset)(sAddToBitmapArgs* pArgs, double* pSlope, double* pOffset) override;
    STDMETHOD(get_ChangeCounter)(ULONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_changeCounter;
        return S_OK;
    }
    STDMETHOD(get_Range)(double* pVal) override { return Read(pVal, 100.0); }
    STDMETHOD(get_Step)(double* pVal) override { return Read(pVal, 1.0); }
    STDMETHOD(get_HigherLimit)(double* pVal) override { return Read(pVal, m_higherLimit); }
    // The two limits do not enter get_SlopeOffset, and setting them leaves the change counter
    // alone.
    STDMETHOD(put_HigherLimit)(double newVal) override
    {
        m_higherLimit = newVal;
        return S_OK;
    }
    STDMETHOD(get_LowerLimit)(double* pVal) override { return Read(pVal, m_lowerLimit); }
    STDMETHOD(put_LowerLimit)(double newVal) override
    {
        m_lowerLimit = newVal;
        return S_OK;
    }
    STDMETHOD(CopyFrom)(IChannelStretch* pVal) override
    {
        // No source counts as nothing to copy, not as an error. Below, the source's getters write
        // straight into the members without going through the setters.
        if (!pVal)
            return S_OK;
        pVal->get_DarkLevel(&m_darkLevel);
        pVal->get_Saturation(&m_saturation);
        pVal->get_Gamma(&m_gamma);
        pVal->get_HigherLimit(&m_higherLimit);
        pVal->get_LowerLimit(&m_lowerLimit);
        return S_OK;
    }

  private:
    static HRESULT Read(double* pVal, double value)
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = value;
        return S_OK;
    }

    ULONG m_changeCounter = 0;
    double m_darkLevel = 0.0;
    double m_saturation = 0.0;
    double m_gamma = 1.0;
    double m_lowerLimit = 0.0;
    double m_higherLimit = 255.0;
};

// Display levels per percent of the range: 255 * 0.01 as the double product (2.5500000000000003,
// one step above the literal 2.55), so that a dark level of -50 lifts black to just above 127.5.
const double kLevelsPerPercent = 255 * 0.01;

double LimitPercent(double v)
{
    // NaN must be handled first: both comparisons below are false for it, so it would pass through
    // unlimited.
    if (std::isnan(v))
        return -100;
    return v < -100 ? -100 : v > 100 ? 100 : v;
}

// With data 0..1000, dark level 10 and saturation 20, low is 100 and high is 800, so the slope is
// 255 / 700, about 0.364, and the offset about -36.4: 100 maps to 0 and 800 to 255. The results
// are written at the very end, so a failed call leaves them untouched.
STDMETHODIMP CChannelStretch::get_SlopeOffset(sAddToBitmapArgs* pArgs, double* pSlope, double* pOffset)
{
    TS_CHECK_POINTER(pSlope, "pSlope");
    TS_CHECK_POINTER(pOffset, "pOffset");
    TS_CHECK_POINTER(pArgs, "pArgs");
    const double lower = pArgs->dataLower;
    const double range = pArgs->dataHigher - lower;
    if (!(range > 0) || !std::isfinite(range))
        return E_UNEXPECTED;
    double d = LimitPercent(m_darkLevel);
    double s = LimitPercent(m_saturation);
    // Pulls both cuts back equally until they add up to 98 %. For 60 and 60, e is 11 and both
    // become 49, which leaves 2 % of the range between them.
    if (d + s >= 99) {
        double e = (d + s - 98) * 0.5;
        d -= e;
        s -= e;
    }
    double low, outLow, high, outHigh;
    // A positive percentage cuts into the data range, a negative one moves the output level
    // instead. Saturation -40, for instance, keeps the upper data end and lowers its level to 255
    // - 102 = 153.
    if (d > 0) {
        low = lower + d * range * 0.01;
        outLow = 0;
    } else {
        low = lower;
        outLow = -kLevelsPerPercent * d;
    }
    if (s > 0) {
        high = pArgs->dataHigher - s * range * 0.01;
        outHigh = 255;
    } else {
        high = pArgs->dataHigher;
        outHigh = 255 + kLevelsPerPercent * s;
    }
    // A cut point at one end with the other end lowered leaves no span: keep them 1 % apart.
    const double minSpan = range * 0.01;
    // Example: dark level 100 with saturation -1 becomes 99.5 and -1.5 above, which leaves 0.5 %
    // of the range, so low moves down to 99 %.
    if (high - low < minSpan) {
        if (d > 0)
            low = high - minSpan;
        else
            high = low + minSpan;
    }
    // The minimum span keeps the divisor above zero. The slope turns negative when outLow exceeds
    // outHigh, as with -100 for both settings.
    const double slope = (outHigh - outLow) / (high - low);
    *pSlope = slope;
    *pOffset = outLow - slope * low;
    return S_OK;
}

class CChannelStretchCollection
    : public CTintsetRoot,
      public CCollectionT<IChannelStretchCollection, IChannelStretch, &IID_IEnumChannelStretch>
{
  public:
    BEGIN_COM_MAP(CChannelStretchCollection)
    COM_INTERFACE_ENTRY(IChannelStretchCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(put_Count)(LONG newVal) override
    {
        if (newVal > kMaxCount)
            return E_INVALIDARG;
        // The collection does not shrink here: a smaller or negative count succeeds and changes
        // nothing.
        if (newVal <= Size())
            return S_OK;
        // New stretches take over the limits of the first one; an empty collection starts with 0
        // and 255.
        double lowerLimit = 0.0, higherLimit = 255.0;
        if (IChannelStretch* first = At(0)) {
            first->get_LowerLimit(&lowerLimit);
            first->get_HigherLimit(&higherLimit);
        }
        while (Size() < newVal) {
            CComPtr<IChannelStretch> stretch;
            if (FAILED(CreateServerObject(CLSID_ChannelStretch, &stretch)))
                break;
            AddItem(stretch);
            stretch->put_HigherLimit(higherLimit);
            stretch->put_LowerLimit(lowerLimit);
        }
        return S_OK;
    }
    STDMETHOD(CopyFrom)(IChannelStretchCollection* pVal) override
    {
        if (!pVal)
            return S_OK;
        LONG count = 0;
        pVal->get_Count(&count);
        // Stops at the shorter of the two collections, so the size stays as it is and surplus
        // stretches keep their settings.
        for (LONG i = 0; i < count && i < Size(); ++i) {
            CComPtr<IChannelStretch> source;
            if (SUCCEEDED(pVal->get_Item(i, &source)) && source && At(i))
                At(i)->CopyFrom(source);
        }
        return S_OK;
    }
};

} // namespace

HRESULT CreateChannelStretch(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CChannelStretch>(outer, iid, object);
}

HRESULT CreateChannelStretchCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CChannelStretchCollection>(outer, iid, object);
}

} // namespace lw::tintset
