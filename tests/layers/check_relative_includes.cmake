# Run by ctest (cmake -P -DROOT=source folder): no source of ours includes a path with "../",
# which would reach another layer's headers past the include folders that keep the layers apart.
cmake_minimum_required(VERSION 3.25)
set(faults "")
foreach(folder api frame tiles query workspace platform tools bench)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
    ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.c ${ROOT}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH rel ${ROOT} ${file})
      string(APPEND faults "${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "includes that climb out of their folder:\n${faults}")
endif()
