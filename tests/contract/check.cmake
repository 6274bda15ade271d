# Runs the contract check (see CMakeLists.txt). With BITES, runs it on a field renamed in the page's types,
# then on one renamed in the core's records, and passes only when both fail naming the field.
# Each test writes files of its own: the two may run at once.
if(BITES)
  set(WORK ${WORK}/bites)
else()
  set(WORK ${WORK}/check)
endif()
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${SAMPLES} ${WORK}/samples.json RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "contract_samples failed (${rc}):\n${log}")
endif()

function(check samples contract out_rc out_text)
  execute_process(COMMAND ${NODE} ${CHECK} ${samples} ${contract} ${EVENTS} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

if(NOT BITES)
  check(${WORK}/samples.json ${CONTRACT} rc text)
  message("${text}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The page's contract and the core's records differ")
  endif()
  return()
endif()

# Fails unless `text` names every one of the lines after it.
function(expect_failure rc text)
  if(rc EQUAL 0)
    message(FATAL_ERROR "The check passed over a renamed field:\n${text}")
  endif()
  foreach(line IN LISTS ARGN)
    string(FIND "${text}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "The check did not name \"${line}\":\n${text}")
    endif()
  endforeach()
  message("${text}")
endfunction()

# The page's side: Folder.parentId renamed in a copy of the types.
file(READ ${CONTRACT} types)
string(REGEX REPLACE "(export interface Folder {[^}]*)parentId:" "\\1parentFolderId:" renamed "${types}")
if(renamed STREQUAL types)
  message(FATAL_ERROR "No Folder.parentId in ${CONTRACT} to rename: pick another field for this test")
endif()
file(WRITE ${WORK}/renamed_records.ts "${renamed}")
check(${WORK}/samples.json ${WORK}/renamed_records.ts rc text)
expect_failure(${rc} "${text}" "Folder.parentId: sent by the core, not in the page's type"
               "Folder.parentFolderId: in the page's type, never sent by the core")

# The core's side: a field of a record inside a record renamed in the samples.
file(READ ${WORK}/samples.json records)
string(REPLACE "\"ip_address\"" "\"address\"" renamed "${records}")
if(renamed STREQUAL records)
  message(FATAL_ERROR "No ip_address in the samples to rename: pick another field for this test")
endif()
file(WRITE ${WORK}/renamed_samples.json "${renamed}")
check(${WORK}/renamed_samples.json ${CONTRACT} rc text)
expect_failure(${rc} "${text}" "SystemInfo.network_interfaces[].address: sent by the core, not in the page's type"
               "SystemInfo.network_interfaces[].ip_address: in the page's type, never sent by the core")
