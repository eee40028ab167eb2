# The training run of a profile-guided build: the instrumented program, interpreter only, on the
# project's benchmark, scene and palette demo cartridges with sound, as the game window runs them, in
# both regions, and a PAL cartridge whose main loop and interrupt handlers run from CPU RAM.
# The program writes its counts where it was built to (the profile folder of the optimised build).
#   cmake -DPROGRAM=EXE -DFIXTURES=DIR -DWORK=DIR -P pgo_train.cmake
set(runs nrom_bench.nes:ntsc:600 mmc3_bench.nes:ntsc:600 mmc3_bench.nes:pal:300 pal_ram_bench.nes:pal:300
    mmc3_scenes.nes:ntsc:600 mmc5_bench.nes:ntsc:600 mmc5_scenes.nes:ntsc:600 mmc5_scenes.nes:pal:300
    palette_lines.nes:ntsc:600)
foreach(entry ${runs})
  string(REPLACE ":" ";" run "${entry}")
  list(GET run 0 cart)
  list(GET run 1 region)
  list(GET run 2 frames)
  execute_process(
    COMMAND "${PROGRAM}" "${FIXTURES}/${cart}" --interp-only --region ${region} --frames ${frames}
            --wav-out "${WORK}/pgo-train.wav" --no-save
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "training run ${cart} (${region}) failed (${result}): ${errors}")
  endif()
endforeach()

