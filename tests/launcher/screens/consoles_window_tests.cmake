# The other consoles' window test runs the launcher in its own process: the launcher looks for its
# pictures and fonts beside the running program, so the build's assets are linked beside the test.
if(TARGET consoles_x11_test)
  add_dependencies(consoles_x11_test launcher_assets)
  add_custom_command(TARGET consoles_x11_test POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E create_symlink "${CMAKE_BINARY_DIR}/assets"
                             "$<TARGET_FILE_DIR:consoles_x11_test>/assets"
                     VERBATIM)
endif()
