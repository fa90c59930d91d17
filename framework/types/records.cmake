# The record library: the schema files under proto/, the record classes our protoc plugin
# (codegen/) writes for each of them into the build tree, and the table-driven record runtime.
# libprotobuf is linked only by the plugin (a host tool), the tests and the benchmarks.
include_guard(GLOBAL)
find_package(Protobuf REQUIRED)

set(_rec_dir ${CMAKE_CURRENT_LIST_DIR})
set(TYPES_RECORDS_GEN_DIR ${PROJECT_BINARY_DIR}/framework/types/records)
file(MAKE_DIRECTORY ${TYPES_RECORDS_GEN_DIR})

# The plugin is a build-time tool: built without the sanitizer and fuzzer instrumentation of the
# rest of the tree, so that running it under protoc stays quiet and quick.
add_executable(types_record_generator ${_rec_dir}/codegen/record_generator.cc)
set_property(TARGET types_record_generator PROPERTY COMPILE_OPTIONS -Wall -Wextra)
set_property(TARGET types_record_generator PROPERTY LINK_OPTIONS "")
target_link_libraries(types_record_generator PRIVATE protobuf::libprotoc protobuf::libprotobuf
                                                     ZLIB::ZLIB)

# Every schema file present, in the order of the names (the registration order). A file that
# protoc refuses is left out with a warning, so the others still build.
file(GLOB _rec_protos CONFIGURE_DEPENDS ${_rec_dir}/proto/*.proto)
list(SORT _rec_protos)
set(_rec_sources)
set(_rec_headers)
set(_rec_descs)
set(_rec_inc "")
set(_rec_all "")
foreach(proto IN LISTS _rec_protos)
  get_filename_component(base ${proto} NAME_WE)
  get_filename_component(name ${proto} NAME)
  execute_process(
    COMMAND ${Protobuf_PROTOC_EXECUTABLE} -I ${_rec_dir}/proto --descriptor_set_out=/dev/null ${name}
    WORKING_DIRECTORY ${_rec_dir}/proto RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(WARNING "records: protoc refuses ${name}, left out:\n${err}")
    continue()
  endif()
  set(h ${TYPES_RECORDS_GEN_DIR}/${base}.rec.h)
  set(cc ${TYPES_RECORDS_GEN_DIR}/${base}.rec.cc)
  set(desc ${TYPES_RECORDS_GEN_DIR}/${base}.desc)
  add_custom_command(
    OUTPUT ${h} ${cc}
    COMMAND ${Protobuf_PROTOC_EXECUTABLE} --plugin=protoc-gen-rec=$<TARGET_FILE:types_record_generator>
            --rec_out=${TYPES_RECORDS_GEN_DIR} -I ${_rec_dir}/proto ${name}
    DEPENDS ${_rec_protos} types_record_generator
    WORKING_DIRECTORY ${_rec_dir}/proto
    COMMENT "Generating the records of ${name}"
    VERBATIM)
  # The descriptor protoc itself gives for the file, which the tests compare with ours.
  add_custom_command(
    OUTPUT ${desc}
    COMMAND ${Protobuf_PROTOC_EXECUTABLE} -I ${_rec_dir}/proto --descriptor_set_out=${desc} ${name}
    DEPENDS ${_rec_protos}
    WORKING_DIRECTORY ${_rec_dir}/proto
    VERBATIM)
  list(APPEND _rec_sources ${cc})
  list(APPEND _rec_headers ${h})
  list(APPEND _rec_descs ${desc})
  string(APPEND _rec_inc "TYPES_SCHEMA_FILE(${base}, \"${name}\")\n")
  string(APPEND _rec_all "#include \"framework/types/records/${base}.rec.h\"\n")
endforeach()
set(TYPES_RECORDS_PROTOS ${_rec_protos})

file(CONFIGURE OUTPUT ${TYPES_RECORDS_GEN_DIR}/schema_files.inc
     CONTENT "// The schema files, in registration order. Written by records.cmake.\n${_rec_inc}")
file(CONFIGURE OUTPUT ${TYPES_RECORDS_GEN_DIR}/all_records.h
     CONTENT "// Every generated record header. Written by records.cmake.\n#pragma once\n${_rec_all}")

project_library(framework_types_records
  SOURCES
    ${_rec_dir}/message.cc
    ${_rec_dir}/wire_encode.cc
    ${_rec_dir}/wire_decode.cc
    ${_rec_dir}/merge.cc
    ${_rec_dir}/text_format.cc
    ${_rec_dir}/plain_json.cc
    ${_rec_dir}/registry.cc
    ${_rec_sources}
    ${_rec_headers}
  DEPS framework_common)

add_custom_target(framework_types_records_descs DEPENDS ${_rec_descs})

set(_rec_tests)
foreach(t IN ITEMS wire_test plain_json_test registry_test merge_test differential_test)
  if(EXISTS ${_rec_dir}/${t}.cc)
    list(APPEND _rec_tests ${_rec_dir}/${t}.cc)
  endif()
endforeach()
if(_rec_tests)
  project_test(framework_types_records_test
    SOURCES ${_rec_tests}
    DEPS framework_types_records protobuf::libprotobuf ZLIB::ZLIB)
  add_dependencies(framework_types_records_test framework_types_records_descs)
  target_compile_definitions(framework_types_records_test PRIVATE
    TYPES_RECORDS_DESC_DIR="${TYPES_RECORDS_GEN_DIR}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/proto/schema_tests.cmake OPTIONAL)
