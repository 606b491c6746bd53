# The installable package: `cpack` in the build folder makes a Debian
# package and a tarball of the installed tree (program, resources folder,
# .desktop entry, MIME type of saved orders, icon).
#
#   cmake --build build --target tessary-lumbrel-client && (cd build && cpack)
#   cpack                        both, into the build folder
#   cpack -G DEB | cpack -G TGZ  one of them
#
# The Debian package's Depends are the packages of the shared libraries the
# program links (dpkg-shlibdeps, from dpkg-dev; libqt6gui6 brings the
# platform plug-ins and JPEG/PNG) and the package of the further image
# formats (TIFF and others) that it loads at run time, which no link names.

# Installing and packaging take the program as it was built: they do not
# build the whole tree (tests, benchmarks) first. Build the program, then
# package it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(LUMBREL_RUNTIME_PLUGIN_PACKAGES "qt6-image-formats-plugins")

set(CPACK_PACKAGE_NAME ${LUMBREL_EXECUTABLE})
set(CPACK_PACKAGE_VENDOR "Vandrisk")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Prepare photo print orders and send them to the lab")
set(CPACK_PACKAGE_DESCRIPTION "Tessary Lumbrel Client is a desktop program for the customers of a photo lab:
pick images, assign the lab's services and prices, add instructions, greeting
cards, a ship-to address and payment, and send the order to the lab's FTP or
SFTP server with a confirmation mail.")
set(CPACK_PACKAGE_CONTACT "Tessary Lumbrel Client developers <${LUMBREL_DEVELOPER_EMAIL}>")
# The tarball's name is the one the lab's product page gives the Linux build.
set(CPACK_PACKAGE_FILE_NAME "TessaryLumbrelClient-${PROJECT_VERSION}-Linux64")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
# The Debian package installs below /usr; the tarball is a tree of its own
# (bin/, lib/, share/) that runs from wherever it is unpacked.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingPerGenerator.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${LUMBREL_RUNTIME_PLUGIN_PACKAGES}")
# The instruction fields check spelling with a Hunspell dictionary of the
# locale, else English; without any, nothing is checked.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${LUMBREL_LAB_HOST}/")

# What a Debian package carries beside the program: its copyright, its
# changelog and a manual page (the last two compressed, as Debian has them).
set(LUMBREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${LUMBREL_EXECUTABLE})
set(LUMBREL_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${LUMBREL_PACKAGING_OUT}/copyright @ONLY)
foreach(page IN ITEMS changelog ${LUMBREL_EXECUTABLE}.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.in ${LUMBREL_PACKAGING_OUT}/${page} @ONLY)
    execute_process(COMMAND gzip -9nc ${LUMBREL_PACKAGING_OUT}/${page}
                    OUTPUT_FILE ${LUMBREL_PACKAGING_OUT}/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${LUMBREL_PACKAGING_OUT}/copyright ${LUMBREL_PACKAGING_OUT}/changelog.gz
        DESTINATION ${LUMBREL_DOC_DIR})
install(FILES ${LUMBREL_PACKAGING_OUT}/${LUMBREL_EXECUTABLE}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
