// The floor of W4's drawings: writes a saved output file to standard output,
// loaded into memory first, in large writes.
//
//   bst-floor-write FILE              load FILE, then write it
//   bst-floor-write FILE load-only    load FILE and write nothing: the part
//                                     of a run to take away
//   bst-floor-write FILE from-cache   as many bytes as FILE holds, written
//                                     from one 64 KiB block of its start, so
//                                     the source stays in the cache: what
//                                     the pipe alone costs
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define WRITE_SIZE (1 << 20)
#define CACHED_BLOCK (1 << 16)

static int writeAll(const char *bytes, size_t size, size_t stride) {
  for (size_t done = 0; done < size;) {
    size_t offset = stride == 0 ? done : done % stride;
    size_t chunk = stride == 0 ? WRITE_SIZE : stride - offset;
    if (chunk > size - done) chunk = size - done;
    ssize_t put = write(STDOUT_FILENO, bytes + offset, chunk);
    if (put <= 0) return 1;
    done += (size_t)put;
  }
  return 0;
}

int main(int argc, char **argv) {
  const char *mode = argc == 3 ? argv[2] : "";
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(mode, "load-only") != 0 && strcmp(mode, "from-cache") != 0)) {
    fprintf(stderr, "usage: %s FILE [load-only|from-cache]\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    perror(argv[1]);
    return 1;
  }
  size_t size = (size_t)info.st_size;
  size_t loaded = strcmp(mode, "from-cache") == 0 && size > CACHED_BLOCK ? CACHED_BLOCK : size;
  char *bytes = malloc(loaded + 1);
  if (bytes == NULL) return 1;
  for (size_t done = 0; done < loaded;) {
    ssize_t got = read(fd, bytes + done, loaded - done);
    if (got <= 0) {
      perror(argv[1]);
      return 1;
    }
    done += (size_t)got;
  }
  close(fd);
  if (strcmp(mode, "load-only") == 0) return 0;
  return writeAll(bytes, size, loaded < size ? loaded : 0);
}
