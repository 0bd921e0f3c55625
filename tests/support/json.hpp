// A strict JSON reader for the tests of --json: the grammar of RFC 8259 and
// nothing more (no trailing commas, no comments, no leading zeros, no
// control characters or malformed UTF-8 in strings, no key twice in an
// object), so that output a program's parser might choke on fails here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sysconv::testing {

// A recursive descent parser builds a tree of Json values, where arrays and objects hold further
// Json values. JsonReader::parse starts it: value() looks at one character and hands over to the
// function for that kind, and object() and array() call value() again for what they contain. They
// share the cursor at_, which moves only forward, and fail() ends the whole parse by throwing.
// json_lines() runs one parse per line of output.
struct Json;
struct JsonMember;
// Vectors may hold a type still incomplete where they are named; a pair
// may not, hence a member type of its own.
using JsonArray = std::vector<Json>;
using JsonObject = std::vector<JsonMember>;  // in their order

struct Json {
  // Numbers are held as double, so integers beyond 2^53 may lose their last digits.
  std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> value;

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(value); }
  // Like the three accessors below, throws std::bad_variant_access if the value is of another
  // kind, so a test that expects the wrong type fails instead of reading a default.
  const std::string& text() const { return std::get<std::string>(value); }
  double number() const { return std::get<double>(value); }
  const JsonArray& array() const { return std::get<JsonArray>(value); }
  const JsonObject& object() const { return std::get<JsonObject>(value); }
  // The member named `name` of an object; throws where there is none.
  const Json& operator[](std::string_view name) const;
  bool has(std::string_view name) const;
};

struct JsonMember {
  std::string first;  // its name
  Json second;
};

// Defined here, not in the class, because walking the members needs JsonMember complete. The
// reference points into this object and lasts no longer than it.
inline const Json& Json::operator[](std::string_view name) const {
  for (const auto& [key, member] : object()) {
    if (key == name) return member;
  }
  throw std::out_of_range("no member " + std::string(name));
}

// A member whose value is null still counts as present. Throws, as object() does, if this is not
// an object.
inline bool Json::has(std::string_view name) const {
  for (const auto& [key, member] : object()) {
    if (key == name) return true;
  }
  return false;
}

// Holds only a view of the text, which must outlive the parse; the Json returned has its own
// copies of the strings.
class JsonReader {
 public:
  // The one value `text` holds, blanks around it allowed; throws
  // std::runtime_error, naming where, at anything else.
  static Json parse(std::string_view text) {
    JsonReader reader(text);
    reader.blanks();
    Json value = reader.value(0);
    reader.blanks();
    if (reader.at_ != text.size()) reader.fail("text after the value");
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(at_));
  }
  bool more() const { return at_ < text_.size(); }
  // The '\0' at the end matches no token, so callers can test a character without checking the
  // length first. A real zero byte looks the same, which is why string() asks more() as well.
  char peek() const { return more() ? text_[at_] : '\0'; }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }
  void blanks() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  // Compares only the word's own length: "truex" passes here and fails in the caller, which finds
  // the x left over.
  void word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) fail("unknown word");
    at_ += w.size();
  }

  Json value(int depth) {
    // The outermost value has depth 0. The limit turns runaway nesting into an error before the
    // recursion can exhaust the stack.
    if (depth > 64) fail("nested too deep");
    switch (peek()) {
      case '{': return {object(depth)};
      case '[': return {array(depth)};
      case '"': return {string()};
      case 't': word("true"); return {true};
      case 'f': word("false"); return {false};
      case 'n': word("null"); return {nullptr};
      // Anything else is tried as a number, so a stray character, or the end of the text, is
      // reported there as "not a value".
      default: return {number()};
    }
  }

  JsonObject object(int depth) {
    expect('{');
    JsonObject members;
    blanks();
    if (peek() == '}') {
      ++at_;
      return members;
    }
    for (;;) {
      blanks();
      std::string key = string();
      for (const auto& [existing, ignored] : members) {
        if (existing == key) fail("key given twice: " + key);
      }
      blanks();
      expect(':');
      blanks();
      members.push_back(JsonMember{std::move(key), value(depth + 1)});
      blanks();
      if (peek() == ',') {
        ++at_;
        // Back at the top a key must follow, so the '}' after a trailing comma fails in string().
        continue;
      }
      expect('}');
      return members;
    }
  }

  JsonArray array(int depth) {
    expect('[');
    JsonArray items;
    blanks();
    if (peek() == ']') {
      ++at_;
      return items;
    }
    for (;;) {
      blanks();
      items.push_back(value(depth + 1));
      blanks();
      if (peek() == ',') {
        ++at_;
        // Another value must follow the comma; a ']' here fails in number().
        continue;
      }
      expect(']');
      return items;
    }
  }

  double number() {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    // A leading zero stands alone: of "01" only the 0 is taken, and the caller then fails on the
    // 1.
    if (peek() == '0') {
      ++at_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++at_;
    } else {
      fail("not a value");
    }
    if (peek() == '.') {
      ++at_;
      if (!(peek() >= '0' && peek() <= '9')) fail("no digit after '.'");
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!(peek() >= '0' && peek() <= '9')) fail("no digit in the exponent");
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    return std::stod(std::string(text_.substr(start, at_ - start)));
  }

  // Writes a code point in one to four bytes: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC. It
  // does not check for surrogates; string() has refused or combined them before the call.
  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  std::uint32_t hex4() {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = peek();
      // Steps on before the digit is checked, so a failure names the byte after the bad one. At
      // the end of the text peek() gives '\0', which is no digit, so the loop cannot run on.
      ++at_;
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        fail("bad \\u escape");
      }
    }
    return code;
  }

  // A well-formed UTF-8 character copied as it is.
  void character(std::string& out) {
    const auto lead = static_cast<unsigned char>(peek());
    std::size_t size = 0;
    std::uint32_t code = 0;
    // C0 and C1 could only begin overlong forms, and F5 and above only codes past 0x10FFFF; a
    // continuation byte cannot lead either.
    if (lead >= 0xC2 && lead <= 0xDF) {
      size = 2, code = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      size = 3, code = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      size = 4, code = lead & 0x07U;
    } else {
      fail("malformed UTF-8");
    }
    if (at_ + size > text_.size()) fail("UTF-8 cut short");
    for (std::size_t i = 1; i < size; ++i) {
      const auto next = static_cast<unsigned char>(text_[at_ + i]);
      if ((next & 0xC0U) != 0x80U) fail("malformed UTF-8");
      code = (code << 6) | (next & 0x3FU);
    }
    // The smallest code that needs this many bytes. E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong; ED A0 80 decodes to 0xD800 and is refused as a surrogate.
    const std::uint32_t least = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) fail("malformed UTF-8");
    out.append(text_.substr(at_, size));
    at_ += size;
  }

  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      if (!more()) fail("string not ended");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) fail("control character in a string");
      // character() moves the cursor itself, so this must come before the step over a single byte
      // below.
      if (c >= 0x80) {
        character(out);
        continue;
      }
      ++at_;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      const char escape = peek();
      ++at_;
      switch (escape) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t code = hex4();
          if (code >= 0xDC00 && code <= 0xDFFF) fail("a low surrogate alone");
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (text_.substr(at_, 2) != "\\u") fail("a high surrogate alone");
            at_ += 2;
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate alone");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, code);
          break;
        }
        default: fail("unknown escape");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Each line of `output` as one JSON object.
inline std::vector<Json> json_lines(const std::string& output) {
  // Empty output gives an empty list, but a blank line within it fails, as it holds no value.
  std::vector<Json> objects;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    if (end == std::string::npos) throw std::runtime_error("JSON: the last line has no line end");
    // Cutting at line ends is sound because a raw line end cannot stand inside a JSON string. Byte
    // positions in errors count from the start of the line.
    objects.push_back(JsonReader::parse(std::string_view(output).substr(start, end - start)));
    if (!std::holds_alternative<JsonObject>(objects.back().value)) throw std::runtime_error("JSON: not an object");
    start = end + 1;
  }
  return objects;
}

}  // namespace sysconv::testing
