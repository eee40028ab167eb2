# Test-only generated programs: a library named <test>_generated replaces the empty program for the
# test executable <test>.
add_library(native_test_generated STATIC ${CMAKE_CURRENT_SOURCE_DIR}/runtime/native/gen_test_program.cpp)
target_link_libraries(native_test_generated PUBLIC cyc_runtime)
add_library(state_test_generated STATIC ${CMAKE_CURRENT_SOURCE_DIR}/runtime/native/gen_test_program.cpp)
target_link_libraries(state_test_generated PUBLIC cyc_runtime)
add_library(ram_views_test_generated STATIC ${CMAKE_CURRENT_SOURCE_DIR}/runtime/native/gen_test_program.cpp)
target_link_libraries(ram_views_test_generated PUBLIC cyc_runtime)
target_compile_definitions(ram_views_test_generated PRIVATE GEN_TEST_RAM_VIEWS)
add_library(hooks_test_generated STATIC ${CMAKE_CURRENT_SOURCE_DIR}/runtime/native/gen_test_program.cpp)
target_link_libraries(hooks_test_generated PUBLIC cyc_runtime)
target_compile_definitions(hooks_test_generated PRIVATE GEN_TEST_HOOK_SITES)
