// The simulated acquisition device: a plug-in on the device base class that publishes one parameter
// of every kind and streams frames of a moving synthetic pattern into its input's document, line
// by line at its frame rate. It answers start, stop and single acquisitions ("Acquisition"). Built
// with the tests, as the fixture of the device framework and of everything that follows live data.
//
// Pixel (x, y) of frame f is SimPattern(...) * gain + offset, times the exposure, clamped to 0..255,
// 0 below the threshold, inverted on request.
#include "DevBase.h"
#include "LumwiseDoc.h"
#include "ParRefControls.h"
#include "SimDeviceRes.h"
#include "VkPropPage.h"
#include "mfc/afxdd_.h"
#include "win32/module.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#define PLUGIN_API extern "C" __attribute__((visibility("default")))

namespace
{

constexpr int kWidth = 64;
constexpr int kHeight = 48;

const LONG kPatterns[3] = {0, 1, 2};
const char* const kPatternTexts[3] = {"Ramp", "Bars", "Checker"};
const LONG kAcquisitions[3] = {0, 1, 2};
const char* const kAcquisitionTexts[3] = {"Stop", "Start", "Single"};
const LONG kBinnings[3] = {1, 2, 4};
const char* const kBinningTexts[3] = {"1x1", "2x2", "4x4"};
const double kSpeeds[4] = {1.0, 2.0, 4.0, 8.0};
const char* const kSpeedTexts[4] = {"1 px", "2 px", "4 px", "8 px"};

// The pattern moves right by speed pixels per frame.
int SimPattern(int pattern, int x, int y, int frame, double speed)
{
    int moved = x + static_cast<int>(frame * speed);
    switch (pattern) {
    case 1:
        return (moved / 8) % 2 ? 200 : 40;
    case 2:
        return ((moved / 8) + (y / 8)) % 2 ? 220 : 20;
    default:
        return (moved * 4 + y) & 0xFF;
    }
}

HINSTANCE SimModule()
{
    static const HINSTANCE module = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&SimModule));
    return module;
}

// The settings page: every control bound to its parameter of the device at list index.
class CSimPage : public CLwPropPage
{
  public:
    CSimPage(int listIndex, const std::vector<UINT>& ids)
        : CLwPropPage(IDD_SIM_PAGE, SimModule(), TRUE), m_nListIndex(listIndex), m_ids(ids)
    {
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        CLwPropPage::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_SIM_ACQUISITION, m_acquisition);
        DDX_Control(pDX, IDC_SIM_PATTERN, m_pattern);
        DDX_Control(pDX, IDC_SIM_THRESHOLD, m_threshold);
        m_rate.DDX_Control(pDX, IDC_SIM_RATE);
        m_gain.DDX_Control(pDX, IDC_SIM_GAIN);
        DDX_Control(pDX, IDC_SIM_INVERT, m_invert);
        ::DDX_Control(pDX, IDC_SIM_COMMENT, static_cast<CWnd&>(m_comment));
    }
    BOOL OnInitDialog() override
    {
        CLwPropPage::OnInitDialog();
        m_acquisition.Attach(m_nListIndex, m_ids[0]);
        m_pattern.Attach(m_nListIndex, m_ids[1]);
        m_threshold.Attach(m_nListIndex, m_ids[2]);
        m_rate.Attach(m_nListIndex, m_ids[3]);
        m_gain.Attach(m_nListIndex, m_ids[4]);
        m_invert.Attach(m_nListIndex, m_ids[5]);
        m_comment.Attach(m_nListIndex, m_ids[6]);
        return TRUE;
    }

    CComboParRefLong m_acquisition;
    CComboParRefLong m_pattern;
    CComboParRefLong m_threshold;
    CEditParRefDouble m_rate;
    CEditParRefLong m_gain;
    CBtnParRef m_invert;
    CEditParRefSzString m_comment;

  private:
    int m_nListIndex;
    std::vector<UINT> m_ids;
};

class CSimDevice : public CDevBase
{
  public:
    CSimDevice(UINT listIndex, CDevBase* parent)
        : CDevBase(listIndex, parent), m_frameRate(*this, "Rate", 200.0, 1.0, 2000.0, 0.0, nullptr, nullptr,
                                                   ParPersistent, 1.0, 0.0, L"Hz", L"%.1f"),
          m_gain(*this, "Gain", 1, 1, 16, 1, nullptr, nullptr, ParPersistent),
          m_offset(*this, "Offset", 0, -128, 127, 1, nullptr, nullptr, ParPersistent),
          m_speed(*this, "Speed", 1.0, 4, kSpeeds, kSpeedTexts, nullptr, nullptr, ParPersistent),
          m_pattern(*this, "Pattern", 0, 3, kPatterns, kPatternTexts, nullptr, nullptr, ParPersistent),
          m_acquisition(*this, "Acquisition", 0, 3, kAcquisitions, kAcquisitionTexts,
                        static_cast<DEVPARAMPROC>(&CSimDevice::SetAcquisition), nullptr, 0),
          m_invert(*this, "Invert", 0, nullptr, nullptr, ParPersistent),
          m_comment(*this, "Comment", "", 256, nullptr, nullptr, ParPersistent),
          m_threshold(*this, "Threshold", 0, 0, 100, 10, nullptr, nullptr, ParPersistent),
          m_exposure(*this, "Exposure", 1.0, 0.0, 1.0, 0.1, nullptr, nullptr, ParPersistent, 1000.0, 0.0,
                     L"ms"),
          m_binning(*this, "Binning", 1, 3, kBinnings, kBinningTexts, nullptr, nullptr, ParPersistent),
          m_frames(*this, "Frames", 0, 0, INT_MAX, 1, nullptr, nullptr, 0, 1.0, 0.0, nullptr, nullptr,
                   DevFlagReadOnly),
          m_frameLimit(*this, "Limit", 0, 0, 1000000, 1, nullptr, nullptr, ParPersistent),
          m_address(*this, "Address", 0x0A000001, INT_MIN, INT_MAX, 1, nullptr, nullptr, ParPersistent),
          m_extra(*this, "Extra", CComVariant()),
          m_linePeriod(*this, "Period", static_cast<DEVPARAMPROC>(&CSimDevice::SetLinePeriod),
                       static_cast<DEVPARAMPROC>(&CSimDevice::GetLinePeriod)),
          m_data(static_cast<size_t>(kWidth) * kHeight, 0)
    {
        m_input.nPixelType = 2;
        m_input.nDims = 4;
        m_input.pSizes = m_sizes;
        m_input.pData = m_data.data();
        snprintf(m_input.szDocName, sizeof m_input.szDocName, "Simulated device");
    }

    ~CSimDevice() override { Stop(); }

    UINT_PTR Exit(LONG_PTR wParam, LONG_PTR lParam) override
    {
        Stop();
        return CDevBase::Exit(wParam, lParam);
    }
    UINT_PTR GetInputCount(LONG_PTR, LONG_PTR) override { return 1; }
    UINT_PTR GetInputInfo(LONG_PTR input, LONG_PTR) override
    {
        return input == 0 ? reinterpret_cast<UINT_PTR>(&m_input) : 0;
    }
    UINT_PTR GetDataProc(LONG_PTR, LONG_PTR) override
    {
        return reinterpret_cast<UINT_PTR>(&CSimDevice::Data);
    }
    UINT_PTR SetDoc(LONG_PTR doc, LONG_PTR input) override
    {
        if (input == 0) {
            std::lock_guard<std::mutex> g(m_docLock);
            m_pDoc = reinterpret_cast<CLumwiseDoc*>(doc);
        }
        return 1;
    }
    UINT_PTR UpdateEnable(LONG_PTR enable, LONG_PTR input) override
    {
        if (!enable)
            Stop();
        return CDevBase::UpdateEnable(enable, input);
    }
    UINT_PTR GetMainTitle(LONG_PTR buffer, LONG_PTR selector) override
    {
        if (selector != 1 || !buffer)
            return 0;
        snprintf(reinterpret_cast<char*>(buffer), 256, "%s", "Simulated acquisition");
        return 1;
    }

    void AddPropPages() override
    {
        m_pSettingsSheet->AddPage(
            new CSimPage(static_cast<int>(m_nListIndex),
                         {m_acquisition.GetId(), m_pattern.GetId(), m_threshold.GetId(), m_frameRate.GetId(),
                          m_gain.GetId(), m_invert.GetId(), m_comment.GetId()}));
    }

  private:
    static void* Data(UINT_PTR id, UINT, UINT) { return reinterpret_cast<CSimDevice*>(id)->m_data.data(); }

    UINT SetAcquisition(void* value)
    {
        LONG mode = *static_cast<LONG*>(value);
        if (mode == 0) {
            bool was = m_running.load();
            Stop();
            m_acquisition = 0;
            return was ? 1 : 0;
        }
        if (m_running.load())
            return 0;
        Stop();
        m_acquisition = mode;
        m_single = mode == 2;
        m_running = true;
        m_thread = std::thread(&CSimDevice::Run, this);
        return 1;
    }

    // Notes when two sets ever overlap (the references serialise them): the value reads -1 then.
    UINT SetLinePeriod(void* value)
    {
        if (m_setsInside.fetch_add(1) != 0)
            m_setsOverlapped = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        m_linePeriodValue = *static_cast<int*>(value);
        m_setsInside.fetch_sub(1);
        return 1;
    }
    UINT GetLinePeriod(void* out)
    {
        *static_cast<int*>(out) = m_setsOverlapped ? -1 : m_linePeriodValue.load();
        return 1;
    }

    void Stop()
    {
        m_running = false;
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    void Run()
    {
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        std::vector<BYTE> line(kWidth);
        while (m_running.load()) {
            int frame = static_cast<int>(m_frames);
            double rate = std::max(1.0, lw::ParLoad(static_cast<double&>(m_frameRate)));
            auto period =
                std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / rate));
            for (int y = 0; y < kHeight && m_running.load(); ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    int v = SimPattern(static_cast<LONG>(m_pattern), x, y, frame,
                                       static_cast<double>(std::as_const(m_speed))) *
                                static_cast<LONG>(m_gain) +
                            static_cast<LONG>(m_offset);
                    v = static_cast<int>(v * lw::ParLoad(static_cast<double&>(m_exposure)));
                    v = std::clamp(v, 0, 255);
                    if (v < static_cast<LONG>(m_threshold))
                        v = 0;
                    line[x] = static_cast<BYTE>(m_invert ? 255 - v : v);
                }
                WriteLine(y, line.data());
                Callback(DevCallbackCode::NewData, static_cast<UINT>(y), reinterpret_cast<void*>(y));
                std::this_thread::sleep_until(next + period * (y + 1) / kHeight);
            }
            next += period;
            if (clock::now() > next + period)
                next = clock::now();
            m_frames = frame + 1;
            m_frames.SetParamValueCallback();
            LONG limit = m_frameLimit;
            if (m_single || (limit > 0 && frame + 1 >= limit)) {
                m_running = false;
                m_acquisition = 0;
                m_acquisition.SetParamValueCallback();
            }
        }
    }

    // Under the document's buffer lock, so readers never see half a line.
    void WriteLine(int y, const BYTE* line)
    {
        std::lock_guard<std::mutex> g(m_docLock);
        CLumwiseDoc* doc = m_pDoc;
        bool locked = doc && doc->LockExclusive(INFINITE) == 0;
        memcpy(m_data.data() + static_cast<size_t>(y) * kWidth, line, kWidth);
        if (locked)
            doc->ReleaseExclusive();
    }

    CParDoubleRange m_frameRate;
    CParLongRange m_gain;
    CParLongRange m_offset;
    CParDoubleEnum m_speed;
    CParLongEnum m_pattern;
    CParLongEnum m_acquisition;
    CParBool m_invert;
    CParSzString m_comment;
    CParLongRange m_threshold;  // pixels below it are 0
    CParDoubleRange m_exposure; // scales the pattern
    CParLongEnum m_binning;     // published only
    CParLongRange m_frames;
    CParLongRange m_frameLimit;
    CParLongRange m_address; // an IPv4 address, first octet most significant
    CParVariant m_extra;
    CParCustom m_linePeriod;
    std::atomic<int> m_linePeriodValue{0};
    std::atomic<int> m_setsInside{0};
    std::atomic<bool> m_setsOverlapped{false};

    int m_sizes[4] = {8, 1, kWidth, kHeight};
    DEV_INPUT_INFO m_input{};
    std::vector<BYTE> m_data;
    std::mutex m_docLock;
    CLumwiseDoc* m_pDoc = nullptr;
    std::atomic<bool> m_running{false};
    bool m_single = false;
    std::thread m_thread;
};

} // namespace

PLUGIN_API UINT_PTR DevProc(UINT code, UINT_PTR id, LONG_PTR wParam, LONG_PTR lParam)
{
    return lw::DevBaseProc<CSimDevice>(code, id, wParam, lParam);
}

// The pattern's value before gain, offset and inversion, for the tests.
PLUGIN_API int SimDevicePattern(int pattern, int x, int y, int frame, double speed)
{
    return SimPattern(pattern, x, y, frame, speed);
}
