/* The least a durable copy of many small files does, as a yardstick for a
 * batch of conversions: each file is read and written to a temporary file
 * in the working directory, the file system is synced once, each temporary
 * file is renamed to the source's name, and the directory is synced once.
 * No checks beyond the calls' results. Linux only.
 *
 *   durable_copy FILE...
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void fail(const char* what, const char* name) {
  perror(name);
  fprintf(stderr, "durable_copy: %s failed\n", what);
  exit(1);
}

static char buffer[1 << 16];

int main(int argc, char** argv) {
  const int directory = open(".", O_RDONLY | O_DIRECTORY);
  if (directory < 0) fail("opening the directory", ".");
  for (int i = 1; i < argc; ++i) {
    const int source = open(argv[i], O_RDONLY);
    if (source < 0) fail("open", argv[i]);
    const ssize_t size = read(source, buffer, sizeof buffer);
    if (size < 0) fail("read", argv[i]);
    close(source);
    char temporary[32];
    snprintf(temporary, sizeof temporary, ".copy-%d.tmp", i);
    const int copy = openat(directory, temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (copy < 0 || write(copy, buffer, (size_t)size) != size || close(copy) != 0) fail("write", temporary);
  }
  if (syncfs(directory) != 0) fail("syncfs", ".");
  for (int i = 1; i < argc; ++i) {
    char temporary[32];
    snprintf(temporary, sizeof temporary, ".copy-%d.tmp", i);
    const char* slash = strrchr(argv[i], '/');
    if (renameat(directory, temporary, directory, slash ? slash + 1 : argv[i]) != 0) fail("rename", temporary);
  }
  if (fsync(directory) != 0) fail("fsync", ".");
  return 0;
}
