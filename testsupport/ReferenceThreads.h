#pragma once
// Several threads taking and dropping references of one object at once. Header-only: the test
// program links QzCom itself.

#include "com/unknown.h"

#include <atomic>
#include <thread>
#include <vector>

namespace lw::test
{

// The caller hands over `threads` references of object. Each thread AddRefs and Releases it
// `rounds` times, then drops one of those references; the last drop destroys the object.
inline void ShareAndDropReferences(IUnknown* object, int threads, int rounds)
{
    std::atomic<int> waiting{threads};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) // start together, so the counts are contended
                std::this_thread::yield();
            for (int i = 0; i < rounds; ++i) {
                object->AddRef();
                object->AddRef();
                object->Release();
                object->Release();
            }
            object->Release();
        });
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace lw::test
