# kl_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] CORPUS <dir>)
#
# With KL_FUZZ on (clang), <name> is a libFuzzer program; the libraries it
# names are built with coverage so the fuzzer sees into them. It is listed in
# ${CMAKE_BINARY_DIR}/fuzzers.list ("name<TAB>program<TAB>seed corpus"), which
# `./run fuzz` walks, and is built by the target kl_fuzzers.
#
# With KL_FUZZ off, <name>_replay runs the same entry point over every file of
# the seed corpus once, as the CTest test <name>_corpus, so each named edge case
# stays a regression test in every build (sanitized or not).
function(kl_add_fuzzer name)
  cmake_parse_arguments(KF "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT KF_CORPUS)
    message(FATAL_ERROR "kl_add_fuzzer(${name}): CORPUS is required")
  endif()
  get_filename_component(corpus ${KF_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(KL_FUZZ)
    add_executable(${name} ${KF_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    foreach(lib ${KF_LIBS})
      get_target_property(kind ${lib} TYPE)
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported AND kind MATCHES "STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY")
        target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
    endforeach()
    add_dependencies(kl_fuzzers ${name})
    set_property(GLOBAL APPEND PROPERTY KL_FUZZER_ROWS "${name}\t$<TARGET_FILE:${name}>\t${corpus}")
  else()
    add_executable(${name}_replay ${KF_SOURCES} ${KL_FUZZ_REPLAY_MAIN})
    add_test(NAME ${name}_corpus COMMAND ${name}_replay ${corpus})
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 120)
    set(name ${name}_replay)
  endif()
  target_link_libraries(${name} PRIVATE ${KF_LIBS} Qt5::Core Qt5::Network Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
