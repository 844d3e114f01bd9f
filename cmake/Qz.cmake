# qz_library(NAME <target> EXPORT_MACRO <MACRO> SOURCES ... [PUBLIC_LINK ...] [PRIVATE_LINK ...])
# A shared library with hidden visibility; <MACRO> marks what it exports.
function(qz_library)
  cmake_parse_arguments(A "" "NAME;EXPORT_MACRO" "SOURCES;PUBLIC_LINK;PRIVATE_LINK;INCLUDE" ${ARGN})
  add_library(${A_NAME} SHARED ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${A_INCLUDE})
  target_compile_definitions(${A_NAME} PRIVATE ${A_EXPORT_MACRO}_BUILDING)
  target_link_libraries(${A_NAME} PUBLIC ${A_PUBLIC_LINK} PRIVATE ${A_PRIVATE_LINK})
endfunction()

set(QZ_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The environment of every test: Qt's offscreen platform and, in thread-sanitizer builds, the
# suppressions of Qt's own libraries (cmake/tsan.supp).
function(qz_test_environment name)
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(QZ_SANITIZE MATCHES "thread")
    list(APPEND environment "TSAN_OPTIONS=suppressions=${QZ_CMAKE_DIR}/tsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
endfunction()

# qz_test(NAME <target> SOURCES ... LINK ...)
# A GoogleTest program run by ctest; every test gets its own registry and settings folder.
function(qz_test)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LINK" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LINK} qz_testmain GTest::gtest GTest::gmock)
  add_test(NAME ${A_NAME} COMMAND ${A_NAME})
  qz_test_environment(${A_NAME})
endfunction()

# qz_qt_test(NAME <target> SOURCES ... LINK ...)
# As qz_test, with a QApplication on the offscreen platform made before the tests run.
function(qz_qt_test)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LINK" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LINK} qz_testmain_qt GTest::gtest GTest::gmock)
  add_test(NAME ${A_NAME} COMMAND ${A_NAME})
  qz_test_environment(${A_NAME})
endfunction()
