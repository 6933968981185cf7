/* The floor for `show` of compressed states: read the file and unpack all of it (RZIP
   chunks with zlib or Zstandard, or one gzip member), with nothing else. Prints the
   unpacked size. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include <zstd.h>

static unsigned char* ReadFile(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    *size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = malloc(*size);
    if (fread(data, 1, *size, f) != *size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}

static uint32_t Le32(const unsigned char* p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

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
        total = Le32(file + size - 4);
        unsigned char* out = malloc(total);
        z_stream s;
        memset(&s, 0, sizeof s);
        inflateInit2(&s, 16 + MAX_WBITS);
        s.next_in = file;
        s.avail_in = (uInt)size;
        s.next_out = out;
        s.avail_out = (uInt)total;
        if (inflate(&s, Z_FINISH) != Z_STREAM_END)
            return 1;
        inflateEnd(&s);
        free(out);
    }
    printf("%zu\n", total);
    free(file);
    return 0;
}
