# The benchmark's smoke run: a tiny corpus, each decoder once (pixels still compared).
# Called by CTest with PYTHON, SCRIPT, BENCH and CORPUS set.
file(REMOVE_RECURSE ${CORPUS})
execute_process(COMMAND ${PYTHON} ${SCRIPT} --tiny ${CORPUS} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "making the tiny corpus failed (${made})")
endif()
file(GLOB files ${CORPUS}/*.png)
execute_process(COMMAND ${BENCH} --once --bomb-mib 16 ${files} ${CORPUS}/icons48 RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "png_bench failed (${ran})")
endif()
