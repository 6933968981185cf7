# Shared by the MinGW-w64 toolchain files: Debian's cross compilers with the posix
# threads model, linked statically so that the programs need no MinGW runtime DLLs.
# The including file sets CMAKE_SYSTEM_PROCESSOR and VALDRAKE_MINGW_TRIPLET.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VALDRAKE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VALDRAKE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VALDRAKE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VALDRAKE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
