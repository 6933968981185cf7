/* The floor of a ZSNES save that keeps its version first: what any such save must pay,
   nothing else. Copy the state into a new file in the versions folder, flush it, rename
   it to its final name, flush the folder (the copy is now safe), write the six bytes of
   the four values in place, one at a time, and flush the state. Three flushes, as in a
   save that can be undone after a power cut.
   Usage: inplace_save_floor VERSIONS_FOLDER STATE */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Writes the whole of `bytes` into VERSIONS/kept.version by way of a flushed temporary,
   and flushes the folder. Returns 0 on success. */
static int KeepCopy(const char* versions, const unsigned char* bytes, size_t size) {
    char temporary[4096], final[4096];
    snprintf(temporary, sizeof temporary, "%s/kept.version.tmp", versions);
    snprintf(final, sizeof final, "%s/kept.version", versions);
    const int out = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return 1;
    for (size_t done = 0; done < size;) {
        const ssize_t written = write(out, bytes + done, size - done);
        if (written <= 0)
            return 1;
        done += (size_t)written;
    }
    if (fsync(out) != 0 || close(out) != 0 || rename(temporary, final) != 0)
        return 1;
    const int folder = open(versions, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0)
        return 1;
    close(folder);
    return 0;
}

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
    if (KeepCopy(argv[1], bytes, (size_t)size) != 0)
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
