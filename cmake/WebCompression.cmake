# zlib and Zstandard for the browser build, compiled by Emscripten from Debian's own
# source packages, which scripts/install-deps.sh --web unpacks into build/web/sources/
# (Emscripten's ports would fetch them from elsewhere). Only what the states need: zlib's
# deflate and inflate, Zstandard's one-thread compression and decompression.
set(VALDRAKE_WEB_SOURCES "${PROJECT_SOURCE_DIR}/build/web/sources" CACHE PATH
    "Where the Debian sources of zlib and Zstandard are unpacked")

file(GLOB _zlib_dir LIST_DIRECTORIES true "${VALDRAKE_WEB_SOURCES}/zlib-*")
file(GLOB _zstd_dir LIST_DIRECTORIES true "${VALDRAKE_WEB_SOURCES}/libzstd-*")
list(FILTER _zlib_dir INCLUDE REGEX "/zlib-[^/]*$")
list(FILTER _zstd_dir INCLUDE REGEX "/libzstd-[^/]*$")
if(NOT EXISTS "${_zlib_dir}/zlib.h" OR NOT EXISTS "${_zstd_dir}/lib/zstd.h")
    message(FATAL_ERROR "No zlib and Zstandard sources in ${VALDRAKE_WEB_SOURCES}: "
                        "run scripts/install-deps.sh --web")
endif()
message(STATUS "zlib from ${_zlib_dir}, Zstandard from ${_zstd_dir}")

add_library(valdrake_web_zlib STATIC)
foreach(_file adler32 compress crc32 deflate inffast inflate inftrees trees uncompr zutil)
    target_sources(valdrake_web_zlib PRIVATE "${_zlib_dir}/${_file}.c")
endforeach()
target_include_directories(valdrake_web_zlib SYSTEM PUBLIC "${_zlib_dir}")
target_compile_definitions(valdrake_web_zlib PRIVATE HAVE_UNISTD_H)

file(GLOB _zstd_sources
    "${_zstd_dir}/lib/common/*.c" "${_zstd_dir}/lib/compress/*.c"
    "${_zstd_dir}/lib/decompress/*.c")
add_library(valdrake_web_zstd STATIC ${_zstd_sources})
target_include_directories(valdrake_web_zstd SYSTEM PUBLIC "${_zstd_dir}/lib")
# No assembly (x86-64 only) and no threads. The page's core is fetched and compiled on
# every first visit, so Zstandard is built for size (its own "minify" switches): one
# Huffman and one sequence decoder instead of two each, no forced inlining, no error
# texts (the core words its own). The bytes it writes and reads are the same.
target_compile_definitions(valdrake_web_zstd PRIVATE ZSTD_DISABLE_ASM HUF_FORCE_DECOMPRESS_X1
    ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT ZSTD_NO_INLINE ZSTD_STRIP_ERROR_STRINGS)

set(VALDRAKE_HAVE_ZSTD ON)
add_library(valdrake_compression INTERFACE)
target_link_libraries(valdrake_compression INTERFACE valdrake_web_zlib valdrake_web_zstd)
target_compile_definitions(valdrake_compression INTERFACE VALDRAKE_HAVE_ZSTD)
