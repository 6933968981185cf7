/* What the floor programs share: little-endian words, reading a file whole, writing all of
   a buffer, and the durable write every save floor pays for (a flushed temporary renamed
   into place, then its folder flushed). Each is the plainest form of that step, so that a
   floor measures the step and nothing of ours. Header only: each floor is one program. */
#pragma once

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static inline uint32_t Le32(const unsigned char* p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline void PutLe32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(value >> (8 * i));
}

/* The whole file at `path` through stdio, its length in `size`; NULL when it cannot be
   read. */
static inline unsigned char* ReadFile(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    *size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = malloc(*size > 0 ? *size : 1);
    if (fread(data, 1, *size, f) != *size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}

/* Writes all of `bytes` to `fd`. Returns 0 on success. */
static inline int WriteAll(int fd, const unsigned char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written <= 0)
            return 1;
        done += (size_t)written;
    }
    return 0;
}

/* Writes `bytes` into `temporary`, flushes it, renames it to `final` and flushes the
   folder `folder`. Returns 0 on success. */
static inline int WriteDurably(const char* temporary, const char* final, const char* folder,
                               const unsigned char* bytes, size_t size) {
    const int out = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || WriteAll(out, bytes, size) != 0)
        return 1;
    if (fsync(out) != 0 || close(out) != 0 || rename(temporary, final) != 0)
        return 1;
    const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 || fsync(directory) != 0)
        return 1;
    close(directory);
    return 0;
}

/* Keeps a version as a save does: `bytes` written durably as VERSIONS/kept.version. */
static inline int KeepVersion(const char* versions, const unsigned char* bytes, size_t size) {
    char temporary[4096], final[4096];
    snprintf(temporary, sizeof temporary, "%s/kept.version.tmp", versions);
    snprintf(final, sizeof final, "%s/kept.version", versions);
    return WriteDurably(temporary, final, versions, bytes, size);
}

#ifdef ZLIB_VERSION
/* Unpacks the one gzip member `file` holds into a new buffer of the length its trailer
   declares (in `total`); NULL when it does not unpack. For floors that include zlib.h. */
static inline unsigned char* Gunzip(const unsigned char* file, size_t size, size_t* total) {
    *total = Le32(file + size - 4);
    unsigned char* out = malloc(*total > 0 ? *total : 1);
    z_stream s;
    memset(&s, 0, sizeof s);
    inflateInit2(&s, 16 + MAX_WBITS);
    s.next_in = (unsigned char*)file;
    s.avail_in = (uInt)size;
    s.next_out = out;
    s.avail_out = (uInt)*total;
    const int status = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    if (status != Z_STREAM_END) {
        free(out);
        return NULL;
    }
    return out;
}
#endif
