// Prints what follows from the setting rows, for the files that hold it:
//   build/tools/settings_reference > docs/settings.md
//   build/tools/settings_reference --example > examples/SYSTEM.INI
#include <cstdio>
#include <string>
#include <string_view>

#include "config/record.hpp"
#include "config/stream.hpp"
#include "textform/reference.hpp"
#include "textform/writer.hpp"

int main(int argc, char** argv) {
  std::string text;
  if (argc > 1 && std::string_view(argv[1]) == "--example") {
    sysconv::IgnoredMessages no_messages;
    text = sysconv::text_form_of(sysconv::Record{}, no_messages);
  } else {
    text = sysconv::settings_reference();
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
