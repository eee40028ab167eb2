# The training run of a profile-guided build: the instrumented program, interpreter only, on the
# project's benchmark, scene, palette demo and music cartridges and its disk-sound disk, in both
# regions and on both sound roads: mixed into a WAV as the game window mixes it, and silent. The
# disk's program runs from the disk adapter's RAM, which trains the RAM stretch (the road of code
# in RAM). The PAL cartridge that runs from CPU RAM is left out: the disk already trains that loop,
# and training on it as well moved the layout of the picture code enough to slow the other
# cartridges. With
# TESTROMS (the public test ROM folder) two public ROMs are trained as well, when they are there: a
# text-screen test that writes its picture through $2007 with rendering off, and an MMC5 demo that
# runs its per-frame code from expansion RAM.
# The program writes its counts where it was built to (the profile folder of the optimised build).
#   cmake -DPROGRAM=EXE -DFIXTURES=DIR -DWORK=DIR [-DTESTROMS=DIR] -P pgo_train.cmake
# Each run: image:region:frames:sound, region ntsc, pal or disk (NTSC, booted by the tests' disk
# BIOS), sound mixed or silent.
set(runs
    nrom_bench.nes:ntsc:600:mixed nrom_bench.nes:ntsc:300:silent
    mmc3_bench.nes:ntsc:600:mixed mmc3_bench.nes:pal:300:mixed mmc3_bench.nes:pal:300:silent
    mmc3_scenes.nes:ntsc:600:mixed
    mmc5_bench.nes:ntsc:600:mixed mmc5_bench.nes:pal:300:mixed mmc5_bench.nes:ntsc:300:silent
    mmc5_scenes.nes:ntsc:600:mixed mmc5_scenes.nes:pal:300:mixed
    palette_lines.nes:ntsc:1200:mixed palette_lines.nes:pal:300:silent
    music_bench.nes:ntsc:600:mixed music_bench.nes:pal:600:mixed music_bench.nes:ntsc:300:silent
    music_bench.nes:pal:300:silent
    fds_music.fds:disk:600:mixed fds_music.fds:disk:300:silent)
set(images "")
foreach(entry ${runs})
  list(APPEND images "${FIXTURES}/${entry}")
endforeach()
foreach(entry instr_test-v5/all_instrs.nes:ntsc:600:mixed exram/mmc5exram.nes:ntsc:300:mixed)
  string(REGEX REPLACE ":.*" "" file "${entry}")
  if(TESTROMS AND EXISTS "${TESTROMS}/nes-test-roms/${file}")
    list(APPEND images "${TESTROMS}/nes-test-roms/${entry}")
  endif()
endforeach()
foreach(entry ${images})
  string(REPLACE ":" ";" run "${entry}")
  list(GET run 0 image)
  list(GET run 1 region)
  list(GET run 2 frames)
  list(GET run 3 sound)
  set(machine --region ${region})
  if(region STREQUAL "disk")
    set(machine --region ntsc --fds-bios "${FIXTURES}/fds_test_bios.bin")
  endif()
  set(output "")
  if(sound STREQUAL "mixed")
    set(output --wav-out "${WORK}/pgo-train.wav")
  endif()
  execute_process(
    COMMAND "${PROGRAM}" "${image}" --interp-only ${machine} --frames ${frames} ${output} --no-save
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "training run ${image} (${region}, ${sound}) failed (${result}): ${errors}")
  endif()
endforeach()
