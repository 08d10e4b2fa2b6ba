# Assembles the embedded kernel module with the CUDA toolkit's ptxas for
# sm_75, where the toolkit is installed; reports a skip where it is not.
if(NOT PTXAS OR NOT EXISTS "${PTXAS}")
  message("skipped: ptxas not found (looked for it in /usr/local/cuda/bin and on the PATH)")
  return()
endif()
execute_process(COMMAND ${PTXAS} -arch=sm_75 ${PTX} -o ${PTX}.sm_75.o
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "ptxas -arch=sm_75 refused the kernel module (${_rc}):\n${_out}${_err}")
endif()
message("ptxas -arch=sm_75 assembled ${PTX}")
