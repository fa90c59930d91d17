# Record operations kept beside the generated records (framework/types/records_extra.*), added to
# the record library. Included by schema_tests.cmake once the library exists.
include_guard(GLOBAL)
if(TARGET framework_types_records)
  target_sources(framework_types_records PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../records_extra.cc
    ${CMAKE_CURRENT_LIST_DIR}/../records_extra.h)
endif()
