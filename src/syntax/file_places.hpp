// Where the bytes of a text, as the reader reads it, stand in its file: a
// UTF-16 character takes other bytes in the file than in the text, and a
// dropped carriage return takes bytes of the file and none of the text.
// The text's source says so as it decodes, so that an edit can copy the
// file's bytes around the parts of lines that the reader found.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace sysconv {

// A run of the file's bytes, [begin, end).
struct FileSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  friend bool operator==(const FileSpan&, const FileSpan&) = default;
};

// The places of a text's bytes in runs of characters alike: one run for a
// file read as bytes without carriage returns, one more for each place
// where bytes of the file are dropped or a character of another size
// begins. Only the runs from the reader's oldest line on are kept, so that
// memory follows what the reader holds, not the text.
class FilePlaces {
 public:
  // The text begins at this byte of the file, past its byte-order mark:
  // said before anything is added.
  void begin_at(std::uint64_t file_at) {
    file_end_ = file_at;
    text_begins_ = file_at;
  }

  // The next `count` characters of the text, each `text_size` bytes there
  // and `file_size` in the file, from the file's byte `file_at` on (past
  // any bytes dropped since the last).
  void add(std::uint64_t file_at, std::uint8_t text_size, std::uint8_t file_size, std::uint64_t count) {
    if (count == 0) return;
    if (!runs_.empty()) {
      const Run& last = runs_.back();
      if (last.text_size == text_size && last.file_size == file_size && file_at == file_end_) {
        text_end_ += count * text_size;
        file_end_ += count * file_size;
        return;
      }
    }
    runs_.push_back({text_end_, file_at, text_size, file_size});
    text_end_ += count * text_size;
    file_end_ = file_at + count * file_size;
  }

  // The byte of the file where the character whose first byte is the
  // text's byte `text` begins: past any bytes dropped before it.
  std::uint64_t at(std::uint64_t text) const {
    const Run& run = run_of(text);
    return run.file + (text - run.text) / run.text_size * run.file_size;
  }

  // The byte of the file after the character that ends before the text's
  // byte `text`, before any bytes dropped after it; for 0, where the text
  // begins.
  std::uint64_t after(std::uint64_t text) const {
    if (text == 0) return text_begins_;
    const Run& run = run_of(text - 1);
    return run.file + ((text - 1 - run.text) / run.text_size + 1) * run.file_size;
  }

  // No place before the text's byte `text` is asked for any more, but
  // after(text).
  void forget_before(std::uint64_t text) {
    while (runs_.size() > 1 && runs_[1].text + 1 <= text) runs_.pop_front();
  }

 private:
  struct Run {
    std::uint64_t text;  // its first byte in the text
    std::uint64_t file;  // and in the file
    std::uint8_t text_size;
    std::uint8_t file_size;
  };

  // The run that holds the text's byte `text`, which must have been added.
  const Run& run_of(std::uint64_t text) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), text, [](std::uint64_t t, const Run& r) { return t < r.text; });
    return after == runs_.begin() ? *after : *(after - 1);
  }

  std::deque<Run> runs_;  // in blocks, so that those forgotten free their memory
  std::uint64_t text_end_ = 0;
  std::uint64_t file_end_ = 0;
  std::uint64_t text_begins_ = 0;
};

}  // namespace sysconv
