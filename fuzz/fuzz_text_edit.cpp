// Any bytes as a text form, edited by one of a few sets of assignments (the
// first byte picks it): the edit reads alike in pieces or whole; the edited
// text holds exactly the values assigned and every other setting as the
// text did; its check finds nothing the check of the text did not, but
// what the edit said of the new settings as a whole; editing it again
// changes nothing; and a refusal is one the edit may make. On every path
// of the byte classes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.hpp"
#include "paths.hpp"
#include "piece_source.hpp"
#include "document/assignment.hpp"
#include "document/check.hpp"
#include "text/reader.hpp"
#include "document/edit.hpp"
#include "settings/value_scan.hpp"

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
        {"LOOP=0", "BAD_PAPER=1", "WITH_LOGO=0"},
        {"NO_AGE=0"},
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

// The record the text's settings make with the assignments' values.
sysconv::Record expected(std::string_view text, std::span<const sysconv::Assignment> assignments) {
  sysconv::Record record = compiled(text);
  for (const sysconv::Assignment& assignment : assignments) {
    sysconv::ValueScan scan;
    const sysconv::Setting& setting = *assignment.target.setting;
    require(!sysconv::assign(setting, assignment.target.row, sysconv::scan_whole(scan, setting, assignment.value), record),
            "an accepted value is one a record holds");
    if (setting.field == sysconv::Field::SV_FREQ) {
      record.store(sysconv::Field::TONE_COUNT, static_cast<std::uint32_t>(record.list_length(sysconv::Field::SV_FREQ)));
    }
  }
  return record;
}

namespace {

void check_input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const auto& assignments = assignment_sets()[data[0] % assignment_sets().size()];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  sysconv::MessageList messages;
  const auto whole = sysconv::edit_document(sysconv::Form::Text, text, assignments, sysconv::LineEnds::Lf, messages);
  if (!whole) {
    const sysconv::MessageId refused = messages.messages().back().id;
    require(refused == sysconv::MessageId::CannotAddLine || refused == sysconv::MessageId::CannotEndFirstLine ||
                refused == sysconv::MessageId::SetReadsBackOtherwise || refused == sysconv::MessageId::SetChangesAnother ||
                refused == sysconv::MessageId::SetFindsMore || refused == sysconv::MessageId::BinaryFormNotEdited,
            "an edit is refused only where a file cannot hold its values");
    return;
  }

  PieceSource source(text, data[0], 11);
  sysconv::IgnoredMessages ignored;
  const sysconv::DocumentEdit edit =
      sysconv::DocumentEdit::plan(sysconv::Form::Text, source, "SITE.INI", assignments, sysconv::LineEnds::Lf, ignored);
  if (edit.status() == sysconv::EditStatus::Unchanged) {
    require(*whole == text, "an edit that changes nothing gives the same bytes");
  } else {
    require(edit.status() == sysconv::EditStatus::Changes, "the edit plans alike in pieces");
    sysconv::StringSink edited;
    require(edit.write(source, "SITE.INI", edited, ignored), "the edit writes in pieces");
    require(edited.data() == *whole, "an edit read in pieces is the edit read whole");
  }
  require(compiled(*whole) == expected(text, assignments), "the edited text holds the values assigned, and no other change");
  const std::vector<sysconv::Finding> before = sysconv::check_text_form(text);
  for (const sysconv::Finding& finding : sysconv::check_text_form(*whole)) {
    const auto& said = messages.messages();
    require(std::find(before.begin(), before.end(), finding) != before.end() ||
                (finding.message.line == 0 && std::find(said.begin(), said.end(), finding.message) != said.end()),
            "the check finds nothing new of the edited text");
  }
  require(sysconv::edit_document(sysconv::Form::Text, *whole, assignments) == whole,
          "editing the edited text again changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sysconv::fuzz::on_every_path([&] { check_input(data, size); });
  return 0;
}
