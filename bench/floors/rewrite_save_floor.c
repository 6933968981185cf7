/* The floor of a save into an RZIP (zlib) state that keeps its version first: what any
   such save must pay, nothing else. Copy the state into a new file in the versions
   folder, flush it, rename it, flush the folder; then unpack every chunk and pack it
   again at level 6 in memory, write the new state into a new file beside the old one,
   flush it, rename it over the old one and flush that folder.
   Usage: rewrite_save_floor VERSIONS_FOLDER STATE */
#include <zlib.h>

#include "Floor.h"

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const int state = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (state < 0)
        return 1;
    const off_t length = lseek(state, 0, SEEK_END);
    if (length < 20)
        return 1;
    const size_t size = (size_t)length;
    unsigned char* file = malloc(size);
    if (pread(state, file, size, 0) != length || memcmp(file, "#RZIPv", 6) != 0)
        return 1;
    close(state);

    if (KeepVersion(argv[1], file, size) != 0)
        return 1;

    const uint32_t chunkSize = Le32(file + 8);
    const size_t total = Le32(file + 12);
    unsigned char* content = malloc(total);
    unsigned char* packed = malloc(20 + (total / chunkSize + 1) * (4 + compressBound(chunkSize)));
    memcpy(packed, file, 20);
    size_t done = 0, written = 20;
    for (size_t at = 20; at + 4 <= size && done < total;) {
        const uint32_t chunk = Le32(file + at);
        uLongf want = total - done < chunkSize ? total - done : chunkSize;
        if (uncompress(content + done, &want, file + at + 4, chunk) != Z_OK)
            return 1;
        uLongf out = compressBound(chunkSize);
        if (compress2(packed + written + 4, &out, content + done, want, 6) != Z_OK)
            return 1;
        PutLe32(packed + written, (uint32_t)out);
        written += 4 + out;
        done += want;
        at += 4 + chunk;
    }

    const char* slash = strrchr(argv[2], '/');
    char folder[4096];
    snprintf(folder, sizeof folder, "%.*s", slash ? (int)(slash - argv[2]) : 1,
             slash ? argv[2] : ".");
    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.new", argv[2]);
    if (WriteDurably(temporary, argv[2], folder, packed, written) != 0)
        return 1;
    free(packed);
    free(content);
    free(file);
    return 0;
}
