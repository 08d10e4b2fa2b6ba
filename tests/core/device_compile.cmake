# Compiles tests/core/shared_rules_device.cu for the device as the GPU
# kernels are compiled (clang's CUDA mode, PTX for sm_61, no contraction),
# once without and once with the dab walk, and assembles both with ptxas when
# it is installed: the kernels over the per-pixel rules link on their own,
# the walk as a relocatable object (it calls the device math library).
foreach(_name pixel walk)
  set(_define)
  if(_name STREQUAL "walk")
    set(_define -DBV_DEVICE_WALK)
  endif()
  set(_ptx ${OUT_DIR}/shared_rules_${_name}.ptx)
  execute_process(
    COMMAND ${CLANGXX} -x cuda --cuda-device-only --cuda-gpu-arch=sm_61 -nocudainc -nocudalib
            -O2 -ffp-contract=off -std=c++20 -Wno-unknown-cuda-version -I${SOURCE_DIR} ${_define}
            -S ${SOURCE} -o ${_ptx}
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "device compile (${_name}) failed: ${_rc}")
  endif()
  file(READ ${_ptx} _text)
  if(_text MATCHES "fma\\.")
    message(FATAL_ERROR "device code (${_name}) contracts to fused multiply-add")
  endif()
  if(PTXAS)
    set(_relocatable)
    if(_name STREQUAL "walk")
      set(_relocatable -c)
    endif()
    execute_process(COMMAND ${PTXAS} -arch=sm_75 ${_relocatable} ${_ptx} -o ${_ptx}.o
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "ptxas (${_name}) failed: ${_rc}")
    endif()
  endif()
endforeach()
