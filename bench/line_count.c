/* The least a reader of a text does, as a yardstick for one conversion:
 * the file read in 64 KiB blocks and its line ends counted with memchr,
 * nothing kept and nothing written. Prints the count, so that the work
 * cannot be left out. Linux only.
 *
 *   line_count FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char buffer[1 << 16];

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: line_count FILE\n");
    return 2;
  }
  const int source = open(argv[1], O_RDONLY);
  if (source < 0) {
    perror(argv[1]);
    return 1;
  }
  unsigned long long lines = 0;
  for (;;) {
    const ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0) {
      perror(argv[1]);
      return 1;
    }
    if (got == 0) break;
    const char* at = buffer;
    const char* const end = buffer + got;
    while ((at = memchr(at, '\n', (size_t)(end - at))) != NULL) {
      ++lines;
      ++at;
    }
  }
  close(source);
  printf("%llu\n", lines);
  return 0;
}
