# Runs PROGRAM with ARGS (arguments separated by "|"; through EMULATOR when
# given) and checks how it ends: the exit status EXPECT_EXIT and every text
# of EXPECT_STDERR ("|"-separated) in its standard error. Optional:
#   STDOUT_FILE  where its standard output goes (for example /dev/full)
#   LIMIT_AS     an address-space limit in bytes, set with prlimit, so that a
#                tool that allocates what it must not fails fast instead of
#                taking the machine's memory
set(_cmd ${PROGRAM})
if(EMULATOR)
  set(_cmd ${EMULATOR} ${PROGRAM})
endif()
if(LIMIT_AS)
  find_program(_prlimit prlimit REQUIRED)
  set(_cmd ${_prlimit} --as=${LIMIT_AS} ${_cmd})
endif()
string(REPLACE "|" ";" _args "${ARGS}")
set(_out_opts OUTPUT_VARIABLE _out)
if(STDOUT_FILE)
  set(_out_opts OUTPUT_FILE ${STDOUT_FILE})
endif()
execute_process(COMMAND ${_cmd} ${_args} ${_out_opts} ERROR_VARIABLE _err RESULT_VARIABLE _rc)
string(REPLACE "\r\n" "\n" _err "${_err}")
if(NOT "${_rc}" STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "exit status ${_rc}, expected ${EXPECT_EXIT}\nstderr:\n${_err}")
endif()
string(REPLACE "|" ";" _texts "${EXPECT_STDERR}")
foreach(_text IN LISTS _texts)
  string(FIND "${_err}" "${_text}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "stderr lacks \"${_text}\":\n${_err}")
  endif()
endforeach()
