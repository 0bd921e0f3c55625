// How two records differ, and --diff's report of it.
#include "document/differences.hpp"

#include <algorithm>

#include "config/messages.hpp"
#include "syntax/message_text.hpp"
#include "document/key_names.hpp"
#include "text/writer.hpp"

namespace sysconv {

std::string stored_entries(const Record& record, const Setting& setting, std::size_t row) {
  const Field field = setting.field;
  const FieldInfo& f = info(field);
  std::string out;
  if (f.type == FieldType::Text) {
    const auto bytes = record.row_bytes(field, row);
    // Only zeros at the end are dropped: bytes A 0 B 0 0 leave a size of 3, so a zero between
    // characters still reaches the output and two texts that differ only there do not look alike.
    std::size_t size = bytes.size();
    while (size > 0 && bytes[size - 1] == 0) --size;
    out.push_back('"');
    append_escaped(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
    out.push_back('"');
    return out;
  }
  for (std::size_t i = 0; i < f.columns; ++i) {
    if (i > 0) out.push_back(',');
    // number() counts entries through the whole field, not within a row: with 3 columns, row 2
    // starts at entry 6.
    append_decimal(out, record.number(field, row * f.columns + i));
  }
  return out;
}

std::vector<RowDifference> differences(const Record& before, const Record& after) {
  std::vector<RowDifference> rows;
  IgnoredMessages ignored;
  for (const Setting& setting : kSettings) {
    for (std::size_t row = 0; row < rows_of(setting); ++row) {
      const auto was = before.row_bytes(setting.field, row);
      const auto now = after.row_bytes(setting.field, row);
      // The stored bytes decide, not the written lines, so a change that both texts write alike
      // still gets its row.
      if (std::equal(was.begin(), was.end(), now.begin(), now.end())) continue;
      const auto line = [&](const Record& record) {
        // Each record is asked for itself, so a row can have a line on one side only; the empty
        // string is what write_differences() takes as "no line".
        return shows_row(setting, row, record) ? setting_line(setting, row, record, ignored) : std::string();
      };
      rows.push_back({&setting, row, line(before), line(after)});
    }
  }
  return rows;
}

void leave_out(std::vector<RowDifference>& rows, std::span<const SelectedKey> ignored) {
  // The rows that stay keep their order, which the report follows.
  std::erase_if(rows, [&](const RowDifference& row) { return selects(ignored, *row.setting, row.row); });
}

bool write_differences(ByteSink& out, std::string_view before_name, const Record& before, std::string_view after_name,
                       const Record& after) {
  return write_differences(out, before_name, before, after_name, after, differences(before, after));
}

bool write_differences(ByteSink& out, std::string_view before_name, const Record& before, std::string_view after_name,
                       const Record& after, std::span<const RowDifference> rows) {
  // This comes before the two name lines are built, so equal records leave the sink untouched.
  if (rows.empty()) return false;
  std::string text;
  text.append("--- ");
  append_escaped(text, before_name);
  text.append("\n+++ ");
  append_escaped(text, after_name);
  text.push_back('\n');
  for (const RowDifference& row : rows) {
    const bool alike = row.before == row.after;
    // Each side needs its own record, since the entries after " ; holds " are read from it. They
    // are added as they come: stored_entries() has already escaped a text, and escaping it again
    // would alter it.
    const auto put = [&](char side, const std::string& line, const Record& record) {
      if (line.empty()) return;
      text.push_back(side);
      append_escaped(text, line);
      if (alike) text.append(" ; holds ").append(stored_entries(record, *row.setting, row.row));
      text.push_back('\n');
    };
    put('-', row.before, before);
    put('+', row.after, after);
  }
  out.write(text);
  return true;
}

}  // namespace sysconv
