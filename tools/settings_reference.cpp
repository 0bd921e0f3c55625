// Prints the key reference, docs/settings.md, as the setting rows give it:
//   build/tools/settings_reference > docs/settings.md
#include <cstdio>

#include "textform/reference.hpp"

int main() {
  const std::string reference = sysconv::settings_reference();
  return std::fwrite(reference.data(), 1, reference.size(), stdout) == reference.size() ? 0 : 1;
}
