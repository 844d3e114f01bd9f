# Global memory blocks (GlobalAlloc and its family).
list(APPEND QZWIN32_SOURCES src/globalmem.cpp)
