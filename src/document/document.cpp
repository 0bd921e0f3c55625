// Reading and writing a settings document in either form.
#include "document/document.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "config/container.hpp"
#include "syntax/ascii.hpp"
#include "syntax/file_places.hpp"
#include "text/reader.hpp"
#include "text/rewrite.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

#ifdef _WIN32
// A drive's colon ends a directory part too: "C:SYSTEM.INI" splits into "C:" and "SYSTEM.INI".
constexpr std::string_view kDirectoryEnd = "/\\:";
#else
constexpr std::string_view kDirectoryEnd = "/";
#endif

// directory_part() returns a prefix of the path, so its length is where the name starts: 8 for
// "sites/A/SYSTEM.INI".
std::string_view file_name_of(std::string_view path) { return path.substr(directory_part(path).size()); }

// Sorts a check's findings into what a conversion says itself, which goes
// on as messages, and what only the check finds. "No setting found" is a
// conversion's own message, said once its file is written.
class UnsaidFindings final : public FindingSink {
 public:
  UnsaidFindings(MessageSink& messages, FindingSink* findings) : messages_(messages), findings_(findings) {}
  void add(Finding finding) override {
    // The caller still learns of it, from the ReadStatus::NoSetting that read_text() returns.
    if (finding.message.id == MessageId::CheckNoSetting) return;
    if (!is_check_finding(finding.message.id)) {
      messages_.add(std::move(finding.message));
    } else if (findings_ != nullptr) {
      findings_->add(std::move(finding));
    }
  }

 private:
  MessageSink& messages_;
  FindingSink* findings_;
};

ReadStatus read_text(ByteSource& source, std::string_view name, Record& record, MessageSink& messages,
                     FindingSink* findings, Findings which) {
  UnsaidFindings unsaid(messages, findings);
  const auto read = [&] {
    // Without a sink any request counts as None, so the cases below may dereference `findings`.
    switch (findings == nullptr ? Findings::None : which) {
      case Findings::All: return check_text_form(source, record, *findings);
      case Findings::Unsaid: return check_text_form(source, record, unsaid);
      case Findings::None: break;
    }
    return read_text_form(source, record, messages);
  };
  const ReadOutcome outcome = read();
  // The source is asked only after the reading, so a change at any point during it counts. This
  // test comes before the one for NoSetting, as a failed reading proves nothing about the
  // settings; `record` may by then be partly filled.
  if (outcome == ReadOutcome::SourceError || !source.unchanged()) {
    messages.add(MessageId::SourceRead, {name});
    return ReadStatus::Unreadable;
  }
  return outcome == ReadOutcome::NoSetting ? ReadStatus::NoSetting : ReadStatus::Read;
}

// Only what a check finds beyond the messages of writing the text.
class OnlyCheckFindings final : public FindingSink {
 public:
  explicit OnlyCheckFindings(FindingSink& findings) : findings_(findings) {}
  void add(Finding finding) override {
    // Checking a record also repeats what writing its text reports; those messages stop here, so
    // that document_bytes() alone says them.
    if (is_check_finding(finding.message.id)) findings_.add(std::move(finding));
  }

 private:
  FindingSink& findings_;
};

ReadStatus read_binary(ByteSource& source, std::string_view name, Record& record, MessageSink& messages,
                       FindingSink* findings, Findings which) {
  // Only the start of the file is read, so its whole length has to come from the source; without
  // one the file counts as unreadable.
  const std::optional<std::uint64_t> length = source.expected_size();
  const auto start = read_file_start(source);
  if (!start || !length || !source.unchanged()) {
    messages.add(MessageId::SourceRead, {name});
    return ReadStatus::Unreadable;
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(start->data()), start->size());
  if (read_container(bytes, *length, record, messages) == ContainerVerdict::Rejected) {
    // Tried only after the container is rejected, so an accepted SYSTEM.DAT is never also read as
    // text.
    if (holds_a_text_form(*start)) messages.add(MessageId::HintTextForm, {name});
    return ReadStatus::Rejected;
  }
  if (findings != nullptr && which == Findings::All) check_record(record, *findings);
  if (findings != nullptr && which == Findings::Unsaid) {
    OnlyCheckFindings beyond(*findings);
    check_record(record, beyond);
  }
  return ReadStatus::Read;
}

}  // namespace

std::string_view directory_part(std::string_view path) {
  // The last separator stays in the result, so directory and name joined give the path again; a
  // path ending in one has an empty name.
  const std::size_t end = path.find_last_of(kDirectoryEnd);
  return end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1);
}

std::optional<Form> form_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return equals_folded(name.substr(dot), ".INI") ? Form::Text : Form::Binary;
}

std::string converted_name(std::string_view source, Form form) {
  if (form == Form::Binary) return std::string(kDecompiledText);
  // The extension's "." lies in the file name itself, so dropping it
  // leaves the name's stem.
  return std::string(file_name_of(source.substr(0, source.rfind('.')))) + ".DAT";
}

std::optional<std::string> read_file_start(ByteSource& source) {
  std::string bytes(kContainerSize, '\0');
  std::size_t held = 0;
  // A source may give fewer bytes than asked for, so reading goes on behind those already held
  // until the buffer is full or a read gives 0, the end of the file.
  while (held < bytes.size()) {
    const auto got = source.read(std::span<char>(bytes).subspan(held));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    held += *got;
  }
  // Cuts the zeros the buffer was filled with, so a short file does not pass for a full container.
  bytes.resize(held);
  return bytes;
}

bool holds_a_system_dat(std::string_view start, std::uint64_t length) {
  // The judging needs a record to read into; a scratch one keeps the caller's settings out of it.
  Record scratch;
  IgnoredMessages ignored;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(start.data()), start.size());
  return read_container(bytes, length, scratch, ignored) == ContainerVerdict::Accepted;
}

StartKeepingSource::StartKeepingSource(ByteSource& source) : source_(source), length_(source.expected_size()) {}

std::optional<std::size_t> StartKeepingSource::read(std::span<char> buffer) {
  const auto got = source_.read(buffer);
  if (got && start_.size() < kContainerSize) {
    // Keeps only what is still missing: with 10 bytes to go and 4096 read, 10 are appended, while
    // the caller gets all 4096.
    start_.append(buffer.data(), std::min(*got, kContainerSize - start_.size()));
  }
  return got;
}

bool holds_a_text_form(std::string_view start) {
  Record scratch;
  IgnoredMessages ignored;
  // Any other outcome counts as no, NoSetting among them: text without a known key is no text form
  // here.
  return read_text_form(start, scratch, ignored) == ReadOutcome::Complete;
}

ReadStatus read_document(Form form, ByteSource& source, std::string_view name, Record& record,
                         MessageSink& messages, FindingSink* findings, Findings which) {
  return form == Form::Text ? read_text(source, name, record, messages, findings, which)
                            : read_binary(source, name, record, messages, findings, which);
}

std::string document_bytes(Form form, const Record& record, MessageSink& messages, LineEnds line_ends) {
  if (form == Form::Binary) {
    StringSink file;
    write_container(file, record);
    return file.take();
  }
  std::string text = text_form_of(record, messages);
  // text_form_of() ends its lines in "\n", so only other line ends need a second pass.
  return line_ends == LineEnds::Lf ? text : grammar::with_line_ends(text, line_ends);
}

TextLayout text_layout(std::string_view text) {
  // As the reader reads it, which learns the shape as it goes; the places
  // are forgotten as they pass.
  MemorySource raw(text);
  IgnoredMessages ignored;
  FilePlaces places;
  TextFormSource source(raw, ignored, &places);
  std::array<char, 4096> buffer{};
  std::uint64_t read = 0;
  // Stops at the end of the text (0) as well as at a failed read (nullopt); the characters
  // themselves are not used.
  for (std::optional<std::size_t> got; (got = source.read(buffer)) && *got > 0;) {
    read += *got;
    // `read` is the running total of bytes passed on, so places behind it are dropped after each
    // buffer instead of piling up with the text's length.
    places.forget_before(read);
  }
  // Asked only after the loop, because the shape is complete only once the source has been read
  // through.
  return {source.shape().encoding, source.shape().line_ends};
}

}  // namespace sysconv
