# Installs the build tree into a fresh prefix, builds the consumer project
# against the installed package and runs it under Wine with the installed DLL.
# -D: KO_BUILD_DIR, KO_SOURCE_DIR, KO_TOOLCHAIN, KO_WORK, KO_WINE
function(ko_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  set(ko_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${KO_WORK})
set(prefix ${KO_WORK}/prefix)
ko_run("cmake --install" ${CMAKE_COMMAND} --install ${KO_BUILD_DIR} --prefix ${prefix})

file(GLOB import_library ${prefix}/lib/*device_dx11_mt*.a ${prefix}/lib/*device_dx11_mt*.lib)
foreach(file bin/device_dx11_mt.dll include/RenderDeviceDX.h lib/cmake/device_dx11_mt/device_dx11_mtConfig.cmake
             lib/cmake/device_dx11_mt/device_dx11_mtConfigVersion.cmake lib/cmake/device_dx11_mt/device_dx11_mtTargets.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the package lacks ${file}")
  endif()
endforeach()
if(NOT import_library)
  message(FATAL_ERROR "the package lacks the import library in lib")
endif()
message(STATUS "installed: bin/device_dx11_mt.dll, ${import_library}, include/RenderDeviceDX.h, the config package")

ko_run("configuring the consumer" ${CMAKE_COMMAND} -S ${KO_SOURCE_DIR}/tests/package/consumer -B ${KO_WORK}/build
       -G Ninja -DCMAKE_TOOLCHAIN_FILE=${KO_TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
ko_run("building the consumer" ${CMAKE_COMMAND} --build ${KO_WORK}/build)

# A host ships the DLL next to its program.
file(COPY ${prefix}/bin/device_dx11_mt.dll DESTINATION ${KO_WORK}/build)
ko_run("running the consumer" ${KO_WINE} ${KO_WORK}/build/consumer.exe)
message(STATUS "${ko_output}")
if(NOT ko_output MATCHES "consumer: CreateRenderDeviceDX returned a device")
  message(FATAL_ERROR "the consumer did not get a device")
endif()
