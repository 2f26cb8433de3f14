# Decompiles the Windows resources and checks what the program file will carry.
execute_process(COMMAND "${WINDRES}" --input "${RES}" --input-format=coff --output-format=rc
                OUTPUT_VARIABLE rc RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "windres could not read ${RES}")
endif()
string(REPLACE "." ", " numeric "${VERSION}")
foreach(expected
        "FILEVERSION ${numeric}, 0"
        "PRODUCTVERSION ${numeric}, 0"
        "VALUE \"CompanyName\", \"quillory\""
        "VALUE \"FileDescription\", \"quillory\""
        "VALUE \"ProductName\", \"quillory\""
        "VALUE \"FileVersion\", \"${VERSION}\""
        "VALUE \"ProductVersion\", \"${VERSION}\""
        # One icon group, id 32512, of six 32-bit images: 16, 24, 32, 48, 64 and 256 (written 0) pixels.
        "32512 14 /* RT_GROUP_ICON */"
        "Has 6 elements"
        "\"\\020\\020\\000\\000\", 1, 32,"
        "\"\\030\\030\\000\\000\", 1, 32,"
        "\"\\040\\040\\000\\000\", 1, 32,"
        "\"\\060\\060\\000\\000\", 1, 32,"
        "\"\\100\\100\\000\\000\", 1, 32,"
        "\"\\000\\000\\000\\000\", 1, 32,"
        # Icon images stored as PNG: their data begins with the PNG signature.
        "0x474e5089L"
        "1 24 /* RT_MANIFEST */"
        "Microsoft.Windows.Common-Controls\"\" version=\"\"6.0.0.0\"\"")
    string(FIND "${rc}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the resources lack: ${expected}")
    endif()
endforeach()
