// Text field contents made fit for the text form.
#include "syntax/writable_text.hpp"

namespace sysconv {

bool append_writable_text(std::string& out, std::string_view text) {
  bool replaced = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unwritable = byte < 32 || byte == 127 || c == ';';
    out.push_back(unwritable ? '?' : c);
    replaced = replaced || unwritable;
  }
  return replaced;
}

}  // namespace sysconv
