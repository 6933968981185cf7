# CLI11 and nlohmann-json are header-only. In a native build they come from their CMake
# packages. In a cross-build the packages' include folder is the build machine's
# /usr/include, which must not be searched before the target's own C library headers,
# so only the two libraries' header folders are offered, through a folder of links.
if(NOT CMAKE_CROSSCOMPILING)
    find_package(CLI11 CONFIG REQUIRED)
    find_package(nlohmann_json CONFIG REQUIRED)
    return()
endif()

set(_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_headers})
foreach(_folder CLI nlohmann)
    if(NOT EXISTS /usr/include/${_folder})
        message(FATAL_ERROR "/usr/include/${_folder} is missing: run scripts/install-deps.sh")
    endif()
    file(CREATE_LINK /usr/include/${_folder} ${_headers}/${_folder} SYMBOLIC)
endforeach()

add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${_headers})
