// Writing the SYSTEM.DAT header and record, and testing a header against
// the length of its file.

#include "config/container.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "config/messages.hpp"

namespace sysconv {
namespace {

// The trailing space makes each tag four bytes, which the length fields at offsets 4 and 12 depend
// on.
constexpr std::string_view kOuterTag = "QVR ";
constexpr std::string_view kInnerTag = "SYS ";
// Each length counts the bytes after its own field.
constexpr std::uint64_t kOuterLengthAfter = 8;
// Counted from the file's start: the inner chunk begins at 8 and its length field ends at 16, so
// the inner length equals the payload's size.
constexpr std::uint64_t kInnerLengthAfter = 16;

// Needs at + 3 inside `bytes`. For example 10 02 00 00 gives 0x210, 528.
constexpr std::uint32_t get_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

constexpr std::array<char, kHeaderSize> make_header() {
  std::array<char, kHeaderSize> header{};
  auto put = [&](std::size_t at, std::string_view tag, std::uint64_t length) {
    std::copy(tag.begin(), tag.end(), header.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = 0; i < 4; ++i) header[at + 4 + i] = static_cast<char>((length >> (8 * i)) & 0xFFU);
  };
  put(0, kOuterTag, kContainerSize - kOuterLengthAfter);
  put(8, kInnerTag, kContainerSize - kInnerLengthAfter);
  return header;
}

constexpr auto kHeader = make_header();

bool tag_is(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  return std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char t, std::uint8_t b) { return static_cast<std::uint8_t>(t) == b; });
}

}  // namespace

ContainerVerdict read_container(std::span<const std::uint8_t> file_start, std::uint64_t file_length,
                                Record& record, MessageSink& messages) {
  // The two size tests come first: the reads up to byte 15 and both subtractions rely on them. The
  // lengths are compared in 64 bits, so a file of 4 GiB or more can't match by wrapping round.
  const bool accepted = file_length >= kHeaderSize && file_start.size() >= kHeaderSize &&
                        tag_is(file_start, 0, kOuterTag) && tag_is(file_start, 8, kInnerTag) &&
                        get_le32(file_start, 4) == file_length - kOuterLengthAfter &&
                        get_le32(file_start, 12) == file_length - kInnerLengthAfter;
  if (!accepted) {
    messages.add(MessageId::NotContainer);
    return ContainerVerdict::Rejected;
  }
  // At least kHeaderSize after the test above, so the subtraction below can't wrap. Payload past
  // kContainerSize is not laid over the record, and a short one gives a shorter span.
  const std::size_t available = std::min<std::uint64_t>(file_start.size(), file_length);
  record.overlay(file_start.subspan(kHeaderSize, std::min(available, kContainerSize) - kHeaderSize));
  return ContainerVerdict::Accepted;
}

void write_container(ByteSink& destination, const Record& record) {
  std::array<char, kContainerSize> file{};
  std::copy(kHeader.begin(), kHeader.end(), file.begin());
  // The image must be no longer than kRecordSize, the room left behind the header.
  std::copy(record.image().begin(), record.image().end(), file.begin() + kHeaderSize);
  destination.write({file.data(), file.size()});
}

}  // namespace sysconv
