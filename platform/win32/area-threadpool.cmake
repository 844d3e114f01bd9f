# The worker threads of data-parallel kernels (ParallelFor).
list(APPEND QZWIN32_SOURCES src/threadpool.cpp)
