# The Debian package of the program, from the install rules: `cpack -G DEB` in the build folder.
# Dependencies come from the binary (dpkg-shlibdeps); removing the package leaves the user's
# data folder and credentials alone, as nothing of them is in it.
set(gen "${QUILLORY_GENERATED_DIR}")
configure_file("${PROJECT_SOURCE_DIR}/config/linux/com.quillory.desktop.metainfo.xml.in"
               "${gen}/linux/${QUILLORY_IDENTIFIER}.metainfo.xml" @ONLY)
install(FILES "${gen}/linux/${QUILLORY_IDENTIFIER}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# A native package: its change log is changelog.gz; the manual page is gzipped too.
configure_file("${PROJECT_SOURCE_DIR}/config/linux/changelog" "${gen}/linux/changelog" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/config/linux/quillory.1" "${gen}/linux/quillory.1" @ONLY)
find_program(GZIP gzip REQUIRED)
foreach(file changelog quillory.1)
    add_custom_command(OUTPUT "${gen}/linux/${file}.gz"
        COMMAND ${GZIP} -9 -n -c "${gen}/linux/${file}" > "${gen}/linux/${file}.gz"
        DEPENDS "${gen}/linux/${file}" VERBATIM)
endforeach()
add_custom_target(quillory_debian_docs ALL DEPENDS "${gen}/linux/changelog.gz" "${gen}/linux/quillory.1.gz")
install(FILES "${PROJECT_SOURCE_DIR}/config/linux/copyright" "${gen}/linux/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/quillory")
install(FILES "${gen}/linux/quillory.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VERSION "${QUILLORY_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vocabulary trainer that reminds you of words on your desktop")
set(CPACK_PACKAGE_DESCRIPTION "Quillory keeps a word book of words, meanings and topics. While reminders are
on, it shows one word of the chosen topics as a desktop notification at the
interval you set, and lives in the notification area the rest of the time.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillory <dev@quillory.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillory.app")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Spoken words: Qt finds its speech engine as a plugin, which no library links, so shlibdeps
# cannot see it; the speech service itself is the user's choice.
# libzip is loaded when a deck is first read, which the shared-library scan does not see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-speech-speechd-plugin, libzip4")
# Fonts that cover every language the program speaks: Arabic, and Chinese, Japanese and Korean.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher, fonts-noto-core, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
