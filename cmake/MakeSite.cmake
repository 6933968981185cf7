# Makes the page's site in SITE from FILES (the page's own files, the icons, the core's
# module): each copied, then the service worker (SERVICE_WORKER, a template) told the list
# of files it keeps and a cache name that changes with their content, so that a new build
# replaces what the browser kept of the one before. Run with cmake -P by the valdrake_site
# target (src/web/CMakeLists.txt).
file(REMOVE_RECURSE "${SITE}")
file(MAKE_DIRECTORY "${SITE}")
string(REPLACE "|" ";" files "${FILES}")
set(names)
foreach(file IN LISTS files)
    file(COPY "${file}" DESTINATION "${SITE}")
    get_filename_component(name "${file}" NAME)
    list(APPEND names "${name}")
endforeach()
list(SORT names)
set(digests "")
set(list "'./'")
foreach(name IN LISTS names)
    file(SHA256 "${SITE}/${name}" digest)
    string(APPEND digests "${digest}")
    string(APPEND list ", './${name}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 SITE_VERSION)
set(SITE_FILES "${list}")
configure_file("${SERVICE_WORKER}" "${SITE}/sw.js" @ONLY)
