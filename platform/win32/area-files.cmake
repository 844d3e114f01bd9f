# Files and paths, modules, system time and zones, environment and system information, versions.
list(APPEND QZWIN32_SOURCES
  src/file.cpp src/find.cpp src/path.cpp src/safesave.cpp
  src/module.cpp
  src/systime.cpp
  src/sysinfo.cpp
  src/version.cpp)
