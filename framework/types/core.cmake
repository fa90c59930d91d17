# The core types: package tables and start-up values, the fork registry and height-versioned
# values, the chain configuration object and the node configuration record.
project_library(framework_types
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/config.cc
    ${CMAKE_CURRENT_LIST_DIR}/event_names.cc
    ${CMAKE_CURRENT_LIST_DIR}/forks.cc
    ${CMAKE_CURRENT_LIST_DIR}/log_types.cc
    ${CMAKE_CURRENT_LIST_DIR}/mver.cc
    ${CMAKE_CURRENT_LIST_DIR}/node_config.cc
    ${CMAKE_CURRENT_LIST_DIR}/package.cc
    ${CMAKE_CURRENT_LIST_DIR}/tlog.cc
    ${CMAKE_CURRENT_LIST_DIR}/value.cc
  DEPS framework_common framework_common_log framework_types_chaincfg framework_types_records)

project_test(framework_types_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/config_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/forks_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/log_types_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/mver_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/node_config_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/package_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/value_test.cc
  DEPS framework_types)

# Names, keys, receipts and the executor-type and log-type registries (core2.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/core2.cmake OPTIONAL)

# Transactions, groups, blocks and the whole-process start-up (core3.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/core3.cmake)
