#pragma once
// The tests' macro recorder: a new recorder made the global one and recording, and the statements
// it holds.

#include "VkRecorder.h"

#include "com/comptr.h"
#include "win32/format.h"

#include <string>
#include <vector>

namespace lw::test
{

// The global recorder's statements, in order.
inline std::vector<std::string> RecordedLines()
{
    std::vector<std::string> lines;
    LONG count = 0;
    g_pRecorder->GetLineCount(&count);
    for (LONG i = 0; i < count; ++i) {
        BSTR line = nullptr;
        g_pRecorder->GetLine(i, &line);
        lines.push_back(line ? lw::Utf16ToUtf8(line) : std::string());
        SysFreeString(line);
    }
    return lines;
}

// A new recorder, recording, as the global one for the scope.
struct Recorder {
    HRESULT made = E_FAIL;
    Recorder()
    {
        CComPtr<IRecorder> recorder;
        made = VkCreateRecorder(&recorder);
        g_pRecorder = recorder;
        if (g_pRecorder)
            g_pRecorder->SetRecordingState(1);
    }
    ~Recorder() { g_pRecorder.Release(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    std::vector<std::string> Lines() const { return RecordedLines(); }
    void Clear() const { g_pRecorder->Clear(); }
};

} // namespace lw::test
