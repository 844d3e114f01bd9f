# The registry store, ini files (private profile functions) and the application profile.
list(APPEND QZWIN32_SOURCES
  src/settings_io.cpp
  src/registry_tree.cpp
  src/registry.cpp
  src/profile.cpp
  src/appprofile.cpp)
