// Compiles a text form, packs it as SYSTEM.DAT and decompiles it again
// through the installed or added library; exit status 0 when all agrees.
#include <sysconv/config/container.hpp>
#include <sysconv/config/messages.hpp>
#include <sysconv/syntax/message_text.hpp>
#include <sysconv/config/record.hpp>
#include <sysconv/config/stream.hpp>
#include <sysconv/text/reader.hpp>
#include <sysconv/text/writer.hpp>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace {

// Returns the exit status, so that main() can report and leave in one statement.
int failure(const char* what) {
  std::printf("consumer: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  sysconv::Record record;
  sysconv::MessageList messages;
  sysconv::read_text_form(std::string_view("SYSTEM_MODE=1\nVOLUM=3\n"), record, messages);
  // The test for an empty list comes first, since front() needs an element.
  const bool reported = !messages.empty() && messages.messages().front().id == sysconv::MessageId::UnknownKey &&
                        sysconv::format(messages.messages().front()) == "Unknown Parameter 'VOLUM' in line 2";
  if (!reported) return failure("the unknown key was not reported");

  sysconv::StringSink binary;
  sysconv::write_container(binary, record);
  const std::string& bytes = binary.data();
  if (bytes.size() != 912 || !bytes.starts_with("QVR ")) return failure("SYSTEM.DAT is not 912 bytes from \"QVR \"");

  // A fresh record, so that SYSTEM_MODE=1 can only come from the packed bytes, not from the record
  // compiled above.
  sysconv::Record decompiled;
  sysconv::IgnoredMessages rejections;
  // Points into the buffer that `binary` holds, so `binary` must stay alive and unchanged until
  // the container is read.
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (sysconv::read_container(std::span(first, bytes.size()), bytes.size(), decompiled, rejections) !=
      sysconv::ContainerVerdict::Accepted) {
    return failure("SYSTEM.DAT was rejected");
  }
  sysconv::IgnoredMessages colour_messages;
  const std::string text = sysconv::text_form_of(decompiled, colour_messages);
  // The key must stand at the start of a line, so a longer key that ends in SYSTEM_MODE does not
  // match. The very first line has no "\n" before it, hence the second test.
  if (text.find("\nSYSTEM_MODE=1") == std::string::npos && !text.starts_with("SYSTEM_MODE=1")) {
    return failure("the decompiled text lost SYSTEM_MODE=1");
  }
  std::printf("consumer: SYSTEM.INI -> SYSTEM.DAT -> SYSTEM.INI agrees\n");
  return 0;
}
