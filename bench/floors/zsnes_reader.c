/* The floor for `show` of ZSNES states: what a program that only knows this one format
   has to do per file, with nothing but libc. Opens the file, reads the signature and the
   six bytes of the four values, prints the same line as `show`. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int bcd(unsigned char b) {
    return (b >> 4) * 10 + (b & 15);
}

int main(int argc, char** argv) {
    static const char signature[] = "ZSNES Save State File V143\x1A\x8F";
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        unsigned char head[28], values[69];
        const int fd = open(argv[i], O_RDONLY);
        if (fd < 0 || pread(fd, head, sizeof head, 0) != sizeof head ||
            memcmp(head, signature, sizeof head) != 0 ||
            pread(fd, values, sizeof values, 9903) != sizeof values) {
            fprintf(stderr, "%s: not a ZSNES state\n", argv[i]);
            status = 1;
        } else {
            printf("%s: p1-score=%d p1-lives=%d p2-score=%d p2-lives=%d\n", argv[i],
                   bcd(values[1]) * 100 + bcd(values[0]), bcd(values[4]),
                   bcd(values[65]) * 100 + bcd(values[64]), bcd(values[68]));
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    return status;
}
