# Runs one libFuzzer target for a bounded time and fails on any finding (a crash, a
# sanitizer report, a leak, a timeout or running out of memory).
#   cmake -DNAME=n -DFUZZER=path -DWORK=dir -DSECONDS=s -DSEEDS=a|b -DOPTIONS=x|y -P run_fuzzer.cmake
# New inputs go to WORK/corpus and findings to WORK/findings, both in the build folder; the
# seed folders are only read.
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/findings)
string(REPLACE "|" ";" seeds "${SEEDS}")
string(REPLACE "|" ";" options "${OPTIONS}")
set(folders ${WORK}/corpus)
foreach(dir IN LISTS seeds)
  if(IS_DIRECTORY ${dir})
    list(APPEND folders ${dir})
  else()
    message(STATUS "${NAME}: seed folder ${dir} is absent, going on without it")
  endif()
endforeach()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=25 -rss_limit_mb=2560
          -print_final_stats=1 -artifact_prefix=${WORK}/findings/ ${options} ${folders}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB findings ${WORK}/findings/*)
  message(FATAL_ERROR "${NAME}: the fuzzer found a problem (exit ${result}): ${findings}\n"
          "Reproduce with: ${FUZZER} <file>. Once fixed, keep the input as a named regression "
          "file in fuzz/regressions/<target>/ (the unit tests replay them).")
endif()
