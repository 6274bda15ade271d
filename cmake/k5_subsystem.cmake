include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# k5_subsystem(<name> [DEPS targets...] [EXCLUDE files...]): a static library k5_<name> from every
# source in the current folder.
# Its include root holds only its own folder (build/include/<name>/<name> links to src/<name>), so code
# sees exactly the folders of the libraries it links: an include of a folder not linked does not compile.
# The k5_ libraries it links must be in layers below its own (cmake/layers.cmake).
function(k5_subsystem name)
  cmake_parse_arguments(K5 "" "" "DEPS;EXCLUDE" ${ARGN})
  foreach(dep IN LISTS K5_DEPS)
    if(dep MATCHES "^k5_(.+)$")
      k5_may_use(${name} ${CMAKE_MATCH_1} allowed)
      if(NOT allowed)
        message(FATAL_ERROR "k5_${name} may not link ${dep}: ${CMAKE_MATCH_1}/ is not below ${name}/")
      endif()
    endif()
  endforeach()

  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)

  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS K5_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(k5_${name} STATIC ${srcs})
    target_include_directories(k5_${name} PUBLIC ${root})
    target_link_libraries(k5_${name} PUBLIC ${K5_DEPS})
  else()
    add_library(k5_${name} INTERFACE)
    target_include_directories(k5_${name} INTERFACE ${root})
    target_link_libraries(k5_${name} INTERFACE ${K5_DEPS})
  endif()
endfunction()
