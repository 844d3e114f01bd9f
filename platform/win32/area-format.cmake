# The printf/scan engine, the 15-bit generator and the UTF-8/UTF-16 conversions.
list(APPEND QZWIN32_SOURCES src/format.cpp src/scan.cpp src/rand.cpp src/utf.cpp)
