#include "textform/writer.hpp"

#include "config/names.hpp"
#include "textform/keys.hpp"
#include "textform/layout.hpp"

namespace sysconv {
namespace {

class TextWriter {
 public:
  TextWriter(const Record& record, ByteSink& messages) : record_(record), messages_(messages) {}

  std::string write() {
    out_.reserve(8192);
    for (const LayoutItem& item : kLayout) write(item);
    return std::move(out_);
  }

 private:
  void write(const LayoutItem& item);
  void key(const LayoutItem& item) {
    out_.append(key_of(item.field).text);
    out_.push_back('=');
  }
  void number(long long value) { append_decimal(out_, value); }
  void list(Field field, std::size_t row);
  void rows(const LayoutItem& item, bool skip_zero_rows);

  const Record& record_;
  ByteSink& messages_;
  std::string out_;
};

void TextWriter::write(const LayoutItem& item) {
  const Field field = item.field;
  switch (item.form) {
    case Form::Literal: break;
    case Form::Number:
      key(item);
      number(record_.number(field));
      break;
    case Form::Loop:
      key(item);
      number(record_.raw(field) == 0 ? 1 : 0);
      break;
    case Form::Printer:
      key(item);
      out_.append(printer_name(static_cast<std::uint8_t>(record_.raw(field))));
      break;
    case Form::Colour: {
      const std::string_view name = colour_name(record_.raw(field), messages_);
      key(item);
      out_.append(name);
      break;
    }
    case Form::Language:
      key(item);
      number(record_.raw(field) / 100U);
      break;
    case Form::ProtSet:
      key(item);
      number(record_.number(field) + 1);
      break;
    case Form::FontId:
      key(item);
      out_.append(record_.text(field).substr(0, 3));
      break;
    case Form::Text:
      key(item);
      out_.append(record_.text(field));
      break;
    case Form::List:
      key(item);
      list(field, 0);
      break;
    case Form::Rows: rows(item, false); return;
    case Form::NonZeroRows: rows(item, true); return;
  }
  out_.append(item.trailer);
}

void TextWriter::list(Field field, std::size_t row) {
  const std::size_t columns = info(field).columns;
  std::size_t count = columns;
  if (info(field).list_end == ListEnd::AtZero) {
    // An empty list is written as its terminating 0, which reads back as
    // the same empty list; nothing after "=" would not read back at all.
    count = std::max<std::size_t>(record_.list_length(field, row), 1);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out_.push_back(',');
    number(record_.number(field, row * columns + i));
  }
}

void TextWriter::rows(const LayoutItem& item, bool skip_zero_rows) {
  const Field field = item.field;
  const std::size_t columns = info(field).columns;
  for (std::size_t row = 0; row < info(field).rows; ++row) {
    if (skip_zero_rows) {
      bool all_zero = true;
      for (std::size_t i = 0; i < columns; ++i) all_zero = all_zero && record_.raw(field, row * columns + i) == 0;
      if (all_zero) continue;
    }
    out_.append(key_of(field).text);
    number(static_cast<long long>(row + 1));
    out_.push_back('=');
    list(field, row);
    if (row < item.row_comments.size()) out_.append(item.row_comments[row]);
    out_.append(item.trailer);
  }
}

}  // namespace

std::string text_form_of(const Record& record, ByteSink& messages) { return TextWriter(record, messages).write(); }

void write_text_form(ByteSink& destination, const Record& record, ByteSink& messages) {
  destination.write(text_form_of(record, messages));
}

}  // namespace sysconv
