// A file read for --check, --get or --diff, by what it holds.
#include "driver/reading.hpp"

#include <string>

#include "driver/files.hpp"
#include "driver/run.hpp"

namespace sysconv {

FileSaid::FileSaid(std::string_view file, bool json, ByteSink& lines, ByteSink& objects, ByteSink& errors)
    : errors_(errors) {
  if (json) {
    json_.emplace(objects, file);
  } else {
    lines_.emplace(lines, file);
  }
}

void FileSaid::add(Message message) {
  any_ = true;
  if (json_) {
    json_->add(std::move(message));
  } else if (kind_of(message.id) == MessageKind::Misuse) {
    PrintedMessages(errors_).add(std::move(message));
  } else {
    lines_->add(std::move(message));
  }
}

void FileSaid::add(Finding finding) {
  any_ = true;
  if (json_) {
    json_->add(std::move(finding));
  } else {
    lines_->add(std::move(finding));
  }
}

FileRead read_by_content(std::string_view name, Record& record, FileSaid& said) {
  const std::optional<Form> named = form_of(name);
  if (!named) {
    said.add(MessageId::NoExtension, {name});
    return {kMisused, std::nullopt};
  }
  const std::unique_ptr<SourceFile> source = SourceFile::open(std::string(name));
  if (!source) {
    said.add(MessageId::SourceOpen, {name});
    return {kSourceFailed, std::nullopt};
  }
  // Its first bytes, as a SYSTEM.DAT's container reads them, tell what it
  // holds; then it is read from its start again, through the same handle.
  const std::optional<std::uint64_t> length = source->expected_size();
  const std::optional<std::string> start = read_file_start(*source);
  if (!start || !length || !source->rewind()) {
    said.add(MessageId::SourceRead, {name});
    return {kSourceFailed, std::nullopt};
  }
  Form form = *named;
  const bool system_dat = holds_a_system_dat(*start, *length);
  if (system_dat) {
    form = Form::Binary;
  } else if (form == Form::Binary && holds_a_text_form(*start)) {
    form = Form::Text;
  }
  if (JsonFile* json = said.json()) json->form(form);
  switch (read_document(form, *source, name, record, said, &said, Findings::All)) {
    case ReadStatus::Unreadable:
    case ReadStatus::Rejected: return {kSourceFailed, form};
    case ReadStatus::NoSetting:
    case ReadStatus::Read: break;
  }
  // A conversion would compile it, and find no setting.
  if (system_dat && *named == Form::Text) said.add(MessageId::HintBinaryForm, {name});
  return {kSuccess, form};
}

}  // namespace sysconv
