# The Debian package (make package): what the build installs, under /usr, with the run-time
# dependencies the binaries need (dpkg-shlibdeps) and those they load or use without linking.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmor)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvane <velmor@korvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spreadsheet with pages of grids and 3-D formulas")
set(CPACK_PACKAGE_DESCRIPTION "VELMOR is a spreadsheet with a third dimension: every book holds a fixed
number of pages, each a grid of cells, and formulas read cells and ranges
across pages. It reads and writes its own .vlb books, delimited text, and
the .xlsx and .ods books of other spreadsheets; velmor-cli is the same
engine without a window, for scripts and conversions.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libzip is loaded when a workbook is first read or written, so shlibdeps cannot see it; the
# Japanese font and Qt's translations are what the window's texts need.
string(REGEX REPLACE "^libzip\\.so\\.([0-9]+)$" "libzip\\1" velmor_libzip_package "${VELMOR_LIBZIP_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${velmor_libzip_package}, fonts-ipafont-gothic, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")

# What Debian wants beside the files: the copyright and the changelog, compressed (named as a native package names it).
set(velmor_package_doc ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${velmor_package_doc})
add_custom_command(OUTPUT ${velmor_package_doc}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${velmor_package_doc}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(velmor_package_changelog ALL DEPENDS ${velmor_package_doc}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${velmor_package_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
