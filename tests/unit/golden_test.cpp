// The golden files pin every byte of the record and every line of the text
// independently of the tables the code is built from: a field moved, a
// default or a name changed, a rule or a comment reworded shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "config/container.hpp"
#include "support/golden.hpp"
#include "support/messages.hpp"
#include "support/text_compiler.hpp"
#include "text/reader.hpp"
#include "settings/settings.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

using testing::bytes_of_hex_dump;
using testing::golden_file;

std::string container_of(const Record& record) {
  StringSink file;
  write_container(file, record);
  return file.take();
}

TEST(Golden, EveryKeyCompilesToTheGoldenFile) {
  const testing::Compiled compiled = testing::compile(golden_file("every_key.ini"));
  EXPECT_TRUE(compiled.messages.empty());
  EXPECT_EQ(container_of(compiled.record), bytes_of_hex_dump(golden_file("every_key.dat.hex")));
}

TEST(Golden, GoldenFileDecompilesToTheGoldenTextAndBack) {
  const std::string file = bytes_of_hex_dump(golden_file("every_key.dat.hex"));
  ASSERT_EQ(file.size(), kContainerSize);
  Record record;
  MessageList messages;
  ASSERT_EQ(read_container(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), file.size(),
                           record, messages),
            ContainerVerdict::Accepted);
  const std::string text = text_form_of(record, messages);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(text, golden_file("every_key.decompiled"));

  const testing::Compiled back = testing::compile(text);
  EXPECT_TRUE(back.messages.empty());
  EXPECT_EQ(container_of(back.record), file);
}

// The golden text is only as good as what it covers: every row of every
// setting, so that a new setting without its line in it fails here.
TEST(Golden, EveryKeyNamesEveryRowOfEverySetting) {
  class RowsNamed final : public LineObserver {
   public:
    void line_begins(std::uint64_t) override {}
    void setting_line(const SettingLine& line) override {
      if (line.row) named.emplace(&line.setting, *line.row);
    }
    void text_ends() override {}
    std::set<std::pair<const Setting*, std::size_t>> named;
  } rows;
  const std::string every_key = golden_file("every_key.ini");
  MemorySource text(every_key);
  Record record;
  IgnoredMessages ignored;
  read_text_form(text, record, ignored, &rows);
  for (const Setting& setting : kSettings) {
    for (std::size_t row = 0; row < rows_of(setting); ++row) {
      EXPECT_TRUE(rows.named.contains({&setting, row})) << key_of(setting, row) << " has no line in every_key.ini";
    }
  }
}

}  // namespace
}  // namespace sysconv
