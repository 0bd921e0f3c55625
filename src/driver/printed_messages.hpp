// Where the driver's messages leave the program: each formatted once, as
// one line of text on a stream, or as a check prints it.
#pragma once

#include <string>
#include <string_view>

#include "config/messages.hpp"
#include "syntax/message_text.hpp"
#include "config/stream.hpp"
#include "document/check.hpp"

namespace sysconv {

// A conversion's messages and what it finds beyond them, one line each:
// a message as it is formatted, a finding as "Line N: finding" (or the
// finding alone, for the file as a whole).
class ConversionLines : public MessageSink, public FindingSink {
 public:
  using MessageSink::add;
  // Messages whose stream is standard error always go to `errors`, where
  // one is given, rather than with the report.
  void send_errors_to(MessageSink* errors) { errors_ = errors; }
  void add(Message message) override {
    said_ = true;
    if (errors_ != nullptr && stream_of(message.id) == MessageStream::Errors) {
      errors_->add(std::move(message));
      return;
    }
    std::string text = format(message);
    text.push_back('\n');
    line(std::move(text));
  }
  void add(Finding finding) override {
    said_ = true;
    std::string text;
    if (finding.message.line != 0) {
      text.append("Line ");
      append_decimal(text, static_cast<long long>(finding.message.line));
      text.append(": ");
    }
    append_formatted(text, finding.message);
    text.push_back('\n');
    line(std::move(text));
  }
  // Whether a message or a finding was said since the last ask.
  bool said_anything() {
    const bool said = said_;
    said_ = false;
    return said;
  }

 protected:
  // One line, with its line end.
  virtual void line(std::string text) = 0;

 private:
  bool said_ = false;
  MessageSink* errors_ = nullptr;
};

// Each line straight to a stream.
class PrintedMessages final : public ConversionLines {
 public:
  explicit PrintedMessages(ByteSink& out) : out_(out) {}

 private:
  void line(std::string text) override { out_.write(text); }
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
