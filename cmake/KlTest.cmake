# kl_add_test(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <seconds>])
# One GoogleTest executable; its tests are registered with CTest one by one.
# TIMEOUT (default 120) only bounds a hang: long runs under the sanitizers on
# a busy machine take many times their usual time.
# End-to-end tests get the build layout as compile definitions so they can
# start the helpers and point the simulators at their bundles.
# Every test target sees the same GoogleTest printers for Qt's string types.
add_library(kl_test_printers INTERFACE)
target_compile_options(kl_test_printers INTERFACE
  "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/../tests/support/qtprinters.h")

function(kl_add_test name)
  cmake_parse_arguments(KT "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT KT_TIMEOUT)
    set(KT_TIMEOUT 120)
  endif()
  add_executable(${name} ${KT_SOURCES})
  target_link_libraries(${name} PRIVATE ${KT_LIBS} kl_test_printers GTest::gtest GTest::gtest_main Qt5::Core Qt5::Network Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KL_BIN_DIR="${KL_BIN_DIR}"
    KL_FRAMEWORKS_DIR="${KL_FRAMEWORKS_DIR}"
    KL_MODULES_DIR="${KL_MODULES_DIR}"
    KL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KT_TIMEOUT})
endfunction()
