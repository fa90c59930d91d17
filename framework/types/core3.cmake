# Transactions, transaction groups, blocks with the parallel signature check, and the
# whole-process start-up of the framework library: added to framework_types.
target_sources(framework_types PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/block.cc
  ${CMAKE_CURRENT_LIST_DIR}/hash_encode.cc
  ${CMAKE_CURRENT_LIST_DIR}/json_indent.cc
  ${CMAKE_CURRENT_LIST_DIR}/parallel_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/startup.cc
  ${CMAKE_CURRENT_LIST_DIR}/transaction.cc
  ${CMAKE_CURRENT_LIST_DIR}/tx_group.cc)
target_link_libraries(framework_types PUBLIC
  framework_common_address framework_common_crypto framework_system_crypto_init
  framework_types_msgjson Threads::Threads)

project_test(framework_types_core3_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/block_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/parallel_check_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/transaction_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tx_group_test.cc
  DEPS framework_types)

# The start-up outcomes are checked in a process of their own, where no test has added to the
# registries.
project_test(framework_types_startup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_test.cc
  DEPS framework_types)
