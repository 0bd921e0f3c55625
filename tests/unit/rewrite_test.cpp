// The places the reader gives each line in its file, and the rewrite that
// copies the file's bytes around them: for generated texts in every
// encoding, read through windows of every size, each line's parts stand
// where a plain split of the text puts them, the rewrite without a change
// gives the file's bytes, and an edit changes the bytes of the lines it
// names and no others.
#include "text/rewrite.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/utf16.hpp"
#include "text/reader.hpp"

namespace sysconv {
namespace {

// The forms a file may take: its bytes made of the UTF-8 text.
struct FileForm {
  const char* what;
  std::size_t mark;  // the bytes of its byte-order mark
  std::string (*bytes)(std::string_view utf8);
};
const FileForm kForms[] = {
    {"bytes", 0, [](std::string_view utf8) { return std::string(utf8); }},
    {"UTF-8 with its mark", 3, [](std::string_view utf8) { return "\xEF\xBB\xBF" + std::string(utf8); }},
    {"UTF-16 LE with its mark", 2, [](std::string_view utf8) { return testing::utf16(utf8, false, true); }},
    {"UTF-16 BE with its mark", 2, [](std::string_view utf8) { return testing::utf16(utf8, true, true); }},
    {"UTF-16 LE", 0, [](std::string_view utf8) { return testing::utf16(utf8, false, false); }},
    {"UTF-16 BE", 0, [](std::string_view utf8) { return testing::utf16(utf8, true, false); }},
};

// The bytes of a file in a form, without the mark.
std::string encoded(const FileForm& form, std::string_view utf8) { return form.bytes(utf8).substr(form.mark); }

constexpr bool space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Texts of lines a technician's editor may leave, in well-formed UTF-8:
// carriage returns anywhere, characters of every UTF-8 length, zero
// bytes, comments, keys without values, lines without "=", a last line
// with or without its line end, and sometimes a byte 26 and bytes after it.
class Texts {
 public:
  explicit Texts(std::uint32_t seed) : random_(seed) {}

  std::string text() {
    // A first line that tells UTF-16 without a mark.
    std::string text = "; Sonvelo";
    const bool crlf = chance(40);
    const int lines = pick(0, 12);
    for (int i = 0; i < lines; ++i) text += (crlf || chance(5) ? "\r\n" : "\n") + line();
    if (chance(60)) text += crlf ? "\r\n" : "\n";
    if (chance(15)) text += "\x1A" + line() + "\n";
    return text;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }
  template <typename T>
  T one_of(std::initializer_list<T> choices) {
    return choices.begin()[pick(0, static_cast<int>(choices.size()) - 1)];
  }

  std::string blanks() { return one_of<std::string>({"", "", " ", "\t", " \r ", "\r"}); }
  std::string characters(int most) {
    std::string out;
    for (int n = pick(0, most); n > 0; --n) {
      out += one_of<std::string_view>({"a", "Z", "7", " ", ",", "=", "\r", "\xC3\xA9", "\xC3\xBF", "\xE2\x82\xAC",
                                       "\xF0\x9F\x8F\x94", "x", "-"});
    }
    return out;
  }
  std::string key() {
    std::string key = one_of<std::string>({"BAUDRATE", "term_name", "Threshold3", "TRACK_HZ", "PRINTER", "NOT_A_KEY",
                                           "BASELEVEL2"});
    if (chance(10)) key.insert(static_cast<std::size_t>(pick(1, static_cast<int>(key.size()) - 1)), "\r");
    return key;
  }
  std::string line() {
    switch (pick(0, 9)) {
      case 0: return blanks();
      case 1: return blanks() + ";" + characters(10);
      case 2: return "SYSTEM_MODE" + characters(5);
      case 3: return blanks() + key() + blanks() + "=" + blanks() + (chance(50) ? ";" + characters(5) : "");
      case 4: return key() + "=1" + std::string(1, '\0') + characters(8);
      default: break;
    }
    std::string value = one_of<std::string>({"9600", "1,2,3", "GEBE"}) + characters(30);
    while (!value.empty() && (space(value.back()) || value.back() == '=')) value.pop_back();
    if (value.empty()) value = "5";
    return blanks() + key() + blanks() + "=" + blanks() + value + blanks() + (chance(40) ? ";" + characters(8) : "");
  }

  std::mt19937 random_;
};

// A line of the text as a plain split finds it, in offsets of the UTF-8
// text: what the reader must place, found without the reader's grammar.
struct PlainLine {
  std::size_t begin, content_end, line_end, next;  // next: past its "\n", or the text's end
  bool told;  // a line the reader tells an observer of: a known key, or a key without a value
  std::size_t key_begin, key_end, value_begin, value_end;
  std::optional<std::size_t> comment;
};

std::string without_carriage_returns(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

bool known_key(std::string_view key) {
  for (const std::string_view known :
       {"BAUDRATE", "term_name", "Threshold3", "TRACK_HZ", "PRINTER", "BASELEVEL2", "SYSTEM_MODE"}) {
    if (key == known) return true;
  }
  return false;
}

// The lines of `text`, up to its byte 26.
std::vector<PlainLine> plain_lines(std::string_view text) {
  std::vector<PlainLine> lines;
  for (std::size_t at = 0; at < text.size();) {
    PlainLine line{};
    line.begin = at;
    const std::size_t lf = text.find('\n', at);
    line.line_end = lf == std::string_view::npos ? text.size() : lf;
    line.next = lf == std::string_view::npos ? text.size() : lf + 1;
    at = line.next;
    const std::size_t zero = text.find('\0', line.begin);
    line.content_end = std::min(line.line_end, zero);
    std::size_t c = line.begin;
    while (c < line.content_end && space(text[c])) ++c;
    const std::size_t equals = text.find('=', c);
    if (c == line.content_end || text[c] == ';' || equals >= line.content_end) {
      lines.push_back(line);
      continue;
    }
    line.key_begin = c;
    line.key_end = equals;
    while (line.key_end > c && space(text[line.key_end - 1])) --line.key_end;
    std::size_t v = equals + 1;
    while (v < line.content_end && space(text[v])) ++v;
    if (v == line.content_end || text[v] == ';') {
      line.told = true;
      line.value_begin = line.value_end = equals + 1;
      if (v < line.content_end) line.comment = v;
    } else {
      line.told = known_key(without_carriage_returns(text.substr(c, line.key_end - c)));
      line.value_begin = v;
      const std::size_t semicolon = text.find(';', v);
      line.value_end = std::min(semicolon, line.content_end);
      while (space(text[line.value_end - 1])) --line.value_end;
      if (semicolon < line.content_end) line.comment = semicolon;
    }
    lines.push_back(line);
  }
  return lines;
}

// What the reader places, by line.
class PlacesOfLines final : public LineObserver {
 public:
  bool wants_places() const override { return true; }
  void line_begins(std::uint64_t line) override { line_ = line; }
  void setting_line(const SettingLine& line) override { places[line_] = line.placing->places(); }
  void valueless_line(const KeptText&, const LinePlacing* placing) override { places[line_] = placing->places(); }
  void text_read(const TextShape& read) override { shape = read; }
  void text_ends() override {}

  std::map<std::uint64_t, LinePlaces> places;
  TextShape shape;

 private:
  std::uint64_t line_ = 0;
};

struct Read {
  PlacesOfLines lines;
  TextFacts facts;
};

Read read(const std::string& file, std::size_t window) {
  Read result;
  MemorySource source(file);
  FingerprintTap tap(source);
  Record record;
  IgnoredMessages ignored;
  EXPECT_NE(read_text_lines(tap, record, ignored, &result.lines, window), ReadOutcome::SourceError);
  EXPECT_TRUE(tap.read_to_end());
  result.facts = tap.facts(result.lines.shape);
  return result;
}

std::string rewritten(const std::string& file, const TextRewrite& rewrite) {
  MemorySource source(file);
  RewrittenText text(source, rewrite);
  std::string out;
  std::string chunk(7, '\0');  // in pieces, as any reader may take it
  for (std::optional<std::size_t> got; (got = text.read(chunk)) && *got > 0;) out.append(chunk, 0, *got);
  EXPECT_TRUE(text.fitted());
  EXPECT_TRUE(text.unchanged());
  return out;
}

struct Case {
  std::string text;  // UTF-8, before its byte 26
  std::string tail;  // from its byte 26 on
  std::vector<PlainLine> lines;
};

Case case_of(std::uint32_t seed) {
  Case c;
  const std::string whole = Texts(seed).text();
  const std::size_t end = whole.find('\x1A');
  c.text = whole.substr(0, end);
  if (end != std::string::npos) c.tail = whole.substr(end);
  c.lines = plain_lines(c.text);
  return c;
}

TEST(Rewrite, EachLinesPartsStandWhereAPlainSplitPutsThem) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    const Case c = case_of(seed);
    for (const FileForm& form : kForms) {
      const std::string file = form.bytes(c.text + c.tail);
      // The file's byte of an offset of the UTF-8 text.
      const auto in_file = [&](std::size_t at) { return form.mark + encoded(form, c.text.substr(0, at)).size(); };
      for (const std::size_t window : {kReadWindow, std::size_t{16}, std::size_t{3}}) {
        SCOPED_TRACE(std::string(form.what) + ", window " + std::to_string(window) + ", seed " + std::to_string(seed));
        const Read got = read(file, window);
        std::size_t told = 0;
        for (std::size_t n = 0; n < c.lines.size(); ++n) {
          const PlainLine& line = c.lines[n];
          if (!line.told) continue;
          ++told;
          const auto found = got.lines.places.find(n + 1);
          ASSERT_NE(found, got.lines.places.end()) << "line " << n + 1;
          const LinePlaces& places = found->second;
          EXPECT_EQ(places.start, in_file(line.begin)) << "line " << n + 1;
          EXPECT_EQ(places.key, (FileSpan{in_file(line.key_begin), in_file(line.key_end)})) << "line " << n + 1;
          EXPECT_EQ(places.value, (FileSpan{in_file(line.value_begin), in_file(line.value_end)})) << "line " << n + 1;
          EXPECT_EQ(places.comment, line.comment ? std::optional(in_file(*line.comment)) : std::nullopt) << "line " << n + 1;
          // The line end begins after the line's last byte that is no
          // carriage return.
          std::size_t last = line.line_end;
          while (last > line.begin && c.text[last - 1] == '\r') --last;
          EXPECT_EQ(places.line_end, (FileSpan{in_file(last), in_file(line.next)})) << "line " << n + 1;
        }
        EXPECT_EQ(got.lines.places.size(), told);
        EXPECT_EQ(got.facts.shape.end_of_text, in_file(c.text.size()));
        EXPECT_EQ(got.facts.size, file.size());
        // Without a change, the rewrite is the file.
        TextRewrite none;
        none.facts = got.facts;
        EXPECT_EQ(rewritten(file, none), file);
      }
    }
  }
}

TEST(Rewrite, AnEditChangesTheBytesOfTheLinesItNamesAndNoOthers) {
  std::mt19937 random(7);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::size_t edits = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    const Case c = case_of(seed);
    // The lines named, each with its new value or none where it goes, and
    // the lines added.
    std::map<std::size_t, std::optional<std::string>> named;
    for (std::size_t n = 0; n < c.lines.size(); ++n) {
      if (!c.lines[n].told || pick(0, 2) > 0) continue;
      named[n] = pick(0, 3) == 0 ? std::nullopt
                                 : std::optional<std::string>(pick(0, 1) == 0 ? "4800" : "Gen\xC3\xA8ve \xF0\x9F\x8F\x94");
    }
    std::vector<std::string> added;
    for (int n = pick(0, 2); n > 0; --n) added.push_back(n == 1 ? "BRIGHTNESS=50" : "TERM_NAME=Z\xC3\xBCrich");

    // The text they give, made by hand of the text's lines.
    std::string expected;
    for (std::size_t n = 0; n < c.lines.size(); ++n) {
      const PlainLine& line = c.lines[n];
      const auto change = named.find(n);
      if (change == named.end()) {
        expected += c.text.substr(line.begin, line.next - line.begin);
      } else if (change->second) {
        expected += c.text.substr(line.begin, line.value_begin - line.begin) + *change->second +
                    c.text.substr(line.value_end, line.next - line.value_end);
      }
    }
    if (!added.empty()) {
      const std::size_t first_lf = c.text.find('\n');
      const std::string line_end = first_lf != std::string::npos && first_lf > 0 && c.text[first_lf - 1] == '\r' ? "\r\n" : "\n";
      const std::string kept = without_carriage_returns(expected);
      if (!kept.empty() && kept.back() != '\n') expected += line_end;
      for (const std::string& line : added) expected += line + line_end;
    }
    for (const FileForm& form : kForms) {
      const std::string file = form.bytes(c.text + c.tail);
      for (const std::size_t window : {kReadWindow, std::size_t{5}}) {
        SCOPED_TRACE(std::string(form.what) + ", window " + std::to_string(window) + ", seed " + std::to_string(seed));
        const Read got = read(file, window);
        TextRewrite rewrite;
        rewrite.facts = got.facts;
        rewrite.added_lines = added;
        for (const auto& [n, value] : named) {
          const LinePlaces& places = got.lines.places.at(n + 1);
          rewrite.changes.push_back({value ? places.value : places.whole(), value});
        }
        EXPECT_EQ(rewritten(file, rewrite), form.bytes(expected + c.tail));
        ++edits;
      }
    }
  }
  EXPECT_GT(edits, 3000U);
}

}  // namespace
}  // namespace sysconv
