# Configures and builds the fuzz targets: cmake -DSOURCE=<fuzz dir> -DBINARY=<build dir> -DCXX=<clang++>
# [-DLAUNCHER=ccache] -P build.cmake
set(launcher)
if(LAUNCHER)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_CXX_COMPILER=${CXX} ${launcher}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j 4 COMMAND_ERROR_IS_FATAL ANY)
