// Compiles a text form in memory, keeping its messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "text/reader.hpp"

namespace sysconv::testing {

struct Compiled {
  Record record;
  std::vector<Message> messages;
};

inline Compiled compile(std::string_view text) {
  Compiled result;
  MessageList messages;
  read_text_form(text, result.record, messages);
  result.messages = messages.messages();
  return result;
}

}  // namespace sysconv::testing
