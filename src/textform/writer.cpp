// The canonical text: the setting rows in their order, each as its key, "="
// and its value in its codec's form, then its comment.
#include "textform/writer.hpp"

#include "textform/codec.hpp"
#include "textform/settings.hpp"

namespace sysconv {
namespace {

// Cells lie row after row, with `row` counted from 0: with 4 columns, row 2 is raw indices 8 to
// 11. One nonzero cell is enough to keep the row.
bool row_is_empty(const Record& record, Field field, std::size_t row) {
  const std::size_t columns = info(field).columns;
  for (std::size_t i = 0; i < columns; ++i) {
    if (record.raw(field, row * columns + i) != 0) return false;
  }
  return true;
}

void append_setting(const Setting& setting, const Record& record, std::string& out, MessageSink& messages) {
  // A setting without a row key is written once, from row 0, even if it is zero: omit_empty_rows
  // counts only for numbered rows.
  if (setting.row_key == RowKey::None) {
    out.append(setting.key).append("=");
    append_value(setting, 0, record, out, messages);
    out.append(setting.comment);
    return;
  }
  for (std::size_t row = 0; row < info(setting.field).rows; ++row) {
    // A skipped row still uses up its number, so the others keep theirs: with only rows 0 and 2
    // filled, the keys end in 1 and 3.
    if (setting.omit_empty_rows && row_is_empty(record, setting.field, row)) continue;
    out.append(setting.key);
    append_decimal(out, static_cast<long long>(row + 1));
    out.push_back('=');
    append_value(setting, row, record, out, messages);
    // row_comments may be shorter than the rows; those past its end get just the shared comment.
    if (row < setting.row_comments.size()) out.append(setting.row_comments[row]);
    out.append(setting.comment);
  }
}

}  // namespace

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
