# cmake -DROOT=<dir> -P check_layers.cmake
# Checks every quoted #include of <dir>/src against the layer order of layers.cmake: each file may include
# its own folder, and the folders below it. Prints one line per include that goes up or sideways, and
# fails when there is any (or when a top folder of src/ is in no layer).
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir holding src/> -P check_layers.cmake")
endif()
get_filename_component(src "${ROOT}/src" ABSOLUTE)

file(GLOB_RECURSE files RELATIVE "${src}" "${src}/*.hpp" "${src}/*.cpp" "${src}/*.h" "${src}/*.c")
list(SORT files)
set(faults "")
foreach(rel IN LISTS files)
  string(REGEX REPLACE "/.*" "" folder "${rel}")
  if(folder STREQUAL rel)
    continue()  # a file directly in src/ belongs to no folder
  endif()
  k5_layer_of(${folder} own)
  if(own LESS 0)
    string(APPEND faults "src/${rel}: src/${folder} is in no layer (cmake/layers.cmake)\n")
    continue()
  endif()
  get_filename_component(dir "${src}/${rel}" DIRECTORY)
  file(STRINGS "${src}/${rel}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    # A name that starts with "." or is found beside the file is relative to it; otherwise it is rooted at src/.
    if(target MATCHES "^\\." OR EXISTS "${dir}/${target}")
      get_filename_component(resolved "${dir}/${target}" ABSOLUTE)
      file(RELATIVE_PATH target_rel "${src}" "${resolved}")
      if(target_rel MATCHES "^\\.\\./")
        continue()  # outside src/: generated files, third-party sources
      endif()
    else()
      set(target_rel "${target}")
    endif()
    string(REGEX REPLACE "/.*" "" used "${target_rel}")
    if(used STREQUAL target_rel)
      continue()  # no folder: a system or third-party header
    endif()
    k5_layer_of(${used} used_layer)
    if(used_layer LESS 0)
      continue()  # not one of ours
    endif()
    k5_may_use(${folder} ${used} ok)
    if(NOT ok)
      string(APPEND faults "src/${rel}: includes \"${target}\", but ${used}/ is not below ${folder}/\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message("${faults}")
  message(FATAL_ERROR "includes that break the layer order (cmake/layers.cmake)")
endif()
list(LENGTH files count)
message(STATUS "layer order kept by ${count} files")
