# The in-game menu tests' window program: the game's extras with a scripted keyboard for SDL's
# dummy video driver (its picture hook presses keys at chosen presents).
add_executable(stratovane_menuprobe "${CMAKE_SOURCE_DIR}/runner/cyc/main.cpp"
               "${CMAKE_CURRENT_SOURCE_DIR}/host/menuprobe_extras.cpp"
               "${CMAKE_CURRENT_SOURCE_DIR}/host/menuprobe_game.cpp")
target_compile_definitions(stratovane_menuprobe PRIVATE CYC_PROJECT_LINK="${CYC_PROJECT_LINK}")
# menuprobe_game.cpp compiles the game's extras under another name.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/host/menuprobe_game.cpp" PROPERTIES
                            INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR}")
cyc_link(stratovane_menuprobe cyc_generated)

foreach(t menu_window_test)
  if(TARGET ${t})
    add_dependencies(${t} window_probe_cart stratovane_menuprobe)
    target_compile_definitions(${t} PRIVATE CYC_PROBE_CART="${CYC_PROBE_CART}"
                               CYC_MENUPROBE_PROGRAM="$<TARGET_FILE:stratovane_menuprobe>")
  endif()
endforeach()
