#include "driver/conversion.hpp"

#include <array>
#include <string_view>

#include "config/container.hpp"
#include "config/messages.hpp"
#include "driver/command_line.hpp"
#include "driver/files.hpp"
#include "textform/reader.hpp"
#include "textform/writer.hpp"

namespace sysconv {
namespace {

// The file's first bytes, as many as the container reader can use.
std::optional<std::string> read_container_start(SourceFile& source) {
  std::string bytes(kContainerSize, '\0');
  std::size_t held = 0;
  while (held < bytes.size()) {
    const auto got = source.read(std::span<char>(bytes).subspan(held));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    held += *got;
  }
  bytes.resize(held);
  return bytes;
}

// Whether a file's first bytes hold settings of a text form: a file meant
// to be compiled under a name that has it decompiled, such as SYSTEM.INI.txt
// (Windows hides the extension Notepad adds) or SYSTEM.INI.BAK.
bool holds_a_text_form(std::string_view start) {
  Record scratch;
  StringSink ignored;
  return read_text_form(start, scratch, ignored) == ReadOutcome::Complete;
}

}  // namespace

int run_conversion(std::span<const std::string> arguments, ByteSink& output) {
  const std::optional<Plan> plan = plan_conversion(arguments);
  if (!plan) return kDestinationFailed;

  const auto source = SourceFile::open(plan->source);
  if (!source) {
    message::emit(output, message::kSourceOpen, {plan->source});
    return kSourceFailed;
  }
  // Writing the destination first would destroy a source that is the same
  // file, whatever name leads to it.
  if (identity_of(plan->destination) == source->identity()) {
    message::emit(output, message::kSameFile, {plan->source});
    if (plan->direction == Direction::BinaryToText) {
      const auto start = read_container_start(*source);
      if (start && holds_a_text_form(*start)) message::emit(output, message::kHintRenameFirst, {plan->source});
    }
    return kDestinationFailed;
  }
  const auto destination = AtomicOutput::prepare(plan->destination);
  if (!destination) {
    message::emit(output, message::kDestinationOpen, {plan->destination});
    return kDestinationFailed;
  }

  Record record;
  std::string content;
  ReadOutcome outcome = ReadOutcome::Complete;
  if (plan->direction == Direction::TextToBinary) {
    outcome = read_text_form(*source, record, output);
    if (outcome == ReadOutcome::SourceError || !source->read_as_opened()) {
      message::emit(output, message::kSourceRead, {plan->source});
      return kSourceFailed;
    }
    StringSink file;
    write_container(file, record);
    content = file.take();
  } else {
    const auto start = read_container_start(*source);
    if (!start || !source->read_as_opened()) {
      message::emit(output, message::kSourceRead, {plan->source});
      return kSourceFailed;
    }
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(start->data()), start->size());
    if (read_container(bytes, source->length(), record, output) == ContainerVerdict::Rejected) {
      if (holds_a_text_form(*start)) message::emit(output, message::kHintTextForm, {plan->source});
      return kSourceFailed;
    }
    content = platform_text(text_form_of(record, output));
  }

  switch (destination->commit(content)) {
    case Commit::Done:
      if (outcome == ReadOutcome::NoSetting) message::emit(output, message::kNoSetting, {plan->source, plan->destination});
      return kSuccess;
    case Commit::NotCreated:
      message::emit(output, message::kDestinationOpen, {plan->destination});
      return kDestinationFailed;
    case Commit::NotWritten:
      break;
  }
  message::emit(output, message::kDestinationWrite, {plan->destination});
  return kDestinationFailed;
}

}  // namespace sysconv
