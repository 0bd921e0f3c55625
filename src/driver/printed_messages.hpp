// Where the driver's messages leave the program: each formatted once, as
// one line of text on a stream, or as a check prints it.
#pragma once

#include <string>
#include <string_view>

#include "config/messages.hpp"
#include "config/stream.hpp"
#include "textform/check.hpp"

namespace sysconv {

// Each message as one line.
class PrintedMessages final : public MessageSink {
 public:
  explicit PrintedMessages(ByteSink& out) : out_(out) {}
  using MessageSink::add;
  void add(Message message) override {
    std::string line = format(message);
    line.push_back('\n');
    out_.write(line);
  }

 private:
  ByteSink& out_;
};

// A check's lines: "FILE:LINE: message", or "FILE: message" for the file
// as a whole, for the findings and for the messages about the file.
class CheckLines final : public MessageSink, public FindingSink {
 public:
  CheckLines(ByteSink& out, std::string_view file) : out_(out), file_(file) {}
  using MessageSink::add;
  void add(Message message) override {
    any_ = true;
    std::string line;
    append_escaped(line, file_);
    if (message.line != 0) {
      line.push_back(':');
      append_decimal(line, static_cast<long long>(message.line));
    }
    line.append(": ");
    append_formatted(line, message);
    line.push_back('\n');
    out_.write(line);
  }
  void add(Finding finding) override { add(std::move(finding.message)); }
  // Whether anything was printed.
  bool any() const { return any_; }

 private:
  ByteSink& out_;
  std::string_view file_;
  bool any_ = false;
};

}  // namespace sysconv
