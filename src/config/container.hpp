// SYSTEM.DAT: a 16-byte header of two nested chunks ("QVR " and "SYS ",
// each a tag and a little-endian length) around the record's image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"

namespace sysconv {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kContainerSize = kHeaderSize + kRecordSize;

enum class ContainerVerdict : std::uint8_t { Accepted, Rejected };

// `file_start` holds the file's first bytes, as many as it has up to
// kContainerSize (fewer only where the file is shorter or its read ended
// early); `file_length` is the length of the whole file. On acceptance the
// payload is laid over `record`; on rejection "Possibly not SYSTEM.DAT file"
// is reported and `record` is left as it was.
ContainerVerdict read_container(std::span<const std::uint8_t> file_start, std::uint64_t file_length,
                                Record& record, MessageSink& messages);

// Writes the header and the record's image: kContainerSize bytes.
void write_container(ByteSink& destination, const Record& record);

}  // namespace sysconv
