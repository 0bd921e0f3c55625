// Output for programs (--json): one JSON object per file, on a line of its
// own, written as the file is read, so that no file's findings are held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/messages.hpp"
#include "config/stream.hpp"
#include "document/check.hpp"
#include "document/differences.hpp"
#include "document/document.hpp"
#include "syntax/json_string.hpp"  // IWYU pragma: export

namespace sysconv {

// One file's object: {"file": ..., "form": ..., "findings": [...], then
// what the command adds, and "status"}. Everything said about the file,
// message or finding, is one entry of "findings", {"line": N or null,
// "key": KEY or null, "message": TEXT}, worded as --check words it.
class JsonFile final : public MessageSink, public FindingSink {
 public:
  JsonFile(ByteSink& out, std::string_view file);
  JsonFile(const JsonFile&) = delete;
  JsonFile& operator=(const JsonFile&) = delete;

  using MessageSink::add;
  void add(Message message) override { add_entry(message, nullptr); }
  void add(Finding finding) override { add_entry(finding.message, finding.setting); }

  // Once known, before what follows the findings; null where never given.
  void form(std::optional<Form> form);
  // What follows the findings, each once: a member's name and its value
  // as JSON text.
  void member(std::string_view name, std::string_view json);
  // Ends the object and its line.
  void end(int status);

 private:
  void add_entry(const Message& message, const Setting* setting);
  void close_findings();
  ByteSink& out_;
  bool form_written_ = false;
  bool findings_open_ = false;
  bool findings_closed_ = false;
};

// The rows that differ as a JSON array: [{"key": ..., "before": ...,
// "after": ...}], each value as the canonical text writes it, null where
// that side's text leaves the row out; where both read alike,
// "before_stored" and "after_stored" give the stored entries as --diff's
// "; holds" does.
std::string json_differences(std::span<const RowDifference> rows, const Record& before, const Record& after);

}  // namespace sysconv
