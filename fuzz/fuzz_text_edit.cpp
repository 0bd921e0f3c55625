// Any bytes as a text form, edited by one of a few sets of assignments (the
// first byte picks it): both passes succeed, read in pieces or whole; the
// edited text compiles to the settings the plan promises, which are those
// of the text with the lines appended; and editing it again changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.hpp"
#include "piece_source.hpp"
#include "textform/fleet.hpp"
#include "textform/reader.hpp"
#include "textform/text_edit.hpp"

namespace {

using sysconv::fuzz::PieceSource;
using sysconv::fuzz::require;

// Sets that take each way an edit can go: a number, a list that sets fewer
// entries than a line may, NO_AGE after SYSTEM_MODE, text beyond ASCII,
// rows, codecs with rules of their own.
const std::vector<std::vector<sysconv::Assignment>>& assignment_sets() {
  static const auto sets = [] {
    const std::vector<std::vector<std::string>> texts = {
        {"BAUDRATE=4800"},
        {"TRACK_HZ=1"},
        {"SYSTEM_MODE=1", "NO_AGE=0"},
        {"SYSTEM_MODE=0"},
        {"TERM_NAME=Gen\xC3\xA8ve \xF0\x9F\x8F\x94", "Threshold3=1,2"},
        {"PRINTER=seiko", "LOOP=1", "BAD_PAPER=0"},
        {"SV_FREQ=4", "BASELEVEL2=-5", "ATTENUATION=60"},
        {"TRACK_COLOR=red", "DIRECTION=VERTICAL", "LANGUAGE=2", "PROT_SET=3"},
    };
    std::vector<std::vector<sysconv::Assignment>> parsed;
    for (const auto& arguments : texts) {
      auto read = sysconv::read_assignments(arguments);
      require(std::holds_alternative<std::vector<sysconv::Assignment>>(read),
              "the fuzz target's assignments are accepted");
      parsed.push_back(std::get<std::vector<sysconv::Assignment>>(std::move(read)));
    }
    return parsed;
  }();
  return sets;
}

sysconv::Record compiled(std::string_view text) {
  sysconv::Record record;
  sysconv::IgnoredMessages ignored;
  sysconv::read_text_form(text, record, ignored);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& assignments = assignment_sets()[data[0] % assignment_sets().size()];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  sysconv::MessageList messages;
  const auto whole = sysconv::edit_text_form(text, assignments, sysconv::LineEnds::Lf, messages);
  if (!whole) {
    // Only one line of UTF-16 cut in half a character refuses a line, and
    // a text whose first line would then read as UTF-16.
    const sysconv::MessageId refused = messages.messages().back().id;
    require(refused == sysconv::MessageId::CannotAddLine || refused == sysconv::MessageId::CannotEndFirstLine,
            "a text in memory is edited");
    return 0;
  }

  PieceSource first(text, data[0], 11);
  sysconv::IgnoredMessages ignored;
  const auto plan = sysconv::plan_text_edit(first, "SITE.INI", assignments, sysconv::LineEnds::Lf, ignored);
  require(plan.has_value(), "the first pass reads in pieces");
  PieceSource second(text, size, 11);
  sysconv::StringSink edited;
  require(sysconv::write_text_edit(second, "SITE.INI", *plan, edited, ignored), "the second pass reads in pieces");
  require(edited.data() == *whole, "an edit read in pieces is the edit read whole");

  require(compiled(*whole) == plan->result, "the edited text compiles to the settings the plan promises");
  require(sysconv::edit_text_form(*whole, assignments) == whole, "editing the edited text again changes nothing");
  return 0;
}
