# An MSVC toolchain without MSVC: clang++ for the MSVC ABI, linked by
# lld-link. No MSVC runtime or Windows SDK is here, so nothing is linked by
# default and the compiler checks stop at compiling.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER lld-link)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "No Windows SDK libraries here" FORCE)
