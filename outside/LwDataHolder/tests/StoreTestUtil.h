#pragma once
// Helpers of the pixel-store tests: layouts, block requests and a progress recorder.

#include "LwDataHolder.h"
#include "com/comptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace lw::test
{

inline SDataLayout Layout(std::initializer_list<int64_t> sizes, DWORD access, void* data = nullptr)
{
    std::vector<int64_t> s(sizes);
    SDataLayout l{};
    l.nRecords = 7;
    l.Init(s.data(), static_cast<int>(s.size()), data, access);
    return l;
}

// A request from the store's own layout: axis a from first[a] for count[a] elements (axes 1..6;
// a count of -1 keeps the whole axis).
inline SDataLayout Request(IDataHolder* holder, std::initializer_list<int64_t> first,
                           std::initializer_list<int64_t> count, DWORD access = LW_ACCESS_READ)
{
    SDataLayout* own = nullptr;
    EXPECT_EQ(holder->GetLayout(&own), S_OK);
    SDataLayout r = *own;
    r.dwAccess = access;
    for (int a = 0; a < 7; ++a)
        r.axes[a].nFirst = 0;
    int a = 1;
    for (int64_t f : first)
        r.axes[a++].nFirst = f;
    a = 1;
    for (int64_t c : count) {
        if (c >= 0)
            r.axes[a].nCount = c;
        ++a;
    }
    return r;
}

// The block's first byte; fails the test when there is no block.
inline uint8_t* BlockData(IDataBlock* block)
{
    SDataLayout* l = nullptr;
    EXPECT_NE(block, nullptr);
    if (!block || block->GetLayout(&l) != S_OK)
        return nullptr;
    return static_cast<uint8_t*>(l->pData);
}

// Records every percentage it is told.
class RecordingProgress final : public IProgress
{
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IProgress) {
            *object = static_cast<IProgress*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SetPercent(LONG percent) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        percents.push_back(percent);
        return S_OK;
    }

    std::vector<LONG> percents;

  private:
    std::mutex m_lock;
};

// The percentages rose step by step and ended at 100.
inline void ExpectCompleteProgress(const std::vector<LONG>& percents)
{
    ASSERT_FALSE(percents.empty());
    for (size_t i = 1; i < percents.size(); ++i)
        EXPECT_LT(percents[i - 1], percents[i]);
    EXPECT_EQ(percents.back(), 100);
}

} // namespace lw::test
