# SPDX-License-Identifier: Apache-2.0
# `cpack` in a build folder: waypatch_VERSION_ARCH.deb with the window, the command, the desktop
# entry, icons, metainfo, man pages and the udev rule. The simulator stays out (it is installed only
# on request, see Install.cmake). scripts/package.sh configures a Release build for it.
set(WAYPATCH_MAINTAINER "The Waypatch developers <waypatch@example.org>" CACHE STRING "The package's maintainer")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME waypatch)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Waypatch developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upgrade tool for GPS driving-safety warning devices")
set(CPACK_PACKAGE_DESCRIPTION "Waypatch brings a GPS driving-safety warning device up to date over a serial
cable: it finds the device on the serial ports, compares versions and sends
the program data and the GPS data, each block acknowledged by the device.
.
The package holds the window, the command waypatch-cli (the same upgrade
without a display, a list of the serial ports and a diagnosis of what keeps
a port from being opened), and a udev rule that gives the logged-in user the
common USB-serial adapters (FTDI, CH340/CH341, CP210x, PL2303) and keeps
ModemManager away from them.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WAYPATCH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 libraries the programs link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Qt loads its platform plugin at run time, so no linked library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")

include(CPack)
