/* The floor of a full re-encode: unpack an RZIP (zlib) state chunk by chunk and pack
   every chunk again at level 6, or unpack a gzip member and pack it again at level 6,
   in memory, without checking or writing anything. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static uint32_t Le32(const unsigned char* p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int main(int argc, char** argv) {
    FILE* f = argc > 1 ? fopen(argv[1], "rb") : NULL;
    if (!f)
        return 1;
    fseek(f, 0, SEEK_END);
    const size_t size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* file = malloc(size);
    if (fread(file, 1, size, f) != size)
        return 1;
    fclose(f);
    if (memcmp(file, "#RZIPv", 6) != 0) {
        const size_t total = Le32(file + size - 4);
        unsigned char* content = malloc(total);
        z_stream s;
        memset(&s, 0, sizeof s);
        inflateInit2(&s, 16 + MAX_WBITS);
        s.next_in = file;
        s.avail_in = (uInt)size;
        s.next_out = content;
        s.avail_out = (uInt)total;
        if (inflate(&s, Z_FINISH) != Z_STREAM_END)
            return 1;
        inflateEnd(&s);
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
