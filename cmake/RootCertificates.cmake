# Compiles the public root certificates into the program: Debian's copy of the Mozilla set
# (package ca-certificates), plus one extra CA when a test build names it. The system's
# certificate store is never read at run time.
set(QUILLORY_EXTRA_CA_FILE "" CACHE FILEPATH "PEM file of one extra trusted CA, for test builds")
set(QUILLORY_MOZILLA_ROOTS_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH "Folder of the Mozilla root certificates")

function(quillory_generate_root_certificates output)
    file(GLOB roots "${QUILLORY_MOZILLA_ROOTS_DIR}/*.crt")
    if(NOT roots)
        message(FATAL_ERROR "no root certificates in ${QUILLORY_MOZILLA_ROOTS_DIR}: install ca-certificates")
    endif()
    list(SORT roots)
    set(pem "")
    foreach(root IN LISTS roots ITEMS ${QUILLORY_EXTRA_CA_FILE})
        if(root)
            file(READ "${root}" text)
            string(APPEND pem "${text}\n")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${root}")
        endif()
    endforeach()
    file(WRITE "${output}.pem" "${pem}")
    file(READ "${output}.pem" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(WRITE "${output}"
        "// Generated at configure time from the Mozilla root certificates; do not edit.\n"
        "#include \"api/api_client.hpp\"\n\n"
        "namespace quillory::api {\nnamespace {\nconstexpr char roots[] = {${bytes}};\n}  // namespace\n\n"
        "std::string_view builtin_root_certificates() { return {roots, sizeof roots}; }\n\n"
        "}  // namespace quillory::api\n")
endfunction()
