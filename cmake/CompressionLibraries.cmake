# zlib for gzip and RZIP version 1; Zstandard for RZIP version 2. A Windows
# cross-build links zlib statically (Debian's libz-mingw-w64-dev); Debian has no
# Zstandard for MinGW, so there RZIP version 2 states are refused with a clear message.
if(CMAKE_CROSSCOMPILING)
    set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

set(VALDRAKE_HAVE_ZSTD OFF)
if(NOT CMAKE_CROSSCOMPILING)
    # Required on Linux, where install-deps.sh provides it; elsewhere used if found.
    if(UNIX)
        set(_zstd_required REQUIRED)
    endif()
    find_package(PkgConfig ${_zstd_required})
    if(PKG_CONFIG_FOUND)
        pkg_check_modules(ZSTD ${_zstd_required} IMPORTED_TARGET libzstd)
    endif()
    if(ZSTD_FOUND)
        set(VALDRAKE_HAVE_ZSTD ON)
    endif()
endif()
if(NOT VALDRAKE_HAVE_ZSTD)
    message(STATUS "No Zstandard: RZIP version 2 states will be refused")
endif()

# What links zlib and Zstandard: the shared libraries, or, for a program whose
# VALDRAKE_STATIC_LINK property is set, Debian's static archives (the command-line tool
# is linked fully statically, so that it starts as fast as a C program).
find_library(VALDRAKE_ZLIB_STATIC NAMES libz.a)
if(VALDRAKE_HAVE_ZSTD)
    find_library(VALDRAKE_ZSTD_STATIC NAMES libzstd.a)
endif()
set(_static $<BOOL:$<TARGET_PROPERTY:VALDRAKE_STATIC_LINK>>)
add_library(valdrake_compression INTERFACE)
target_link_libraries(valdrake_compression INTERFACE
    $<$<NOT:${_static}>:ZLIB::ZLIB> $<${_static}:${VALDRAKE_ZLIB_STATIC}>)
if(VALDRAKE_HAVE_ZSTD)
    target_link_libraries(valdrake_compression INTERFACE
        $<$<NOT:${_static}>:PkgConfig::ZSTD> $<${_static}:${VALDRAKE_ZSTD_STATIC}>)
    target_compile_definitions(valdrake_compression INTERFACE VALDRAKE_HAVE_ZSTD)
endif()
