# The Debian package of the program: `cpack` in a build folder makes merovox_<version>_<arch>.deb from the
# install rules. Its dependencies on shared libraries are computed (dpkg-shlibdeps); what the program loads
# at run time without linking it (QML modules, Qt's platform and SQL plugins, GStreamer's plugins for calls)
# is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME merovox)
set(CPACK_PACKAGE_VENDOR Merovox)
set(CPACK_PACKAGE_CONTACT "Merovox developers <dev@merovox.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Softphone for your company's hosted phone service")
set(CPACK_PACKAGE_DESCRIPTION "Merovox signs you in to your company's hosted phone service and makes and takes
audio calls from your desktop, with the company address book, a call history, call transfer, do not disturb
and links (sip:, tel:, callto:) that dial.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-controls, \
qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtqml-workerscript, \
qml6-module-qtquick-shapes, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, \
qt6-qpa-plugins, libqt6sql6-sqlite, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, \
gstreamer1.0-plugins-bad, gstreamer1.0-nice")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
