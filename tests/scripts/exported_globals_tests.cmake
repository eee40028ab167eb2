# Each library's exported mutable data against its list (tests/scripts/exported_globals/): a new
# exported variable fails until it becomes a file static, joins its owner's record or is listed.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(lib cyc_base cyc_hw cyc_runtime cyc_ui cyc_host cyc_launcher cyc_bridge)
  set(list "${CMAKE_CURRENT_LIST_DIR}/exported_globals/${lib}.txt")
  add_test(NAME exported_globals_${lib}
           COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/exported_globals.py" "$<TARGET_FILE:${lib}>"
                   --check "${list}")
endforeach()
