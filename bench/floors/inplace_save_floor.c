/* The floor of a ZSNES save that keeps its version first: what any such save must pay,
   nothing else. Copy the state into a new file in the versions folder, flush it, rename
   it to its final name, flush the folder (the copy is now safe), write the six bytes of
   the four values in place, one at a time, and flush the state. Three flushes, as in a
   save that can be undone after a power cut.
   Usage: inplace_save_floor VERSIONS_FOLDER STATE */
#include "Floor.h"

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const int state = open(argv[2], O_RDWR | O_CLOEXEC);
    if (state < 0)
        return 1;
    const off_t size = lseek(state, 0, SEEK_END);
    unsigned char* bytes = malloc(size > 0 ? (size_t)size : 1);
    if (size < 10000 || pread(state, bytes, (size_t)size, 0) != size)
        return 1;
    if (KeepVersion(argv[1], bytes, (size_t)size) != 0)
        return 1;
    /* Player 1's score and lives, Player 2's score and saved lives. */
    static const off_t offsets[6] = {9903, 9904, 9907, 9967, 9968, 4105};
    for (int i = 0; i < 6; ++i) {
        const unsigned char value = bytes[offsets[i]];
        if (pwrite(state, &value, 1, offsets[i]) != 1)
            return 1;
    }
    if (fsync(state) != 0)
        return 1;
    close(state);
    free(bytes);
    return 0;
}
