# Executor names and storage keys, receipt decoding, the executor-type and log-type registries and
# PBToJSON: added to framework_types when the records are built.
if(TARGET framework_types_records)
  target_sources(framework_types PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/exec_name.cc
    ${CMAKE_CURRENT_LIST_DIR}/exec_type.cc
    ${CMAKE_CURRENT_LIST_DIR}/keys.cc
    ${CMAKE_CURRENT_LIST_DIR}/log_type.cc
    ${CMAKE_CURRENT_LIST_DIR}/receipt.cc)
  target_link_libraries(framework_types PUBLIC framework_types_msgjson framework_common_crypto)

  project_test(framework_types_core2_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/exec_name_test.cc
      ${CMAKE_CURRENT_LIST_DIR}/keys_test.cc
      ${CMAKE_CURRENT_LIST_DIR}/receipt_test.cc
      ${CMAKE_CURRENT_LIST_DIR}/log_type_test.cc
    DEPS framework_types)
endif()
