/* Makes one call of the C library fail, for the tests of what the converter
 * does when the system refuses it at a given step: loaded into a
 * dynamically linked sysconv with LD_PRELOAD, it passes every call on but
 * the one SYSCONV_FAIL names, "CALL" or "CALL:N" (the Nth call of it, from
 * 1; the first by default), which fails with EIO, or with the errno
 * SYSCONV_FAIL_ERRNO gives. Calls: fsync, syncfs, renameat, and write of
 * a descriptor above 2 (so that standard output is spared).
 * Linux only; a test program of its own, never shipped. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static atomic_long calls_seen;

/* Whether this call of `name` is the one to fail. */
static int fails(const char* name) {
  const char* wanted = getenv("SYSCONV_FAIL");
  if (wanted == NULL) return 0;
  const size_t length = strlen(name);
  if (strncmp(wanted, name, length) != 0 || (wanted[length] != '\0' && wanted[length] != ':')) return 0;
  const long which = wanted[length] == ':' ? atol(wanted + length + 1) : 1;
  if (atomic_fetch_add(&calls_seen, 1) + 1 != which) return 0;
  const char* error = getenv("SYSCONV_FAIL_ERRNO");
  errno = error != NULL ? atoi(error) : EIO;
  return 1;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int fsync(int fd) { return fails("fsync") ? -1 : NEXT(fsync)(fd); }
int syncfs(int fd) { return fails("syncfs") ? -1 : NEXT(syncfs)(fd); }
int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return fails("renameat") ? -1 : NEXT(renameat)(from_dir, from, to_dir, to);
}
ssize_t write(int fd, const void* buffer, size_t size) {
  return fd > 2 && fails("write") ? -1 : NEXT(write)(fd, buffer, size);
}
