// Messages as the tests compare them: as values, shown readably where an
// expectation fails, and as the lines a run of the program prints.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/messages.hpp"
#include "syntax/message_text.hpp"

namespace sysconv {

// Found by the test framework's printer through the argument's namespace.
inline void PrintTo(const Message& message, std::ostream* out) {
  *out << name_of(message.id) << " (line " << message.line << "): " << format(message);
}

}  // namespace sysconv

namespace sysconv::testing {

// The line a run prints for the message, with its line end.
inline std::string said(MessageId id, std::initializer_list<MessageArg> args = {}) {
  return format(Message{id, 0, std::vector<MessageArg>(args)}) + "\n";
}

// The line a run prints for the message, with its line end: each
// conversion of its text (%s, %d, %08X) filled with the next argument as
// the screen shows it, escapes and all. Nothing is escaped or formatted
// here, so that an expectation of escaping stays a literal of its own.
inline std::string shown(MessageId id, std::initializer_list<std::string_view> shown_arguments) {
  const std::string_view text = text_of(id);
  std::string line;
  auto next = shown_arguments.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      line.push_back(text[i]);
      continue;
    }
    if (next == shown_arguments.end()) throw std::invalid_argument("too few arguments for " + std::string(text));
    line += *next++;
    i = text.find_first_of("dsX", i);
  }
  if (next != shown_arguments.end()) throw std::invalid_argument("too many arguments for " + std::string(text));
  return line + "\n";
}

// The lines of the messages, each with its line end.
inline std::string printed(const std::vector<Message>& messages) {
  std::string lines;
  for (const Message& message : messages) lines += format(message) + "\n";
  return lines;
}

}  // namespace sysconv::testing
