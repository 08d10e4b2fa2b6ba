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

# --help, --version and --opt=value; a refused value is named with its reason.
simhost_tool_test(ProgramHelp 0 "" EXTRA "-DEXPECT_STDOUT=usage: simhost about MODULE|simhost --version"
                  ARGS --help)
simhost_tool_test(Version 0 "" "EXTRA;-DEXPECT_STDOUT=simhost ${PROJECT_VERSION}" ARGS --version)
simhost_tool_test(PaintHelp 0 ""
                  EXTRA "-DEXPECT_STDOUT=--brush PIXELS|(default 24)|--mode erase|restore|--frames FIRST..LAST|--pressure-target"
                  ARGS paint --help)
simhost_tool_test(RenderHelp 0 "" EXTRA "-DEXPECT_STDOUT=--depth 8|16|32|(default 0/24)"
                  ARGS render --help)
simhost_tool_test(PaintBrushOfNoSize 2 "simhost paint: --brush 0: must be at least 1"
                  ARGS paint --script ${_fixtures}/hover_only.gesture --out ${_work}/p0 --brush=0)
simhost_tool_test(PanelHoverEquals 2 "simhost panel: --hover 3: must be X,Y"
                  ARGS panel --mask ${_fixtures}/mask_v5.bin --png ${_work}/bad.png --hover=3)
simhost_tool_test(PaintLayerAndImage 2 "simhost paint: --layer: the layer is --in's image"
                  ARGS paint --script ${_fixtures}/hover_only.gesture --out ${_work}/p1
                       --in ${_fixtures}/gradient_8x8.png --layer 8x8)
simhost_tool_test(PaintRangeWithoutFrames 2 "--duration range: needs --frames FIRST..LAST"
                  ARGS paint --script ${_fixtures}/hover_only.gesture --out ${_work}/p2
                       --duration range)

# A mask the plug-in refuses is explained in its reader's words, by every
# command that reads one.
set(_trailing ${_fixtures}/mask_v5_trailing_byte.bin)
simhost_tool_test(MaskTrailingData 1 "516 (bad parameter): Trailing mask data"
                  ARGS mask ${_trailing} ${_work}/trailing.txt ${_module})
simhost_tool_test(RenderTrailingData 1 "516 (bad parameter): Trailing mask data"
                  ARGS render --mask ${_trailing} --in ${_fixtures}/gradient_8x8.png
                       --out ${_work}/trailing.png --plugin ${_module})
simhost_tool_test(PanelTrailingData 1 "516 (bad parameter): Trailing mask data"
                  ARGS panel --mask ${_trailing} --png ${_work}/trailing.png --plugin ${_module})
simhost_tool_test(PaintTrailingData 1 "516 (bad parameter): Trailing mask data"
                  ARGS paint --mask ${_trailing} --script ${_fixtures}/hover_only.gesture
                       --out ${_work}/trailing --plugin ${_module})
simhost_tool_test(RenderBadSignature 1 "516 (bad parameter): Invalid mask signature"
                  ARGS render --mask ${_fixtures}/gradient_8x8.png --in ${_fixtures}/gradient_8x8.png
                       --out ${_work}/signature.png --plugin ${_module})

# Gesture times no replay may wait for are refused with their line, at once.
simhost_tool_test(PaintHugeTime 1
                  "huge_time.gesture: line 3: time 9223372036854775807 is beyond a day"
                  ARGS paint --script ${_fixtures}/huge_time.gesture --out ${_work}/huge
                       --plugin ${_module})
simhost_tool_test(PaintFarTime 1 "far_time.gesture: line 3: time 1000000000000000000 is beyond a day"
                  ARGS paint --script ${_fixtures}/far_time.gesture --out ${_work}/far
                       --plugin ${_module})
set_tests_properties(SimhostToolPaintHugeTime SimhostToolPaintFarTime PROPERTIES TIMEOUT 20)

# The output folder is made, and one that cannot be made fails before the
# 20 s replay of the long stroke.
simhost_tool_test(PaintMakesItsFolder 0 "" EXTRA -DREMOVE=${_work}/made
                  "-DPRESENT=${_work}/made/a/b/final.png|${_work}/made/a/b/mask.bin|${_work}/made/a/b/writes.txt"
                  ARGS paint --script ${_fixtures}/../../gestures/mouse_scribble.gesture
                       --out ${_work}/made/a/b --plugin ${_module})
simhost_tool_test(PaintFolderCheckedFirst 1 "simhost paint: cannot make the folder"
                  ARGS paint --script ${_fixtures}/../../gestures/long_stroke.gesture
                       --out ${_fixtures}/gradient_8x8.png/sub --plugin ${_module})
set_tests_properties(SimhostToolPaintFolderCheckedFirst PROPERTIES TIMEOUT 10)
simhost_tool_test(RenderMakesItsFolder 0 "" EXTRA -DREMOVE=${_work}/made-render
                  -DPRESENT=${_work}/made-render/x/out.png
                  ARGS render --mask ${_fixtures}/mask_v5.bin --in ${_fixtures}/gradient_8x8.png
                       --out ${_work}/made-render/x/out.png --plugin ${_module})
# A gesture that paints nothing leaves no final.png, not one of an earlier run.
simhost_tool_test(PaintNothingRendered 0 "" EXTRA -DCREATE=${_work}/stale/final.png
                  -DABSENT=${_work}/stale/final.png "-DEXPECT_STDOUT=no frame was rendered"
                  ARGS paint --script ${_fixtures}/hover_only.gesture --out ${_work}/stale
                       --plugin ${_module})

if(NOT WIN32)
  # A disk that fills mid-write: the write fails with its reason and leaves
  # neither a half final.png nor the file it was written into.
  simhost_tool_test(PaintFileTooLarge 1 "cannot write ${_work}/fsize/final.png: File too large"
                    EXTRA -DLIMIT_FSIZE=4096
                    "-DABSENT=${_work}/fsize/final.png|${_work}/fsize/final.png.partial"
                    ARGS paint --script ${_fixtures}/../../gestures/mouse_scribble.gesture
                         --out ${_work}/fsize --plugin ${_module})
  simhost_tool_test(RenderFileTooLarge 1 "cannot write ${_work}/fsize.png: File too large"
                    EXTRA -DLIMIT_FSIZE=40 -DREMOVE=${_work}/fsize.png "-DABSENT=${_work}/fsize.png|${_work}/fsize.png.partial"
                    ARGS render --mask ${_fixtures}/mask_v5.bin --in ${_fixtures}/gradient_8x8.png
                         --out ${_work}/fsize.png --plugin ${_module})

  # scripts/test.sh: an unknown step is an error that lists the steps, and
  # --help prints the usage; neither builds or runs anything.
  add_test(NAME TestScriptUnknownStep
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=${PROJECT_SOURCE_DIR}/scripts/test.sh "-DARGS=native|nativ"
                   -DEXPECT_EXIT=2
                   "-DEXPECT_STDERR=unknown step 'nativ'; the steps are: format native asan tsan windows fuzz"
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_tool_run.cmake)
  add_test(NAME TestScriptHelp
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=${PROJECT_SOURCE_DIR}/scripts/test.sh -DARGS=--help
                   -DEXPECT_EXIT=0 "-DEXPECT_STDOUT=usage: scripts/test.sh [STEP...]"
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_tool_run.cmake)
  set_tests_properties(TestScriptUnknownStep TestScriptHelp PROPERTIES TIMEOUT 10)
endif()

if(_limit)
  # A 32 KB PNG that declares 1 x 1 but whose data inflates to 32 MiB is
  # refused before the decoder inflates it.
  simhost_tool_test(RenderPngBomb 1 "inflates past the 2 bytes of the 1 x 1 image" EXTRA ${_limit}
                    ARGS render --mask ${_fixtures}/mask_v5.bin --in ${_fixtures}/png_bomb_1x1.png
                         --out ${_work}/bomb.png --plugin ${_module})

  # A stroke of 50,000 points written 5,000 times (every Alt flip writes at
  # once): the host's memory follows the mask, not the number of writes, so
  # it stays well under 512 MiB of address space.
  add_test(NAME SimhostToolLongGesture
           COMMAND ${CMAKE_COMMAND} -DPOINTS=50000 -DGESTURE=${_work}/long_50000.gesture
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/simhost/tools/long_gesture.cmake)
  set_tests_properties(SimhostToolLongGesture PROPERTIES FIXTURES_SETUP bv_long_gesture)
  simhost_tool_test(PaintMemoryFollowsTheMask 0 "" EXTRA -DLIMIT_AS=536870912
                    "-DEXPECT_STDOUT=50003 events, 5001 writes"
                    ARGS paint --script ${_work}/long_50000.gesture --out ${_work}/long
                         --interval 0 --latency 200 --plugin ${_module})
  set_tests_properties(SimhostToolPaintMemoryFollowsTheMask PROPERTIES
                       FIXTURES_REQUIRED bv_long_gesture TIMEOUT 60)
endif()

# `mask --to` writes the form asked for, re-encoded by the plug-in: an old
# binary becomes version 5 in one step, upper-case version-3 text becomes
# version-5 text.
foreach(_case "MaskUpgradesBinary;mask_v1.bin;mask_v5.bin;binary"
              "MaskUpgradesText;mask_v3_upper.txt;mask_v5.txt;text")
  list(GET _case 0 _name)
  list(GET _case 1 _input)
  list(GET _case 2 _expected)
  list(GET _case 3 _to)
  add_test(NAME SimhostTool${_name}
           COMMAND ${CMAKE_COMMAND} -DEMULATOR=${_emulator} -DPROGRAM=$<TARGET_FILE:simhost>
                   -DMODULE=${_module} -DINPUT=${_fixtures}/${_input} -DTO=${_to}
                   -DOUTPUT=${_work}/${_name}.out -DEXPECTED=${_fixtures}/${_expected}
                   -P ${PROJECT_SOURCE_DIR}/cmake/compare_mask_conversion.cmake)
  set_tests_properties(SimhostTool${_name} PROPERTIES
                       ENVIRONMENT "BV_WINE_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 300)
endforeach()

# Hovering a control of the panel prints what the plug-in answered: the Info
# panel's two lines and the cursor (over the Hardness slider: its value and
# the drag hint, and the horizontal drag cursor).
simhost_tool_test(PanelHoverSaysWhatItShows 0 ""
                  "EXTRA;-DEXPECT_STDOUT=the Info panel says \"Brenvallis Hardness: 100.0%\" / \"Drag left/right\;|the cursor is 52"
                  ARGS panel --mask ${_fixtures}/mask_v5.bin --png ${_work}/hover.png --hover 250,60
                       --plugin ${_module})

if(NOT WIN32)
  # Without --layer or --in, the layer is the one the gesture names.
  simhost_tool_test(PaintTakesTheGesturesLayer 0 "" "EXTRA;-DEXPECT_STDOUT=comp.png: 480x270"
                    ARGS paint --script ${_fixtures}/../../gestures/comp_view.gesture
                         --out ${_work}/gesture-layer --comp-png ${_work}/gesture-layer/comp.png
                         --plugin ${_module})
endif()
