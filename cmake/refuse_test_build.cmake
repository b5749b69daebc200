# Run when a test build (-DLUMIVANE_AUTOMATION=ON) is installed or packaged, before anything is
# copied. Such a build can be driven over WebDriver and lets its environment choose the updater's
# server, key and certificate, so it is never installed or shipped. The test of the Debian package
# installs one on purpose (LUMIVANE_PACKAGE_TEST_BUILD=1), to point it at a local release server.
if(NOT "$ENV{LUMIVANE_PACKAGE_TEST_BUILD}" STREQUAL "1")
  message(FATAL_ERROR "This is a test build (LUMIVANE_AUTOMATION=ON): it can be driven over WebDriver "
    "and its environment can choose the updater's server and key, so it is never installed or packaged. "
    "Configure the build with -DLUMIVANE_AUTOMATION=OFF and build it again.")
endif()
