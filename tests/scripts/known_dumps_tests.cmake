# The known-dumps table: the derivation script's own tests, the check that the checked-in rows are
# what the public data gives (skipped when the data is absent), and the data's path for the sweep
# of the loader over the data's dumps.
set(CYC_KNOWN_DUMPS_TSV "${CMAKE_SOURCE_DIR}/../shared/data/known-dumps.tsv" CACHE FILEPATH
    "Public facts about known dumps, from which scripts/known_dumps.py derives the table")
find_package(Python3 COMPONENTS Interpreter REQUIRED)
if(NOT CYC_TEST_SET STREQUAL "release")
  add_test(NAME known_dumps_script COMMAND "${Python3_EXECUTABLE}" -m unittest known_dumps_test
           WORKING_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}")
  add_test(NAME known_dumps_rows_current
           COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/scripts/known_dumps.py"
                   --check "${CMAKE_SOURCE_DIR}/runner/cyc/hw/cart/known_dumps_rows.inc" "${CYC_KNOWN_DUMPS_TSV}")
  set_tests_properties(known_dumps_rows_current PROPERTIES SKIP_RETURN_CODE 77)
endif()
if(TARGET known_dumps_data_test)
  target_compile_definitions(known_dumps_data_test PRIVATE CYC_KNOWN_DUMPS_TSV="${CYC_KNOWN_DUMPS_TSV}")
endif()
