# The control-server tests run the window on the window tests' own cartridge and drive it with the
# project's Python client.
find_package(Python3 COMPONENTS Interpreter)
if(TARGET tcp_window_test)
  add_dependencies(tcp_window_test window_probe_cart)
  target_compile_definitions(tcp_window_test PRIVATE CYC_PROBE_CART="${CYC_PROBE_CART}"
                             CYC_PYTHON="${Python3_EXECUTABLE}")
endif()
