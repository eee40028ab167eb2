# The window tests' own cartridge, assembled at build time, and the window program with a scripted
# keyboard for SDL's dummy video driver (which has none).
find_program(CYC_CA65 ca65 REQUIRED)
find_program(CYC_LD65 ld65 REQUIRED)
set(CYC_PROBE_CART "${CMAKE_CURRENT_BINARY_DIR}/host/probe.nes")
add_custom_command(
  OUTPUT "${CYC_PROBE_CART}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/host"
  COMMAND "${CYC_CA65}" "${CMAKE_CURRENT_SOURCE_DIR}/host/probe.s" -o "${CMAKE_CURRENT_BINARY_DIR}/host/probe.o"
  COMMAND "${CYC_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/host/probe.cfg" "${CMAKE_CURRENT_BINARY_DIR}/host/probe.o"
          -o "${CYC_PROBE_CART}"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/host/probe.s" "${CMAKE_CURRENT_SOURCE_DIR}/host/probe.cfg"
  VERBATIM)
add_custom_target(window_probe_cart DEPENDS "${CYC_PROBE_CART}")

add_executable(stratovane_keyprobe "${CMAKE_SOURCE_DIR}/runner/cyc/main.cpp"
               "${CMAKE_CURRENT_SOURCE_DIR}/host/keyprobe_extras.cpp")
cyc_link(stratovane_keyprobe cyc_generated)

foreach(t window_dummy_test window_toast_test window_x11_test launcher_x11_test launcher_journey_x11_test
        launcher_binds_x11_test launcher_journey_x11_settings_test launcher_controller_x11_test)
  if(TARGET ${t})
    add_dependencies(${t} window_probe_cart stratovane_keyprobe)
    target_compile_definitions(${t} PRIVATE CYC_PROBE_CART="${CYC_PROBE_CART}"
                               CYC_KEYPROBE_PROGRAM="$<TARGET_FILE:stratovane_keyprobe>")
  endif()
endforeach()
