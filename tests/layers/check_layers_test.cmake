# cmake -DCHECK=<check_layers.cmake> -P check_layers_test.cmake
# The layer check run on fixture/, a small tree with known faults: it must fail and name exactly those.
set(expected
  "src/core/reaches_up.hpp: includes \"commands/app_state.hpp\", but commands/ is not below core/"
  "src/extras/stray.hpp: src/extras is in no layer (cmake/layers.cmake)"
  "src/local/external_editor.cpp: includes \"../app/setup.hpp\", but app/ is not below local/"
  "src/profile/sideways.cpp: includes \"tools/password_gen.hpp\", but tools/ is not below profile/"
  "src/remote/sftp/engine.hpp: includes \"local/local_files.hpp\", but local/ is not below remote/")

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/fixture -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${out}${err}")
endif()
string(REGEX MATCHALL "src/[^\n]*" reported "${err}")
if(NOT reported STREQUAL expected)
  string(REPLACE ";" "\n" reported_lines "${reported}")
  string(REPLACE ";" "\n" expected_lines "${expected}")
  message(FATAL_ERROR "the check reported:\n${reported_lines}\nexpected:\n${expected_lines}")
endif()
