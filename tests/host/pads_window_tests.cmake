# The controller and light-gun tests' own cartridge, assembled at build time from tests/host/padprobe.s.
set(CYC_PADPROBE_CART "${CMAKE_CURRENT_BINARY_DIR}/host/padprobe.nes")
add_custom_command(
  OUTPUT "${CYC_PADPROBE_CART}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/host"
  COMMAND "${CYC_CA65}" "${CMAKE_CURRENT_SOURCE_DIR}/host/padprobe.s" -o "${CMAKE_CURRENT_BINARY_DIR}/host/padprobe.o"
  COMMAND "${CYC_LD65}" -C "${CMAKE_CURRENT_SOURCE_DIR}/host/probe.cfg" "${CMAKE_CURRENT_BINARY_DIR}/host/padprobe.o"
          -o "${CYC_PADPROBE_CART}"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/host/padprobe.s" "${CMAKE_CURRENT_SOURCE_DIR}/host/probe.cfg"
  VERBATIM)
add_custom_target(window_padprobe_cart DEPENDS "${CYC_PADPROBE_CART}")
foreach(t pads_window_test zapper_x11_test taps_x11_test)
  if(TARGET ${t})
    add_dependencies(${t} window_padprobe_cart)
    target_compile_definitions(${t} PRIVATE CYC_PADPROBE_CART="${CYC_PADPROBE_CART}")
  endif()
endforeach()
