#pragma once
// A block of a document's pixel store, held for the life of the object: the request copies the
// store's layout (so the block bytes are the store's and the block usually points into it) and
// narrows first and count per axis.

#include "LwDataHolder.h"

#include <cstdint>

namespace lw
{

class CDocBlock
{
  public:
    // first and count: axes 1..6 (index 0 unused); null count keeps the whole axis.
    CDocBlock(IDataHolder* store, const int64_t* first, const int64_t* count, bool write)
    {
        SDataLayout* layout = nullptr;
        if (!store || FAILED(store->GetLayout(&layout)) || !layout)
            return;
        m_request = *layout;
        m_request.pData = nullptr;
        m_request.dwAccess = write ? (LW_ACCESS_READ | LW_ACCESS_WRITE) : LW_ACCESS_READ;
        for (int a = 1; a < LW_MAX_AXES; ++a) {
            m_request.axes[a].nFirst = first ? first[a] : 0;
            if (count)
                m_request.axes[a].nCount = count[a];
        }
        if (store->GetBlock(&m_request, &m_block, 0) != S_OK || !m_block)
            return;
        SDataLayout* got = nullptr;
        if (SUCCEEDED(m_block->GetLayout(&got)) && got)
            m_pData = static_cast<BYTE*>(got->pData);
    }
    ~CDocBlock()
    {
        if (m_block)
            m_block->Release();
    }
    CDocBlock(const CDocBlock&) = delete;
    CDocBlock& operator=(const CDocBlock&) = delete;

    BYTE* Data() const { return m_pData; }
    // The byte step of axis a (a >= 1) inside the block.
    int64_t Step(int a) const { return m_request.axes[a - 1].nBlockBytes; }
    const SDataLayout& Request() const { return m_request; }

  private:
    SDataLayout m_request{};
    IDataBlock* m_block = nullptr;
    BYTE* m_pData = nullptr;
};

} // namespace lw
