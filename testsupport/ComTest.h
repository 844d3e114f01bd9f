#pragma once
// For the tests of COM servers: COM on the test thread, message boxes caught and kept, and objects
// created by class identifier.

#include "com/comptr.h"
#include "com/objbase.h"
#include "win32/debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lw::test
{

class ComTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_oldBox = lw::SetMessageBoxHandler(&ComTest::RecordBox, this);
    }
    void TearDown() override
    {
        lw::SetMessageBoxHandler(m_oldBox, nullptr);
        CoUninitialize();
    }
    template <class I> CComPtr<I> Create(REFCLSID clsid)
    {
        CComPtr<I> object;
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I),
                                         reinterpret_cast<void**>(&object)));
        return object;
    }

    // The message boxes shown so far: their texts, or "<caption>: <text>" with m_boxCaptions.
    std::vector<std::string> m_boxes;
    bool m_boxCaptions = false;
    // The button every box answers.
    int m_boxAnswer = IDOK;

  private:
    static int RecordBox(HWND, const char* text, const char* caption, UINT, void* context)
    {
        auto* self = static_cast<ComTest*>(context);
        const std::string body = text ? text : "";
        self->m_boxes.push_back(self->m_boxCaptions ? std::string(caption ? caption : "") + ": " + body
                                                    : body);
        return self->m_boxAnswer;
    }
    lw::MessageBoxHandler m_oldBox = nullptr;
};

} // namespace lw::test
