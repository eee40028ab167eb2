# The game road's window tests: besides the program itself, the program built once more with the
# expected digest of the tests' probe cartridge (support/probe_cart.cpp, its bytes after the iNES
# header), so that a real window can show a verified image. Only that test program carries it.
set(CYC_TEST_FIXTURE_SHA256 "f656f76d69536051a9105bf7c8277e065ae9fcab13c6c467eacfcf67fc060ca6" CACHE STRING
    "SHA-256 that the test program stratovane_verified expects; never given to the shipped program")
add_executable(stratovane_verified "${CMAKE_SOURCE_DIR}/runner/cyc/main.cpp" ${CYC_EXTRAS_SOURCES}
               "${CMAKE_CURRENT_SOURCE_DIR}/launcher/support/fixture_digest.cpp")
target_compile_definitions(stratovane_verified PRIVATE CYC_PROJECT_LINK="${CYC_PROJECT_LINK}"
                           CYC_FIXTURE_SHA256="${CYC_TEST_FIXTURE_SHA256}")
cyc_link(stratovane_verified cyc_generated)
if(CYC_IPO)
  target_link_options(stratovane_verified PRIVATE -fno-lto)
endif()
foreach(t game_road_test game_road_x11_test)
  if(TARGET ${t})
    add_dependencies(${t} stratovane_verified)
    target_compile_definitions(${t} PRIVATE CYC_VERIFIED_PROGRAM="$<TARGET_FILE:stratovane_verified>"
                               CYC_FIXTURE_SHA256="${CYC_TEST_FIXTURE_SHA256}")
  endif()
endforeach()
# The window test lays out the screens in process over the descriptor the bridge builds, with the
# game's extras and the same digest as the program it starts.
if(TARGET game_road_x11_test)
  target_sources(game_road_x11_test PRIVATE ${CYC_EXTRAS_SOURCES} "${CMAKE_CURRENT_SOURCE_DIR}/launcher/support/fixture_digest.cpp")
  target_compile_definitions(game_road_x11_test PRIVATE CYC_PROJECT_LINK="${CYC_PROJECT_LINK}")
endif()
