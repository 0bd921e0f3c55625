// What a command line's key names, by the reader's key lookup.
#include "document/key_names.hpp"

#include "settings/key_index.hpp"
#include "syntax/ascii.hpp"
#include "syntax/grammar.hpp"

namespace sysconv {

// Resolves a key typed on a command line to a setting and row, or to the message telling why it
// names none. The key is trimmed first, then given to name_key(), whose NoSuchRow and Unknown
// results go to key_problem() with the same text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

NamedKey name_key(std::string_view key) {
  if (grammar::holds_a_line_break(key)) return {NamedKey::Unknown, {}};
  KeyMatch match{};
  switch (find_key(key, match)) {
    case LookupResult::Found: return {NamedKey::Row, {match.setting, match.row}};
    case LookupResult::NoSuchRow:
      // match.setting is set here too: bare "Threshold" equals its key and is Whole, while
      // "Threshold11" differs and is NoSuchRow.
      return {equals_folded(key, match.setting->key) ? NamedKey::Whole : NamedKey::NoSuchRow, {match.setting, 0}};
    case LookupResult::Unknown: break;
  }
  return {NamedKey::Unknown, {}};
}

Message key_problem(const NamedKey& named, std::string_view key) {
  if (named.kind == NamedKey::NoSuchRow) {
    const Setting& setting = *named.found.setting;
    return {MessageId::NoSuchKeyRow, 0, {key, setting.key, info(setting.field).rows}};
  }
  return {MessageId::NoSuchKey, 0, {key}};
}

}  // namespace sysconv
