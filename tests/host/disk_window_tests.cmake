# The window's disk-control tests run the program on the project's test BIOS and drive it with the
# project's Python client.
find_package(Python3 COMPONENTS Interpreter)
if(TARGET disk_window_test)
  target_compile_definitions(disk_window_test PRIVATE CYC_PYTHON="${Python3_EXECUTABLE}")
endif()
