// The keys of --get, and the lines they give of a record.
#include "document/key_selection.hpp"

#include "text/writer.hpp"

namespace sysconv {

// Parses comma-separated keys into selections, which then test a row, count lines or give a
// record's lines. A selection without a row stands for its whole setting; line_count() and
// selected_lines() both expand it by rows_of(), so that the count matches the lines. Parsing ends
// at the first key that cannot be resolved, and the keys before it are dropped.
std::variant<std::vector<SelectedKey>, Message> parse_key_selection(std::string_view keys) {
  std::vector<SelectedKey> selected;
  while (true) {
    const std::size_t comma = keys.find(',');
    const std::string_view key = trimmed(keys.substr(0, comma));
    const NamedKey lookup = name_key(key);
    switch (lookup.kind) {
      case NamedKey::Row:
        selected.push_back({lookup.found.setting, lookup.found.row});
        break;
      case NamedKey::Whole:
        selected.push_back({lookup.found.setting, std::nullopt});
        break;
      case NamedKey::NoSuchRow:
      case NamedKey::Unknown:
        return key_problem(lookup, key);
    }
    // Tested before the prefix goes: npos + 1 wraps to 0, and the loop would read the same keys
    // forever.
    if (comma == std::string_view::npos) return selected;
    keys.remove_prefix(comma + 1);
  }
}

std::variant<std::vector<SelectedKey>, Message> parse_key_selection(std::span<const std::string_view> arguments) {
  std::vector<SelectedKey> selected;
  for (const std::string_view argument : arguments) {
    auto keys = parse_key_selection(argument);
    // The first argument refused gives the message; the later ones are not parsed.
    if (auto* refused = std::get_if<Message>(&keys)) return std::move(*refused);
    for (const SelectedKey& key : std::get<std::vector<SelectedKey>>(keys)) selected.push_back(key);
  }
  return selected;
}

bool selects(std::span<const SelectedKey> keys, const Setting& setting, std::size_t row) {
  for (const SelectedKey& key : keys) {
    // Settings are compared by address, so the setting must be the element of kSettings that the
    // lookup gives, not a copy.
    if (key.setting == &setting && (!key.row || *key.row == row)) return true;
  }
  return false;
}

std::size_t line_count(std::span<const SelectedKey> keys) {
  std::size_t lines = 0;
  for (const SelectedKey& key : keys) lines += key.row ? 1 : rows_of(*key.setting);
  return lines;
}

std::vector<std::string> selected_lines(std::span<const SelectedKey> keys, const Record& record,
                                        MessageSink& messages) {
  std::vector<std::string> lines;
  for (const SelectedKey& key : keys) {
    if (key.row) {
      lines.push_back(setting_line(*key.setting, *key.row, record, messages));
      continue;
    }
    for (std::size_t row = 0; row < rows_of(*key.setting); ++row) {
      lines.push_back(setting_line(*key.setting, row, record, messages));
    }
  }
  return lines;
}

}  // namespace sysconv
