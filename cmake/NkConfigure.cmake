# nk_configure_target(<target>): the one place where language level, warnings and visibility are set.
function(nk_configure_target target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
      -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wpedantic>)
  if(NK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "SHARED_LIBRARY" OR kind STREQUAL "MODULE_LIBRARY")
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,defs)
  endif()
endfunction()

# Test binaries get the same language level and warnings, but keep default visibility.
function(nk_configure_test target)
  nk_configure_target(${target})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
endfunction()

# A libFuzzer program, run by ctest for NK_FUZZ_SECONDS on a corpus copied from seeds (new inputs
# land in the build folder, findings in build/<preset>/fuzz-artifacts). libFuzzer would put its
# own libstdc++ ahead of the shared sanitizer runtime, which must load first, so the C++ library
# is linked after it instead.
function(nk_add_fuzz_target target)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${F_SOURCES})
  nk_configure_target(${target})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer -nostdlib++)
  target_link_libraries(${target} PRIVATE ${F_LIBS} stdc++)
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${target})
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts/)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  add_test(NAME ${target}
    COMMAND ${target} -max_total_time=${NK_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
      -print_final_stats=1 -artifact_prefix=${artifacts}${target}- ${corpus} ${F_SEEDS})
  set_tests_properties(${target} PROPERTIES LABELS fuzz
    ENVIRONMENT "NORKA_LOCK_DIR=${CMAKE_BINARY_DIR}/testwork/${target}/locks;TZ=UTC")
endfunction()
