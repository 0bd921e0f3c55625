/* Counts the name=value pairs of an INI file with inih, doing nothing else
   with them: the yardstick for how fast sysconv reads a text form. */
#include <ini.h>
#include <stdio.h>

static int count_pair(void* user, const char* section, const char* name, const char* value) {
  (void)section;
  (void)name;
  (void)value;
  ++*(unsigned long*)user;
  return 1;
}

int main(int argc, char** argv) {
  unsigned long pairs = 0;
  if (argc != 2) {
    fputs("usage: inih_count FILE\n", stderr);
    return 2;
  }
  /* A positive result names the first line inih could not parse; such lines
     are skipped and do not matter here. */
  if (ini_parse(argv[1], count_pair, &pairs) < 0) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  printf("%lu\n", pairs);
  return 0;
}
