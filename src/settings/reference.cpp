// The key reference, written from the setting rows and their codecs.
#include "settings/reference.hpp"

#include "config/record.hpp"
#include "config/stream.hpp"
#include "settings/codec.hpp"
#include "settings/settings.hpp"

namespace sysconv {

std::string default_value(const Setting& setting);

namespace {

// Rows that all hold the same default are shown once.
std::string shown_default(const Setting& setting) {
  // Every row's default in one text, joined by "; ", which the steps below take apart and compare.
  const std::string all = default_value(setting);
  if (setting.row_key == RowKey::None) return "`" + all + "`";
  // The first row is what stands before the first "; ". Were there none, find() would give npos
  // and substr() would take the whole text.
  const std::string first = all.substr(0, all.find("; "));
  std::string same = first;
  // Rebuilds the text default_value() would give if each row held what the first one holds, so
  // that a single comparison settles it: three rows of "5" make "5; 5; 5".
  for (std::size_t row = 1; row < info(setting.field).rows; ++row) same += "; " + first;
  if (all != same) return "`" + all + "` (rows apart by \"; \")";
  return "`" + first + "` in each row";
}

}  // namespace

// Writes a freshly made Record through append_value(), so the defaults shown come from the record
// itself and not from a second list. What the codecs report while writing is dropped, as only the
// value is wanted here.
std::string default_value(const Setting& setting) {
  const Record defaults;
  IgnoredMessages ignored;
  std::string value;
  // A setting without a row key is written once, as row 0.
  const std::size_t rows = setting.row_key == RowKey::None ? 1 : info(setting.field).rows;
  for (std::size_t row = 0; row < rows; ++row) {
    // Put before each row but the first, so none trails. shown_default() splits at this same text;
    // change both together.
    if (row > 0) value += "; ";
    append_value(setting, row, defaults, value, ignored);
  }
  return value;
}

std::string settings_reference() {
  std::string out =
      "# The settings of the text form\n"
      "\n"
      "This page explains every key that `SYSTEM.INI` may hold, in the order in which a decompiled "
      "`SYSTEM.INI.decompiled` lists them. `examples/SYSTEM.INI` is that text with every setting at its "
      "built-in default.\n"
      "\n"
      "## How to read it\n"
      "\n"
      "Each key has a section: what the setting does, then\n"
      "\n"
      "- **Value**: what you may write after `=`, its range first (and its unit, where the first line names "
      "one), then what becomes of a value outside it;\n"
      "- **Rows**, for tables: how the key names its row (`BASELEVEL2=` is row 2);\n"
      "- **Default**: what the terminal gets where the text has no line for the key.\n"
      "\n"
      "One setting per line: `KEY=value`. Keys compare without letter case, blanks around the key and the "
      "value do not count, and `;` starts a comment. A number is read from its first digits (`9600 baud` is "
      "9600, `fast` is 0). Wherever a value is stored otherwise than it was written (not wholly a number, cut "
      "to fit, a name the setting does not know, a line that changes nothing, a key given twice), a "
      "conversion says so in a line of its own and still writes the file; `sysconv --check` lists the same "
      "without writing anything, and `sysconv --strict` writes only files about which nothing is said.\n";
  // Sections follow the order of kSettings, so a new row there gets its section without a change
  // here.
  for (const Setting& setting : kSettings) {
    const FieldInfo& field = info(setting.field);
    out += "\n## " + std::string(setting.key);
    // A key K with 3 rows gets the heading "K1 to K3".
    if (setting.row_key != RowKey::None) out += "1 to " + std::string(setting.key) + decimal(field.rows);
    out += "\n\n" + std::string(setting.description) + "\n\n";
    if (setting.row_key != RowKey::None) {
      out += "- Rows: " + decimal(field.rows) + ", each its own line, " + std::string(setting.key) + "1 to " +
             std::string(setting.key) + decimal(field.rows) + ". ";
      // These sentences restate what row_in() in key_index.cpp does for the two kinds of row key.
      // The examples for a numbered row name row 3, so they hold only for a field with at least
      // three rows.
      out += setting.row_key == RowKey::Number
                 ? "The row number is all that follows the key, read as a number (`" + std::string(setting.key) +
                       "03` and `" + std::string(setting.key) + " 3` are row 3)."
                 : "The row number is the one character after the key (`" + std::string(setting.key) +
                       "12` is row 1).";
      out += " A row that does not exist is ignored.";
      if (setting.omit_empty_rows) out += " A row of zeros is not written in the canonical text.";
      out += "\n";
    }
    out += "- Value: " + describe_value(setting) + "\n";
    out += "- Default: " + shown_default(setting) + "\n";
  }
  return out;
}

}  // namespace sysconv
