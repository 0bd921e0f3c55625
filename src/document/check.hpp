// The check of a text form or a record: every problem a conversion reports,
// and what it passes over in silence by the rules of the text form (a value
// that is not wholly a number, a number cut to fit, a name the setting does
// not know, a line that changes nothing, a setting given twice ...), each
// with the line and the setting it concerns. Nothing is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "text/reader.hpp"
#include "settings/settings.hpp"

namespace sysconv {

struct Finding {
  Message message;                   // its line is the text's, 0 for the text or record as a whole
  const Setting* setting = nullptr;  // the setting concerned, if any

  friend bool operator==(const Finding&, const Finding&) = default;
};

// Where findings go as they are found, one at a time.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void add(Finding finding) = 0;
};

class FindingList final : public FindingSink {
 public:
  void add(Finding finding) override { findings_.push_back(std::move(finding)); }
  const std::vector<Finding>& findings() const { return findings_; }
  std::vector<Finding> take() { return std::move(findings_); }

 private:
  std::vector<Finding> findings_;
};

// How closely a check looks at a line: where the codec's reading stored
// exactly what the line says, or at every line, which must find the same
// (for tests of that promise).
enum class Scrutiny : std::uint8_t { WhereInexact, EveryLine };

// The check as one observer of a reading that is followed for more than
// the check (an edit's plan): the reading tells observer() of its lines and
// says its messages to messages(), and what the check finds, the messages
// among it, goes to `findings`.
class TextCheck {
 public:
  explicit TextCheck(FindingSink& findings, Scrutiny scrutiny = Scrutiny::WhereInexact);
  ~TextCheck();
  TextCheck(const TextCheck&) = delete;
  TextCheck& operator=(const TextCheck&) = delete;

  MessageSink& messages();
  LineObserver& observer();
  // Once the reading is over: where it found no setting, the check says so.
  void reading_ended(ReadOutcome outcome);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The findings of a text form, in the order of its lines; the completion
// pass's warnings (line 0) come last. Reads the source into `record` as a
// conversion does, and tells how that went; `window` as for
// read_text_form.
ReadOutcome check_text_form(ByteSource& source, Record& record, FindingSink& findings,
                            std::size_t window = kReadWindow, Scrutiny scrutiny = Scrutiny::WhereInexact);
std::vector<Finding> check_text_form(std::string_view text);

// The findings of a record read from a SYSTEM.DAT: what its decompiled
// text's check finds, worded alike but of the record as a whole (line 0),
// the completion's warnings among them; and every stored value that the
// text form cannot show exactly, so that the decompiled text would not
// compile back to the same bytes.
void check_record(const Record& record, FindingSink& findings);
std::vector<Finding> check_record(const Record& record);

}  // namespace sysconv
