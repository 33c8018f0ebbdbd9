# Runs the sample host under Wine in a fresh directory and checks its output.
# -D: KO_WINE, KO_SAMPLE (the program), KO_WORK (its directory, emptied),
#     KO_ARGS (;-list), KO_REQUIRE (;-list of regular expressions that must
#     all match), KO_EXIT_ZERO (ON: the sample must succeed).
file(REMOVE_RECURSE ${KO_WORK})
file(MAKE_DIRECTORY ${KO_WORK})
execute_process(COMMAND ${KO_WINE} ${KO_SAMPLE} ${KO_ARGS} WORKING_DIRECTORY ${KO_WORK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(KO_EXIT_ZERO AND NOT result EQUAL 0)
  message(FATAL_ERROR "the sample exited with ${result}")
endif()
foreach(pattern ${KO_REQUIRE})
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "the sample's output lacks: ${pattern}")
  endif()
endforeach()
