// Any bytes as a text form: the converter's reader and the plain one in
// tests/support make the same record and the same messages of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "support/plain_reader.hpp"
#include "textform/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sysconv::Record fast;
  sysconv::MessageList fast_messages;
  sysconv::read_text_form(text, fast, fast_messages);
  sysconv::Record plain;
  sysconv::MessageList plain_messages;
  sysconv::testing::read_text_form_plainly(text, plain, plain_messages);
  sysconv::fuzz::require(fast == plain, "the two readers make different records");
  sysconv::fuzz::require(fast_messages.messages() == plain_messages.messages(), "the two readers report differently");
  return 0;
}
