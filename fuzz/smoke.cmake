# Runs one fuzz target for a short while from its seeds: cmake -DTARGET=<binary> -DSEEDS=<dir> -DWORK=<dir>
# [-DSECONDS=20] -P smoke.cmake. New inputs go to WORK, never into the seeds; a finding fails the run.
if(NOT SECONDS)
  set(SECONDS 20)
endif()
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TARGET} -max_total_time=${SECONDS} -max_len=16384 -rss_limit_mb=2048 -timeout=10
                        -artifact_prefix=${WORK}/ -print_final_stats=1 ${WORK} ${SEEDS}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} found a failing input (exit ${result}); it is in ${WORK}")
endif()
