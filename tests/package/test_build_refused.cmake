# A test build is neither installed nor packaged: `cmake --install` and `cpack` stop with the reason
# and leave nothing behind.
#   cmake -DBUILD_DIR=<test build> -DWORK=<empty folder> -P test_build_refused.cmake
unset(ENV{LUMIVANE_PACKAGE_TEST_BUILD})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

foreach(step install package)
  if(step STREQUAL "install")
    set(command ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix)
  else()
    set(command ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${WORK}/package)
  endif()
  execute_process(COMMAND ${command} WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE code OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  # CMake wraps long messages.
  string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
  string(FIND "${said}" "This is a test build (LUMIVANE_AUTOMATION=ON)" reason)
  file(GLOB_RECURSE left LIST_DIRECTORIES false ${WORK}/prefix/* ${WORK}/package/*.deb)
  if(code EQUAL 0 OR reason EQUAL -1 OR left)
    message(SEND_ERROR "${step}: exit ${code}, left ${left}\n${out}${err}")
  else()
    message(STATUS "${step} is refused")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
