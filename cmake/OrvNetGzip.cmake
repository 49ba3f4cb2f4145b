# cmake -P script: compresses INPUT into OUTPUT with GZIP at its highest
# level, without a name or time stamp in the header, so that the same input
# always gives the same bytes.
execute_process(COMMAND ${GZIP} -9nc ${INPUT} OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "gzip ${INPUT} failed (${rc})")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
