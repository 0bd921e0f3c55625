// The editor's edits: one value a row, none where it is the value as
// opened, and the document they give, whatever their order, the one edit
// --set makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/container.hpp"
#include "support/messages.hpp"
#include "document/edit.hpp"
#include "document/edit_list.hpp"
#include "support/assignments.hpp"
#include "support/text_generator.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

const Setting& setting_named(std::string_view key) {
  for (const Setting& setting : kSettings) {
    if (setting.key == key) return setting;
  }
  throw std::invalid_argument("no such key");
}

Record compiled(std::string_view text) {
  Record record;
  IgnoredMessages ignored;
  read_text_form(text, record, ignored);
  return record;
}

std::string lines_of(const EditList& edits) {
  std::string text;
  for (const EditLine& line : edits.lines()) text += key_of(*line.setting, line.row) + "=" + line.value + "\n";
  return text;
}

// The editor's edits as the assignments of the one edit.
std::vector<Assignment> assignments_of(std::span<const EditLine> lines) {
  std::vector<Assignment> assignments;
  for (const EditLine& line : lines) assignments.push_back({{line.setting, line.row}, key_of(*line.setting, line.row), line.value});
  return assignments;
}

// However the same edits are made, in whatever order and with returns to
// the value as opened between, the document they give is the one --set
// gives with their values: the editor's edit is the core's.
TEST(Edits, AnyOrderOfTheSameEditsGivesTheBytesOfOneEdit) {
  std::size_t edited = 0;
  for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
    testing::TextFormGenerator generator(seed);
    const std::string text = generator.text();
    const std::vector<Assignment> wanted = testing::assignments_of(testing::accepted_arguments(generator));
    EditList edits(row_values(compiled(text)));
    // Each value, after a detour through another and back to the value as
    // opened, in the order given.
    for (const Assignment& assignment : wanted) {
      const Setting& setting = *assignment.target.setting;
      edits.set(setting, assignment.target.row, edits.opened_value(setting, assignment.target.row));
      edits.set(setting, assignment.target.row, assignment.value);
    }
    EditList reversed(row_values(compiled(text)));
    for (auto at = wanted.rbegin(); at != wanted.rend(); ++at) reversed.set(*at->target.setting, at->target.row, at->value);
    const auto made = edit_document(Form::Text, text, assignments_of(edits.lines()));
    const auto made_reversed = edit_document(Form::Text, text, assignments_of(reversed.lines()));
    const auto set = edit_document(Form::Text, text, wanted);
    ASSERT_EQ(made, set) << "seed " << seed << "\n" << lines_of(edits) << text;
    ASSERT_EQ(made_reversed, set) << "seed " << seed;
    if (set && *set != text) ++edited;
  }
  EXPECT_GT(edited, 1000U);
}

TEST(Edits, ARowSetToItsValueAsOpenedHasNoLine) {
  EditList edits(row_values(compiled("BAUDRATE=9600\n")));
  edits.set(setting_named("BAUDRATE"), 0, "19200");
  edits.set(setting_named("BRIGHTNESS"), 0, "40");
  ASSERT_NE(edits.line_of(setting_named("BAUDRATE"), 0), nullptr);
  edits.set(setting_named("BAUDRATE"), 0, "9600");
  EXPECT_EQ(edits.line_of(setting_named("BAUDRATE"), 0), nullptr);
  EXPECT_EQ(lines_of(edits), "BRIGHTNESS=40\n");
  edits.set(setting_named("BASELEVEL"), 2, "-1");
  edits.set(setting_named("BASELEVEL"), 0, "-2");
  edits.revert(setting_named("BASELEVEL"));
  EXPECT_EQ(lines_of(edits), "BRIGHTNESS=40\n");
}

TEST(Edits, AListEntryIsSetInTheRowAsShown) {
  Record record;
  const struct {
    const char* key;
    std::size_t row;
    std::size_t column;
    const char* entry;
    std::optional<std::string> value;
  } cases[] = {
      {"TRACK_HZ", 0, 7, " 9000 ", "250,500,1000,2000,4000,6000,8000,9000,0,0"},
      {"SV_FREQ", 0, 1, "9", "3,9,5,6,7"},
      // A 0 or nothing ends a zero-ended list there, the entries after it
      // cleared with it; past its end, it leaves the list as it is.
      {"SV_FREQ", 0, 2, "0", "3,4"},
      {"SV_FREQ", 0, 3, " -0 ", "3,4,5"},
      {"SV_FREQ", 0, 2, "", "3,4"},
      {"SV_FREQ", 0, 0, "0", "0"},
      {"SV_FREQ", 0, 7, "0", "3,4,5,6,7"},
      {"PROT_FREQ", 2, 1, "00", "3"},
      {"TRACK_HZ", 0, 2, "0", "250,500,0,2000,4000,6000,8000,0,0,0"},
      {"TRACK_HZ", 0, 2, "", std::nullopt},
      {"SV_FREQ", 0, 8, "1", "3,4,5,6,7,0,0,0,1"},
      {"SV_FREQ", 0, 4, "0x1F", "3,4,5,6,0x1F"},
      {"VOLUME", 0, 0, "1,5", std::nullopt},
      {"VOLUME", 0, 0, "1 5", std::nullopt},
      {"VOLUME", 0, 0, "1;5", std::nullopt},
      {"VOLUME", 0, 0, "  ", std::nullopt},
      {"VOLUME", 0, 3, "1", std::nullopt},
      {"BAUDRATE", 0, 0, "1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_value_with_entry(setting_named(c.key), c.row, c.column, c.entry, record), c.value)
        << c.key << " " << c.entry;
  }
}

}  // namespace
}  // namespace sysconv
