// The editor's edits as lines after a document's own: the record they give
// must be what a conversion makes of the text with those lines at its end,
// whatever the order of the edits, and their findings must name the lines
// such a text gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/container.hpp"
#include "support/messages.hpp"
#include "document/edit_list.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

const Setting& setting_named(std::string_view key) {
  for (const Setting& setting : kSettings) {
    if (setting.key == key) return setting;
  }
  throw std::invalid_argument("no such key");
}

OpenedLines opened_text(std::string_view text) {
  MemorySource source(text);
  OpenedLines opened;
  IgnoredMessages ignored;
  read_opened_lines(source, opened, ignored);
  return opened;
}

std::string container_of(const Record& record) {
  StringSink file;
  write_container(file, record);
  return file.take();
}

// What a conversion makes of `text` with `lines` after it.
std::string converted(const std::string& text, const std::string& lines) {
  Record record;
  IgnoredMessages ignored;
  read_text_form(text + lines, record, ignored);
  return container_of(record);
}

std::string edited(const OpenedLines& opened, const EditList& edits) {
  FindingList findings;
  return container_of(apply_edits(opened, edits.lines(), findings));
}

TEST(Edits, TheCompletionPassRunsOnceOnTheFileWithTheEditLines) {
  IgnoredMessages ignored;
  const std::string example = text_form_of(Record(), ignored);
  const OpenedLines opened = opened_text(example);
  // Each row of edits as typed, one after the other, and the lines a text
  // would need for the same result (each row's latest value, in the order
  // of the latest edits).
  const struct {
    std::vector<std::pair<const char*, std::pair<std::size_t, const char*>>> edits;
    const char* lines;
  } cases[] = {
      // The limit on ATTENUATION holds while BASELEVEL1 is -30, not after.
      {{{"BASELEVEL", {0, "-30,-50,-50,-50,-50,-50,-50,-50,-50,-50"}},
        {"BASELEVEL", {0, "-50,-50,-50,-50,-50,-50,-50,-50,-50,-50"}}},
       ""},
      {{{"ATTENUATION", {0, "60,50,50"}}, {"BASELEVEL", {1, "-70,-70,-70,-70,-70,-70,-70,-70,-70,-70"}}},
       "ATTENUATION=60,50,50\nBASELEVEL2=-70,-70,-70,-70,-70,-70,-70,-70,-70,-70\n"},
      // NO_AGE counts after SYSTEM_MODE=1: its latest edit comes last.
      {{{"NO_AGE", {0, "0"}}, {"SYSTEM_MODE", {0, "1"}}, {"NO_AGE", {0, "0"}}}, "SYSTEM_MODE=1\nNO_AGE=0\n"},
      // A one-way flag goes back by a return to its value as opened.
      {{{"WITH_LOGO", {0, "1"}}, {"WITH_LOGO", {0, "0"}}}, ""},
      {{{"BAUDRATE", {0, "1,5"}}, {"TERM_NAME", {0, "\xEF\xBC\x91\xEF\xBC\x92"}}, {"BRIGHTNESS", {0, "--5"}}},
       "BAUDRATE=1,5\nTERM_NAME=\xEF\xBC\x91\xEF\xBC\x92\nBRIGHTNESS=--5\n"},
  };
  for (const auto& c : cases) {
    EditList edits(row_values(opened.record));
    for (const auto& [key, row_value] : c.edits) edits.set(setting_named(key), row_value.first, row_value.second);
    EXPECT_EQ(text_of(edits.lines()), c.lines);
    EXPECT_EQ(edited(opened, edits), converted(example, c.lines)) << c.lines;
  }
}

TEST(Edits, ASystemDatOpensAsItsDecompiledText) {
  Record record;
  record.store(Field::ATTENUATION, 0, 60);  // more than BASELEVEL1 allows
  record.store(Field::SYSTEM_MODE, 1);
  record.store(Field::NO_AGE, 0);
  IgnoredMessages ignored;
  const std::string decompiled = text_form_of(record, ignored);
  const OpenedLines opened = opened_lines_of(record);
  EditList edits(row_values(Record()));
  edits.set(setting_named("BASELEVEL"), 0, "-60");
  EXPECT_EQ(edited(opened, edits), converted(decompiled, "BASELEVEL1=-60\n"));
}

TEST(Edits, FindingsOfTheEditLinesNameTheLinesAfterTheFile) {
  const OpenedLines opened = opened_text("; two lines\r\nBAUDRATE=9600\r\n");
  EXPECT_EQ(opened.line_count, 2U);
  EditList edits(row_values(opened.record));
  edits.set(setting_named("BRIGHTNESS"), 0, "300");
  edits.set(setting_named("TERM_NAME"), 0, " ");
  edits.set(setting_named("SYSTEM_MODE"), 0, "1");
  FindingList findings;
  apply_edits(opened, edits.lines(), findings);
  std::vector<Message> messages;
  for (const Finding& finding : findings.findings()) messages.push_back(finding.message);
  const std::vector<Message> expected = {
      {MessageId::CheckCut, 3, {"BRIGHTNESS", "300", 44}},
      {MessageId::MissingValue, 4, {"TERM_NAME", 4}},
      {MessageId::EmptyThreshold, 0, {1}},
      {MessageId::EmptyThreshold, 0, {2}},
      {MessageId::EmptyThreshold, 0, {3}},
      {MessageId::EmptyThreshold, 0, {4}},
      {MessageId::EmptyThreshold, 0, {5}},
  };
  EXPECT_EQ(messages, expected);
}

TEST(Edits, ARowSetToItsValueAsOpenedHasNoLine) {
  const OpenedLines opened = opened_text("BAUDRATE=9600\n");
  EditList edits(row_values(opened.record));
  edits.set(setting_named("BAUDRATE"), 0, "19200");
  edits.set(setting_named("BRIGHTNESS"), 0, "40");
  ASSERT_NE(edits.line_of(setting_named("BAUDRATE"), 0), nullptr);
  edits.set(setting_named("BAUDRATE"), 0, "9600");
  EXPECT_EQ(edits.line_of(setting_named("BAUDRATE"), 0), nullptr);
  EXPECT_EQ(text_of(edits.lines()), "BRIGHTNESS=40\n");
  edits.set(setting_named("BASELEVEL"), 2, "-1");
  edits.set(setting_named("BASELEVEL"), 0, "-2");
  edits.revert(setting_named("BASELEVEL"));
  EXPECT_EQ(text_of(edits.lines()), "BRIGHTNESS=40\n");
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
      {"SV_FREQ", 0, 2, "0", "3,4,0,6,7"},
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
