// Writes the documents' lists of messages from the message table: each
// message's text with a word in the place of each conversion, what it
// means, and its status where the messages of one list do not all end alike.
#include "message_lists.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/messages.hpp"

namespace sysconv::tools {
namespace {

// The lists a message can be in, as the documents' markers name them.
enum class List : std::uint8_t { Files, Reading, Findings, Usage, Assignments, Refusals, Outcome };

struct ListName {
  List list;
  std::string_view name;
};
constexpr ListName kListNames[] = {
    {List::Files, "files"},   {List::Reading, "reading"},         {List::Findings, "findings"},
    {List::Usage, "usage"},   {List::Assignments, "assignments"}, {List::Refusals, "refusals"},
    {List::Outcome, "outcome"},
};

// The columns of the message table that the documents show.
struct Entry {
  MessageId id;
  std::string_view words;
  List list;
  std::string_view status;
  std::string_view meaning;
};

constexpr Entry kEntries[] = {
#define SYSCONV_MESSAGE_ENTRY(name, kind, stream, text, words, list, status, meaning) \
  {MessageId::name, words, List::list, status, meaning},
    SYSCONV_MESSAGES(SYSCONV_MESSAGE_ENTRY)
#undef SYSCONV_MESSAGE_ENTRY
};

constexpr std::string_view kStatuses[] = {"0", "1", "-1", "-2", "-1 or -2"};

// A stretch of a message's text or meaning, each kind shown its own way.
struct Piece {
  enum Kind : std::uint8_t { Text, Code, Word } kind;
  std::string text;
};

std::runtime_error problem(const Entry& entry, std::string_view what) {
  return std::runtime_error(std::string("message ").append(name_of(entry.id)).append(": ").append(what));
}

std::vector<std::string_view> words_of(const Entry& entry) {
  std::vector<std::string_view> words;
  for (std::string_view rest = entry.words; !rest.empty();) {
    const std::size_t blank = std::min(rest.find(' '), rest.size());
    words.push_back(rest.substr(0, blank));
    rest.remove_prefix(std::min(blank + 1, rest.size()));
  }
  return words;
}

bool is_word(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// The text as fixed stretches and, for each conversion ("%s", "%d",
// "%08X"), the row's word for it.
std::vector<Piece> text_pieces(const Entry& entry) {
  const std::vector<std::string_view> words = words_of(entry);
  const std::string_view text = text_of(entry.id);
  std::vector<Piece> pieces{{Piece::Text, ""}};
  std::size_t conversions = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      pieces.back().text.push_back(text[at]);
      continue;
    }
    at = text.find_first_of("dsX", at);
    if (at == std::string_view::npos) throw problem(entry, "its text ends inside a conversion");
    if (conversions < words.size()) pieces.push_back({Piece::Word, std::string(words[conversions])});
    ++conversions;
    pieces.push_back({Piece::Text, ""});
  }
  if (conversions != words.size()) throw problem(entry, "it needs one word for each conversion of its text");
  if (!std::all_of(words.begin(), words.end(), is_word)) throw problem(entry, "a word is letters and digits");
  return pieces;
}

// The meaning as text, `code` and *word*.
std::vector<Piece> meaning_pieces(const Entry& entry) {
  const std::vector<std::string_view> words = words_of(entry);
  std::vector<Piece> pieces;
  std::string_view rest = entry.meaning;
  while (!rest.empty()) {
    const std::size_t mark = std::min(rest.find_first_of("`*"), rest.size());
    if (mark > 0) pieces.push_back({Piece::Text, std::string(rest.substr(0, mark))});
    rest.remove_prefix(mark);
    if (rest.empty()) break;
    const std::size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) {
      throw problem(entry, std::string("a ").append(1, rest[0]).append(" without its end"));
    }
    const std::string_view inside = rest.substr(1, close - 1);
    if (rest[0] == '*' && std::find(words.begin(), words.end(), inside) == words.end()) {
      throw problem(entry, std::string("*").append(inside) + "* is none of its words");
    }
    pieces.push_back({rest[0] == '`' ? Piece::Code : Piece::Word, std::string(inside)});
    rest.remove_prefix(close + 1);
  }
  if (!entry.meaning.ends_with('.')) throw problem(entry, "its meaning is sentences, the last ending in \".\"");
  return pieces;
}

std::string upper(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The manual page.

std::string roff_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\e"; break;
      case '-': out += "\\-"; break;
      case '\'': out += "\\(aq"; break;
      case '"': out += "\\(dq"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The text bold and each word in italics, as .BI alternates them.
std::string roff_text(const Entry& entry) {
  std::vector<Piece> pieces = text_pieces(entry);
  if (pieces.size() == 1) return ".B \"" + roff_escaped(pieces.front().text) + "\"\n";
  if (pieces.back().text.empty()) pieces.pop_back();
  // Appended piece by piece: GCC 12 warns falsely about such string sums.
  std::string line = ".BI";
  for (const Piece& piece : pieces) {
    const bool quoted = piece.kind == Piece::Text;
    line.append(quoted ? " \"" : " ").append(roff_escaped(piece.text)).append(quoted ? "\"" : "");
  }
  return line.append("\n");
}

// One sentence a line, as the rest of the page is written.
std::string roff_meaning(const Entry& entry, bool with_status) {
  std::string text;
  for (const Piece& piece : meaning_pieces(entry)) {
    const std::string escaped = roff_escaped(piece.text);
    if (piece.kind == Piece::Code) {
      text += "\\fB" + escaped + "\\fR";
    } else if (piece.kind == Piece::Word) {
      text += "\\fI" + escaped + "\\fR";
    } else {
      for (const char c : escaped) text += c == ' ' && text.ends_with('.') ? '\n' : c;
    }
  }
  // The status on one line of the page, unbroken.
  if (with_status) {
    text += "\nStatus";
    for (const char c : " " + roff_escaped(entry.status)) {
      if (c == ' ') text += '\\';
      text += c;
    }
    text += ".";
  }
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    // A line that begins with a dot would be a request.
    if (text[start] == '.') out += "\\&";
    out.append(text, start, end - start).push_back('\n');
    start = end + 1;
  }
  return out;
}

std::string roff_list(const std::vector<const Entry*>& entries, bool with_status) {
  std::string out;
  for (const Entry* entry : entries) out += ".TP\n" + roff_text(*entry) + roff_meaning(*entry, with_status);
  return out;
}

// README.md: a table.

std::string markdown_text(const Entry& entry) {
  std::string out = "`";
  for (const Piece& piece : text_pieces(entry)) out += piece.kind == Piece::Word ? upper(piece.text) : piece.text;
  return out + "`";
}

std::string markdown_meaning(const Entry& entry) {
  std::string out;
  for (const Piece& piece : meaning_pieces(entry)) {
    if (piece.kind == Piece::Code) {
      out += "`" + piece.text + "`";
    } else if (piece.kind == Piece::Word) {
      out += upper(piece.text);
    } else {
      out += piece.text;
    }
  }
  // A bar would end the cell, in code too.
  std::string escaped;
  for (const char c : out) {
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string markdown_list(const std::vector<const Entry*>& entries, bool with_status) {
  // Blank lines part the table from the markers, as a table stands alone.
  std::string out = with_status ? "\n| Message | Meaning | Status |\n|---|---|---|\n"
                                : "\n| Message | Meaning |\n|---|---|\n";
  for (const Entry* entry : entries) {
    out += "| " + markdown_text(*entry) + " | " + markdown_meaning(*entry);
    if (with_status) out.append(" | ").append(entry->status);
    out += " |\n";
  }
  return out + "\n";
}

// The Windows guide: plain text, the meaning indented under the message.

constexpr std::size_t kPlainWidth = 76;
constexpr std::string_view kPlainIndent = "      ";

std::string plain_list(const std::vector<const Entry*>& entries, bool with_status) {
  std::string out;
  for (const Entry* entry : entries) {
    out += "  ";
    for (const Piece& piece : text_pieces(*entry)) out += piece.kind == Piece::Word ? upper(piece.text) : piece.text;
    out += "\n";
    std::string meaning;
    for (const Piece& piece : meaning_pieces(*entry)) {
      if (piece.kind == Piece::Word) {
        meaning += upper(piece.text);
      } else if (piece.kind == Piece::Code && piece.text.find(' ') != std::string::npos) {
        // Code of several words in quotes, to read as one.
        meaning.append("\"").append(piece.text).append("\"");
      } else {
        meaning += piece.text;
      }
    }
    std::vector<std::string> words;
    for (std::size_t start = 0; start < meaning.size();) {
      const std::size_t end = std::min(meaning.find(' ', start), meaning.size());
      words.emplace_back(meaning, start, end - start);
      start = end + 1;
    }
    // The status on one line, unbroken.
    if (with_status) words.push_back(std::string("Status ").append(entry->status).append("."));
    std::string line(kPlainIndent);
    for (const std::string& word : words) {
      if (line.size() > kPlainIndent.size() && line.size() + 1 + word.size() > kPlainWidth) {
        out += line + "\n";
        line = kPlainIndent;
      }
      if (line.size() > kPlainIndent.size()) line += ' ';
      line += word;
    }
    out += line + "\n";
  }
  return out;
}

// Markers.

struct Markers {
  std::string_view begin;      // then the lists' names
  std::string_view separator;  // between two names
  std::string_view close;      // after the names
  std::string_view end;        // the line after the list
};

Markers markers_of(Markup markup) {
  switch (markup) {
    case Markup::Roff: return {".\\\" messages: ", " ", "", ".\\\" end of messages"};
    case Markup::Markdown: return {"<!-- messages: ", " ", " -->", "<!-- end of messages -->"};
    case Markup::Plain: return {"@messages_", "_", "@", "@end_of_messages@"};
  }
  return {};
}

List list_named(std::string_view name) {
  for (const ListName& list : kListNames) {
    if (list.name == name) return list.list;
  }
  throw std::runtime_error(std::string("no list of messages is named \"").append(name) + "\"");
}

// The messages of the lists a begin marker names, list by list, each in
// the table's order.
std::vector<const Entry*> entries_named(std::string_view names, std::string_view separator,
                                        std::set<std::string, std::less<>>& named) {
  if (names.empty()) throw std::runtime_error("a marker that names no list of messages");
  std::vector<const Entry*> entries;
  while (!names.empty()) {
    const std::size_t end = std::min(names.find(separator), names.size());
    const std::string_view name = names.substr(0, end);
    if (!named.emplace(name).second) {
      throw std::runtime_error(std::string("the list ").append(name).append(" is given twice"));
    }
    const List list = list_named(name);
    for (const Entry& entry : kEntries) {
      if (entry.list == list) entries.push_back(&entry);
    }
    names.remove_prefix(std::min(end + separator.size(), names.size()));
  }
  return entries;
}

std::string list_text(const std::vector<const Entry*>& entries, Markup markup) {
  const bool with_status = std::any_of(entries.begin(), entries.end(), [&](const Entry* entry) {
    return entry->status != entries[0]->status;
  });
  switch (markup) {
    case Markup::Roff: return roff_list(entries, with_status);
    case Markup::Markdown: return markdown_list(entries, with_status);
    case Markup::Plain: return plain_list(entries, with_status);
  }
  return {};
}

void check_columns() {
  for (const Entry& entry : kEntries) {
    if (std::find(std::begin(kStatuses), std::end(kStatuses), entry.status) == std::end(kStatuses)) {
      throw problem(entry, "its status is none of 0, 1, -1, -2 and \"-1 or -2\"");
    }
    text_pieces(entry);
    meaning_pieces(entry);
  }
}

}  // namespace

std::string with_message_lists(std::string_view document, Markup markup) {
  check_columns();
  const Markers markers = markers_of(markup);
  std::set<std::string, std::less<>> named;
  std::string out;
  bool inside = false;
  for (std::size_t start = 0; start < document.size();) {
    const std::size_t end = std::min(document.find('\n', start), document.size());
    const std::string_view line = document.substr(start, end - start);
    start = end + 1;
    const bool begins = line.size() >= markers.begin.size() + markers.close.size() &&
                        line.starts_with(markers.begin) && line.ends_with(markers.close);
    if (inside) {
      if (begins) throw std::runtime_error(std::string(line) + " inside another list");
      if (line != markers.end) continue;  // the list as it was, written anew
      inside = false;
    } else if (line == markers.end) {
      throw std::runtime_error(std::string(line) + " without its begin");
    }
    out.append(line);
    if (end < document.size()) out.push_back('\n');
    if (begins) {
      std::string_view names = line.substr(markers.begin.size());
      names.remove_suffix(markers.close.size());
      out += list_text(entries_named(names, markers.separator, named), markup);
      inside = true;
    }
  }
  if (inside) throw std::runtime_error(std::string("a list of messages without ").append(markers.end));
  return out;
}

}  // namespace sysconv::tools
