# The setup wizard's window test: a small host program over the setup test descriptor (the NES host
# offers no setup flow), started under Xvfb by setup_wizard_x11_test.
add_executable(launcher_setup_host "${CMAKE_CURRENT_SOURCE_DIR}/launcher/screens/setup_host/setup_host_main.cpp")
cyc_link(launcher_setup_host cyc_generated)
if(CYC_IPO)
  target_link_options(launcher_setup_host PRIVATE -fno-lto)
endif()
if(TARGET setup_wizard_x11_test)
  add_dependencies(setup_wizard_x11_test launcher_setup_host)
  target_compile_definitions(setup_wizard_x11_test PRIVATE CYC_SETUP_HOST="$<TARGET_FILE:launcher_setup_host>")
endif()
