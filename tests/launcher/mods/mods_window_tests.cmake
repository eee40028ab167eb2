# The Mods page's tests: the fake mod service, and the mods test host program (the NES host offers
# no mods) that mods_x11_test starts under Xvfb.
foreach(t mods_page_test mods_x11_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/launcher/support/fake_mods.cpp")
  endif()
endforeach()
add_executable(launcher_mods_host "${CMAKE_CURRENT_SOURCE_DIR}/launcher/mods/mods_host/mods_host_main.cpp"
               "${CMAKE_CURRENT_SOURCE_DIR}/launcher/support/fake_mods.cpp")
cyc_link(launcher_mods_host cyc_generated)
if(CYC_IPO)
  target_link_options(launcher_mods_host PRIVATE -fno-lto)
endif()
if(TARGET mods_x11_test)
  add_dependencies(mods_x11_test launcher_mods_host)
  target_compile_definitions(mods_x11_test PRIVATE CYC_MODS_HOST="$<TARGET_FILE:launcher_mods_host>")
endif()
