# Cross-compiles for Windows x86-64 with the posix-threads variant of mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${KO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${KO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests and the sample host run under Wine.
find_program(KO_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/bin NO_CMAKE_FIND_ROOT_PATH)
if(KO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KO_WINE64})
endif()
