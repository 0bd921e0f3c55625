// A seeded generator of text forms, for the property tests that read,
// edit and convert many texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/record.hpp"
#include "settings/codec.hpp"
#include "settings/settings.hpp"

namespace sysconv::testing {

// A seeded generator of text forms: real keys in any letter case, values
// of every form and of none, separators, comments, junk and both line ends.
class TextFormGenerator {
 public:
  explicit TextFormGenerator(std::uint32_t seed) : random_(seed) {}

  std::string text() {
    std::string text;
    const int lines = pick(0, 60);
    for (int i = 0; i < lines; ++i) {
      text += line();
      text += chance(20) ? "\r\n" : "\n";
    }
    if (chance(30)) text += line();  // no final line end
    return text;
  }

  // A value in one of the forms a line of the setting may hold, well formed or not.
  // By what the codec offers, with words that some codec takes or refuses.
  std::string value_for(const Setting& setting) {
    if (list_columns(setting) > 0) return list();
    if (control_of(setting) == Control::Text) return text_value();
    if (chance(10)) return any_case(one_of<std::string_view>({"VERTICAL", "NONE", "HP", "purple", "GEBE2"}));
    const std::vector<std::string> choices = choices_of(setting);
    if (!choices.empty() && chance(85)) return any_case(choices[static_cast<std::size_t>(pick(0, static_cast<int>(choices.size()) - 1))]);
    return number();
  }

  // The key of a line of the setting, in any letter case; for a setting
  // with rows mostly one of its rows, sometimes none.
  std::string key_text(const Setting& setting) {
    std::string text = any_case(setting.key);
    if (setting.row_key != RowKey::None) {
      const int rows = info(setting.field).rows;
      if (setting.row_key == RowKey::Number && chance(10)) text.push_back(' ');
      text.append(chance(90) ? std::to_string(pick(1, rows)) : one_of<std::string>({"0", "11", "X", ""}));
    }
    return text;
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

 private:
  template <typename T>
  const T& one_of(std::initializer_list<T> choices) {
    return choices.begin()[pick(0, static_cast<int>(choices.size()) - 1)];
  }

  std::string blanks() { return one_of<std::string>({"", "", "", " ", "\t", "  \t"}); }

  std::string any_case(std::string_view text) {
    std::string out(text);
    const int style = pick(0, 3);
    for (char& c : out) {
      if (style == 1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (style == 2 && c >= 'A' && c <= 'Z' && chance(50)) c = static_cast<char>(c + 32);
    }
    return out;
  }

  std::string number() {
    switch (pick(0, 7)) {
      case 0:
        return std::to_string(pick(0, 9));
      case 1:
        return std::to_string(pick(-70, 70));
      case 2:
        return std::to_string(pick(0, 70000));
      case 3:
        return one_of<std::string>({"2147483647", "-2147483648", "4294967295", "99999999999", "+5", "-0"});
      case 4:
        return one_of<std::string>({"fast", "", "- 3", "12abc", "0x10", "VERTICAL", "vertical"});
      default:
        return std::to_string(pick(0, 300));
    }
  }

  std::string list() {
    std::string out = number();
    const int more = pick(0, 13);
    for (int i = 0; i < more; ++i) out += one_of<std::string>({",", ", ", " ", "\t", ",,", " , "}) + number();
    return out;
  }

  std::string text_value() {
    static constexpr std::string_view kChars = "AbcXYZ019 _-=.#\xC3\xA4";
    std::string out;
    const int length = pick(0, 50);
    for (int i = 0; i < length; ++i) out += kChars[static_cast<std::size_t>(pick(0, kChars.size() - 1))];
    return out;
  }

  std::string line() {
    switch (pick(0, 19)) {
      case 0:
        return "";
      case 1:
        return blanks() + "; " + text_value();
      case 2:
        return "UNKNOWN_KEY=" + number();
      case 3:
        return any_case("SYSTEM_MODE") + blanks();  // no "="
      case 4:
        return key_text(kSettings[static_cast<std::size_t>(pick(0, kSettings.size() - 1))]) + "=" + blanks();
      case 5:
        return any_case("SYSTEM_MODE") + "=" + one_of<std::string>({"1", "0", "1", "2"});
      default:
        break;
    }
    const Setting& setting = kSettings[static_cast<std::size_t>(pick(0, kSettings.size() - 1))];
    std::string line = blanks() + key_text(setting) + blanks() + "=" + blanks() + value_for(setting) + blanks();
    if (chance(30)) line += "; " + text_value();
    return line;
  }

  std::mt19937 random_;
};

}  // namespace sysconv::testing
