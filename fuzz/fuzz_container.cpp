// Any bytes as a SYSTEM.DAT: accepted exactly when the header rules below,
// worked out here on their own, accept it; an accepted file's payload lies
// over the defaults and its text form reads back and settles.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "config/container.hpp"
#include "syntax/message_text.hpp"
#include "settings/names.hpp"
#include "support/record_properties.hpp"
#include "syntax/message_text.hpp"
#include "text/reader.hpp"
#include "text/writer.hpp"

namespace {

using sysconv::fuzz::require;

constexpr std::size_t kHeader = 16;
constexpr std::size_t kRead = 16 + 896;

std::uint64_t le32(const std::uint8_t* at) {
  return std::uint64_t{at[0]} | std::uint64_t{at[1]} << 8 | std::uint64_t{at[2]} << 16 | std::uint64_t{at[3]} << 24;
}

// "QVR " and the length after it, "SYS " and the length after it.
bool header_accepts(std::span<const std::uint8_t> seen, std::uint64_t file_length) {
  return file_length >= kHeader && seen.size() >= kHeader && std::memcmp(seen.data(), "QVR ", 4) == 0 &&
         std::memcmp(seen.data() + 8, "SYS ", 4) == 0 && le32(seen.data() + 4) + 8 == file_length &&
         le32(seen.data() + 12) + 16 == file_length;
}

// One "Unknown color definition" per colour field without a name, and one
// "written as '?'" per text field whose shown text holds a byte a value
// cannot carry, in the order of the fields.
std::vector<sysconv::Message> expected_messages(const sysconv::Record& record) {
  std::vector<sysconv::Message> messages;
  for (const auto field : {sysconv::Field::FONT9_ID_NORMAL, sysconv::Field::FONT9_ID_LARGE,
                           sysconv::Field::FONT9_ID_STAT, sysconv::Field::TERM_NAME}) {
    const std::string_view shown = record.text(field).substr(0, field == sysconv::Field::TERM_NAME ? 42 : 3);
    if (sysconv::testing::written_text(shown) != shown) {
      messages.push_back({sysconv::MessageId::TextReplaced, 0, {sysconv::info(field).name}});
    }
  }
  for (const auto field : {sysconv::Field::START_COLOR, sysconv::Field::TRACK_COLOR, sysconv::Field::RESULT_COLOR1,
                           sysconv::Field::RESULT_COLOR2, sysconv::Field::RESULT_COLOR3}) {
    const std::uint32_t value = record.raw(field);
    const bool named = std::any_of(sysconv::kColours.begin(), sysconv::kColours.end(),
                                   [&](const sysconv::NamedColour& c) { return c.value == value; });
    if (!named) messages.push_back({sysconv::MessageId::UnknownColourValue, 0, {value}});
  }
  return messages;
}

// The same messages, whatever their order.
bool same_messages(std::vector<sysconv::Message> a, std::vector<sysconv::Message> b) {
  const auto by_text = [](const sysconv::Message& x, const sysconv::Message& y) {
    return sysconv::format(x) < sysconv::format(y);
  };
  std::sort(a.begin(), a.end(), by_text);
  std::sort(b.begin(), b.end(), by_text);
  return a == b;
}

std::string decompile(const sysconv::Record& record) {
  sysconv::StringSink text;
  sysconv::MessageList messages;
  sysconv::write_text_form(text, record, messages);
  require(messages.empty(), "a compiled record holds only named colours");
  return text.take();
}

// Reads `seen`, the first bytes of a file of `file_length` bytes, and checks
// the verdict and the record.
bool check_read(std::span<const std::uint8_t> seen, std::uint64_t file_length, sysconv::Record& record) {
  sysconv::MessageList messages;
  const bool accepted = sysconv::read_container(seen, file_length, record, messages) == sysconv::ContainerVerdict::Accepted;
  require(accepted == header_accepts(seen, file_length), "the verdict differs from the header rules");
  if (!accepted) {
    require(messages.messages() == std::vector<sysconv::Message>{{sysconv::MessageId::NotContainer}},
            "a rejection says its one message");
    require(record == sysconv::Record{}, "a rejection leaves the record as it was");
    return false;
  }
  require(messages.empty(), "an acceptance says nothing");
  sysconv::RecordImage expected = sysconv::default_image();
  const std::size_t payload = std::min<std::uint64_t>({seen.size(), file_length, kRead}) - kHeader;
  std::copy_n(seen.begin() + kHeader, payload, expected.begin());
  require(record.image() == expected, "the payload is not laid over the defaults");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto seen = file.first(std::min(size, kRead));

  // The same bytes as the start of a file 4 GiB longer, and of a file whose
  // read ended early: lengths are 32 bits, and only bytes read count.
  sysconv::Record longer;
  check_read(seen, size + (std::uint64_t{1} << 32), longer);
  sysconv::Record cut_short;
  check_read(seen.first(seen.size() / 2), size, cut_short);

  sysconv::Record record;
  if (!check_read(seen, size, record)) return 0;

  sysconv::StringSink text;
  sysconv::MessageList messages;
  sysconv::write_text_form(text, record, messages);
  require(same_messages(messages.messages(), expected_messages(record)),
          "decompiling reports exactly the colours without a name and the texts written with \"?\"");

  // The text of any accepted file is a text form like any other: compiled
  // and decompiled it settles after one round.
  sysconv::Record once;
  sysconv::IgnoredMessages ignored;
  sysconv::read_text_form(text.data(), once, ignored);
  const std::string t1 = decompile(once);
  sysconv::Record twice;
  sysconv::MessageList second_messages;
  sysconv::read_text_form(t1, twice, second_messages);
  require(sysconv::testing::only_completion_warnings(second_messages.messages()),
          "the decompiled text of a compiled record reads back with warnings only");
  require(decompile(twice) == t1, "the decompiled text does not settle");
  require(sysconv::testing::shown_bytes(once) == sysconv::testing::shown_bytes(twice),
          "the shown bytes do not settle");
  return 0;
}
