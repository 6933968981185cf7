/* The floor of a full re-encode: unpack an RZIP (zlib) state chunk by chunk and pack
   every chunk again at level 6, or unpack a gzip member and pack it again at level 6,
   in memory, without checking or writing anything. */
#include <zlib.h>

#include "Floor.h"

int main(int argc, char** argv) {
    size_t size = 0;
    unsigned char* file = argc > 1 ? ReadFile(argv[1], &size) : NULL;
    if (!file)
        return 1;
    if (memcmp(file, "#RZIPv", 6) != 0) {
        size_t total = 0;
        unsigned char* content = Gunzip(file, size, &total);
        if (!content)
            return 1;
        uLongf out = compressBound(total);
        unsigned char* packed = malloc(out);
        if (compress2(packed, &out, content, total, 6) != Z_OK)
            return 1;
        printf("%lu\n", (unsigned long)out);
        return 0;
    }
    const uint32_t chunkSize = Le32(file + 8);
    const size_t total = Le32(file + 12);
    unsigned char* content = malloc(total);
    unsigned char* packed = malloc(compressBound(chunkSize));
    size_t done = 0, written = 0;
    for (size_t at = 20; at + 4 <= size && done < total;) {
        const uint32_t length = Le32(file + at);
        uLongf want = total - done < chunkSize ? total - done : chunkSize;
        if (uncompress(content + done, &want, file + at + 4, length) != Z_OK)
            return 1;
        uLongf out = compressBound(chunkSize);
        if (compress2(packed, &out, content + done, want, 6) != Z_OK)
            return 1;
        written += out;
        done += want;
        at += 4 + length;
    }
    printf("%zu\n", written);
    free(packed);
    free(content);
    free(file);
    return 0;
}
