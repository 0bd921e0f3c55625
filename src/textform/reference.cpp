// The key reference, written from the setting rows.
#include "textform/reference.hpp"

#include "config/record.hpp"
#include "config/stream.hpp"
#include "textform/codec.hpp"
#include "textform/names.hpp"

namespace sysconv {
namespace {

// Builds a Markdown page with one section for each row of kSettings. settings_reference walks the
// rows and asks describe_value for the accepted values, worded by codec, and shown_default for the
// default. Defaults are not typed in here: default_value renders a fresh Record through
// append_value. The sentences about parsing are fixed text, however, so a changed rule in the
// reader needs its sentence changed here too.
std::string decimal(long long value) {
  std::string out;
  append_decimal(out, value);
  return out;
}

// The numbers an entry holds and what becomes of one outside them.
std::string range_of(FieldType type) {
  // describe_value calls this before it looks at the codec, so a Text field must pass through as
  // well; it leaves the switch and gets an empty string.
  switch (type) {
    case FieldType::U8: return "0 to 255; a larger number keeps its lowest 8 bits (256 is stored as 0)";
    case FieldType::U16: return "0 to 65535; a larger number keeps its lowest 16 bits (65536 is stored as 0)";
    case FieldType::S32: return "-2147483648 to 2147483647; a number is read in 32 bits (4294967295 is -1)";
    case FieldType::U32: return "0 to 4294967295";
    case FieldType::Text: break;
  }
  return {};
}

std::string names_of_colours() {
  std::string names;
  // The separator goes in front of a name, and a still empty string marks the first one, so no
  // comma leads or trails.
  for (const auto& colour : kColours) names.append(names.empty() ? "" : ", ").append(colour.name);
  return names;
}

std::string names_of_printers() {
  std::string names;
  for (std::size_t code = 0; code < kPrinterNames.size(); ++code) {
    names.append(names.empty() ? "" : ", ").append(kPrinterNames[code]).append(" (").append(decimal(static_cast<long long>(code))).append(")");
    // NONE is a second word the reader takes for code 0, apart from its loop over the table, so it
    // is added by hand right after the entry numbered 0.
    if (code == 0) names.append(", NONE (0)");
  }
  return names;
}

std::string list_form(const Setting& setting) {
  const FieldInfo& field = info(setting.field);
  std::string text = "Up to " + decimal(field.columns) + " numbers apart by commas or blanks, each " +
                     range_of(field.type) + ". ";
  // Mirrors the reader's zero fill: in a zero-ended list of 10 entries, a line with 3 numbers also
  // sets the other 7 to 0. Without that list end, those 7 stay as they were.
  if (field.list_end == ListEnd::AtZero) {
    text += "The list ends at its first 0, so a line sets the whole list: the entries after its last number "
            "become 0.";
  } else {
    text += "A line sets as many entries as it has numbers; the others keep their values.";
  }
  text += " Numbers past the last entry are ignored.";
  return text;
}

}  // namespace

// Needed by shown_default ahead of the definition below. It stands outside the unnamed namespaces
// because a declaration inside one would name a different, internal function.
std::string default_value(const Setting& setting);

namespace {

// Rows that all hold the same default are shown once.
std::string shown_default(const Setting& setting) {
  // The first row's text is repeated once per row and compared with the whole. With three rows,
  // "0; 0; 0" is rebuilt exactly from "0" and shown once, while "1; 0; 0" differs from "1; 1; 1"
  // and is shown in full. The "; " here must stay the separator that default_value writes.
  const std::string all = default_value(setting);
  if (setting.row_key == RowKey::None) return "`" + all + "`";
  const std::string first = all.substr(0, all.find("; "));
  std::string same = first;
  for (std::size_t row = 1; row < info(setting.field).rows; ++row) same += "; " + first;
  if (all != same) return "`" + all + "` (rows apart by \"; \")";
  return "`" + first + "` in each row";
}

}  // namespace

std::string describe_value(const Setting& setting) {
  const FieldInfo& field = info(setting.field);
  const std::string number = "A whole number, " + range_of(field.type) + ".";
  // The meaning of a and b depends on the codec: for OneWay, a is the number looked for and b the
  // one stored; for Range they are the lowest and highest number taken, both included.
  const std::string a = decimal(setting.a);
  const std::string b = decimal(setting.b);
  switch (setting.codec) {
    case Codec::Number: return number;
    case Codec::List: return list_form(setting);
    case Codec::OneWay:
      return "A flag that a line moves one way only: " + a + " sets it to " + b +
             "; any other value leaves it as it is.";
    case Codec::InvertedFlag: return "1 switches it on; any other value leaves it as it is.";
    case Codec::Range: return "A number from " + a + " to " + b + "; any other value leaves it as it is.";
    case Codec::NoAge:
      return number + " Taken only after a line SYSTEM_MODE=1; outside mode 1 it is always 1.";
    case Codec::Language: return "A language number from 1 to 5; any other number selects language 1.";
    // The reader stores the number less 1, so 1 to 5 become 0 to 4, and 0 wraps round to 255 in 8
    // bits.
    case Codec::ProtSet: return "A set number from 1 to 5; it is not checked (0 is stored as 255 and shows as 256).";
    case Codec::Direction:
      // HORIZONTAL needs no test of its own: it has no leading digits, reads as 0 and so gives 0.
      return "1 for a number above 0 or the word VERTICAL (any letter case), 0 for anything else "
             "(HORIZONTAL among them).";
    case Codec::Printer:
      return "A printer name, in any letter case: " + names_of_printers() +
             ". Any other value leaves the setting as it is; GEBE2, which the comment of the canonical text "
             "lists, is not a printer name.";
    case Codec::Colour:
      return "A colour name, in any letter case: " + names_of_colours() +
             ". Any other name is reported as an unknown colour and gives black.";
    case Codec::Text:
      // One less than the columns, as the reader cuts it: a field of 20 columns takes 19
      // characters.
      return "Text of at most " + decimal(field.columns - 1) +
             " characters; a longer one is cut. Blanks at either end and everything from a \";\" on are "
             "dropped.";
  }
  return {};
}

std::string default_value(const Setting& setting) {
  const Record defaults;
  // append_value needs a sink for messages; what lands in this one is dropped, so the page holds
  // values only.
  StringSink ignored;
  std::string value;
  // Without a row key there is a single value to show, so the field's own row count is not
  // consulted.
  const std::size_t rows = setting.row_key == RowKey::None ? 1 : info(setting.field).rows;
  for (std::size_t row = 0; row < rows; ++row) {
    if (row > 0) value += "; ";
    append_value(setting, row, defaults, value, ignored);
  }
  return value;
}

std::string settings_reference() {
  std::string out =
      "# The settings of the text form\n"
      "\n"
      "Every key that `SYSTEM.INI` may hold, in the order of the canonical text that decompiling writes "
      "(`examples/SYSTEM.INI` is that text for the built-in defaults). This page is written from the "
      "setting rows of the converter (`src/textform/settings.hpp`); a test keeps the two alike.\n"
      "\n"
      "One setting per line: `KEY=value`. Keys compare without letter case, blanks around the key and the "
      "value do not count, and `;` starts a comment. A key the text leaves out keeps its built-in default. "
      "A number is read from its first digits (`9600 baud` is 9600, `fast` is 0); a value that is not wholly a "
      "number, a number cut to fit and a name that is not known are not reported by a conversion: "
      "`sysconv --check` reports them. "
      "Keys of tables take their row number after the key (`BASELEVEL2=`).\n";
  for (const Setting& setting : kSettings) {
    const FieldInfo& field = info(setting.field);
    out += "\n## " + std::string(setting.key);
    // The key is already written, so only the rest of the span follows: a key BASELEVEL with 4
    // rows gives the heading "BASELEVEL1 to BASELEVEL4".
    if (setting.row_key != RowKey::None) out += "1 to " + std::string(setting.key) + decimal(field.rows);
    out += "\n\n" + std::string(setting.description) + "\n\n";
    if (setting.row_key != RowKey::None) {
      out += "- Rows: " + decimal(field.rows) + ", each its own line, " + std::string(setting.key) + "1 to " +
             std::string(setting.key) + decimal(field.rows) + ". ";
      // The two key forms read the same digits differently: after a Number key "12" means row 12,
      // after the other kind it means row 1 and the 2 is passed over.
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
