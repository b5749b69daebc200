# Generates the application configuration and the permission tables from config/ into C++.
set(CONFIG_CPP ${GENERATED_DIR}/app_config_data.cpp)
file(GLOB CONFIG_INPUTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/config/*.json
  ${PROJECT_SOURCE_DIR}/config/capabilities/*.json ${PROJECT_SOURCE_DIR}/config/permissions/*.json
  ${PROJECT_SOURCE_DIR}/config/icons/*)
add_custom_command(
  OUTPUT ${CONFIG_CPP}
  COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/tools/gen_config.mjs ${PROJECT_SOURCE_DIR}/config ${CONFIG_CPP}
  DEPENDS ${CONFIG_INPUTS} ${PROJECT_SOURCE_DIR}/tools/gen_config.mjs ${PROJECT_SOURCE_DIR}/tools/permissions.mjs
    ${PROJECT_SOURCE_DIR}/tools/web_policy.mjs
  COMMENT "Generating the application configuration"
  VERBATIM)
add_custom_target(app_config_generated DEPENDS ${CONFIG_CPP})
