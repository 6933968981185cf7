# RetroArch for the emulator tests: sourced, not run. Null drivers, commands on standard
# input, everything in a temporary home; -v makes it log each state it saves or loads.
# The caller sets `home` (the temporary home), `cores` (the libretro cores' folder) and
# `log`, and provides `fail`; `pid` is RetroArch's while it runs.

# write_retroarch_config COMPRESS [SETTING...]: home's retroarch.cfg, states compressed or
# not, with any further `name = "value"` lines.
write_retroarch_config() {
    local compress=$1
    shift
    mkdir -p "$home/states" "$home/saves" "$home/system"
    {
        cat <<CFG
video_driver = "null"
audio_driver = "null"
input_driver = "null"
joypad_driver = "null"
menu_driver = "null"
audio_enable = "false"
video_threaded = "false"
stdin_cmd_enable = "true"
quit_press_twice = "false"
config_save_on_exit = "false"
savestate_file_compression = "$compress"
savestate_directory = "$home/states"
savefile_directory = "$home/saves"
system_directory = "$home/system"
libretro_directory = "$cores"
libretro_info_path = "/usr/share/libretro/info"
CFG
        printf '%s\n' "$@"
    } >"$home/retroarch.cfg"
}

# start_retroarch CORE ROM: RetroArch running ROM with CORE, its commands read from
# descriptor 3; returns once the core is loaded.
start_retroarch() {
    mkfifo "$home/commands"
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache DBUS_FATAL_WARNINGS=0 \
        retroarch -v --config "$home/retroarch.cfg" -L "$cores/${1}_libretro.so" "$2" \
        <"$home/commands" >>"$log" 2>&1 &
    pid=$!
    exec 3>"$home/commands"
    wait_for_log 1 "Version of libretro API"
}

# wait_for_log COUNT TEXT: until TEXT is in the log COUNT times.
wait_for_log() {
    for _ in $(seq 150); do
        [ "$(grep -c -F "$2" "$log")" -ge "$1" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "RetroArch ended early"
        sleep 0.1
    done
    fail "RetroArch did not log '$2'"
}

# quit_retroarch: QUIT, and RetroArch must end well.
quit_retroarch() {
    echo QUIT >&3
    exec 3>&-
    local status=0
    wait "$pid" || status=$?
    pid=
    rm -f "$home/commands"
    [ "$status" = 0 ] || fail "RetroArch ended with status $status"
}
