# Checks of the thirteen schema files that do not go through our record runtime: protoc compiles
# the files into one descriptor set, and a GoogleTest binary linking libprotobuf reads it back and
# compares it with the record layouts the types package promises (message order, field numbers,
# types, labels, JSON names, oneofs, the map entry and the two services).
#
# Included by framework/types/records.cmake; safe to include more than once.
include_guard(GLOBAL)

find_package(Protobuf REQUIRED)

set(TYPES_SCHEMA_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TYPES_SCHEMA_FILES
  account.proto
  blockchain.proto
  common.proto
  db.proto
  executor.proto
  p2p.proto
  p2pnext.proto
  pbft.proto
  push_tx_receipt.proto
  rpc.proto
  statistic.proto
  transaction.proto
  wallet.proto
)
list(TRANSFORM TYPES_SCHEMA_FILES PREPEND ${TYPES_SCHEMA_DIR}/ OUTPUT_VARIABLE _types_schema_paths)

set(TYPES_SCHEMA_SET ${CMAKE_CURRENT_BINARY_DIR}/types_schema_set.pb)
add_custom_command(
  OUTPUT ${TYPES_SCHEMA_SET}
  COMMAND protobuf::protoc -I ${TYPES_SCHEMA_DIR} --include_imports
          --descriptor_set_out=${TYPES_SCHEMA_SET} ${TYPES_SCHEMA_FILES}
  DEPENDS ${_types_schema_paths}
  WORKING_DIRECTORY ${TYPES_SCHEMA_DIR}
  COMMENT "Compiling the types schema files into a descriptor set"
  VERBATIM)
add_custom_target(framework_types_schema_set DEPENDS ${TYPES_SCHEMA_SET})

project_test(framework_types_schema_test
  SOURCES ${TYPES_SCHEMA_DIR}/schema_test.cc
  DEPS protobuf::libprotobuf)
add_dependencies(framework_types_schema_test framework_types_schema_set)
target_compile_definitions(framework_types_schema_test PRIVATE
  TYPES_SCHEMA_SET_PATH="${TYPES_SCHEMA_SET}")

# The same schema seen through our generated records and runtime (records.cmake defines the
# library before including this file).
include(${CMAKE_CURRENT_LIST_DIR}/extra_sources.cmake)
if(TARGET framework_types_records)
  project_test(framework_types_schema_records_test
    SOURCES ${TYPES_SCHEMA_DIR}/schema_records_test.cc
    DEPS framework_types_records protobuf::libprotobuf ZLIB::ZLIB)
  add_dependencies(framework_types_schema_records_test framework_types_schema_set)
  target_compile_definitions(framework_types_schema_records_test PRIVATE
    TYPES_SCHEMA_SET_PATH="${TYPES_SCHEMA_SET}")
endif()
