/* The floor for `show` of compressed states: read the file and unpack all of it (RZIP
   chunks with zlib or Zstandard, or one gzip member), with nothing else. Prints the
   unpacked size. */
#include <zlib.h>
#include <zstd.h>

#include "Floor.h"

int main(int argc, char** argv) {
    size_t size = 0;
    unsigned char* file = argc > 1 ? ReadFile(argv[1], &size) : NULL;
    if (!file)
        return 1;
    size_t total = 0;
    if (size > 20 && memcmp(file, "#RZIPv", 6) == 0) {
        const uint32_t chunkSize = Le32(file + 8);
        total = Le32(file + 12);
        unsigned char* out = malloc(total);
        size_t done = 0;
        for (size_t at = 20; at + 4 <= size && done < total;) {
            const uint32_t length = Le32(file + at);
            size_t want = total - done < chunkSize ? total - done : chunkSize;
            if (file[6] == 1) {
                uLongf got = want;
                if (uncompress(out + done, &got, file + at + 4, length) != Z_OK)
                    return 1;
            } else if (ZSTD_isError(ZSTD_decompress(out + done, want, file + at + 4, length))) {
                return 1;
            }
            done += want;
            at += 4 + length;
        }
        free(out);
    } else {
        unsigned char* out = Gunzip(file, size, &total);
        if (!out)
            return 1;
        free(out);
    }
    printf("%zu\n", total);
    free(file);
    return 0;
}
