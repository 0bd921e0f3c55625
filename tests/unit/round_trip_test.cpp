// Decompiling and compiling again must settle after one round: for any text
// form T, compile T, decompile, compile, decompile; the two decompiled texts
// are the same and so is every byte they show.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>

#include "settings/names.hpp"
#include "config/record.hpp"
#include "support/messages.hpp"
#include "support/plain_reader.hpp"
#include "support/record_properties.hpp"
#include "settings/settings.hpp"
#include "text/reader.hpp"
#include "document/check.hpp"
#include "support/text_compiler.hpp"
#include "support/text_generator.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

using testing::compile;
using testing::Compiled;
using testing::TextFormGenerator;

using testing::only_completion_warnings;
using testing::shown_bytes;

std::string decompile(const Record& record) {
  MessageList messages;
  std::string text = text_form_of(record, messages);
  EXPECT_TRUE(messages.empty()) << "a record made from a text holds only named colours";
  return text;
}

TEST(RoundTrip, DecompiledTextSettlesAfterOneRound) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    TextFormGenerator generator(seed);
    const std::string t = generator.text();
    const Compiled b1 = compile(t);
    const std::string t1 = decompile(b1.record);
    const Compiled b2 = compile(t1);
    const std::string t2 = decompile(b2.record);
    ASSERT_EQ(t1, t2) << "seed " << seed << ", text:\n" << t;
    ASSERT_TRUE(only_completion_warnings(b2.messages)) << "seed " << seed << ":\n" << testing::printed(b2.messages);
    ASSERT_EQ(shown_bytes(b1.record), shown_bytes(b2.record)) << "seed " << seed << ", text:\n" << t;
  }
}

TEST(RoundTrip, CompiledRecordsKeepTheReaderGuarantees) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    TextFormGenerator generator(seed);
    const std::string t = generator.text();
    ASSERT_EQ(testing::broken_reader_guarantee(compile(t).record), "") << "seed " << seed << ", text:\n" << t;
  }
}

// The fast reader against the plain one, on the same generated texts; the
// fuzz target fuzz_plain_reader does the same on any bytes.
TEST(PlainReader, ReadsGeneratedTextsAsTheConverterDoes) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    TextFormGenerator generator(seed);
    const std::string t = generator.text();
    const Compiled fast = compile(t);
    Record plain;
    MessageList plain_messages;
    testing::read_text_form_plainly(t, plain, plain_messages);
    ASSERT_EQ(fast.record, plain) << "seed " << seed << ", text:\n" << t;
    ASSERT_EQ(fast.messages, plain_messages.messages()) << "seed " << seed << ", text:\n" << t;
  }
}

// The same through windows of a few bytes, where nearly every line is
// longer than the window and only what its reading needs is kept of it;
// and the check finds the same of each text through them.
TEST(PlainReader, ReadsGeneratedTextsThroughSmallWindowsAsTheConverterDoes) {
  for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
    TextFormGenerator generator(seed);
    const std::string t = generator.text();
    Record plain;
    MessageList plain_messages;
    testing::read_text_form_plainly(t, plain, plain_messages);
    const std::vector<Finding> findings = check_text_form(t);
    for (const std::size_t window : {std::size_t{1}, std::size_t{16}}) {
      MemorySource source(t);
      Record fast;
      MessageList fast_messages;
      read_text_form(source, fast, fast_messages, nullptr, window);
      ASSERT_EQ(fast, plain) << "seed " << seed << ", window " << window << ", text:\n" << t;
      ASSERT_EQ(fast_messages.messages(), plain_messages.messages()) << "seed " << seed << ", window " << window;
      MemorySource again(t);
      Record checked;
      FindingList window_findings;
      check_text_form(again, checked, window_findings, window);
      ASSERT_EQ(window_findings.findings(), findings) << "seed " << seed << ", window " << window;
    }
  }
}

// A text field's content as it reads back from the text written of it: the
// bytes a value cannot carry as "?", white space at either end dropped, cut
// to the field; nothing at all leaves the field at its default.
std::string text_read_back(Field field, std::string_view shown) {
  std::string text = testing::written_text(shown);
  auto trim = [&] {
    while (!text.empty() && text.back() == ' ') text.pop_back();
  };
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  trim();
  text.resize(std::min(text.size(), info(field).columns - std::size_t{1}));
  trim();
  return text.empty() ? std::string(Record{}.text(field)) : text;
}

TEST(RoundTrip, TextFieldsWithBytesTheTextCannotCarryChangeNothingElse) {
  static constexpr std::string_view kBytes = "\n\r\x1A;\x1B\x7F\t\x01 =aZ9\xC3\xA4";
  constexpr Field kTextFields[] = {Field::FONT9_ID_NORMAL, Field::FONT9_ID_LARGE, Field::FONT9_ID_STAT,
                                   Field::TERM_NAME};
  for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
    TextFormGenerator generator(seed);
    Record record = compile(generator.text()).record;
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::vector<Message> expected_messages;
    Record expected = record;
    for (const Field field : kTextFields) {
      const std::size_t columns = info(field).columns;
      // Sometimes the whole field, without a zero byte.
      const std::size_t length = pick(3) == 0 ? columns : pick(columns);
      for (std::size_t i = 0; i < columns; ++i) {
        record.store(field, i, i < length ? static_cast<std::uint8_t>(kBytes[pick(kBytes.size())]) : 0);
      }
      const std::string_view shown = record.text(field).substr(0, field == Field::TERM_NAME ? columns : 3);
      if (shown.find_first_of(std::string_view("\n\r\x1A;\x1B\x7F\t\x01")) != std::string_view::npos) {
        expected_messages.push_back({MessageId::TextReplaced, 0, {info(field).name}});
      }
      expected.set_text(field, text_read_back(field, shown));
    }
    MessageList messages;
    const std::string text = text_form_of(record, messages);
    ASSERT_EQ(messages.messages(), expected_messages) << "seed " << seed;
    const Compiled back = compile(text);
    ASSERT_EQ(shown_bytes(back.record), shown_bytes(expected)) << "seed " << seed << ", text:\n" << text;
    for (const Message& message : back.messages) {
      const std::string key = message.args.empty() ? std::string() : message.args[0].text();
      ASSERT_TRUE(only_completion_warnings({message}) ||
                  (message.id == MessageId::MissingValue && (key == "TERM_NAME" || key.starts_with("FONT9_ID_"))))
          << "seed " << seed << ": " << format(message);
    }
  }
}

TEST(RoundTrip, EveryPrinterAndColourComesBack) {
  for (std::uint32_t code = 0; code < 6; ++code) {
    Record record;
    record.store(Field::PRINTER, code);
    EXPECT_EQ(compile(decompile(record)).record.raw(Field::PRINTER), code);
  }
  for (const auto& colour : kColours) {
    Record record;
    record.store(Field::RESULT_COLOR2, colour.value);
    EXPECT_EQ(compile(decompile(record)).record.raw(Field::RESULT_COLOR2), colour.value);
  }
}

TEST(RoundTrip, ShortenedListsStayShort) {
  Record record;
  record.store(Field::SV_FREQ, 2, 0);
  record.store(Field::SV_FREQ, 3, 0);
  record.store(Field::SV_FREQ, 4, 0);
  record.store(Field::WEIGHT, 0, 0);
  record.store(Field::PROT_FREQ, 20, 0);
  const Compiled back = compile(decompile(record));
  EXPECT_EQ(back.record.list_length(Field::SV_FREQ), 2U);
  EXPECT_EQ(back.record.raw(Field::TONE_COUNT), 2U);
  EXPECT_EQ(back.record.list_length(Field::WEIGHT), 0U);
  EXPECT_EQ(back.record.list_length(Field::PROT_FREQ, 2), 0U);
}

}  // namespace
}  // namespace sysconv
