# qz_library(NAME <target> EXPORT_MACRO <MACRO> SOURCES ... [PUBLIC_LINK ...] [PRIVATE_LINK ...])
# A shared library of the product with hidden visibility; <MACRO> marks what it exports.
function(qz_library)
  cmake_parse_arguments(A "" "NAME;EXPORT_MACRO" "SOURCES;PUBLIC_LINK;PRIVATE_LINK;INCLUDE" ${ARGN})
  add_library(${A_NAME} SHARED ${A_SOURCES})
  # What the package carries: its target "setup_package" depends on each.
  set_property(GLOBAL APPEND PROPERTY QZ_PACKED_TARGETS ${A_NAME})
  target_include_directories(${A_NAME} PUBLIC ${A_INCLUDE})
  target_compile_definitions(${A_NAME} PRIVATE ${A_EXPORT_MACRO}_BUILDING)
  target_link_libraries(${A_NAME} PUBLIC ${A_PUBLIC_LINK} PRIVATE ${A_PRIVATE_LINK})
endfunction()

set(QZ_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The environment of every test: Qt's offscreen platform and, in thread-sanitizer builds, the
# suppressions of Qt's own libraries (cmake/tsan.supp). Sanitizer builds are unoptimised and run
# many times slower: their tests get five times the limit (the kernel comparisons alone take
# minutes under the thread sanitizer).
if(QZ_SANITIZE)
  set(QZ_TEST_TIMEOUT 1500)
else()
  set(QZ_TEST_TIMEOUT 300)
endif()
function(qz_test_environment name)
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(QZ_SANITIZE MATCHES "thread")
    list(APPEND environment "TSAN_OPTIONS=suppressions=${QZ_CMAKE_DIR}/tsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${QZ_TEST_TIMEOUT})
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

# qz_qt_test(NAME <target> SOURCES ... LINK ... [SANITIZER_SHARDS n])
# As qz_test, with a QApplication on the offscreen platform made before the tests run. With
# SANITIZER_SHARDS, sanitizer builds (several times slower) run the program as n ctest entries
# <target>_shard_<k> of GoogleTest's sharding, each within ctest's limit.
function(qz_qt_test)
  cmake_parse_arguments(A "" "NAME;SANITIZER_SHARDS" "SOURCES;LINK" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LINK} qz_testmain_qt GTest::gtest GTest::gmock)
  if(QZ_SANITIZE AND A_SANITIZER_SHARDS)
    math(EXPR last "${A_SANITIZER_SHARDS} - 1")
    foreach(k RANGE ${last})
      add_test(NAME ${A_NAME}_shard_${k} COMMAND ${A_NAME})
      qz_test_environment(${A_NAME}_shard_${k})
      get_test_property(${A_NAME}_shard_${k} ENVIRONMENT environment)
      list(APPEND environment "GTEST_TOTAL_SHARDS=${A_SANITIZER_SHARDS}" "GTEST_SHARD_INDEX=${k}")
      set_tests_properties(${A_NAME}_shard_${k} PROPERTIES ENVIRONMENT "${environment}")
    endforeach()
  else()
    add_test(NAME ${A_NAME} COMMAND ${A_NAME})
    qz_test_environment(${A_NAME})
  endif()
endfunction()

# qz_fuzz_target(NAME <target> SOURCES ... LINK ... CORPUS <folder> [RUNS n] [SECONDS s])
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput. With QZ_FUZZ (clang) it is linked with
# libFuzzer; otherwise testsupport/FuzzReplay.cpp gives it a main() that replays and mutates. Either
# way ctest replays the corpus (the seeds and every crash found, kept in the source tree) and then
# mutates it briefly (at most RUNS runs, default 3000, and SECONDS seconds, default 20).
function(qz_fuzz_target)
  cmake_parse_arguments(A "" "NAME;CORPUS;RUNS;SECONDS" "SOURCES;LINK" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 3000)
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 20)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LINK})
  target_include_directories(${A_NAME} PRIVATE ${QZ_CMAKE_DIR}/../testsupport)
  if(QZ_FUZZ)
    target_compile_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
    # New inputs go to a folder of the build's own, never into the source tree.
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}-found)
    file(MAKE_DIRECTORY ${found})
    add_test(NAME ${A_NAME} COMMAND ${A_NAME} -runs=${A_RUNS} -max_total_time=${A_SECONDS} -timeout=30
      -rss_limit_mb=4096 ${found} ${A_CORPUS})
  else()
    target_sources(${A_NAME} PRIVATE ${QZ_CMAKE_DIR}/../testsupport/FuzzReplay.cpp)
    add_test(NAME ${A_NAME} COMMAND ${A_NAME} --runs ${A_RUNS} --seconds ${A_SECONDS} ${A_CORPUS})
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=allocator_may_return_null=1")
  if(QZ_SANITIZE MATCHES "thread")
    list(APPEND environment "TSAN_OPTIONS=suppressions=${QZ_CMAKE_DIR}/tsan.supp")
  endif()
  set_tests_properties(${A_NAME} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
