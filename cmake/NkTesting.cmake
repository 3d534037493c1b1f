# nk_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [ENV ...])
# Each test process gets its own lock folder, temporary folder and time zone, so parallel
# tests never share a lock, a shared-memory name or a zone by accident.
function(nk_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  nk_configure_test(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "NORKA_LOCK_DIR=${work}/locks;TMPDIR=${work}/tmp;TZ=UTC;${T_ENV}")
  file(MAKE_DIRECTORY ${work}/tmp)
endfunction()

# Runs an already added gtest binary once more with other environment settings (e.g. a code page).
function(nk_add_gtest_variant name binary)
  cmake_parse_arguments(T "" "" "LABELS;ENV" ${ARGN})
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  add_test(NAME ${name} COMMAND ${binary})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "NORKA_LOCK_DIR=${work}/locks;TMPDIR=${work}/tmp;TZ=UTC;${T_ENV}")
  file(MAKE_DIRECTORY ${work}/tmp)
endfunction()

