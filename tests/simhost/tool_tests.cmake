# How the simhost program ends on bad input, a full disk and a refusing
# plug-in: exit status 1 and a reason that names the file or carries the
# plug-in's own message. Included by tests/CMakeLists.txt with _emulator and
# _fixtures set; runs natively and, in the Windows build, under Wine.
set(_work ${CMAKE_CURRENT_BINARY_DIR}/simhost_tool)
file(MAKE_DIRECTORY ${_work})
set(_module $<TARGET_FILE:Brenvallis>)

# simhost_tool_test(NAME EXIT STDERR_TEXT [EXTRA -D...] ARGS arg...)
function(simhost_tool_test name exit text)
  cmake_parse_arguments(T "" "" "EXTRA;ARGS" ${ARGN})
  list(JOIN T_ARGS "|" _args)
  add_test(NAME SimhostTool${name}
           COMMAND ${CMAKE_COMMAND} -DEMULATOR=${_emulator} -DPROGRAM=$<TARGET_FILE:simhost>
                   "-DARGS=${_args}" -DEXPECT_EXIT=${exit} "-DEXPECT_STDERR=${text}" ${T_EXTRA}
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_tool_run.cmake)
  set_tests_properties(SimhostTool${name} PROPERTIES
                       ENVIRONMENT "BV_WINE_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 300)
endfunction()

simhost_tool_test(MaskDirectoryInput 1 "simhost mask: cannot read ${_fixtures}"
                  ARGS mask ${_fixtures} ${_work}/dir.txt ${_module})
simhost_tool_test(MaskRefusedInput 1
                  "simhost_about.txt: the plug-in refused it: 516 (bad parameter)"
                  ARGS mask ${_fixtures}/simhost_about.txt ${_work}/x.txt ${_module})
simhost_tool_test(RenderPluginMessage 1
                  "516 (bad parameter): Brenvallis: Stroke exceeds precise dab-sampling range"
                  ARGS render --mask ${_fixtures}/far_stroke.mask --in ${_fixtures}/gradient_8x8.png
                       --out ${_work}/far.png --plugin ${_module})
simhost_tool_test(RenderMissingMask 1 "cannot read ${_work}/none.mask"
                  ARGS render --mask ${_work}/none.mask --in ${_fixtures}/gradient_8x8.png
                       --out ${_work}/none.png --plugin ${_module})
simhost_tool_test(RenderNotPng 1 "cannot use ${_fixtures}/mask_v5.bin: not a decodable PNG"
                  ARGS render --mask ${_fixtures}/mask_v5.bin --in ${_fixtures}/mask_v5.bin
                       --out ${_work}/np.png --plugin ${_module})
simhost_tool_test(UnknownCommand 2 "simhost: unknown command paints|usage: simhost about MODULE"
                  ARGS paints)
# A command without its arguments prints its own usage, not the program's.
simhost_tool_test(PaintWithoutArguments 2 "usage: simhost paint --script FILE --out DIR" ARGS paint)
simhost_tool_test(PanelMissingMask 1 "simhost panel: cannot read ${_work}/none.mask"
                  ARGS panel --mask ${_work}/none.mask --png ${_work}/none.png --plugin ${_module})
simhost_tool_test(PanelRefusedMask 1
                  "simhost_about.txt: the plug-in refused the mask: 516 (bad parameter)"
                  ARGS panel --mask ${_fixtures}/simhost_about.txt --png ${_work}/refused.png
                       --plugin ${_module})
# The whole control area drawn through the plug-in, with nothing left over.
simhost_tool_test(PanelDrawsTheControlArea 0 ""
                  ARGS panel --mask ${_fixtures}/mask_v5.bin --png ${_work}/panel.png
                       --hover 250,60 --plugin ${_module})
simhost_tool_test(PanelBadArgument 2 "simhost panel: --hover 3: must be X,Y"
                  ARGS panel --mask ${_fixtures}/mask_v5.bin --png ${_work}/bad.png --hover 3)

# A decodable 16000 x 16000 PNG (1 GB as 8-bit RGBA, 4 GB as a 32-bit world)
# is refused from its header, before any pixel memory is taken. Natively the
# tool runs under a 1 GiB address-space limit, which it would exceed
# otherwise; sanitizers reserve more address space than that and Wine needs
# its own, so there it runs without one.
set(_limit "")
if(NOT WIN32 AND NOT BV_SANITIZE AND NOT BV_TSAN)
  set(_limit -DLIMIT_AS=1073741824)
endif()
simhost_tool_test(RenderOversizedPng 1 "16000 x 16000 is 256000000 pixels, more than 33554432"
                  EXTRA ${_limit}
                  ARGS render --mask ${_fixtures}/mask_v5.bin
                       --in ${_fixtures}/zeros_16000x16000.png --out ${_work}/huge.png --depth 32
                       --plugin ${_module})

# /dev/full natively, and under Wine, which maps it to the same device.
if(NOT WIN32 OR CMAKE_CROSSCOMPILING_EMULATOR)
  # A full disk: what was written counts only once it reached the file.
  simhost_tool_test(MaskFullDisk 1 "simhost mask: cannot write /dev/full: "
                    ARGS mask ${_fixtures}/mask_v1.bin /dev/full ${_module})
  simhost_tool_test(RenderFullDisk 1 "simhost render: cannot write /dev/full: "
                    ARGS render --mask ${_fixtures}/mask_v5.bin --in ${_fixtures}/gradient_8x8.png
                         --out /dev/full --plugin ${_module})
  simhost_tool_test(AboutFullStdout 1 "simhost about: cannot write the standard output: "
                    EXTRA -DSTDOUT_FILE=/dev/full ARGS about ${_module})
endif()

# A layer within the plug-in's limit that the machine cannot hold, and an
# endless input file: reported as running out of memory, not as a crash.
if(NOT WIN32 AND NOT BV_SANITIZE AND NOT BV_TSAN)
  simhost_tool_test(MaskEndlessInput 1 "simhost mask: out of memory" EXTRA -DLIMIT_AS=268435456
                    ARGS mask /dev/zero ${_work}/zero.txt ${_module})
  simhost_tool_test(RenderOutOfMemory 1 "out of memory" EXTRA -DLIMIT_AS=805306368
                    ARGS render --mask ${_fixtures}/mask_v5.bin
                         --in ${_fixtures}/zeros_5000x5000.png --out ${_work}/big.png --depth 32
                         --plugin ${_module})
endif()
