// The byte streams the pipelines read and write. Only the driver binds them
// to files; tests and other callers bind them to memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sysconv {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills the front of `buffer`; 0 at the end of the data, nullopt on a read
  // error.
  virtual std::optional<std::size_t> read(std::span<char> buffer) = 0;
  // How many bytes are left to read, where the source knows: a hint that
  // sizes buffers, never a limit.
  virtual std::optional<std::uint64_t> expected_size() const { return std::nullopt; }
  // Whether the bytes read so far are what the source held throughout: a
  // file that grew, shrank or changed while it was read is not.
  virtual bool unchanged() const { return true; }
  // Starts again from the first byte, for another pass over the same
  // bytes; false where the source cannot.
  virtual bool rewind() { return false; }
};

class StringSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { data_.append(bytes); }
  const std::string& data() const { return data_; }
  std::string take() { return std::move(data_); }

 private:
  std::string data_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view data) : data_(data), left_(data) {}
  std::optional<std::size_t> read(std::span<char> buffer) override {
    const std::size_t n = left_.copy(buffer.data(), buffer.size());
    left_.remove_prefix(n);
    return n;
  }
  std::optional<std::uint64_t> expected_size() const override { return left_.size(); }
  bool rewind() override {
    left_ = data_;
    return true;
  }

 private:
  std::string_view data_;
  std::string_view left_;
};

// Appends the decimal digits of `value`, with "-" when it is negative.
void append_decimal(std::string& out, long long value);
// The same digits as a text of their own.
inline std::string decimal(long long value) {
  std::string out;
  append_decimal(out, value);
  return out;
}

}  // namespace sysconv
