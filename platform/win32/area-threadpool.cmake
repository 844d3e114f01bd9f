# The worker threads of data-parallel kernels (ParallelFor) and the cap on their vector paths.
list(APPEND QZWIN32_SOURCES src/threadpool.cpp src/vectorlevel.cpp)
