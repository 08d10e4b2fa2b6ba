# Runs `simhost mask INPUT OUTPUT MODULE` (through EMULATOR when given; with
# `--to TO` when TO is set) and compares the bytes of OUTPUT with the file
# EXPECTED.
set(_cmd ${PROGRAM})
if(EMULATOR)
  set(_cmd ${EMULATOR} ${PROGRAM})
endif()
file(REMOVE ${OUTPUT})
set(_to "")
if(TO)
  set(_to --to ${TO})
endif()
execute_process(COMMAND ${_cmd} mask ${INPUT} ${OUTPUT} ${MODULE} ${_to}
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "exit status ${_rc}\n${_err}\n${_out}")
endif()
file(READ ${OUTPUT} _got HEX)
file(READ ${EXPECTED} _expected HEX)
if(NOT _got STREQUAL _expected)
  message(FATAL_ERROR "${OUTPUT} differs from ${EXPECTED}:\n${_got}\n${_expected}")
endif()
