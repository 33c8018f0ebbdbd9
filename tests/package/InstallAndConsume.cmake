# Puts the package into a fresh prefix, builds two hosts against it with
# find_package, a mingw-w64 one (the consumer, linking libdevice_dx11_mt.dll.a)
# and an MSVC-built one (tests/msvc/host: clang's MSVC ABI and lld-link,
# linking device_dx11_mt.lib), and runs both under Wine with the package's DLL.
# -D: KO_BUILD_DIR, KO_SOURCE_DIR, KO_TOOLCHAIN, KO_WORK, KO_WINE, KO_DLLTOOL
#     KO_FROM_ZIP  ON: the prefix is the unpacked ZIP that CPack makes of the
#                  install tree; otherwise cmake --install fills it.
function(ko_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  set(ko_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${KO_WORK})
if(KO_FROM_ZIP)
  ko_run("cpack" ${CMAKE_CPACK_COMMAND} -G ZIP --config ${KO_BUILD_DIR}/CPackConfig.cmake -B ${KO_WORK}/zip)
  file(GLOB zip ${KO_WORK}/zip/device_dx11_mt-*-win64.zip)
  if(NOT zip)
    message(FATAL_ERROR "cpack made no device_dx11_mt-*-win64.zip:\n${ko_output}")
  endif()
  file(MAKE_DIRECTORY ${KO_WORK}/unpacked)
  ko_run("unpacking ${zip}" ${CMAKE_COMMAND} -E chdir ${KO_WORK}/unpacked ${CMAKE_COMMAND} -E tar xf ${zip})
  file(GLOB prefix LIST_DIRECTORIES true ${KO_WORK}/unpacked/device_dx11_mt-*-win64)
  message(STATUS "unpacked ${zip}")
else()
  set(prefix ${KO_WORK}/prefix)
  ko_run("cmake --install" ${CMAKE_COMMAND} --install ${KO_BUILD_DIR} --prefix ${prefix})
endif()

foreach(file bin/device_dx11_mt.dll bin/device_dx11_mt.dll.debug
             include/RenderDeviceDX.h include/RenderDeviceDXNames.h include/RenderDeviceDXHost.h
             include/RenderDeviceDXVersion.h
             lib/libdevice_dx11_mt.dll.a lib/device_dx11_mt.lib lib/device_dx11_mt.def
             lib/cmake/device_dx11_mt/device_dx11_mtConfig.cmake
             lib/cmake/device_dx11_mt/device_dx11_mtConfigVersion.cmake
             lib/cmake/device_dx11_mt/device_dx11_mtTargets.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the package lacks ${file}")
  endif()
endforeach()
message(STATUS "the package holds the DLL and its debug file, the headers, both import libraries, the .def "
               "and the config package")

ko_run("configuring the consumer" ${CMAKE_COMMAND} -S ${KO_SOURCE_DIR}/tests/package/consumer -B ${KO_WORK}/build
       -G Ninja -DCMAKE_TOOLCHAIN_FILE=${KO_TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
ko_run("building the consumer" ${CMAKE_COMMAND} --build ${KO_WORK}/build)

# A host ships the DLL next to its program.
file(COPY ${prefix}/bin/device_dx11_mt.dll DESTINATION ${KO_WORK}/build)
ko_run("running the consumer" ${KO_WINE} ${KO_WORK}/build/consumer.exe)
message(STATUS "${ko_output}")
foreach(line "consumer: CreateRenderDeviceDX returned a device" "consumer: DLL version [0-9]+\\.[0-9]+\\.[0-9]+, headers "
             "consumer: dynamic vertex buffer written" "consumer: done")
  if(NOT ko_output MATCHES "${line}")
    message(FATAL_ERROR "the consumer did not print \"${line}\"")
  endif()
endforeach()

# The MSVC-built host: no C runtime, so an import library of its one Windows
# function is made here with the toolchain's dlltool.
set(msvc ${KO_WORK}/msvc)
file(MAKE_DIRECTORY ${msvc})
file(WRITE ${msvc}/kernel32.def "LIBRARY KERNEL32.dll\nEXPORTS\n    ExitProcess\n    GetProcAddress\n")
ko_run("making kernel32.lib" ${KO_DLLTOOL} --machine i386:x86-64 --input-def ${msvc}/kernel32.def
       --dllname KERNEL32.dll --output-lib ${msvc}/kernel32.lib)
ko_run("configuring the MSVC-built host" ${CMAKE_COMMAND} -S ${KO_SOURCE_DIR}/tests/msvc/host -B ${msvc}/build -G Ninja
       -DCMAKE_TOOLCHAIN_FILE=${KO_SOURCE_DIR}/tests/msvc/clang-msvc-x86_64.cmake -DCMAKE_PREFIX_PATH=${prefix}
       -DCMAKE_BUILD_TYPE=Release -DKO_STANDIN=${KO_SOURCE_DIR}/tests/msvc/standin -DKO_KERNEL32=${msvc}/kernel32.lib)
if(NOT ko_output MATCHES "links [^\n]*/lib/device_dx11_mt\\.lib")
  message(FATAL_ERROR "the package did not give an MSVC host device_dx11_mt.lib:\n${ko_output}")
endif()
ko_run("building the MSVC-built host" ${CMAKE_COMMAND} --build ${msvc}/build)
file(COPY ${prefix}/bin/device_dx11_mt.dll DESTINATION ${msvc}/build)
execute_process(COMMAND ${KO_WINE} ${msvc}/build/msvc_host.exe RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the MSVC-built host failed with exit code ${result} (tests/msvc/MsvcHost.cpp names the step)")
endif()
message(STATUS "MSVC-built host: linked device_dx11_mt.lib, created, drove and destroyed a device")
