// The manual page must quote every message the program can print, so that a
// new or reworded message cannot ship undocumented. The page is read as its
// reader sees it: escapes resolved, fonts dropped, macro arguments taken as
// text, white space made single blanks. The documents' lists of messages are
// written between their markers, and only there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/messages.hpp"
#include "message_lists.hpp"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string special_character(std::string_view name) {
  struct Named {
    std::string_view name;
    std::string_view text;
  };
  // Typographic quotes stay apart from the plain ones a message prints.
  static constexpr Named kNamed[] = {
      {"aq", "'"},           {"dq", "\""},          {"cq", "\u2019"}, {"oq", "\u2018"},
      {"lq", "\u201C"},      {"rq", "\u201D"},      {"em", "\u2014"}, {"en", "\u2013"},
      {"hy", "\u2010"},      {"co", "\u00A9"},      {"bu", "\u2022"}, {"rs", "\\"},
  };
  for (const Named& named : kNamed) {
    if (named.name == name) return std::string(named.text);
  }
  // Unknown: shown in a failure instead of matching anything.
  std::string unknown(1, '<');
  unknown.append(name);
  unknown.push_back('>');
  return unknown;
}

// The name after "\(" (two characters), "\[" (to "]") or a lone character;
// `at` points at the first character after the escape letter.
std::string_view escape_name(std::string_view roff, std::size_t& at) {
  if (at >= roff.size()) return {};
  std::size_t length = 1;
  std::size_t start = at;
  if (roff[at] == '(') {
    start = at + 1;
    length = 2;
  } else if (roff[at] == '[') {
    start = at + 1;
    const std::size_t close = roff.find(']', start);
    length = (close == std::string_view::npos ? roff.size() : close) - start;
    at = start + length + 1;
    return roff.substr(start, length);
  }
  at = start + length;
  return roff.substr(start, length);
}

// One piece of roff text as printed.
std::string plain(std::string_view roff) {
  std::string out;
  for (std::size_t i = 0; i < roff.size();) {
    const char c = roff[i++];
    if (c != '\\' || i >= roff.size()) {
      out.push_back(c);
      continue;
    }
    const char escape = roff[i++];
    switch (escape) {
      case '"': return out;  // comment to the end of the line
      case '-': out.push_back('-'); break;
      case 'e':
      case '\\': out.push_back('\\'); break;
      case ' ':
      case '~':
      case '0': out.push_back(' '); break;
      case '&':
      case '%':
      case ':':
      case 'c':
      case '/':
      case ',':
      case '|':
      case '^':
      case ')': break;
      case '(':
      case '[':
        --i;
        out += special_character(escape_name(roff, i));
        break;
      case 'f':
      case '*': escape_name(roff, i); break;
      case 's':
        if (i < roff.size() && (roff[i] == '+' || roff[i] == '-')) ++i;
        while (i < roff.size() && roff[i] >= '0' && roff[i] <= '9') ++i;
        break;
      default: out.push_back(escape);
    }
  }
  return out;
}

// A macro's arguments, still in roff: blank-separated, or in double quotes
// where "" stands for one quote.
std::vector<std::string> macro_arguments(std::string_view rest) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  for (;;) {
    while (i < rest.size() && is_blank(rest[i])) ++i;
    if (i >= rest.size()) return arguments;
    std::string argument;
    if (rest[i] == '"') {
      for (++i; i < rest.size(); ++i) {
        if (rest[i] != '"') {
          argument.push_back(rest[i]);
        } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
          argument.push_back('"');
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < rest.size() && !is_blank(rest[i])) {
        if (rest[i] == '\\' && i + 1 < rest.size()) argument.push_back(rest[i++]);
        argument.push_back(rest[i++]);
      }
    }
    arguments.push_back(argument);
  }
}

// What a macro line puts on the page.
std::string macro_text(std::string_view line) {
  std::size_t i = 1;
  while (i < line.size() && is_blank(line[i])) ++i;
  std::size_t end = i;
  while (end < line.size() && !is_blank(line[end])) ++end;
  const std::string_view name = line.substr(i, end - i);
  if (name.starts_with("\\\"")) return {};
  const std::vector<std::string> arguments = macro_arguments(line.substr(end));

  std::string_view separator;
  if (name == "B" || name == "I" || name == "SM" || name == "SB" || name == "SH" || name == "SS") {
    separator = " ";
  } else if (name == "BR" || name == "BI" || name == "IB" || name == "IR" || name == "RB" || name == "RI") {
    separator = "";
  } else if (name == "IP" || name == "TQ") {
    return arguments.empty() ? std::string() : plain(arguments.front());
  } else {
    return {};
  }
  std::string text;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    if (k > 0) text += separator;
    text += plain(arguments[k]);
  }
  return text;
}

std::string page_text(std::string_view page) {
  std::string text;
  std::istringstream lines{std::string(page)};
  for (std::string line; std::getline(lines, line);) {
    const bool is_macro = !line.empty() && (line[0] == '.' || line[0] == '\'');
    text += is_macro ? macro_text(line) : plain(line);
    text += ' ';
  }
  std::string collapsed;
  for (char c : text) {
    const bool blank = is_blank(c) || c == '\n' || c == '\r';
    if (blank && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed.push_back(blank ? ' ' : c);
  }
  return collapsed;
}

// A format as fixed texts and conversions; a conversion is empty.
std::vector<std::string> format_parts(std::string_view format) {
  if (format.ends_with('\n')) format.remove_suffix(1);
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%') {
      i = format.find_first_of("dsX", i);
      parts.emplace_back();  // the conversion
      parts.emplace_back();
    } else {
      parts.back().push_back(format[i]);
    }
  }
  return parts;
}

// A conversion stands for one word: the page's placeholder.
bool matches_at(std::string_view text, std::size_t at, const std::vector<std::string>& parts, std::size_t k) {
  if (k == parts.size()) return true;
  if (k % 2 == 0) {
    return text.substr(at).starts_with(parts[k]) && matches_at(text, at + parts[k].size(), parts, k + 1);
  }
  for (std::size_t end = at; end < text.size() && text[end] != ' ';) {
    if (matches_at(text, ++end, parts, k + 1)) return true;
  }
  return false;
}

bool quotes(std::string_view text, std::string_view format) {
  const std::vector<std::string> parts = format_parts(format);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (matches_at(text, at, parts, 0)) return true;
  }
  return false;
}

TEST(Manual, QuotesEveryMessage) {
  const std::string page = read_file(SYSCONV_MANUAL);
  ASSERT_FALSE(page.empty()) << "cannot read " << SYSCONV_MANUAL;
  const std::string text = page_text(page);
  for (std::string_view format : sysconv::kMessageTexts) {
    EXPECT_TRUE(quotes(text, format)) << "not in the manual: " << format;
  }
}

// The short guide in the Windows zip lists the messages as well, and shows
// nothing of its template: each marker of a list is a blank line there.
TEST(WindowsGuide, QuotesEveryMessage) {
  const std::string guide = read_file(SYSCONV_WINDOWS_GUIDE);
  ASSERT_FALSE(guide.empty()) << "cannot read " << SYSCONV_WINDOWS_GUIDE;
  for (std::string_view format : sysconv::kMessageTexts) {
    EXPECT_TRUE(quotes(guide, format)) << "not in the Windows guide: " << format;
  }
  const std::size_t at = guide.find('@');
  EXPECT_EQ(at, std::string::npos) << "left of the template: " << guide.substr(at == std::string::npos ? 0 : at, 40);
}

// A quote spans the whole text, each conversion one word.
bool quotes_whole(std::string_view text, std::string_view format) {
  // The last part, a fixed text, must end the text: both end in a byte of
  // their own.
  std::vector<std::string> parts = format_parts(format);
  parts.back().push_back('\x01');
  return matches_at(std::string(text) + '\x01', 0, parts, 0);
}

// The texts README sets in backquotes, white space made single blanks.
std::vector<std::string> quoted_spans(std::string_view markdown) {
  std::vector<std::string> spans;
  for (std::size_t at = markdown.find('`'); at != std::string_view::npos; at = markdown.find('`', at + 1)) {
    const std::size_t end = markdown.find('`', at + 1);
    if (end == std::string_view::npos) break;
    std::string span;
    for (const char c : markdown.substr(at + 1, end - at - 1)) {
      const bool blank = c == ' ' || c == '\n';
      if (!blank || (!span.empty() && span.back() != ' ')) span.push_back(blank ? ' ' : c);
    }
    spans.push_back(span);
    at = end;
  }
  return spans;
}

// README lists what a run says of files and what a check finds; and any
// message it quotes as an example is one the program says, word for word.
TEST(Readme, QuotesTheMessagesOfFilesAndFindingsAsTheyAre) {
  const std::string readme = read_file(SYSCONV_README);
  ASSERT_FALSE(readme.empty()) << "cannot read " << SYSCONV_README;
  std::string text;
  for (const std::string& span : quoted_spans(readme)) text.append(span).append(" ` ");
  for (std::size_t i = 0; i < sysconv::kMessageCount; ++i) {
    const auto id = static_cast<sysconv::MessageId>(i);
    if (sysconv::kind_of(id) == sysconv::MessageKind::Misuse) continue;
    EXPECT_TRUE(quotes(text, sysconv::text_of(id))) << "not in README: " << sysconv::text_of(id);
  }
  for (const std::string& span : quoted_spans(readme)) {
    if (!span.starts_with("sysconv: ") || span.find(' ', 9) == std::string::npos) continue;
    const bool known = std::any_of(std::begin(sysconv::kMessageTexts), std::end(sysconv::kMessageTexts),
                                   [&](std::string_view format) { return quotes_whole(span, format); });
    EXPECT_TRUE(known) << "README quotes no message of the program: " << span;
  }
}

// A list is written anew between its markers, whatever stood there, and
// the prose around it kept byte for byte; a list whose messages all end
// alike shows no status.
TEST(MessageLists, AreWrittenAnewBetweenTheirMarkers) {
  using sysconv::tools::Markup;
  using sysconv::tools::with_message_lists;
  const std::string document =
      "Prose before.\n<!-- messages: outcome -->\n| a stale row |\n<!-- end of messages -->\nProse after.\n"
      "<!-- messages: refusals -->\n<!-- end of messages -->\nThe end, without a line end.";
  const std::string written = with_message_lists(document, Markup::Markdown);
  EXPECT_TRUE(written.starts_with("Prose before.\n<!-- messages: outcome -->\n\n| Message | Meaning | Status |\n"))
      << written;
  EXPECT_NE(written.find("\n| `sysconv: N of the M files cannot be changed as asked, so no file is changed` | "),
            std::string::npos);
  EXPECT_NE(written.find("|\n\n<!-- end of messages -->\nProse after.\n<!-- messages: refusals -->\n\n"
                         "| Message | Meaning |\n"),
            std::string::npos);
  EXPECT_TRUE(written.ends_with("|\n\n<!-- end of messages -->\nThe end, without a line end.")) << written;
  EXPECT_EQ(written.find("stale"), std::string::npos);
  EXPECT_EQ(with_message_lists(written, Markup::Markdown), written);

  const std::string page = with_message_lists(".\\\" messages: usage\n.\\\" end of messages\n", Markup::Roff);
  EXPECT_NE(page.find("\n.TP\n.BI \"sysconv: unknown option \" option \"; see sysconv \\-\\-help\"\n"), std::string::npos)
      << page;
  const std::string guide = with_message_lists("@messages_outcome@\n@end_of_messages@\n", Markup::Plain);
  EXPECT_NE(guide.find("\n  sysconv: N of the M files cannot be changed as asked, so no file is changed\n      "),
            std::string::npos)
      << guide;
}

TEST(MessageLists, RefuseMarkersThatDoNotPair) {
  const char* const documents[] = {
      "<!-- messages: outcome -->\nno end\n",
      "no begin\n<!-- end of messages -->\n",
      "<!-- messages: outcome -->\n<!-- messages: files -->\n<!-- end of messages -->\n",
      "<!-- messages: nothing -->\n<!-- end of messages -->\n",
      "<!-- messages:  -->\n<!-- end of messages -->\n",
      "<!-- messages: outcome -->\n<!-- end of messages -->\n<!-- messages: outcome -->\n<!-- end of messages -->\n",
  };
  for (const char* document : documents) {
    EXPECT_THROW(sysconv::tools::with_message_lists(document, sysconv::tools::Markup::Markdown), std::runtime_error)
        << document;
  }
}

TEST(Manual, CarriesTheProgramVersion) {
  const std::string page = read_file(SYSCONV_MANUAL);
  std::istringstream lines(page);
  std::string line;
  while (std::getline(lines, line) && !line.starts_with(".TH ")) {}
  const std::vector<std::string> arguments = macro_arguments(std::string_view(line).substr(3));
  ASSERT_GE(arguments.size(), 4U) << line;
  EXPECT_EQ(arguments[3], "sysconv " SYSCONV_VERSION);
}

// The check above is only as good as its reading of the page: it must find
// a message however the page marks it up, and miss it when its words differ.
TEST(Manual, ReadsMessagesAsTheReaderSeesThem) {
  struct Case {
    std::string_view page;
    sysconv::MessageId message;
    bool quoted;
  };
  const Case cases[] = {
      {"Could not open source file \\fIsource\\fP", sysconv::MessageId::SourceOpen, true},
      {".BI \"Missing value for \\(aq\" key \"\\(aq in line \" n", sysconv::MessageId::MissingValue, true},
      {"Unknown color \\[aq]\\fIname\\fP\\(aq", sysconv::MessageId::UnknownColourName, true},
      {"Unknown color \\(oq\\fIname\\fP\\(cq", sysconv::MessageId::UnknownColourName, false},
      {"Cannot write\ndestination file\n.I name", sysconv::MessageId::DestinationWrite, true},
      {".BI \"Unknown color definition 0x\" GGRRBB00", sysconv::MessageId::UnknownColourValue, true},
      {".\\\" Possibly not SYSTEM.DAT file", sysconv::MessageId::NotContainer, false},
      {"Could not open source file", sysconv::MessageId::SourceOpen, false},
      {"Missing value for key in line n", sysconv::MessageId::MissingValue, false},
      {"Unknown Parameter 'key' is reported in line 3", sysconv::MessageId::UnknownKey, false},
      {".BI \"Leerer oder fehlender \" i \" Wert (\" f \" Hz) im \\(aqWeight=\\(aq Eintrag\"",
       sysconv::MessageId::EmptyWeight, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quotes(page_text(c.page), sysconv::text_of(c.message)), c.quoted) << c.page;
  }
}

// Each step of a write that the security notes list names the tests that
// show it, and those tests exist.
// A Markdown table row's cells; "\|" is a bar inside a cell.
std::vector<std::string> cells_of(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t at = 1; at < row.size(); ++at) {
    if (row[at] == '\\' && at + 1 < row.size() && row[at + 1] == '|') {
      cell.push_back(row[++at]);
    } else if (row[at] == '|') {
      cells.push_back(std::move(cell));
      cell.clear();
    } else {
      cell.push_back(row[at]);
    }
  }
  return cells;
}

// The `Suite.Name` (or `Instance/Suite.Name`) of a cell.
std::vector<std::pair<std::string, std::string>> tests_named(std::string_view cell) {
  std::vector<std::pair<std::string, std::string>> named;
  for (std::size_t open; (open = cell.find('`')) != std::string_view::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view name = cell.substr(open + 1, close - open - 1);
    cell.remove_prefix(close + 1);
    if (const std::size_t slash = name.find('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || name.find_first_of(" ()") != std::string_view::npos || name.ends_with(".cpp")) {
      continue;
    }
    named.emplace_back(name.substr(0, dot), name.substr(dot + 1));
  }
  return named;
}

TEST(SecurityNotes, EveryStepNamesTestsThatExist) {
  std::string sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SYSCONV_SOURCE_DIR "/tests")) {
    if (entry.path().extension() == ".cpp") sources += read_file(entry.path().string().c_str());
  }
  std::istringstream notes(read_file(SYSCONV_SOURCE_DIR "/docs/SECURITY.md"));
  int steps = 0;
  for (std::string line; std::getline(notes, line);) {
    if (!line.starts_with("| ") || line.starts_with("| step") || line.starts_with("| ---")) continue;
    const std::vector<std::string> cells = cells_of(line);
    if (cells.size() != 5) continue;
    ++steps;
    const auto named = tests_named(cells.back());
    EXPECT_FALSE(named.empty()) << "no test for: " << line;
    for (const auto& [suite, name] : named) {
      const bool found = sources.find("(" + suite + ", " + name + ")") != std::string::npos;
      EXPECT_TRUE(found) << suite << "." << name << " is named in docs/SECURITY.md but is no test";
    }
  }
  EXPECT_GT(steps, 0) << "no step found: the notes are read wrongly";
}

}  // namespace
