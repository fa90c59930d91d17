# The core types: package tables and start-up values, the fork registry and height-versioned
# values, the chain configuration object and the node configuration record.
set(_types_core_deps framework_common framework_common_log framework_types_chaincfg)
set(_types_core_record_sources)
set(_types_core_record_tests)
if(TARGET framework_types_records)
  list(APPEND _types_core_deps framework_types_records)
  set(_types_core_record_sources ${CMAKE_CURRENT_LIST_DIR}/log_types.cc)
  set(_types_core_record_tests ${CMAKE_CURRENT_LIST_DIR}/log_types_test.cc)
endif()

project_library(framework_types
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/config.cc
    ${CMAKE_CURRENT_LIST_DIR}/event_names.cc
    ${CMAKE_CURRENT_LIST_DIR}/forks.cc
    ${CMAKE_CURRENT_LIST_DIR}/mver.cc
    ${CMAKE_CURRENT_LIST_DIR}/node_config.cc
    ${CMAKE_CURRENT_LIST_DIR}/package.cc
    ${CMAKE_CURRENT_LIST_DIR}/tlog.cc
    ${CMAKE_CURRENT_LIST_DIR}/value.cc
    ${_types_core_record_sources}
  DEPS ${_types_core_deps})
if(TARGET framework_types_records)
  target_compile_definitions(framework_types PRIVATE TYPES_CORE_HAVE_RECORDS=1)
endif()

project_test(framework_types_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/config_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/forks_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/mver_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/node_config_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/package_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/value_test.cc
    ${_types_core_record_tests}
  DEPS framework_types)
