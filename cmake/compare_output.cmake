# Runs PROGRAM with ARG1 [ARG2] (through EMULATOR when given) and compares
# its standard output, with line ends normalised, to the file EXPECTED.
set(_cmd ${PROGRAM})
if(EMULATOR)
  set(_cmd ${EMULATOR} ${PROGRAM})
endif()
execute_process(COMMAND ${_cmd} ${ARG1} ${ARG2}
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
string(REPLACE "\r\n" "\n" _out "${_out}")
file(READ ${EXPECTED} _expected)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "exit status ${_rc}\n${_err}\n${_out}")
endif()
if(NOT _out STREQUAL _expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}:\n${_out}")
endif()
