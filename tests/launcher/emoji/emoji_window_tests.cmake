# The colour emoji window test: a small host program that offers netplay (whose header shows the
# player's name), started under Xvfb by emoji_x11_test.
add_executable(launcher_emoji_host "${CMAKE_CURRENT_SOURCE_DIR}/launcher/emoji/emoji_host/emoji_host_main.cpp")
cyc_link(launcher_emoji_host cyc_generated)
if(CYC_IPO)
  target_link_options(launcher_emoji_host PRIVATE -fno-lto)
endif()
if(TARGET emoji_x11_test)
  add_dependencies(emoji_x11_test launcher_emoji_host)
  target_compile_definitions(emoji_x11_test PRIVATE CYC_EMOJI_HOST="$<TARGET_FILE:launcher_emoji_host>")
endif()
