/* The floor for keeping a copy of a state before a write: read the state, write its bytes
   into a new file in the same folder and flush that file to the disk, nothing else. The
   copy is removed afterwards, so that every run starts alike. */
#include "Floor.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const int in = open(argv[1], O_RDONLY);
    if (in < 0)
        return 1;
    const off_t size = lseek(in, 0, SEEK_END);
    unsigned char* bytes = malloc(size > 0 ? (size_t)size : 1);
    if (size < 0 || pread(in, bytes, (size_t)size, 0) != size)
        return 1;
    close(in);

    const size_t length = strlen(argv[1]);
    char* copy = malloc(length + 6);
    memcpy(copy, argv[1], length);
    memcpy(copy + length, ".copy", 6);
    const int out = open(copy, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || WriteAll(out, bytes, (size_t)size) != 0)
        return 1;
    if (fsync(out) != 0)
        return 1;
    close(out);
    unlink(copy);
    free(copy);
    free(bytes);
    return 0;
}
