#!/usr/bin/env bash
# The launcher's folders: each file in the folder of the part of the launcher it belongs to.
# Rewrites every "launcher/<old>" path (includes, CMake lists) to "launcher/<new>" under the given
# paths (default: launcher runner tests tools bench CMakeLists.txt). Re-runnable: a path already
# rewritten is left alone, so a branch written against the flat layout can be brought over after
# a merge by running it again. With --move it first moves the files still at their old place with
# git mv.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
move=0
if [[ ${1:-} == --move ]]; then
  move=1
  shift
fi
paths=("$@")
if [[ ${#paths[@]} -eq 0 ]]; then
  paths=(launcher runner tests tools bench CMakeLists.txt)
fi

# old path under launcher/ -> new path under launcher/
read -r -d '' mapping <<'MAP' || true
binds.cpp bindings/binds.cpp
binds.h bindings/binds.h
capture_routing.cpp bindings/capture_routing.cpp
nes_binds.cpp bindings/nes_binds.cpp
nes_binds.h bindings/nes_binds.h
store_files.cpp bindings/store_files.cpp
store_files.h bindings/store_files.h
gb_binds.cpp bindings/consoles/gb_binds.cpp
gb_binds.h bindings/consoles/gb_binds.h
genesis_binds.cpp bindings/consoles/genesis_binds.cpp
genesis_binds.h bindings/consoles/genesis_binds.h
keybinds_generic.cpp bindings/consoles/keybinds_generic.cpp
keybinds_generic.h bindings/consoles/keybinds_generic.h
n64_binds.cpp bindings/consoles/n64_binds.cpp
n64_binds.h bindings/consoles/n64_binds.h
pad_binds.cpp bindings/consoles/pad_binds.cpp
pad_binds.h bindings/consoles/pad_binds.h
pad_binds_consoles.cpp bindings/consoles/pad_binds_consoles.cpp
pad_profiles.cpp bindings/consoles/pad_profiles.cpp
pad_profiles.h bindings/consoles/pad_profiles.h
psx_binds.cpp bindings/consoles/psx_binds.cpp
psx_binds.h bindings/consoles/psx_binds.h
snes_pads.cpp bindings/consoles/snes_pads.cpp
snes_pads.h bindings/consoles/snes_pads.h
snes_settings_file.cpp bindings/consoles/snes_settings_file.cpp
emoji.h emoji/emoji.h
emoji_backend.cpp emoji/emoji_backend.cpp
emoji_flags.cpp emoji/emoji_flags.cpp
emoji_scan.cpp emoji/emoji_scan.cpp
emoji_text.cpp emoji/emoji_text.cpp
commit_job.cpp mods/commit_job.cpp
mod_screens.h mods/mod_screens.h
mod_table.h mods/mod_table.h
mod_visibility.cpp mods/mod_visibility.cpp
mod_visibility.h mods/mod_visibility.h
view_mod_features.cpp mods/view_mod_features.cpp
view_mods.cpp mods/view_mods.cpp
model.cpp model/model.cpp
model.h model/model.h
model_bios.cpp model/model_bios.cpp
model_bios_prompts.cpp model/model_bios_prompts.cpp
model_controller.cpp model/model_controller.cpp
model_files.cpp model/model_files.cpp
model_files.h model/model_files.h
model_input.h model/model_input.h
jobs.h model/model_jobs.h
model_jobs.cpp model/model_jobs.cpp
model_media.cpp model/model_media.cpp
model_media_options.cpp model/model_media_options.cpp
model_options.cpp model/model_options.cpp
model_peripherals.cpp model/model_peripherals.cpp
model_renderer.cpp model/model_renderer.cpp
model_rom_patch.cpp model/model_rom_patch.cpp
profiles.cpp model/profiles.cpp
records.h model/records.h
chat_panel.cpp netplay/chat_panel.cpp
chat_panel.h netplay/chat_panel.h
lobby_files.cpp netplay/lobby_files.cpp
lobby_files.h netplay/lobby_files.h
lobby_footer.cpp netplay/lobby_footer.cpp
modal_netplay.cpp netplay/modal_netplay.cpp
moderation.cpp netplay/moderation.cpp
moderation.h netplay/moderation.h
netplay.h netplay/netplay.h
netplay_shared.cpp netplay/netplay_shared.cpp
udp_probe.cpp netplay/udp_probe.cpp
udp_probe.h netplay/udp_probe.h
view_lobby.cpp netplay/view_lobby.cpp
view_netplay.cpp netplay/view_netplay.cpp
modal_builtin_browser.cpp screens/modal_builtin_browser.cpp
modal_setup_wizard.cpp screens/modal_setup_wizard.cpp
pick_requests.cpp screens/pick_requests.cpp
pick_requests.h screens/pick_requests.h
screens.h screens/screens.h
screens_footer.cpp screens/screens_footer.cpp
screens_modals.cpp screens/screens_modals.cpp
screens_router.cpp screens/screens_router.cpp
view_assist_tools.cpp screens/view_assist_tools.cpp
view_game_page.cpp screens/view_game_page.cpp
widgets.cpp screens/widgets.cpp
pak_cards.cpp screens/panels/pak_cards.cpp
panel_audio.cpp screens/panels/panel_audio.cpp
panel_controller.cpp screens/panels/panel_controller.cpp
panel_controller_config.cpp screens/panels/panel_controller_config.cpp
panel_game.cpp screens/panels/panel_game.cpp
panel_hotkeys.cpp screens/panels/panel_hotkeys.cpp
panel_identity.cpp screens/panels/panel_identity.cpp
panel_input.cpp screens/panels/panel_input.cpp
panel_rows.cpp screens/panels/panel_rows.cpp
panel_rows.h screens/panels/panel_rows.h
panel_save.cpp screens/panels/panel_save.cpp
panel_solar.cpp screens/panels/panel_solar.cpp
panel_system.cpp screens/panels/panel_system.cpp
panel_tpak.cpp screens/panels/panel_tpak.cpp
panel_video.cpp screens/panels/panel_video.cpp
panels.cpp screens/panels/panels.cpp
panels.h screens/panels/panels.h
shader_presets.cpp screens/panels/shader_presets.cpp
shader_presets.h screens/panels/shader_presets.h
debug_script.cpp shell/debug_script.cpp
frame_loop.cpp shell/frame_loop.cpp
frame_loop.h shell/frame_loop.h
native_dialogs.cpp shell/native_dialogs.cpp
native_dialogs.h shell/native_dialogs.h
pickers.cpp shell/pickers.cpp
pickers.h shell/pickers.h
platform.cpp shell/platform.cpp
platform.h shell/platform.h
services.h shell/services.h
window.h shell/window_driver.h
window_driver.cpp shell/window_driver.cpp
frame_blend.cpp util/frame_blend.cpp
frame_blend.h util/frame_blend.h
memcard_format.cpp util/memcard_format.cpp
memcard_format.h util/memcard_format.h
rom_patch.cpp util/rom_patch.cpp
rom_patch.h util/rom_patch.h
MAP

sed_script=$(mktemp)
trap 'rm -f "$sed_script"' EXIT
while read -r old new; do
  [[ -z $old ]] && continue
  if [[ $move -eq 1 && -e launcher/$old ]]; then
    mkdir -p "$(dirname "launcher/$new")"
    git mv "launcher/$old" "launcher/$new"
  fi
  old_re=${old//./\\.}
  printf 's#(^|[^A-Za-z0-9_])launcher/%s([^A-Za-z0-9_.]|$)#\\1launcher/%s\\2#g\n' "$old_re" "$new" >>"$sed_script"
done <<<"$mapping"

grep -rlI --exclude-dir=.git 'launcher/' "${paths[@]}" 2>/dev/null | while read -r file; do
  # Twice: one pass cannot see a path right after the same path with one character between.
  sed -E -i -f "$sed_script" -f "$sed_script" "$file"
done
