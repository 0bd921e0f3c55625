// The text form's key table: every key the reader knows, the field it fills
// and the rule by which its value reaches the record. The writer takes its
// key texts from here too, spelled as the canonical text spells them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "config/record.hpp"

namespace sysconv {

enum class Rule : std::uint8_t {
  // By the field's type: a number, a list of numbers, a text or a colour name.
  Plain,
  // A printer name of the printer table, or "NONE" for code 0.
  Printer,
  // 1 for a number above 0 or the word "VERTICAL", else 0.
  Direction,
  // Stores `b` when the number is `a`; any other number changes nothing.
  OneWay,
  // Stores a number from `a` to `b`; any other number changes nothing.
  Range,
  // Stored only while SYSTEM_MODE is 1.
  NoAge,
  // Language 1 to 5 (anything else is 1), stored times 100.
  Language,
  // The set number minus 1.
  ProtSet,
};

// A row key is the key text followed by the row number, counted from 1.
enum class RowKey : std::uint8_t {
  None,
  Number,  // the rest of the key read as a number
  Digit,   // the one character after the key text
};

struct Key {
  std::string_view text;
  Field field;
  Rule rule = Rule::Plain;
  RowKey row_key = RowKey::None;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// In lookup order.
inline constexpr std::array kKeys{
    Key{"SYSTEM_MODE", Field::SYSTEM_MODE},
    Key{"Threshold", Field::THRESHOLD, Rule::Plain, RowKey::Number},
    Key{"Weighted", Field::WEIGHTED},
    Key{"Ages", Field::AGES},
    Key{"Weight", Field::WEIGHT},
    Key{"TRACKLENGTH", Field::TRACKLENGTH},
    Key{"TRACKSTART", Field::TRACKSTART},
    Key{"REACTION_TIME", Field::REACTION_TIME},
    Key{"PRINTER", Field::PRINTER, Rule::Printer},
    Key{"BLUETOOTH", Field::BLUETOOTH},
    Key{"DIRECTION", Field::DIRECTION, Rule::Direction},
    Key{"BAD_PAPER", Field::BAD_PAPER, Rule::OneWay, RowKey::None, 0, 0},
    Key{"FEED_RETRACT", Field::FEED_RETRACT},
    Key{"WITH_LEGEND", Field::WITH_LEGEND, Rule::OneWay, RowKey::None, 0, 0},
    Key{"WITH_LOGO", Field::WITH_LOGO, Rule::OneWay, RowKey::None, 1, 1},
    Key{"WITH_ADDRESS", Field::WITH_ADDRESS, Rule::OneWay, RowKey::None, 1, 1},
    Key{"BAUDRATE", Field::BAUDRATE},
    Key{"AUX_BAUDRATE", Field::AUX_BAUDRATE},
    Key{"LOOP", Field::NO_LOOP, Rule::OneWay, RowKey::None, 1, 0},
    Key{"QUICKTEST", Field::QUICKTEST},
    Key{"STARTDELAY", Field::STARTDELAY},
    Key{"IDLE_LED_MODE", Field::IDLE_LED_MODE},
    Key{"LOOP_LED_MODE", Field::LOOP_LED_MODE},
    Key{"START_LED_MODE", Field::START_LED_MODE},
    Key{"TRACK_LED_MODE", Field::TRACK_LED_MODE},
    Key{"RESULT_LED_MODE", Field::RESULT_LED_MODE},
    Key{"BRIGHTNESS", Field::BRIGHTNESS},
    Key{"RESULT_LEVELS", Field::RESULT_LEVELS, Rule::Range, RowKey::None, 2, 4},
    Key{"MARK_SIZE", Field::MARK_SIZE},
    Key{"LARGE_FONT", Field::LARGE_FONT, Rule::OneWay, RowKey::None, 0, 0},
    Key{"FONT_NORMAL", Field::FONT_NORMAL},
    Key{"FONT_LARGE", Field::FONT_LARGE},
    Key{"FONT_STAT", Field::FONT_STAT},
    Key{"FONT9_ID_NORMAL", Field::FONT9_ID_NORMAL},
    Key{"FONT9_ID_LARGE", Field::FONT9_ID_LARGE},
    Key{"FONT9_ID_STAT", Field::FONT9_ID_STAT},
    Key{"CHAR_SPC_NORMAL", Field::CHAR_SPC_NORMAL},
    Key{"CHAR_SPC_LARGE", Field::CHAR_SPC_LARGE},
    Key{"CHAR_SPC_STAT", Field::CHAR_SPC_STAT},
    Key{"CHAR_HMAG_NORMAL", Field::CHAR_HMAG_NORMAL},
    Key{"CHAR_VMAG_NORMAL", Field::CHAR_VMAG_NORMAL},
    Key{"CHAR_HMAG_LARGE", Field::CHAR_HMAG_LARGE},
    Key{"CHAR_VMAG_LARGE", Field::CHAR_VMAG_LARGE},
    Key{"CHAR_HMAG_STAT", Field::CHAR_HMAG_STAT},
    Key{"CHAR_VMAG_STAT", Field::CHAR_VMAG_STAT},
    Key{"LINE_SPACING_RESULT", Field::LINE_SPACING_RESULT},
    Key{"LINE_SPACING_ADDRESS", Field::LINE_SPACING_ADDRESS},
    Key{"CUTTER_POSITION", Field::CUTTER_POSITION},
    Key{"TEXT_SIZE", Field::TEXT_SIZE, Rule::Range, RowKey::None, 0, 3},
    Key{"PRINT_WIDTH", Field::PRINT_WIDTH},
    Key{"PAPER_WIDTH", Field::PAPER_WIDTH},
    Key{"DISTANCE", Field::DISTANCE},
    Key{"OFFSET_LEFT", Field::OFFSET_LEFT},
    Key{"OFFSET_TOP", Field::OFFSET_TOP},
    Key{"OFFSET_BOTTOM", Field::OFFSET_BOTTOM},
    Key{"OFFSET_RESULT", Field::OFFSET_RESULT},
    Key{"OFFSET_ADDRESS", Field::OFFSET_ADDRESS},
    Key{"AGE_START", Field::AGE_START},
    Key{"NO_AGE", Field::NO_AGE, Rule::NoAge},
    Key{"NO_RESULT", Field::NO_RESULT},
    Key{"TEXT_LEFT_MARGIN", Field::TEXT_LEFT_MARGIN},
    Key{"LOGO_MARGIN", Field::LOGO_MARGIN},
    Key{"LANGUAGE", Field::LANGUAGE, Rule::Language},
    Key{"VOLUME", Field::VOLUME},
    Key{"BASELEVEL", Field::BASELEVEL, Rule::Plain, RowKey::Digit},
    Key{"ATTENUATION", Field::ATTENUATION},
    Key{"ANNOUNCEMENT_PREFIX", Field::ANNOUNCEMENT_PREFIX},
    Key{"LONGPRESS_DURATION", Field::LONGPRESS_DURATION},
    Key{"TRACK_HZ", Field::TRACK_HZ},
    Key{"SV_FREQ", Field::SV_FREQ},
    Key{"PROT_ATTENUATION", Field::PROT_ATTENUATION},
    Key{"PROT_BASELEVEL", Field::PROT_BASELEVEL},
    Key{"PROT_THRESHOLD", Field::PROT_THRESHOLD, Rule::Plain, RowKey::Digit},
    Key{"PROT_SET", Field::PROT_SET, Rule::ProtSet},
    Key{"PROT_FREQ", Field::PROT_FREQ, Rule::Plain, RowKey::Digit},
    Key{"PROT_MODE", Field::PROT_MODE},
    Key{"PROT_PMODE", Field::PROT_PMODE},
    Key{"PROT_SANITY", Field::PROT_SANITY},
    Key{"PROT_WEIGHT", Field::PROT_WEIGHT},
    Key{"PROT_LEVEL", Field::PROT_LEVEL, Rule::Plain, RowKey::Digit},
    Key{"TERM_NAME", Field::TERM_NAME},
    Key{"START_COLOR", Field::START_COLOR},
    Key{"TRACK_COLOR", Field::TRACK_COLOR},
    Key{"RESULT_COLOR1", Field::RESULT_COLOR1},
    Key{"RESULT_COLOR2", Field::RESULT_COLOR2},
    Key{"RESULT_COLOR3", Field::RESULT_COLOR3},
};

// The key that fills `field`.
constexpr const Key& key_of(Field field) {
  for (const Key& key : kKeys) {
    if (key.field == field) return key;
  }
  throw "field without a key";
}

struct KeyMatch {
  const Key* key;
  std::size_t row;  // from 0; 0 for a key without rows
};

enum class LookupResult : std::uint8_t { Found, NoSuchRow, Unknown };

}  // namespace sysconv
