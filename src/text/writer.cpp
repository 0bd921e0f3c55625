// The canonical text: the setting rows in their order, each as its key, "="
// and its value in its codec's form, then its comment.
#include "text/writer.hpp"

#include "settings/codec.hpp"
#include "settings/settings.hpp"

namespace sysconv {
namespace {

// Tests the raw stored entries, not the shown text. A row's entries lie side by side, so with 3
// columns row 2 covers entries 6 to 8, and one nonzero entry keeps the row.
bool row_is_empty(const Record& record, Field field, std::size_t row) {
  const std::size_t columns = info(field).columns;
  for (std::size_t i = 0; i < columns; ++i) {
    if (record.raw(field, row * columns + i) != 0) return false;
  }
  return true;
}

void append_key(const Setting& setting, std::size_t row, std::string& out) {
  out.append(setting.key);
  // Rows count from 0 in the code and from 1 in the text: row 2 of a numbered key ends in 3.
  if (setting.row_key != RowKey::None) append_decimal(out, static_cast<long long>(row + 1));
}

void append_setting(const Setting& setting, const Record& record, std::string& out, MessageSink& messages) {
  for (std::size_t row = 0; row < rows_of(setting); ++row) {
    if (!shows_row(setting, row, record)) continue;
    append_key(setting, row, out);
    out.push_back('=');
    append_value(setting, row, record, out, messages);
    // The row comments may be fewer than the rows. No line end is added here, so the comment texts
    // have to bring it.
    if (row < setting.row_comments.size()) out.append(setting.row_comments[row]);
    out.append(setting.comment);
  }
}

}  // namespace

std::size_t rows_of(const Setting& setting) {
  return setting.row_key == RowKey::None ? 1 : info(setting.field).rows;
}

std::string key_of(const Setting& setting, std::size_t row) {
  std::string key;
  append_key(setting, row, key);
  return key;
}

// A row of zeros is still written unless its setting asks for such rows to be left out.
bool shows_row(const Setting& setting, std::size_t row, const Record& record) {
  return !setting.omit_empty_rows || !row_is_empty(record, setting.field, row);
}

// Must build key and value as append_setting does. It does not ask shows_row, so a row the
// canonical text omits gets a line too.
std::string setting_line(const Setting& setting, std::size_t row, const Record& record, MessageSink& messages) {
  std::string line;
  append_key(setting, row, line);
  line.push_back('=');
  append_value(setting, row, record, line, messages);
  return line;
}

std::string text_form_of(const Record& record, MessageSink& messages) {
  std::string out;
  out.reserve(8192);
  out.append(kFirstLine);
  for (const Setting& setting : kSettings) append_setting(setting, record, out, messages);
  out.append(kLastLines);
  return out;
}

void write_text_form(ByteSink& destination, const Record& record, MessageSink& messages) {
  destination.write(text_form_of(record, messages));
}

}  // namespace sysconv
