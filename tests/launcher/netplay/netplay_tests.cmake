# The netplay screens' tests and the window driver's (its hand-off): the fake lobby service linked
# into them, and a small host program over a descriptor that offers netplay (the NES host offers
# none), started under Xvfb by netplay_x11_test.
foreach(t netplay_screens_test netplay_x11_test window_driver_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/launcher/support/fake_netplay.cpp")
  endif()
endforeach()
add_executable(launcher_netplay_host "${CMAKE_CURRENT_SOURCE_DIR}/launcher/netplay/netplay_host/netplay_host_main.cpp"
                                     "${CMAKE_CURRENT_SOURCE_DIR}/launcher/support/fake_netplay.cpp")
target_include_directories(launcher_netplay_host PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/launcher/support")
cyc_link(launcher_netplay_host cyc_generated)
if(CYC_IPO)
  target_link_options(launcher_netplay_host PRIVATE -fno-lto)
endif()
if(TARGET netplay_x11_test)
  add_dependencies(netplay_x11_test launcher_netplay_host)
  target_compile_definitions(netplay_x11_test PRIVATE CYC_NETPLAY_HOST="$<TARGET_FILE:launcher_netplay_host>")
endif()
