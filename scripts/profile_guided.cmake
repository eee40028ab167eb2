# Profile-guided optimisation of the hardware model and the runtime that drives it. The model's
# roads are many large functions, each hot for some boards and cold for others, which the compiler
# cannot tell apart on its own when it inlines and lays out their code. A Release build with GCC
# therefore first builds the program a second time in pgo-train/, instrumented and without
# cross-file optimisation; runs it on the project's own benchmark and scene cartridges and disk
# (pgo_train.cmake); and compiles the model and the runtime with the counts that run leaves.
# Functions the training never reached keep the ordinary optimisation. -DCYC_PGO=OFF builds without
# it (quicker while the model's code changes: each change trains again and rebuilds the model).
option(CYC_PGO "Optimise the hardware model and runtime with a profile of the project's cartridges (Release, GCC)" ON)
set(CYC_PGO_GENERATE "" CACHE PATH "Internal: where an instrumented training build leaves its counts")

if(CYC_PGO_GENERATE)
  # The training build: the model counts what it runs; paths relative to this build folder, so that
  # the main build finds each object's counts under its own name.
  foreach(t cyc_hw cyc_runtime)
    target_compile_options(${t} PRIVATE -fprofile-generate=${CYC_PGO_GENERATE}
      -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-update=single)
  endforeach()
  target_link_options(cyc_hw INTERFACE -fprofile-generate)
  return()
endif()

if(NOT CYC_PGO OR NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR CYC_SANITIZE OR CYC_TSAN
   OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT TARGET cyc_fixtures)
  return()
endif()

include(ExternalProject)
set(CYC_PGO_TRAIN_DIR "${CMAKE_BINARY_DIR}/pgo-train")
set(CYC_PGO_PROFILE "${CMAKE_BINARY_DIR}/pgo-profile")
set(CYC_PGO_STAMP "${CMAKE_BINARY_DIR}/pgo-profile.stamp")
set(CYC_PGO_TRAINED_LIBS "${CYC_PGO_TRAIN_DIR}/libcyc_hw.a" "${CYC_PGO_TRAIN_DIR}/libcyc_runtime.a")
# Under make the training build shares the outer build's job slots.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(CYC_PGO_BUILD $(MAKE) stratovane)
else()
  set(CYC_PGO_BUILD ${CMAKE_COMMAND} --build "${CYC_PGO_TRAIN_DIR}" --target stratovane)
endif()
ExternalProject_Add(cyc_pgo_build
  SOURCE_DIR "${CMAKE_SOURCE_DIR}"
  BINARY_DIR "${CYC_PGO_TRAIN_DIR}"
  # The same compilers and flags: the counts only fit code compiled the same way.
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCYC_PGO=OFF "-DCYC_PGO_GENERATE=${CYC_PGO_PROFILE}"
             "-DCYC_INCLUDE_ROOTS=${CYC_INCLUDE_ROOTS}"
             -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF -DBUILD_TESTING=OFF
             "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
             "-DCMAKE_C_FLAGS=${CMAKE_C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
  BUILD_COMMAND ${CYC_PGO_BUILD}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${CYC_PGO_TRAIN_DIR}/stratovane" ${CYC_PGO_TRAINED_LIBS}
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

# Trained again only when the instrumented model or runtime changed (a change elsewhere in the
# program relinks the training build and leaves the model's objects alone), each time from no counts:
# runs add up.
add_custom_command(OUTPUT "${CYC_PGO_STAMP}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${CYC_PGO_PROFILE}"
  COMMAND ${CMAKE_COMMAND} "-DPROGRAM=${CYC_PGO_TRAIN_DIR}/stratovane" "-DFIXTURES=${CMAKE_BINARY_DIR}/fixtures"
          "-DWORK=${CYC_PGO_TRAIN_DIR}" "-DTESTROMS=${CYC_TESTROMS_DIR}"
          -P "${CMAKE_CURRENT_LIST_DIR}/pgo_train.cmake"
  COMMAND ${CMAKE_COMMAND} -E touch "${CYC_PGO_STAMP}"
  DEPENDS ${CYC_PGO_TRAINED_LIBS} "${CMAKE_CURRENT_LIST_DIR}/pgo_train.cmake"
  COMMENT "Training the hardware model's profile"
  VERBATIM)
add_custom_target(cyc_pgo_profile DEPENDS "${CYC_PGO_STAMP}")
add_dependencies(cyc_pgo_profile cyc_pgo_build cyc_fixtures)

set(CYC_PGO_USE -fprofile-use=${CYC_PGO_PROFILE} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
    -fprofile-partial-training -Wno-missing-profile)
foreach(t cyc_hw cyc_runtime)
  add_dependencies(${t} cyc_pgo_profile)
  target_compile_options(${t} PRIVATE ${CYC_PGO_USE})
endforeach()
# The programs optimised across files lay the model's code out again when they link.
target_link_options(cyc_hw INTERFACE ${CYC_PGO_USE})
set_source_files_properties(${CYC_HW_SOURCES} ${CYC_RUNTIME_SOURCES} PROPERTIES OBJECT_DEPENDS "${CYC_PGO_STAMP}")
