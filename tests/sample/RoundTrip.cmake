# Capture and replay of the sample's headless session (with its resize):
# the replay's screenshots equal the sample's own byte for byte (the same PNG
# encoder: the same pixels), on either constant path, and no result or out
# value differs. Then hosts whose trace cannot be written: the session's
# pictures and exit stay the same, with one log line.
# -D: KO_WINE, KO_SAMPLE, KO_REPLAY, KO_WORK.
file(REMOVE_RECURSE ${KO_WORK})
file(MAKE_DIRECTORY ${KO_WORK})
set(frames --frames 6 --group 3)
set(shots frame_002_320x240.png frame_005_400x300.png)

function(run name)
  cmake_parse_arguments(arg "" "" "ENV;COMMAND" ${ARGN})
  file(MAKE_DIRECTORY ${KO_WORK}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${arg_ENV} ${KO_WINE} ${arg_COMMAND}
                  WORKING_DIRECTORY ${KO_WORK}/${name} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  message("--- ${name}:\n${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} exited with ${result}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect_same_shots dir)
  foreach(shot ${shots})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${KO_WORK}/capture/shots/${shot} ${dir}/${shot}
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      message(FATAL_ERROR "${dir}/${shot} differs from the captured session's ${shot}")
    endif()
  endforeach()
endfunction()

# The device's log lines of one run, as one text.
function(read_logs name)
  file(GLOB_RECURSE logs ${KO_WORK}/${name}/log/*.log)
  set(text "")
  foreach(log ${logs})
    file(READ ${log} one)
    string(APPEND text "${one}")
  endforeach()
  set(logs "${text}" PARENT_SCOPE)
endfunction()

run(capture ENV KO_DX11_CAPTURE=session.trace COMMAND ${KO_SAMPLE} ${frames} --out shots)
if(NOT EXISTS ${KO_WORK}/capture/session.trace)
  message(FATAL_ERROR "no trace was written")
endif()

run(replay COMMAND ${KO_REPLAY} ../capture/session.trace --compare --screenshots shots)
if(NOT output MATCHES "every result and out value equals the trace's")
  message(FATAL_ERROR "the replay did not compare clean")
endif()
expect_same_shots(${KO_WORK}/replay/shots)

run(replay_whole_buffers ENV KO_DX11_CONSTANT_RING=0
    COMMAND ${KO_REPLAY} ../capture/session.trace --compare --screenshots shots)
if(NOT output MATCHES "every result and out value equals the trace's")
  message(FATAL_ERROR "the replay on the whole-buffer path did not compare clean")
endif()
expect_same_shots(${KO_WORK}/replay_whole_buffers/shots)

# The session as a benchmark: frames 1 to 4 (the resize among them) twice,
# with the device's figures of each frame.
run(replay_loop COMMAND ${KO_REPLAY} ../capture/session.trace --frames 1-4 --loop 2 --stats)
foreach(pattern "replay: frame 2: 5 draws" "replay: loop 1: 4 frames, host thread [0-9.]+ ms per frame"
                "replay: loop 2: 4 frames")
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "the looped replay's output lacks: ${pattern}")
  endif()
endforeach()

# No such folder: capture is off from the start.
run(no_folder ENV "KO_DX11_CAPTURE=Z:\\no\\such\\folder\\session.trace" COMMAND ${KO_SAMPLE} ${frames} --out shots)
expect_same_shots(${KO_WORK}/no_folder/shots)
read_logs(no_folder)
if(NOT logs MATCHES "Capture off: cannot create the trace file")
  message(FATAL_ERROR "the refused trace file was not logged")
endif()

# A disk that is full: every write fails; the capture stops once, logged once.
run(disk_full ENV "KO_DX11_CAPTURE=Z:\\dev\\full" COMMAND ${KO_SAMPLE} ${frames} --out shots)
expect_same_shots(${KO_WORK}/disk_full/shots)
read_logs(disk_full)
string(REGEX MATCHALL "Capture stopped" stops "${logs}")
list(LENGTH stops count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "a failed trace write was logged ${count} times, not once")
endif()
