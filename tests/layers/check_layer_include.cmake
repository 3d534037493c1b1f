# Run by ctest (cmake -P): compiles a file that includes HEADER with the include folders and
# definitions of the header's owner, which must build, and then with those of each target that
# may not use it, which must fail for that include alone ("No such file or directory").
#   -DCXX=compiler -DHEADER=name -DOWNER=target -DOWNER_FLAGS=a|b|... -DWORK=folder
#   -DFORBIDDEN=t1|t2 -DFLAGS_t1=a|b|...
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
string(MAKE_C_IDENTIFIER "${HEADER}" id)
set(source ${WORK}/${id}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")

function(compile target flags result output)
  string(REPLACE "|" ";" flags "${flags}")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${source}
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

compile(${OWNER} "${OWNER_FLAGS}" rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${HEADER} does not build for its owner ${OWNER} (moved? update tests/layers):\n${text}")
endif()
string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
set(faults "")
foreach(target IN LISTS forbidden)
  compile(${target} "${FLAGS_${target}}" rc text)
  if(rc EQUAL 0)
    string(APPEND faults "${target} sees ${HEADER}, a header of ${OWNER}, which it may not use\n")
  elseif(NOT text MATCHES "${HEADER}: No such file or directory")
    string(APPEND faults "${target} fails on ${HEADER} for another reason:\n${text}\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "${HEADER}: builds for ${OWNER}; not found for ${FORBIDDEN}")
