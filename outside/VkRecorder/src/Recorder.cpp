/*
 * Defines the values shared by the libraries of the process and a recorder that keeps its
 * statements in memory. VkCreateRecorder hands out a recorder with one reference, and the last
 * Release deletes it. The statements are guarded by a mutex, while the recording flag, the modal
 * depth and the reference count are separate atomics. AddLine does not look at the recording flag,
 * so a caller that wants statements only while recording has to ask for the state first.
 */
#include "VkRecorder.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

CComPtr<IRecorder> g_pRecorder;
HWND g_hMainWnd = nullptr;
CComPtr<IDispatch> g_pApplication;
int g_bForceShutdown = 0;

namespace VkVbaLib
{
LONG g_iExternalLockCount = 0;
}

namespace
{

class Recorder final : public IRecorder
{
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IRecorder) {
            *object = static_cast<IRecorder*>(this);
            // The pointer handed out carries its own reference, which the caller releases.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // Kept in a local because the member is gone after the deletion.
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHODIMP GetRecordingState(LONG* state) override
    {
        if (!state)
            return E_POINTER;
        *state = m_recording.load() ? 1 : 0;
        return S_OK;
    }
    STDMETHODIMP GetLineCount(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        std::lock_guard<std::mutex> g(m_lock);
        *count = static_cast<LONG>(m_lines.size());
        return S_OK;
    }
    STDMETHODIMP AddLine(BSTR line) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The length comes from the BSTR itself, so embedded zero characters survive. A null BSTR
        // is stored as an empty statement and counts as a line.
        m_lines.emplace_back(line ? std::u16string(line, SysStringLen(line)) : std::u16string());
        return S_OK;
    }
    STDMETHODIMP BeginModal() override
    {
        ++m_modal;
        return S_OK;
    }
    STDMETHODIMP EndModal() override
    {
        // With no run open the call is refused and the depth stays as it is.
        if (m_modal.load() <= 0)
            return E_UNEXPECTED;
        --m_modal;
        return S_OK;
    }
    STDMETHODIMP SetRecordingState(LONG state) override
    {
        m_recording = state != 0;
        return S_OK;
    }
    STDMETHODIMP GetLine(LONG index, BSTR* line) override
    {
        if (!line)
            return E_POINTER;
        *line = nullptr;
        std::lock_guard<std::mutex> g(m_lock);
        if (index < 0 || static_cast<size_t>(index) >= m_lines.size())
            return E_INVALIDARG;
        // A reference into the vector, valid only while the lock is held; the copy for the caller
        // is therefore made before returning.
        const std::u16string& text = m_lines[static_cast<size_t>(index)];
        *line = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *line ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP Clear() override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.clear();
        return S_OK;
    }
    STDMETHODIMP GetModalDepth(LONG* depth) override
    {
        if (!depth)
            return E_POINTER;
        *depth = m_modal.load();
        return S_OK;
    }

  private:
    // Private, so the object can only end through Release, not by a delete from outside or on the
    // stack.
    ~Recorder() = default;

    std::atomic<ULONG> m_refs{1};
    std::atomic<bool> m_recording{false};
    std::atomic<LONG> m_modal{0};
    std::mutex m_lock;
    std::vector<std::u16string> m_lines;
};

} // namespace

HRESULT VkCreateRecorder(IRecorder** recorder)
{
    if (!recorder)
        return E_POINTER;
    *recorder = new Recorder;
    // No AddRef is needed: the count starts at 1, and that reference is the caller's.
    return S_OK;
}
