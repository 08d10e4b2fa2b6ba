# Runs PROGRAM with ARGS (arguments separated by "|"; through EMULATOR when
# given) and checks how it ends: the exit status EXPECT_EXIT and every text
# of EXPECT_STDERR ("|"-separated) in its standard error. Optional:
#   STDOUT_FILE  where its standard output goes (for example /dev/full)
#   LIMIT_AS     an address-space limit in bytes, set with prlimit, so that a
#                tool that allocates what it must not fails fast instead of
#                taking the machine's memory
#   LIMIT_FSIZE  a file-size limit in bytes: a write past it fails with
#                "File too large" (the signal it raises is ignored), as on a
#                disk that fills
#   REMOVE       a file or folder removed before the run
#   CREATE       a file written before the run, as an earlier run's output
#   PRESENT      files ("|"-separated) that must exist afterwards
#   ABSENT       files ("|"-separated) that must not exist afterwards
#   EXPECT_STDOUT  texts ("|"-separated) its standard output must hold
set(_cmd ${PROGRAM})
if(EMULATOR)
  set(_cmd ${EMULATOR} ${PROGRAM})
endif()
if(LIMIT_AS OR LIMIT_FSIZE)
  find_program(_prlimit prlimit REQUIRED)
endif()
if(LIMIT_AS)
  set(_cmd ${_prlimit} --as=${LIMIT_AS} ${_cmd})
endif()
if(LIMIT_FSIZE)
  # An ignored signal stays ignored across exec. (Lines, not ";", part the
  # script's commands: a ";" would split it as a list.)
  set(_cmd sh -c "trap '' XFSZ\nexec \"$0\" \"$@\"" ${_prlimit} --fsize=${LIMIT_FSIZE} ${_cmd})
endif()
if(REMOVE)
  file(REMOVE_RECURSE "${REMOVE}")
endif()
if(CREATE)
  file(WRITE "${CREATE}" "an earlier run's output\n")
endif()
string(REPLACE "|" ";" _args "${ARGS}")
set(_out_opts OUTPUT_VARIABLE _out)
if(STDOUT_FILE)
  set(_out_opts OUTPUT_FILE ${STDOUT_FILE})
endif()
execute_process(COMMAND ${_cmd} ${_args} ${_out_opts} ERROR_VARIABLE _err RESULT_VARIABLE _rc)
string(REPLACE "\r\n" "\n" _err "${_err}")
string(REPLACE "\r\n" "\n" _out "${_out}")
if(NOT "${_rc}" STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "exit status ${_rc}, expected ${EXPECT_EXIT}\nstderr:\n${_err}")
endif()
# Every text of a |-separated list must stand in the stream's output.
function(expect_texts stream expected output)
  string(REPLACE "|" ";" _texts "${expected}")
  foreach(_text IN LISTS _texts)
    string(FIND "${output}" "${_text}" _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "${stream} lacks \"${_text}\":\n${output}")
    endif()
  endforeach()
endfunction()
expect_texts(stderr "${EXPECT_STDERR}" "${_err}")
expect_texts(stdout "${EXPECT_STDOUT}" "${_out}")
string(REPLACE "|" ";" _present "${PRESENT}")
foreach(_file IN LISTS _present)
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "${_file} is missing after this run")
  endif()
endforeach()
string(REPLACE "|" ";" _absent "${ABSENT}")
foreach(_file IN LISTS _absent)
  if(EXISTS "${_file}")
    message(FATAL_ERROR "${_file} exists, but must not after this run")
  endif()
endforeach()
