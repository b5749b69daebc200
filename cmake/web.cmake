# Builds the web application with npm + Vite whenever its sources change, then embeds web/dist
# into generated C++ (Brotli-compressed files and script hash sources, and the scripts the host
# injects into its pages as string constants).
set(WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GENERATED_DIR})

# A prebuilt dist (for example from a faster local build) skips npm entirely; the page scripts
# are then taken from the dist-page-scripts folder beside it unless another is named.
set(LUMIVANE_PREBUILT_WEB_DIST "" CACHE PATH "Embed this folder instead of building web/")
set(LUMIVANE_PREBUILT_PAGE_SCRIPTS "" CACHE PATH "With a prebuilt dist: the built page scripts")

if(LUMIVANE_PREBUILT_WEB_DIST)
  set(WEB_DIST ${LUMIVANE_PREBUILT_WEB_DIST})
  if(LUMIVANE_PREBUILT_PAGE_SCRIPTS)
    set(PAGE_SCRIPTS_DIST ${LUMIVANE_PREBUILT_PAGE_SCRIPTS})
  else()
    string(REGEX REPLACE "/+$" "" PAGE_SCRIPTS_DIST "${WEB_DIST}")
    cmake_path(GET PAGE_SCRIPTS_DIST PARENT_PATH PAGE_SCRIPTS_DIST)
    set(PAGE_SCRIPTS_DIST ${PAGE_SCRIPTS_DIST}/dist-page-scripts)
  endif()
  file(GLOB_RECURSE WEB_DIST_INPUTS CONFIGURE_DEPENDS ${WEB_DIST}/* ${PAGE_SCRIPTS_DIST}/*)
else()
  set(WEB_DIST ${WEB_DIR}/dist)
  set(PAGE_SCRIPTS_DIST ${WEB_DIR}/dist-page-scripts)
  file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS
    ${WEB_DIR}/*.ts ${WEB_DIR}/*.tsx ${WEB_DIR}/*.css ${WEB_DIR}/*.html ${WEB_DIR}/*.json
    ${WEB_DIR}/*.js ${WEB_DIR}/*.mjs ${WEB_DIR}/public/*)
  list(FILTER WEB_SOURCES EXCLUDE REGEX "/(node_modules|dist|dist-page-scripts)/")

  set(WEB_NPM_STAMP ${PROJECT_BINARY_DIR}/web-npm.stamp)
  set(WEB_BUILD_STAMP ${PROJECT_BINARY_DIR}/web-build.stamp)
  add_custom_command(
    OUTPUT ${WEB_NPM_STAMP}
    COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${WEB_NPM_STAMP}
    DEPENDS ${WEB_DIR}/package.json ${WEB_DIR}/package-lock.json
    WORKING_DIRECTORY ${WEB_DIR}
    COMMENT "Installing the web application's packages"
    VERBATIM)
  add_custom_command(
    OUTPUT ${WEB_BUILD_STAMP}
    COMMAND ${NPM} run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch ${WEB_BUILD_STAMP}
    DEPENDS ${WEB_NPM_STAMP} ${WEB_SOURCES}
    WORKING_DIRECTORY ${WEB_DIR}
    COMMENT "Building the web application"
    VERBATIM)
  set(WEB_DIST_INPUTS ${WEB_BUILD_STAMP})
endif()

set(WEB_ASSETS_CPP ${GENERATED_DIR}/web_assets_data.cpp)
set(PAGE_SCRIPTS_CPP ${GENERATED_DIR}/page_scripts_data.cpp)
add_custom_command(
  OUTPUT ${WEB_ASSETS_CPP} ${PAGE_SCRIPTS_CPP}
  COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/tools/embed_assets.mjs ${WEB_DIST} ${WEB_ASSETS_CPP} ${PAGE_SCRIPTS_DIST}
    ${PAGE_SCRIPTS_CPP}
  DEPENDS ${WEB_DIST_INPUTS} ${PROJECT_SOURCE_DIR}/tools/embed_assets.mjs ${PROJECT_SOURCE_DIR}/tools/web_policy.mjs
  COMMENT "Embedding the web application"
  VERBATIM)
add_custom_target(web_assets_generated DEPENDS ${WEB_ASSETS_CPP} ${PAGE_SCRIPTS_CPP})
