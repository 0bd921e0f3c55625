// How the read commands (--check, --get, --diff) read a file: its form by
// what it holds rather than by its name, its record, and everything said
// about it as --check words it, printed or in its JSON object.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "document/check.hpp"
#include "document/document.hpp"
#include "driver/json.hpp"
#include "driver/printed_messages.hpp"

namespace sysconv {

// Where what is said about one file goes: "FILE:LINE: message" lines on a
// stream, or the file's JSON object. Each file gets one.
class FileSaid final : public MessageSink, public FindingSink {
 public:
  // Lines on `lines`, or (json) the object on `objects`; without JSON, a
  // misuse of the command line (a name without ".") is one line of its
  // own on `errors`.
  FileSaid(std::string_view file, bool json, ByteSink& lines, ByteSink& objects, ByteSink& errors);

  using MessageSink::add;
  void add(Message message) override;
  void add(Finding finding) override;
  bool any() const { return any_; }
  // nullptr unless the file's output is JSON.
  JsonFile* json() { return json_ ? &*json_ : nullptr; }

 private:
  ByteSink& errors_;
  std::optional<CheckLines> lines_;
  std::optional<JsonFile> json_;
  bool any_ = false;
};

struct FileRead {
  int status;              // kSuccess, or why it could not be read
  std::optional<Form> form;  // as read
};

// Reads the file named `name` into `record`, which holds the built-in
// defaults, with its messages and findings, all told to `said`. A
// SYSTEM.DAT is read as one whatever its name (with the hint that its name
// would have it compiled, as a conversion would), and a text form under a
// SYSTEM.DAT's name (SYSTEM.INI.decompiled) as a text form; any other file
// by its name.
FileRead read_by_content(std::string_view name, Record& record, FileSaid& said);

}  // namespace sysconv
