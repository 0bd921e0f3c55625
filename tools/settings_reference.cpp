// Writes, or checks, every file of the source tree that follows from the
// setting rows and the message table: the example text form, the key
// reference, the decompiled golden text and what a conversion of the
// golden text says, the fuzz dictionary and the fuzz seeds made of them,
// the key list of the bash completion, and the lists of messages in the
// manual, README.md and the Windows guide.
//   build/tools/settings_reference --write .   (after changing a row)
//   build/tools/settings_reference --check .   (a test: names what is stale)
//   build/tools/settings_reference [--example]  (the reference or the example on standard output)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/container.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "message_lists.hpp"
#include "document/document.hpp"
#include "driver/printed_messages.hpp"
#include "support/golden.hpp"
#include "settings/names.hpp"
#include "text/reader.hpp"
#include "settings/reference.hpp"
#include "settings/settings.hpp"
#include "text/writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sysconv;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string example() {
  IgnoredMessages none;
  return text_form_of(Record{}, none);
}

// The text the golden SYSTEM.DAT decompiles to; its bytes are made by hand,
// this text follows from them and the rows.
std::string golden_decompiled(const fs::path& root) {
  const std::string file = testing::bytes_of_hex_dump(read_file(root / "tests/golden/every_key.dat.hex"));
  Record record;
  IgnoredMessages none;
  read_container(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), file.size(), record, none);
  return text_form_of(record, none);
}

// What a conversion of the golden text says, line by line, as the program
// prints it: the comments of that text say why each line is said.
std::string golden_messages(const fs::path& root) {
  const std::string text = read_file(root / "tests/golden/every_key.ini");
  MemorySource source(text);
  StringSink out;
  PrintedMessages lines(out);
  Record record;
  read_document(Form::Text, source, "every_key.ini", record, lines, &lines, Findings::Unsaid);
  return out.take();
}

// What the example compiles to.
std::string defaults_container() {
  Record record;
  IgnoredMessages none;
  read_text_form(example(), record, none);
  StringSink file;
  write_container(file, record);
  return file.take();
}

// Appended piece by piece: GCC 12 warns falsely about such string sums.
std::string dictionary_word(std::string_view word) {
  std::string line(1, '"');
  line.append(word).append("\"\n");
  return line;
}

std::string fuzz_dictionary() {
  std::string out =
      "# Keys, keywords and header bytes of the text form and SYSTEM.DAT, for the\n"
      "# fuzz targets (libFuzzer -dict=). Written by tools/settings_reference.\n"
      "\n"
      "# Keys\n";
  for (const Setting& setting : kSettings) out += dictionary_word(key_of(setting, 0).append("="));
  out += "\n# Keywords and values\n" + dictionary_word("VERTICAL") + dictionary_word("NONE");
  for (const std::string_view name : kPrinterNames) out += dictionary_word(name);
  for (const NamedColour& colour : kColours) out += dictionary_word(colour.name);
  for (const std::string_view number : {"-2147483648", "2147483647", "4294967295", "-50", "0"}) out += dictionary_word(number);
  out +=
      "\n# Separators and control bytes\n"
      "\";\"\n\",\"\n\"\\x09\"\n\"\\x0d\\x0a\"\n\"\\x0a\"\n\"\\x1a\"\n\"\\x00\"\n\"\\xa0\"\n"
      "\n# Byte-order marks and the halves of UTF-16 characters\n"
      "\"\\xef\\xbb\\xbf\"\n\"\\xff\\xfe\"\n\"\\xfe\\xff\"\n\"\\x0a\\x00\"\n\"\\x3d\\xd8\"\n\"\\x00\\xdc\"\n"
      "\n# SYSTEM.DAT header\n"
      "\"QVR \"\n\"SYS \"\n\"\\x88\\x03\\x00\\x00\"\n\"\\x80\\x03\\x00\\x00\"\n"
      "\"QVR \\x88\\x03\\x00\\x00SYS \\x80\\x03\\x00\\x00\"\n";
  return out;
}

// The bash completion with its list of keys made of the rows: every key
// as the canonical text spells it, a key with rows with their count after
// a colon, the words filled into lines of at most 115 columns. The rest of
// the script is kept as it stands.
std::string bash_completion(const fs::path& root) {
  const std::string script = read_file(root / "packaging/bash-completion/sysconv");
  constexpr std::string_view kList = "_sysconv_keys=\"";
  const std::size_t begin = script.find(kList);
  const std::size_t end = begin == std::string::npos ? begin : script.find('"', begin + kList.size());
  if (end == std::string::npos) return script + "\n# no key list found: it begins with " + std::string(kList) + "\n";
  std::string list(kList);
  std::size_t line_begins = 0;
  for (const Setting& setting : kSettings) {
    std::string word(setting.key);
    if (setting.row_key != RowKey::None) word.append(":").append(std::to_string(rows_of(setting)));
    const bool first = list.size() == kList.size();
    if (!first && list.size() - line_begins + 1 + word.size() > 115) {
      list.push_back('\n');
      line_begins = list.size();
    } else if (!first) {
      list.push_back(' ');
    }
    list.append(word);
  }
  return script.substr(0, begin) + list + script.substr(end);
}

struct Derived {
  const char* path;  // in the source tree
  std::function<std::string(const fs::path& root)> make;
};

// A document whose lists of messages follow from the table, its prose
// from itself.
Derived with_lists(const char* path, tools::Markup markup) {
  return {path, [path, markup](const fs::path& root) {
            return tools::with_message_lists(read_file(root / path), markup);
          }};
}

std::vector<Derived> derived_files() {
  const auto from = [](const char* source) {
    return [source](const fs::path& root) { return read_file(root / source); };
  };
  const auto the_example = [](const fs::path&) { return example(); };
  return {
      {"examples/SYSTEM.INI", the_example},
      {"docs/settings.md", [](const fs::path&) { return settings_reference(); }},
      {"tests/golden/every_key.decompiled", golden_decompiled},
      {"tests/golden/every_key.messages", golden_messages},
      {"fuzz/sysconv.dict", [](const fs::path&) { return fuzz_dictionary(); }},
      {"fuzz/corpus/fuzz_text_form/SYSTEM.INI", the_example},
      {"fuzz/corpus/fuzz_round_trip/SYSTEM.INI", the_example},
      {"fuzz/corpus/fuzz_plain_reader/SYSTEM.INI", the_example},
      // The edit target's first byte picks the assignments.
      {"fuzz/corpus/fuzz_text_edit/SYSTEM.INI", [](const fs::path&) { return std::string(1, '\0').append(example()); }},
      {"fuzz/corpus/fuzz_plain_reader/every_key.ini", from("tests/golden/every_key.ini")},
      {"fuzz/corpus/fuzz_container/defaults.dat", [](const fs::path&) { return defaults_container(); }},
      {"packaging/bash-completion/sysconv", bash_completion},
      with_lists("docs/sysconv.1", tools::Markup::Roff),
      with_lists("README.md", tools::Markup::Markdown),
      with_lists("packaging/windows/README.txt.in", tools::Markup::Plain),
  };
}

int write_or_check(const fs::path& root, bool write) {
  int stale = 0;
  for (const Derived& file : derived_files()) {
    std::string content;
    try {
      content = file.make(root);
    } catch (const std::runtime_error& error) {
      std::cout << file.path << ": " << error.what() << "\n";
      return 1;
    }
    if (read_file(root / file.path) == content) continue;
    if (write) {
      std::ofstream(root / file.path, std::ios::binary) << content;
      std::cout << "wrote " << file.path << "\n";
    } else {
      std::cout << file.path << " is out of date\n";
      ++stale;
    }
  }
  if (stale > 0) std::cout << "write them anew: build/tools/settings_reference --write .\n";
  return stale > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 2 && (arguments[0] == "--write" || arguments[0] == "--check")) {
    return write_or_check(arguments[1], arguments[0] == "--write");
  }
  const std::string text = !arguments.empty() && arguments[0] == "--example" ? example() : settings_reference();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
