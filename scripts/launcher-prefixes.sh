#!/usr/bin/env bash
# One function prefix per launcher wing for the names that are ours to choose. Each wing takes the
# prefix most of its given function names already carry, so a helper reads like its neighbours:
#   shell/     launcher_   (platform, pickers, debug script, i18n: launcher_ 33, kelm_ 3)
#   model/     launcher_   (launcher_model_* and friends: launcher_ 234, lm_ 10)
#   util/      kelm_       (frame blend and flash guard: kelm_ 12, kelmui_ 1)
#   bindings/  kui_        (the console stores: kui_ 49, launcher_binds_* 35, kelmui_keybinds_* 9)
#   screens/   launcher_   (the panel registry; its other functions live unprefixed in namespace kui)
#   netplay/   kelm_       (the moderation list: kelm_ 9, the UDP probe's launcher_ 5)
#   mods/      launcher_   (mod visibility and folder links)
#   emoji/     kelm_       (kelm_emoji_*)
# Given names keep their prefix even where it differs from their wing's; namespace kui stays.
#
# Renames each old identifier below to its new one, whole words only, under the given paths
# (default: launcher runner tests tools bench). Re-runnable: no new name is an old one, so a second
# run changes nothing, and a branch written against the old names can be brought over after a merge
# by running it again. It stops without changing anything if an old name stands inside a string
# literal on some line: texts, keys and file names are never renamed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
paths=("$@")
if [[ ${#paths[@]} -eq 0 ]]; then
  paths=(launcher runner tests tools bench)
fi

# old identifier -> new identifier, grouped by wing
read -r -d '' mapping <<'MAP' || true
kelm_dialog_any_case_pattern launcher_dialog_any_case_pattern
kelm_dialog_open_file launcher_dialog_open_file
kelm_dialog_save_file launcher_dialog_save_file
kelm_dialog_select_folder launcher_dialog_select_folder
kelm_dialog_warning launcher_dialog_warning
kelm_launcher_finish_run launcher_finish_run
kelm_launcher_quits_sdl launcher_quits_sdl
kelm_run_result_from_exit launcher_run_result_from_exit
kelm_window_size_path launcher_window_size_path
kelm_window_size_read launcher_window_size_read
kelm_window_size_write launcher_window_size_write
lm_absolute_path launcher_absolute_path
lm_copy_text launcher_copy_text
lm_executable_dir launcher_executable_dir
lm_file_name_part launcher_file_name_part
lm_file_readable launcher_file_readable
lm_has_dir_part launcher_has_dir_part
lm_jobs_init launcher_jobs_init
lm_open_regular launcher_open_regular
lm_setup_continue launcher_setup_continue
lm_startup_rom launcher_startup_rom
lm_write_text_replace launcher_write_text_replace
kelmui_keybinds_path kui_keybinds_path
launcher_binds_config_file kui_binds_config_file
launcher_binds_hotkey_text kui_binds_hotkey_text
launcher_binds_key_text kui_binds_key_text
launcher_binds_keybinds_file kui_binds_keybinds_file
launcher_binds_n64_pad_file kui_binds_n64_pad_file
launcher_binds_psx_pad_file kui_binds_psx_pad_file
launcher_binds_route_capture kui_binds_route_capture
launcher_pad_display_name kui_pad_display_name
launcher_endpoint_parse kelm_endpoint_parse
launcher_port_parse kelm_port_parse
MAP

olds=()
sed_script=$(mktemp)
trap 'rm -f "$sed_script"' EXIT
while read -r old new; do
  [[ -z $old ]] && continue
  olds+=("$old")
  printf 's/\\b%s\\b/%s/g\n' "$old" "$new" >>"$sed_script"
done <<<"$mapping"
any_old=$(IFS='|'; echo "${olds[*]}")

# (never this script, whose list would turn into new -> new)
files=$(grep -rlIwE --exclude-dir=.git --exclude=launcher-prefixes.sh "$any_old" "${paths[@]}" 2>/dev/null || true)
[[ -z $files ]] && exit 0

# An old name inside a string literal would be a text, a key or a file name: stop and show it.
# shellcheck disable=SC2016  # the perl program is single-quoted on purpose
in_strings=$(printf '%s\n' "$files" | xargs -d '\n' perl -ne '
  BEGIN { $re = qr/\b(?:'"$any_old"')\b/ }
  next unless /$re/;
  (my $code = $_) =~ s/"(?:[^"\\]|\\.)*"/""/g;
  my @all = /$re/g; my @outside = $code =~ /$re/g;
  print "$ARGV:$.: $_" if @outside < @all;
} continue { close ARGV if eof')
if [[ -n $in_strings ]]; then
  printf 'launcher-prefixes: an old name stands inside a string; nothing renamed:\n%s' "$in_strings" >&2
  exit 1
fi

printf '%s\n' "$files" | while read -r file; do
  sed -i -f "$sed_script" "$file"
done
