# Builds the program as a release is built (scripts/run.sh, docs/updates.md), in a tree of its own,
# and checks that it holds none of the names through which a test build's environment sets the
# updater. The test build's program must hold them, or the search would find nothing anywhere.
#   cmake -DSOURCE_DIR=... -DRELEASE_DIR=... -DWEB_DIST=... -DPAGE_SCRIPTS=... -DTEST_PROGRAM=...
#     -DGENERATOR=... -DCOMPILER=... [-DLAUNCHER=...] -P release_binary_test.cmake
set(NAMES_PATTERN "LUMIVANE_TEST_UPDATER_[A-Z_]*")

set(options -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=Release -DLUMIVANE_AUTOMATION=OFF
  -DLUMIVANE_TESTS=OFF -DLUMIVANE_PREBUILT_WEB_DIST=${WEB_DIST} -DLUMIVANE_PREBUILT_PAGE_SCRIPTS=${PAGE_SCRIPTS})
if(LAUNCHER)
  list(APPEND options -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${RELEASE_DIR} -G ${GENERATOR} ${options}
  RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the release build does not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${RELEASE_DIR} --target lumivane RESULT_VARIABLE code
  OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the release build fails:\n${out}")
endif()

file(STRINGS ${TEST_PROGRAM} in_test_build REGEX "${NAMES_PATTERN}")
if(NOT in_test_build)
  message(FATAL_ERROR "the test build's program holds none of the names: the search finds nothing")
endif()
file(STRINGS ${RELEASE_DIR}/src/lumivane in_release REGEX "${NAMES_PATTERN}")
if(in_release)
  message(FATAL_ERROR "the release program holds test settings: ${in_release}")
endif()
message(STATUS "the release program holds none of the test build's updater settings")
