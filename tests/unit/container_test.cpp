// The SYSTEM.DAT container: its fixed header, and which files it accepts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/container.hpp"
#include "support/messages.hpp"

namespace sysconv {
namespace {

// Builds container files byte by byte and checks what read_container accepts and what it leaves in
// the record. The helpers write a 16-byte header of two tags, each followed by a little-endian
// length, then a patterned payload; read() passes such a file on and collects the messages. In an
// accepted file the outer length is the file size less 8 and the inner one the size less 16, so
// 912 bytes go with 904 and 896.
std::string le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFFU);
  return bytes;
}

// A file of `size` bytes with the given header fields; payload bytes count up.
std::string container_file(std::size_t size, std::uint32_t outer, std::uint32_t inner, std::string outer_tag = "QVR ",
                           std::string inner_tag = "SYS ") {
  std::string file = outer_tag + le32(outer) + inner_tag + le32(inner);
  // The pattern wraps at 256: byte 16 is 112, byte 39 is 273 - 256 = 17.
  for (std::size_t i = file.size(); i < size; ++i) file.push_back(static_cast<char>(i * 7));
  file.resize(size);
  return file;
}

// At most kContainerSize bytes are handed over, but the file's full size goes with them, so the
// lengths of a longer file can still be checked.
ContainerVerdict read(const std::string& file, Record& record, std::vector<Message>* messages = nullptr) {
  MessageList sink;
  const auto verdict = read_container(
      std::span(reinterpret_cast<const std::uint8_t*>(file.data()), std::min(file.size(), kContainerSize)),
      file.size(), record, sink);
  if (messages) *messages = sink.messages();
  return verdict;
}

TEST(Container, WrittenFileHasTheFixedHeaderAndTheImage) {
  Record record;
  record.store(Field::TONE_COUNT, 5);
  StringSink sink;
  write_container(sink, record);
  const std::string& file = sink.data();
  ASSERT_EQ(file.size(), 912U);
  // 904 is 0x388 and 896 is 0x380, lowest byte first. The explicit 16 keeps the string from ending
  // at the first zero byte.
  EXPECT_EQ(file.substr(0, 16), std::string("QVR \x88\x03\x00\x00SYS \x80\x03\x00\x00", 16));
  EXPECT_EQ(file.substr(16), std::string(record.image().begin(), record.image().end()));

  Record back;
  EXPECT_EQ(read(file, back), ContainerVerdict::Accepted);
  EXPECT_EQ(back, record);
}

TEST(Container, HeaderTestsDecideAcceptance) {
  // The size need not be 912 as long as both lengths agree with it; one length off by one is
  // enough for a refusal. Tags with a zero byte are built with their length, or they would lose it
  // and shift the fields after them.
  const struct {
    const char* what;
    std::string file;
    bool accepted;
  } cases[] = {
      {"header only", container_file(16, 8, 0), true},
      {"short payload", container_file(100, 92, 84), true},
      {"long payload", container_file(1000, 992, 984), true},
      {"inner length one short", container_file(912, 904, 895), false},
      {"outer length one long", container_file(912, 905, 896), false},
      {"lower-case outer tag", container_file(912, 904, 896, "qvr "), false},
      {"outer tag without its blank", container_file(912, 904, 896, std::string("QVR\0", 4)), false},
      {"inner tag without its blank", container_file(912, 904, 896, "QVR ", std::string("SYS\0", 4)), false},
      {"empty", "", false},
      {"15 bytes", container_file(16, 8, 0).substr(0, 15), false},
      {"a text form", "SYSTEM_MODE=1\nBRIGHTNESS=30\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Record record;
    std::vector<Message> messages;
    const auto verdict = read(c.file, record, &messages);
    EXPECT_EQ(verdict == ContainerVerdict::Accepted, c.accepted);
    EXPECT_EQ(messages, c.accepted ? std::vector<Message>{} : std::vector<Message>{{MessageId::NotContainer}});
    if (!c.accepted) {
      EXPECT_EQ(record, Record{}) << "a rejected file leaves the record alone";
    }
  }
}

TEST(Container, PayloadIsLaidOverTheDefaults) {
  const std::string file = container_file(100, 92, 84);
  Record record;
  // Of 100 bytes, 84 are payload: they fill image bytes 0 to 83, and the rest keep their defaults.
  ASSERT_EQ(read(file, record), ContainerVerdict::Accepted);
  for (std::size_t i = 0; i < 84; ++i) EXPECT_EQ(record.image()[i], static_cast<std::uint8_t>(file[16 + i]));
  EXPECT_TRUE(std::equal(record.image().begin() + 84, record.image().end(), default_image().begin() + 84));

  const std::string big = container_file(1000, 992, 984);
  ASSERT_EQ(read(big, record), ContainerVerdict::Accepted);
  // The image holds 896 bytes, so the last 88 of the 984 payload bytes are dropped.
  EXPECT_EQ(std::string(record.image().begin(), record.image().end()), big.substr(16, 896));
}

TEST(Container, PayloadIsNotExamined) {
  Record record;
  record.store(Field::RECORD_TAG, 9);
  record.store(Field::TONE_COUNT, 255);
  StringSink sink;
  write_container(sink, record);
  Record back;
  EXPECT_EQ(read(sink.data(), back), ContainerVerdict::Accepted);
  EXPECT_EQ(back.raw(Field::RECORD_TAG), 9U);
}

TEST(Container, ReadThatEndedEarlyCountsWhatArrived) {
  const std::string file = container_file(912, 904, 896);
  Record record;
  MessageList sink;
  // Only 40 of the 912 bytes arrive, 24 of them payload. The header is judged against the full
  // size and accepted; image byte 23 comes from file byte 39, and byte 24 is still the default.
  const auto head = std::span(reinterpret_cast<const std::uint8_t*>(file.data()), 40);
  ASSERT_EQ(read_container(head, 912, record, sink), ContainerVerdict::Accepted);
  EXPECT_EQ(record.image()[23], static_cast<std::uint8_t>(file[39]));
  EXPECT_EQ(record.image()[24], default_image()[24]);
}

}  // namespace
}  // namespace sysconv
