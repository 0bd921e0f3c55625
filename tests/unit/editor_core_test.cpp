// The browser editor's core through the calls its worker makes: a file
// opened tells the line ends and the encoding its reading finds, a value
// --set refuses is refused in either form, a cell ends a zero-ended list,
// findings name their rows, the text is shown line by line, and every
// answer is JSON a strict reader takes.
#include "editor_core.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "config/container.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "settings/settings.hpp"
#include "text/reader.hpp"
#include "support/json.hpp"

namespace sysconv {
namespace {

using testing::Json;
using testing::JsonReader;
using web::kWholeRow;

Json parsed(const char* answer) { return JsonReader::parse(answer); }

bool is_true(const Json& value) { return std::holds_alternative<bool>(value.value) && std::get<bool>(value.value); }

// Opens `bytes` under `name` as the page does, in its three steps.
Json open(std::string_view name, std::string_view bytes) {
  char* buffer = sysconv_open_buffer(std::string(name).c_str(), bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer);
  const Json checked = parsed(sysconv_open_check());
  if (!is_true(checked["accepted"])) {
    sysconv_open_drop();
    return checked;
  }
  return parsed(sysconv_open_commit());
}

std::size_t index_of(std::string_view key) {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (kSettings[i].key == key) return i;
  }
  throw std::out_of_range(std::string(key));
}

Json set(std::string_view key, std::size_t row, std::size_t column, std::string_view value) {
  return parsed(sysconv_set(index_of(key), row, column, std::string(value).c_str()));
}

bool taken(const Json& answer) { return is_true(answer["taken"]); }

std::string saved_text() {
  const Json saved = parsed(sysconv_saved_text());
  return {sysconv_bytes(), static_cast<std::size_t>(saved["size"].number())};
}

// The text in UTF-16 LE without a mark: each of its ASCII bytes and a 0.
std::string utf16le(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}

std::string system_dat_of(std::string_view text) {
  Record record;
  IgnoredMessages ignored;
  read_text_form(text, record, ignored);
  StringSink file;
  write_container(file, record);
  return file.take();
}

class EditorCore : public ::testing::Test {
 protected:
  void SetUp() override {
    sysconv_reset();
    sysconv_compare_close();
    sysconv_use_line_ends(1);
  }
};

TEST_F(EditorCore, AFileTellsTheLineEndsAndTheEncodingItsReadingFinds) {
  const struct {
    const char* what;
    std::string bytes;
    std::string encoding;
    std::optional<std::string> line_ends;
  } cases[] = {
      {"UTF-16 with CR LF", utf16le("BAUDRATE=9600\r\nSYSTEM_MODE=0\r\n"), "UTF-16 LE without a byte-order mark", "crlf"},
      {"UTF-16 with LF", utf16le("BAUDRATE=9600\nSYSTEM_MODE=0\n"), "UTF-16 LE without a byte-order mark", "lf"},
      {"UTF-8 with a mark and CR LF", "\xEF\xBB\xBF" "BAUDRATE=9600\r\n", "UTF-8 with a byte-order mark", "crlf"},
      {"UTF-8 with LF", "BAUDRATE=9600\n", "UTF-8", "lf"},
      {"no line end", "BAUDRATE=9600", "UTF-8", std::nullopt},
  };
  for (const auto& c : cases) {
    const Json opened = open("SITE.INI", c.bytes);
    ASSERT_TRUE(opened.has("names")) << c.what;
    EXPECT_EQ(opened["encoding"].text(), c.encoding) << c.what;
    EXPECT_EQ(opened.has("lineEnds") ? std::optional(opened["lineEnds"].text()) : std::nullopt, c.line_ends) << c.what;
  }
  // An edit of the UTF-16 text with CR LF adds its line in UTF-16 with CR LF,
  // whatever the line ends of new text are.
  open("SITE.INI", utf16le("BAUDRATE=9600\r\n"));
  sysconv_use_line_ends(0);
  ASSERT_TRUE(taken(set("BRIGHTNESS", 0, kWholeRow, "40")));
  EXPECT_EQ(saved_text(), utf16le("BAUDRATE=9600\r\nBRIGHTNESS=40\r\n"));
  // Shown line by line without their line ends.
  EXPECT_EQ(parsed(sysconv_saved_lines())["lines"].number(), 2);
  EXPECT_EQ(parsed(sysconv_saved_lines())["lineEnds"].text(), "crlf");
  const Json lines = parsed(sysconv_lines(1, 5));
  ASSERT_EQ(lines["lines"].array().size(), 2U);
  EXPECT_EQ(lines["lines"].array()[0]["text"].text(), "BAUDRATE=9600");
  EXPECT_EQ(lines["lines"].array()[1]["text"].text(), "BRIGHTNESS=40");
}

// What --set refuses of a value, the page refuses too, in a SYSTEM.DAT as
// in a text form, with --set's reason, and the document stays as it was.
TEST_F(EditorCore, AValueSetRefusesIsRefusedInEitherForm) {
  const std::string text = "TERM_NAME=SITE A\r\n";
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"SYSTEM.DAT", system_dat_of(text)},
                                    std::pair<std::string, std::string>{"SITE.INI", text}}) {
    open(name, bytes);
    const Json tab = set("TERM_NAME", 0, kWholeRow, "Praxis\tNord");
    EXPECT_FALSE(taken(tab)) << name;
    EXPECT_EQ(tab["reason"].text(),
              "sysconv: --set TERM_NAME=Praxis\\x09Nord: a value cannot hold control characters, line separators, "
              "bidirectional controls, ';' or bytes that are not UTF-8") << name;
    const Json empty = set("TERM_NAME", 0, kWholeRow, "  ");
    EXPECT_FALSE(taken(empty)) << name;
    EXPECT_EQ(empty["reason"].text(), "sysconv: --set TERM_NAME= gives no value: write KEY=VALUE") << name;
    const Json state = parsed(sysconv_state());
    EXPECT_EQ(state["edits"].number(), 0) << name;
    EXPECT_EQ(state["settings"].array()[index_of("TERM_NAME")]["rows"].array()[0]["value"].text(), "SITE A");
    // While it is typed, the same reason.
    EXPECT_EQ(parsed(sysconv_check(index_of("TERM_NAME"), 0, kWholeRow, "Praxis\tNord"))["reason"].text(),
              tab["reason"].text());
  }
}

TEST_F(EditorCore, ACellEndsAZeroEndedListAndUndoBringsItsEntriesBack) {
  const auto entries = [] {
    const Json state = parsed(sysconv_state());
    std::string shown;
    for (const Json& entry : state["settings"].array()[index_of("SV_FREQ")]["rows"].array()[0]["entries"].array()) {
      shown += std::to_string(static_cast<int>(entry.number()));
    }
    return shown;
  };
  ASSERT_EQ(entries(), "3456700000");
  const Json ended = set("SV_FREQ", 0, 3, "0");
  ASSERT_TRUE(taken(ended));
  EXPECT_EQ(ended["listEnds"].number(), 3);
  EXPECT_EQ(entries(), "3450000000");
  // An emptied cell ends it too.
  ASSERT_TRUE(taken(set("SV_FREQ", 0, 1, "")));
  EXPECT_EQ(entries(), "3000000000");
  ASSERT_EQ(sysconv_undo(), 1);
  EXPECT_EQ(entries(), "3450000000");
  ASSERT_EQ(sysconv_undo(), 1);
  EXPECT_EQ(entries(), "3456700000");
  // A number that is no 0 ends nothing.
  EXPECT_FALSE(set("SV_FREQ", 0, 3, "9").has("listEnds"));
}

// A table's findings name their rows, so that each row's cells carry
// their own.
TEST_F(EditorCore, FindingsNameTheRowAndEntryTheyConcern) {
  open("SITE.INI", "SYSTEM_MODE=1\nThreshold3=12x\n");
  const Json state = parsed(sysconv_state());
  const Json& threshold = state["settings"].array()[index_of("Threshold")];
  bool row_three = false;
  for (const Json& finding : threshold["ownFindings"].array()) {
    if (finding["line"].number() == 2) {
      row_three = true;
      EXPECT_EQ(finding["row"].number(), 2) << finding["text"].text();
    } else {
      // A completion warning names the tone whose row is empty.
      ASSERT_TRUE(finding.has("row")) << finding["text"].text();
    }
  }
  EXPECT_TRUE(row_three);
  open("SITE.INI", "SYSTEM_MODE=1\nWeight=1,1,0\n");
  const Json weights = parsed(sysconv_state())["settings"].array()[index_of("Weight")]["ownFindings"];
  ASSERT_FALSE(weights.array().empty());
  EXPECT_EQ(weights.array()[0]["entry"].number(), 2) << weights.array()[0]["text"].text();
}

// A refused file changes nothing: the document, its edits and findings.
TEST_F(EditorCore, AFileThatCannotBeOpenedChangesNothing) {
  open("SITE.INI", "BAUDRATE=9600\n");
  ASSERT_TRUE(taken(set("BRIGHTNESS", 0, kWholeRow, "40")));
  const std::string before = sysconv_state();
  const Json refused = open("broken.DAT", std::string("QVR \x10\x00\x00\x00garbage", 15));
  EXPECT_FALSE(is_true(refused["accepted"]));
  EXPECT_FALSE(refused["messages"].array().empty());
  EXPECT_EQ(std::string(sysconv_state()), before);
}

// Names and values of any bytes give answers a strict reader takes.
TEST_F(EditorCore, AnswersAreJsonWhateverTheFileHolds) {
  const Json opened = open("K\xFC" "che\".INI", "TERM_NAME=\xFF\xFE\x01\nPRINTER=\"\\\n");
  EXPECT_EQ(opened["names"]["text"].text(), "K\xEF\xBF\xBD" "che\".INI");
  EXPECT_NO_THROW(parsed(sysconv_state()));
  EXPECT_NO_THROW(parsed(sysconv_settings()));
  EXPECT_NO_THROW(parsed(sysconv_saved_lines()));
  EXPECT_NO_THROW(parsed(sysconv_lines(1, 10)));
}

}  // namespace
}  // namespace sysconv
