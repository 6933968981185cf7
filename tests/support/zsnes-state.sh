# Shell helpers for the tests that run the real programs: sourced, not run.

# make_zsnes_state FILE: a ZSNES state (V143 header, zeros, 0xC13 + 128 KiB long) holding
# Player 1 score 1234, lives 3, Player 2 score 500, lives 2 at their positions.
make_zsnes_state() {
    {
        printf 'ZSNES Save State File V143\x1a\x8f'
        head -c $((0xC13 + 0x20000 - 28)) /dev/zero
    } >"$1"
    local pair
    for pair in 9903:34 9904:12 9907:03 9967:00 9968:05 9971:02; do
        printf "\\x${pair#*:}" | dd of="$1" bs=1 seek="${pair%:*}" conv=notrunc status=none
    done
}

# file_byte FILE OFFSET: the byte at OFFSET as two lower-case hexadecimal digits.
file_byte() { od -An -tx1 -j "$2" -N1 "$1" | tr -d ' '; }
