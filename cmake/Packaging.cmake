# Installing (cmake --install) and the Debian package (cpack in the build folder).
install(TARGETS tavimo tavimo-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tavimo-video tavimo-jpegxl tavimo-pictures tavimo-archive LIBRARY DESTINATION ${TAVIMO_MODULE_SUBDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavimo)
set(CPACK_PACKAGE_VENDOR "Tavimo")
set(CPACK_PACKAGE_CONTACT "Tavimo developers <tavimo@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop viewer for DICOM medical images")
# The extended description, in lines of at most 80 characters as Debian's policy asks.
set(CPACK_PACKAGE_DESCRIPTION "Browse folders, pick a DICOM file and read it in a 512 x 512 viewport
with window presets, level and width sliders, zoom and pan. Includes
tavimo-render, which renders DICOM files to PNG or raw samples from the
command line, in batches.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Dependencies come from the libraries the programs link, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The folder tree's captions are Chinese; without a CJK font they show as boxes. The small
# WenQuanYi Micro Hei draws them; Noto CJK (a far larger download) does too.
# tavimo-render writes TIFF through Qt's TIFF plugin, which no program links; without it a TIFF
# output is refused with the package's name.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wqy-microhei | fonts-noto-cjk, qt6-image-formats-plugins")
include(CPack)
