// Any bytes as a text form T: compile it to the file B1, decompile B1 to T1,
// compile T1 to B2 and decompile B2 to T2. T1 and T2 are the same text,
// T1 compiles with no message but the completion warnings, and B1 and B2
// agree in every byte a text shows (a text field's control bytes and ";"
// show as "?", and B1's decompiling says so). On every path of the byte
// classes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "paths.hpp"
#include "config/container.hpp"
#include "support/record_properties.hpp"
#include "text/reader.hpp"
#include "text/writer.hpp"

namespace {

using sysconv::fuzz::require;

struct Compiled {
  std::string file;
  sysconv::Record record;
  std::vector<sysconv::Message> messages;
};

Compiled compile(std::string_view text) {
  Compiled compiled;
  sysconv::MessageList messages;
  sysconv::read_text_form(text, compiled.record, messages);
  compiled.messages = messages.messages();
  sysconv::StringSink file;
  sysconv::write_container(file, compiled.record);
  compiled.file = file.take();
  return compiled;
}

// Only messages that say a text field was written with "?".
bool only_replaced_texts(const std::vector<sysconv::Message>& messages) {
  return std::all_of(messages.begin(), messages.end(),
                     [](const sysconv::Message& message) { return message.id == sysconv::MessageId::TextReplaced; });
}

// Through the file's bytes, as the converter reads a SYSTEM.DAT.
std::string decompile(const std::string& file) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  sysconv::Record record;
  sysconv::MessageList messages;
  require(sysconv::read_container(bytes, file.size(), record, messages) == sysconv::ContainerVerdict::Accepted,
          "a written file reads back");
  sysconv::StringSink text;
  sysconv::write_text_form(text, record, messages);
  require(only_replaced_texts(messages.messages()), "a compiled record decompiles with messages about its texts only");
  return text.take();
}

}  // namespace

namespace {

void check_input(const std::uint8_t* data, std::size_t size) {
  const Compiled b1 = compile({reinterpret_cast<const char*>(data), size});
  const std::string t1 = decompile(b1.file);
  const Compiled b2 = compile(t1);
  const std::string t2 = decompile(b2.file);
  require(t1 == t2, "the decompiled texts differ");
  require(sysconv::testing::only_completion_warnings(b2.messages),
          "the decompiled text compiles with messages other than the completion warnings");
  require(sysconv::testing::shown_bytes(b1.record) == sysconv::testing::shown_bytes(b2.record),
          "the records differ in bytes the text shows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sysconv::fuzz::on_every_path([&] { check_input(data, size); });
  return 0;
}
