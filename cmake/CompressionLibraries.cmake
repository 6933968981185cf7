# zlib for gzip and RZIP version 1; Zstandard for RZIP version 2. A Windows
# cross-build links zlib statically (Debian's libz-mingw-w64-dev); Debian has no
# Zstandard for MinGW, so there RZIP version 2 states are refused with a clear message.
if(CMAKE_CROSSCOMPILING)
    set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

set(VALDRAKE_HAVE_ZSTD OFF)
if(NOT CMAKE_CROSSCOMPILING)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
    set(VALDRAKE_HAVE_ZSTD ON)
else()
    message(STATUS "Cross-building: RZIP version 2 (Zstandard) states will be refused")
endif()
