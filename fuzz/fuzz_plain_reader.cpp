// Any bytes as a text form: the converter's reader and the plain one in
// tests/support make the same record and the same messages of them, with
// the reader's own window, with a window of a few bytes, through which
// nearly every line is one longer than the window, and with one of a few
// hundred, whose reads of a long line are searched two blocks at a time;
// and the check finds the same of a text through each window. On every
// path of the byte classes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "paths.hpp"
#include "support/plain_reader.hpp"
#include "document/check.hpp"
#include "syntax/byte_classes.hpp"
#include "text/reader.hpp"

namespace {

void check_input(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sysconv::Record plain;
  sysconv::MessageList plain_messages;
  sysconv::testing::read_text_form_plainly(text, plain, plain_messages);
  const std::size_t small_window = 1 + size % 37;
  const std::size_t middle_window = 2 * sysconv::classes::kBlock + size % 199;
  for (const std::size_t window : {sysconv::kReadWindow, small_window, middle_window}) {
    sysconv::MemorySource source(text);
    sysconv::Record fast;
    sysconv::MessageList fast_messages;
    sysconv::read_text_form(source, fast, fast_messages, nullptr, window);
    sysconv::fuzz::require(fast == plain, "the two readers make different records");
    sysconv::fuzz::require(fast_messages.messages() == plain_messages.messages(), "the two readers report differently");
  }
  sysconv::FindingList whole;
  sysconv::Record record;
  sysconv::MemorySource source(text);
  sysconv::check_text_form(source, record, whole);
  for (const std::size_t window : {small_window, middle_window}) {
    sysconv::FindingList through_window;
    sysconv::Record record_again;
    sysconv::MemorySource again(text);
    sysconv::check_text_form(again, record_again, through_window, window);
    sysconv::fuzz::require(whole.findings() == through_window.findings(),
                           "the check finds otherwise through a smaller window");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sysconv::fuzz::on_every_path([&] { check_input(data, size); });
  return 0;
}
