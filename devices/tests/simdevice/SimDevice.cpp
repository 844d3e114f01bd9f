// The simulated acquisition device: a plug-in on the device base class that publishes one parameter
// of every kind and streams frames of a moving synthetic pattern into its input's document, line
// by line at its frame rate. It answers start, stop, single acquisitions and a timed series
// ("Acquisition"), and is its document's acquisition control, so the series and the running
// results follow it as they follow a camera. Its "&Acquire" menu carries the series and the
// running results. Built with the tests, as the fixture of the device framework and of everything
// that follows live data.
//
// Pixel (x, y) of frame f is SimPattern(...) * gain + offset, times the exposure, clamped to 0..255,
// 0 below the threshold, inverted on request.
#include "AcqCtrl.h"
#include "BufRef.h"
#include "DevBase.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "ParRefControls.h"
#include "ResultPages.h"
#include "SimDeviceRes.h"
#include "VkMenu.h"
#include "VkPropPage.h"
#include "mfc/CCmdTarget.h"
#include "mfc/afxdd_.h"
#include "win32/kernel.h"
#include "win32/message.h"
#include "win32/module.h"
#include "win32/thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Renders a moving test pattern one line at a time into a pixel buffer and reports each line
// through the device callback. A live stream runs on one thread and a timed series into a new
// document on another; SetAcquisition starts and stops both and lets only one run at a time. Both
// render through RenderLine and WriteLine, which take the current parameter values and guard the
// document pointer with a mutex. The settings page and the menu act on the same parameters, and
// stopping joins the threads before the device goes away.
#define PLUGIN_API extern "C" __attribute__((visibility("default")))

namespace
{

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Each value table pairs by index with the text table below it, and the constructor passes their
// length as a separate number. An added entry needs all three changed.
const LONG kPatterns[3] = {0, 1, 2};
const char* const kPatternTexts[3] = {"Ramp", "Bars", "Checker"};
const LONG kAcquisitions[4] = {0, 1, 2, 3};
const char* const kAcquisitionTexts[4] = {"Stop", "Start", "Single", "Series"};
const LONG kBinnings[3] = {1, 2, 4};
const char* const kBinningTexts[3] = {"1x1", "2x2", "4x4"};
const double kSpeeds[4] = {1.0, 2.0, 4.0, 8.0};
const char* const kSpeedTexts[4] = {"1 px", "2 px", "4 px", "8 px"};

// The pattern moves right by speed pixels per frame.
int SimPattern(int pattern, int x, int y, int frame, double speed)
{
    int moved = x + static_cast<int>(frame * speed);
    // Bars and checker cells are 8 pixels wide: bars give 40 for moved 0..7 and 200 for 8..15. The
    // ramp wraps at 256, so moved 60 in row 20 gives 260 & 255 = 4.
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
    // Finds the module from the address of this function, so resources are loaded from the plug-in
    // and not from the host program. The lookup runs once.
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
        // The base call comes first so that the controls are connected before parameters are
        // attached to them.
        CLwPropPage::OnInitDialog();
        // The ids are taken by position, so this order must match the list that AddPropPages
        // builds.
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

class CSimDevice;
// The device whose "&Acquire" menu is merged (the first one loaded).
CSimDevice* g_menuOwner = nullptr;
void SimMenuFunc(UINT id, CCmdUI* ui);

// Waits for the event while delivering what other threads send to this one.
void WaitDelivering(HANDLE event)
{
    for (;;) {
        // Any result other than a signalled event or a failed wait starts the wait again, so being
        // woken for a message doesn't end it.
        const DWORD r = ::MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, 0);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED || r == WAIT_ABANDONED_0)
            return;
    }
}

// The device with its parameters, pixel buffer and two worker threads. Control calls start and
// join the workers, m_docLock guards the document pointer they write through, and atomics carry
// the run state between threads.
class CSimDevice : public CDevBase, public CAcqCtrl
{
  public:
    CSimDevice(UINT listIndex, CDevBase* parent)
        : CDevBase(listIndex, parent), m_frameRate(*this, "Rate", 200.0, 1.0, 2000.0, 0.0, nullptr, nullptr,
                                                   ParPersistent, 1.0, 0.0, L"Hz", L"%.1f"),
          m_gain(*this, "Gain", 1, 1, 16, 1, nullptr, nullptr, ParPersistent),
          m_offset(*this, "Offset", 0, -128, 127, 1, nullptr, nullptr, ParPersistent),
          m_speed(*this, "Speed", 1.0, 4, kSpeeds, kSpeedTexts, nullptr, nullptr, ParPersistent),
          m_pattern(*this, "Pattern", 0, 3, kPatterns, kPatternTexts, nullptr, nullptr, ParPersistent),
          m_acquisition(*this, "Acquisition", 0, 4, kAcquisitions, kAcquisitionTexts,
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
          m_seriesCount(*this, "Count", 10, 1, 100000, 1, nullptr, nullptr, ParPersistent),
          m_seriesInterval(*this, "Interval", 0.0, 0.0, 3600000.0, 1.0, nullptr, nullptr, ParPersistent, 1.0,
                           0.0, L"ms", L"%.0f"),
          m_address(*this, "Address", 0x0A000001, INT_MIN, INT_MAX, 1, nullptr, nullptr, ParPersistent),
          m_extra(*this, "Extra", CComVariant()),
          m_linePeriod(*this, "Period", static_cast<DEVPARAMPROC>(&CSimDevice::SetLinePeriod),
                       static_cast<DEVPARAMPROC>(&CSimDevice::GetLinePeriod)),
          m_data(static_cast<size_t>(kWidth) * kHeight, 0)
    {
        // The description points into this object's own arrays, so it is valid only as long as the
        // device lives.
        m_input.nPixelType = 2;
        m_input.nDims = 4;
        m_input.pSizes = m_sizes;
        m_input.pData = m_data.data();
        snprintf(m_input.szDocName, sizeof m_input.szDocName, "Simulated device");
        // Both events are manual-reset: once set they stay set, so SeriesRunning can poll the done
        // event without consuming it for a later wait. StartSeries resets them.
        m_seriesStop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_seriesDone = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }

    ~CSimDevice() override
    {
        // The workers use this object's members, so both are stopped before anything is released.
        // The events are closed last because StopSeries still needs them.
        StopSeries();
        Stop();
        m_series.Detach();
        ReleaseDocument();
        if (g_menuOwner == this)
            g_menuOwner = nullptr;
        ::CloseHandle(m_seriesStop);
        ::CloseHandle(m_seriesDone);
    }

    UINT_PTR Exit(LONG_PTR wParam, LONG_PTR lParam) override
    {
        // Both workers end before the base class handles the exit, so no line is reported during
        // it.
        StopSeries();
        Stop();
        return CDevBase::Exit(wParam, lParam);
    }

    // --- The acquisition control of the device's document ---

    CLumwiseDoc* AcqGetDoc() override
    {
        std::lock_guard<std::mutex> g(m_docLock);
        return m_pDoc;
    }
    DWORD AcqGetStatus() override { return m_running.load() ? 1 : 0; }
    void AcqResume(DWORD status) override
    {
        // Status 1 means the live stream ran, and it restarts as an endless one. A call on the
        // series thread is ignored, so that no live stream starts beside the series.
        if (status == 1 && !m_running.load() && std::this_thread::get_id() != m_seriesThreadId)
            Start(1);
    }
    // One frame into the document at the frame rate, on the caller's thread.
    int AcqSingle() override
    {
        // On the series thread there is no live stream to end, because StartSeries stopped it
        // first. Other callers must stop it, or two threads would write the same lines.
        if (std::this_thread::get_id() != m_seriesThreadId)
            Stop();
        using clock = std::chrono::steady_clock;
        const int frame = static_cast<int>(m_frames);
        const auto period = Period();
        const auto start = clock::now();
        std::vector<BYTE> line(kWidth);
        for (int y = 0; y < kHeight; ++y) {
            RenderLine(frame, y, line.data());
            WriteLine(y, line.data());
            Callback(DevCallbackCode::NewData, static_cast<UINT>(y), reinterpret_cast<void*>(y));
            std::this_thread::sleep_until(start + period * (y + 1) / kHeight);
        }
        m_frames = frame + 1;
        m_frames.SetParamValueCallback();
        return 1;
    }
    int AcqStop() override
    {
        // Read before Stop clears it, so the result says whether a live stream was interrupted.
        const bool was = m_running.load();
        Stop();
        return was ? 1 : 0;
    }
    double AcqGetFrameTime() override { return 1.0 / Rate(); }
    int64_t AcqGetFrameSize() override { return static_cast<int64_t>(kWidth) * kHeight; }

    // The series document (a closed one ends its series) and the device's own document.
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override
    {
        // A series needs both its own document and the device's, so losing either ends it.
        if (item == &m_series || item == &m_docRef)
            StopSeries();
        if (item == &m_docRef) {
            // Taking the lock waits for a line that is just being written. After that WriteLine
            // finds a null pointer and fills only the device's buffer.
            std::lock_guard<std::mutex> g(m_docLock);
            m_pDoc = nullptr;
        }
        CDevBase::OnDestroyBuf(item, doc);
    }

    // The "&Acquire" menu's series: enabled while the device has a document and no series runs.
    bool CanStartSeries() { return AcqGetDoc() && !SeriesRunning(); }
    void StartSeriesFromMenu()
    {
        LONG mode = 3;
        // The menu calls SetAcquisition directly and not through the parameter, so the change has
        // to be announced here. A refused start announces nothing.
        if (SetAcquisition(&mode))
            m_acquisition.SetParamValueCallback();
    }
    CLumwiseDoc* SeriesDocument() const { return m_series; }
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
            auto* given = reinterpret_cast<CLumwiseDoc*>(doc);
            // The old document is let go while m_pDoc still names it, because ReleaseDocument uses
            // that pointer to remove this device's control.
            ReleaseDocument();
            {
                std::lock_guard<std::mutex> g(m_docLock);
                m_pDoc = given;
            }
            if (given) {
                // No optics: one unit per pixel, square samples.
                for (int a = 2; a < 4; ++a)
                    given->m_dScale[a] = given->m_aSize[a];
                m_docRef.Attach(given);
                given->SetAcqCtrl(this);
            }
        }
        return 1;
    }
    UINT_PTR UpdateEnable(LONG_PTR enable, LONG_PTR input) override
    {
        // Disabling stops the live stream only; a running series continues.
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

    void LoadMenu(DWORD flags) override
    {
        CDevBase::LoadMenu(flags);
        // Only the first device to load merges the menu, and only that one removes it again, so
        // several simulated devices share one entry.
        if (flags == 2 && !g_menuOwner) {
            g_menuOwner = this;
            LwLoadMenu(IDR_SIM_ACQUIRE, SimModule(), &SimMenuFunc, 0);
        } else if (flags == 3 && g_menuOwner == this) {
            LwLoadMenu(IDR_SIM_ACQUIRE, SimModule(), &SimMenuFunc, LWLM_REMOVE);
            g_menuOwner = nullptr;
        }
    }

    void AddPropPages() override
    {
        // CSimPage reads these ids by position, so their order must match its Attach calls.
        m_pSettingsSheet->AddPage(
            new CSimPage(static_cast<int>(m_nListIndex),
                         {m_acquisition.GetId(), m_pattern.GetId(), m_threshold.GetId(), m_frameRate.GetId(),
                          m_gain.GetId(), m_invert.GetId(), m_comment.GetId()}));
    }

  private:
    static void* Data(UINT_PTR id, UINT, UINT) { return reinterpret_cast<CSimDevice*>(id)->m_data.data(); }

    UINT SetAcquisition(void* value)
    {
        // Returns 1 when the request changed something and 0 when it didn't: a stop with nothing
        // running, or a start while a stream or series runs. Mode 3 makes a series, other nonzero
        // modes a live stream.
        LONG mode = *static_cast<LONG*>(value);
        if (mode == 0) {
            const bool was = m_running.load() || SeriesRunning();
            StopSeries();
            Stop();
            m_acquisition = 0;
            return was ? 1 : 0;
        }
        if (m_running.load() || SeriesRunning())
            return 0;
        if (mode == 3)
            return StartSeries();
        Start(mode);
        return 1;
    }

    void Start(LONG mode)
    {
        // Joins a previous stream even if it ended by itself, because assigning to a std::thread
        // that is still joinable terminates the program. The mode and flags are set before the new
        // thread can read them.
        Stop();
        m_acquisition = mode;
        m_single = mode == 2;
        m_running = true;
        m_thread = std::thread(&CSimDevice::Run, this);
    }

    bool SeriesRunning() const
    {
        // A finished series thread stays joinable until StopSeries joins it, so the done event is
        // what tells running from finished.
        return m_seriesThread.joinable() && ::WaitForSingleObject(m_seriesDone, 0) != WAIT_OBJECT_0;
    }

    // A series of "Count" frames into a new document whose axis after the device's is the time
    // ("t", in seconds), one frame every "Interval" milliseconds (0: back to back). The document
    // shows each frame as it arrives; the series runs on a thread of its own.
    UINT StartSeries()
    {
        CLumwiseDoc* acq = AcqGetDoc();
        // The new document needs one axis more than the device's and the arrays hold six. The
        // thread check keeps document creation on the GUI thread.
        if (!acq || acq->m_nDims >= 6 || ::GetCurrentThreadId() != lw::GuiThreadId())
            return 0;
        // Also joins the thread of a series that finished by itself, which must happen before
        // m_seriesThread is assigned again.
        StopSeries();
        Stop();
        m_series.Detach();
        const int axis = acq->m_nDims;
        const int count = std::max<int>(1, static_cast<LONG>(m_seriesCount));
        const double interval = std::max(0.0, lw::ParLoad(static_cast<double&>(m_seriesInterval)));
        int sizes[6] = {1, 1, 1, 1, 1, 1};
        const char* labels[6] = {};
        for (int a = 0; a < axis; ++a) {
            sizes[a] = acq->m_aSize[a];
            labels[a] = acq->m_strLabel[a];
        }
        sizes[0] = acq->m_aSize[0];
        // For the device's four-dimensional document and a count of 10 the sizes become 8, 1, 64,
        // 48, 10.
        sizes[axis] = count;
        labels[axis] = "t";
        const CString title = lw::FreeDocumentTitle("Simulated series %d", "");
        CLumwiseDoc* series =
            IdsDocCreateDocument(title, acq->m_nDataType, axis + 1, sizes, const_cast<char**>(labels),
                                 nullptr, 0, sizes[1], 1, nullptr);
        if (!series)
            return 0;
        for (int a = 2; a < axis; ++a) {
            series->m_dScale[a] = acq->m_dScale[a];
            series->m_dOrigin[a] = acq->m_dOrigin[a];
            series->m_strUnit[a] = acq->m_strUnit[a];
        }
        series->m_strUnit[axis] = "s";
        series->m_dOrigin[axis] = 0.0;
        // The scale covers the whole axis, and a frame can't take less than the frame period. Ten
        // frames at 200 Hz with interval 0 span 0.05 s; with 20 ms they span 0.2 s.
        series->m_dScale[axis] = count * std::max(interval / 1000.0, 1.0 / Rate());
        series->OnLabelsChanged();
        m_series.Attach(series);
        // Element 0: milliseconds; 1: the start stamp; b + 2: when frame b + 1 is due.
        std::vector<int64_t> times;
        if (interval > 0) {
            times.assign(static_cast<size_t>(count) + 1, 0);
            times[0] = 1000;
            // Frame 0 needs no entry because it is due at once. Three frames at 100 ms give 1000,
            // 0, 100, 200.
            for (int b = 0; b + 2 <= count; ++b)
                times[static_cast<size_t>(b) + 2] = static_cast<int64_t>((b + 1) * interval);
        }
        ::ResetEvent(m_seriesStop);
        ::ResetEvent(m_seriesDone);
        // Set before the thread starts, since a short series could otherwise write its final 0
        // first and have it overwritten by 3.
        m_acquisition = 3;
        // The schedule is captured by value because the thread outlives this call, and the lambda
        // is mutable so that AcqSeries gets a writable pointer.
        m_seriesThread = std::thread([this, series, times]() mutable {
            // Stored before the acquisition begins, so that AcqSingle and AcqResume recognise
            // calls made on this thread.
            m_seriesThreadId = std::this_thread::get_id();
            AcqSeries(series, times.empty() ? nullptr : times.data(), m_seriesStop, 0);
            m_acquisition = 0;
            m_acquisition.SetParamValueCallback();
            ::SetEvent(m_seriesDone);
        });
        return 1;
    }

    void StopSeries()
    {
        if (!m_seriesThread.joinable())
            return;
        ::SetEvent(m_seriesStop);
        // A plain join could hang if the series thread is sending a message to this one. The done
        // event is set as that thread's last step, after its callback, so the join below has
        // nothing left to deliver.
        WaitDelivering(m_seriesDone);
        m_seriesThread.join();
        // Thread ids can be reused, so a stale one could make a later thread pass for the series.
        m_seriesThreadId = std::thread::id();
    }

    void ReleaseDocument()
    {
        CLumwiseDoc* old = nullptr;
        {
            // Only the pointer is read under the lock. RemoveAcqCtrl is called outside it, because
            // the mutex isn't recursive and AcqGetDoc takes it too.
            std::lock_guard<std::mutex> g(m_docLock);
            old = m_pDoc;
        }
        if (old && static_cast<CLumwiseDoc*>(m_docRef) == old)
            old->RemoveAcqCtrl(this);
        m_docRef.Detach();
    }

    // At least 1 Hz, so the divisions in Period and AcqGetFrameTime can't meet zero.
    double Rate() { return std::max(1.0, lw::ParLoad(static_cast<double&>(m_frameRate))); }
    std::chrono::steady_clock::duration Period()
    {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / Rate()));
    }

    void RenderLine(int frame, int y, BYTE* line)
    {
        for (int x = 0; x < kWidth; ++x) {
            // The order of the steps matters. Pattern value 100 with gain 2 and offset 10 is 210,
            // and exposure 0.25 makes it 52 after truncation. A threshold of 60 turns that into 0,
            // and inversion, coming last, makes it 255.
            int v = SimPattern(static_cast<LONG>(m_pattern), x, y, frame,
                               static_cast<double>(std::as_const(m_speed))) *
                        static_cast<LONG>(m_gain) +
                    static_cast<LONG>(m_offset);
            v = static_cast<int>(v * lw::ParLoad(static_cast<double&>(m_exposure)));
            // Clamping precedes the cast to BYTE, where a value such as 300 would otherwise wrap
            // to 44.
            v = std::clamp(v, 0, 255);
            if (v < static_cast<LONG>(m_threshold))
                v = 0;
            line[x] = static_cast<BYTE>(m_invert ? 255 - v : v);
        }
    }

    // Notes when two sets ever overlap (the references serialise them): the value reads -1 then.
    UINT SetLinePeriod(void* value)
    {
        // fetch_add returns the count before this call, so anything but 0 means another set is
        // still inside. The sleep below keeps each set inside long enough for an overlap to show.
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
        // A Stop made on the stream's own thread, for instance from a callback, only clears the
        // flag, since a thread can't join itself. The loop then ends, and a later Stop joins it.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    void Run()
    {
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        std::vector<BYTE> line(kWidth);
        while (m_running.load()) {
            // The counter continues from the last frame, so the pattern goes on moving across
            // stops and starts.
            int frame = static_cast<int>(m_frames);
            const auto period = Period();
            for (int y = 0; y < kHeight && m_running.load(); ++y) {
                RenderLine(frame, y, line.data());
                WriteLine(y, line.data());
                Callback(DevCallbackCode::NewData, static_cast<UINT>(y), reinterpret_cast<void*>(y));
                // Deadlines are counted from the planned frame start and not from the last
                // wake-up, so late wake-ups don't slow the average rate.
                std::this_thread::sleep_until(next + period * (y + 1) / kHeight);
            }
            next += period;
            // When more than a period behind, the schedule restarts from now instead of sending a
            // burst of frames to catch up.
            if (clock::now() > next + period)
                next = clock::now();
            // Updated before the acquisition value returns to 0, so whoever waits for 0 reads the
            // final count.
            m_frames = frame + 1;
            m_frames.SetParamValueCallback();
            LONG limit = m_frameLimit;
            // The limit is compared with the running counter, which Start doesn't reset. From 0, a
            // limit of 50 stops after frame 49; a limit of 0 means endless.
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
        // Held for the whole copy, so OnDestroyBuf can't clear the pointer between reading it and
        // releasing the document. The order is m_docLock first, then the document's lock.
        std::lock_guard<std::mutex> g(m_docLock);
        CLumwiseDoc* doc = m_pDoc;
        bool locked = doc && doc->LockExclusive(INFINITE) == 0;
        // The copy runs even without a document or its lock, so the device's buffer holds the
        // newest line either way.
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
    CParLongRange m_seriesCount;      // frames of a series
    CParDoubleRange m_seriesInterval; // milliseconds from one frame's start to the next's, 0 back to back
    CParLongRange m_address;          // an IPv4 address, first octet most significant
    CParVariant m_extra;
    CParCustom m_linePeriod;
    std::atomic<int> m_linePeriodValue{0};
    std::atomic<int> m_setsInside{0};
    std::atomic<bool> m_setsOverlapped{false};

    int m_sizes[4] = {8, 1, kWidth, kHeight};
    DEV_INPUT_INFO m_input{};
    std::vector<BYTE> m_data;
    // Guards m_pDoc, which the control calls change while the worker threads read it.
    std::mutex m_docLock;
    CLumwiseDoc* m_pDoc = nullptr;
    std::atomic<bool> m_running{false};
    // Needs no atomic: Start writes it after joining the old thread and before creating the new
    // one.
    bool m_single = false;
    std::thread m_thread;
    // OnDestroyBuf tells the two references apart by their addresses.
    CBufRefItem m_docRef{this, 2};
    CBufRefItem m_series{this, 1};
    HANDLE m_seriesStop = nullptr;
    HANDLE m_seriesDone = nullptr;
    std::thread m_seriesThread;
    std::atomic<std::thread::id> m_seriesThreadId{};
};

void SimMenuFunc(UINT id, CCmdUI* ui)
{
    if (id == ID_SIM_SERIES) {
        CSimDevice* device = g_menuOwner;
        // With a CCmdUI the call only updates the item's state; without one it carries out the
        // command. Other ids go on to the shared data menu handler.
        if (ui)
            ui->Enable(device && device->CanStartSeries());
        else if (device)
            device->StartSeriesFromMenu();
        return;
    }
    lw::DataMenuFunc(static_cast<int>(id), ui);
}

} // namespace

PLUGIN_API UINT_PTR DevProc(UINT code, UINT_PTR id, LONG_PTR wParam, LONG_PTR lParam)
{
    return lw::DevBaseProc<CSimDevice>(code, id, wParam, lParam);
}

// The document of the device's last series (null before one started), for the tests.
PLUGIN_API CLumwiseDoc* SimDeviceSeriesDocument()
{
    return g_menuOwner ? g_menuOwner->SeriesDocument() : nullptr;
}

// The pattern's value before gain, offset and inversion, for the tests.
PLUGIN_API int SimDevicePattern(int pattern, int x, int y, int frame, double speed)
{
    return SimPattern(pattern, x, y, frame, speed);
}
