// SPDX-License-Identifier: MIT
// The floor of writing a saved output: the file loaded into memory first,
// then written to standard output, a given number of bytes per write. Where
// the system has MAP_POPULATE, loading maps the file's cached pages in at
// once (a few ms for 100 MB, where reading it into fresh memory takes ten
// times as long and varies with it, which the load-only run has to take
// away); elsewhere it reads the file into memory.
//
//   bst-floor-write FILE              load FILE, then write it in 1 MiB writes
//   bst-floor-write FILE block BYTES  load FILE, then write it in writes of
//                                     BYTES each (the last one shorter)
//   bst-floor-write FILE load-only    load FILE and write nothing: the part
//                                     of a run to take away
//   bst-floor-write FILE from-cache   as many bytes as FILE holds, written
//                                     from one 64 KiB block of its start, so
//                                     the source stays in the cache: what
//                                     the pipe alone costs
#define _DEFAULT_SOURCE  // MAP_POPULATE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define DEFAULT_WRITE (1 << 20)
#define CACHED_BLOCK (1 << 16)

// Writes size bytes in writes of at most block bytes; with a stride, the
// source is bytes[0..stride) over and over.
static int writeAll(const char *bytes, size_t size, size_t block, size_t stride) {
  for (size_t done = 0; done < size;) {
    size_t offset = stride == 0 ? done : done % stride;
    size_t chunk = stride == 0 ? block : stride - offset;
    if (chunk > size - done) chunk = size - done;
    ssize_t put = write(STDOUT_FILENO, bytes + offset, chunk);
    if (put <= 0) return 1;
    done += (size_t)put;
  }
  return 0;
}

static int usage(const char *name) {
  fprintf(stderr, "usage: %s FILE [block BYTES|load-only|from-cache]\n", name);
  return 2;
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 4) return usage(argv[0]);
  const char *mode = argc >= 3 ? argv[2] : "";
  size_t block = DEFAULT_WRITE;
  if (strcmp(mode, "block") == 0) {
    char *end = NULL;
    long bytes = argc == 4 ? strtol(argv[3], &end, 10) : 0;
    if (argc != 4 || *end != '\0' || bytes <= 0) return usage(argv[0]);
    block = (size_t)bytes;
  } else if (argc == 4 || (argc == 3 && strcmp(mode, "load-only") != 0 && strcmp(mode, "from-cache") != 0)) {
    return usage(argv[0]);
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    perror(argv[1]);
    return 1;
  }
  size_t size = (size_t)info.st_size;
  size_t loaded = strcmp(mode, "from-cache") == 0 && size > CACHED_BLOCK ? CACHED_BLOCK : size;
  const char *bytes = NULL;
#ifdef MAP_POPULATE
  if (loaded == size && size > 0) {
    void *map = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) bytes = map;
  }
#endif
  if (bytes == NULL) {
    char *copy = malloc(loaded + 1);
    if (copy == NULL) return 1;
    for (size_t done = 0; done < loaded;) {
      ssize_t got = read(fd, copy + done, loaded - done);
      if (got <= 0) {
        perror(argv[1]);
        return 1;
      }
      done += (size_t)got;
    }
    bytes = copy;
  }
  close(fd);
  if (strcmp(mode, "load-only") == 0) return 0;
  return writeAll(bytes, size, block, loaded < size ? loaded : 0);
}
