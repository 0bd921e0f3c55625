// Any bytes as a text form: the reader takes them all, keeps its promises
// about the record, and reads the same in pieces as in one, through its own
// window and through one of a few bytes; a text read as
// bytes (no mark, not UTF-16) reads the same without its carriage returns,
// and without what follows a byte 26. On every path of the byte classes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "paths.hpp"
#include "piece_source.hpp"
#include "support/record_properties.hpp"
#include "text/reader.hpp"

namespace {

using sysconv::fuzz::PieceSource;
using sysconv::fuzz::require;

struct Reading {
  sysconv::Record record;
  std::vector<sysconv::Message> messages;
  sysconv::ReadOutcome outcome;
  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading read(std::string_view text) {
  Reading reading;
  sysconv::MessageList messages;
  reading.outcome = sysconv::read_text_form(text, reading.record, messages);
  reading.messages = messages.messages();
  return reading;
}

// UTF-16 starts with its mark, or has a zero byte among its first two; a
// text that starts with the UTF-8 mark is read without it. Carriage returns
// before a mark hide it, so that their removal can bring it to the start.
bool read_as_bytes(std::string_view text) {
  const std::string_view start = text.substr(0, 2);
  return start != "\xFF\xFE" && start != "\xFE\xFF" && start.find('\0') == std::string_view::npos &&
         !text.starts_with("\xEF\xBB\xBF");
}

}  // namespace

namespace {

void check_input(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Reading whole = read(text);
  const std::string broken = sysconv::testing::broken_reader_guarantee(whole.record);
  require(broken.empty(), broken);

  require(whole.outcome != sysconv::ReadOutcome::SourceError, "a text in memory is read completely");
  for (const std::size_t window : {sysconv::kReadWindow, 1 + size % 29}) {
    PieceSource source(text, size, 13);
    Reading in_pieces;
    sysconv::MessageList piece_messages;
    in_pieces.outcome = sysconv::read_text_form(source, in_pieces.record, piece_messages, nullptr, window);
    in_pieces.messages = piece_messages.messages();
    require(in_pieces == whole, "read in pieces, the text reads otherwise");
  }

  std::string without_returns(text);
  std::erase(without_returns, '\r');
  if (!read_as_bytes(text) || !read_as_bytes(without_returns)) return;
  require(read(without_returns) == whole, "without its carriage returns, the text reads otherwise");
  const std::size_t end_of_text = text.find('\x1A');
  if (end_of_text != std::string_view::npos) {
    require(read(text.substr(0, end_of_text)) == whole, "without what follows byte 26, the text reads otherwise");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sysconv::fuzz::on_every_path([&] { check_input(data, size); });
  return 0;
}
