// The command line: its options, and the form and file names a file gets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "config/record.hpp"
#include "driver/command_line.hpp"
#include "settings/settings.hpp"
#include "support/messages.hpp"

namespace sysconv {
namespace {

// Runs tables of cases through plan_conversion, which picks a form and a destination from a file
// name, and parse_command_line, which turns arguments into either a Request or a Message. Every
// row gives the input and the whole expected result, compared part by part. The last test reads
// the bash completion from the source tree and holds its word list against kSettings, so it needs
// that tree at run time. The tests share no state.
TEST(CommandLine, ExtensionChoosesTheForm) {
  // Only a final ".ini", in any letter case, makes a text form. Its destination drops the
  // directories and replaces just that last extension: "../a.b/c.d.ini" gives "c.d.DAT". The
  // binary names all get one fixed destination, whatever their own name.
  const struct {
    std::string source;
    Form form;
    const char* destination;
  } cases[] = {
      {"SYSTEM.INI", Form::Text, "SYSTEM.DAT"},
      {"setup.ini", Form::Text, "setup.DAT"},
      {"SETUP.INI", Form::Text, "SETUP.DAT"},
      {"x.Ini", Form::Text, "x.DAT"},
      {"cfg/Site-A.ini", Form::Text, "Site-A.DAT"},
      {"../a.b/c.d.ini", Form::Text, "c.d.DAT"},
      {"SYSTEM.DAT", Form::Binary, "SYSTEM.INI.decompiled"},
      {"SYSTEM.INI.BAK", Form::Binary, "SYSTEM.INI.decompiled"},
      {"a.INI2", Form::Binary, "SYSTEM.INI.decompiled"},
      {"a.INF", Form::Binary, "SYSTEM.INI.decompiled"},
      {"../SYSTEM", Form::Binary, "SYSTEM.INI.decompiled"},
      {"dir.ini/SYSTEM", Form::Binary, "SYSTEM.INI.decompiled"},
  };
  for (const auto& c : cases) {
    const auto plan = plan_conversion(c.source);
    ASSERT_TRUE(plan.has_value()) << c.source;
    EXPECT_EQ(plan->source_form, c.form) << c.source;
    EXPECT_EQ(plan->source, c.source);
    EXPECT_EQ(plan->destination, c.destination);
    // A destination given by the caller is taken as it stands, directory included, for both forms.
    EXPECT_EQ(plan_conversion(c.source, "out/other.name")->destination, "out/other.name") << c.source;
  }
  // These names hold no dot at all and get no plan. "../SYSTEM" in the table above does get one,
  // as binary, so a dot in the directory part is enough.
  for (const std::string source : {"SYSTEM", "", "dir/SYSTEM"}) EXPECT_FALSE(plan_conversion(source)) << source;
}

TEST(CommandLine, OptionsAndFiles) {
  // Help wins over version in "--version --help", and files beside it are still collected. After
  // "--" everything is a file, even "--help", and a lone "-" is a file too.
  const struct {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> files;
    std::optional<std::string> output;
  } cases[] = {
      {{}, Action::Convert, {}, std::nullopt},
      {{"a.ini", "b.dat"}, Action::Convert, {"a.ini", "b.dat"}, std::nullopt},
      {{"--help"}, Action::Help, {}, std::nullopt},
      {{"a.ini", "-h"}, Action::Help, {"a.ini"}, std::nullopt},
      {{"/?"}, Action::Help, {}, std::nullopt},
      {{"--version"}, Action::Version, {}, std::nullopt},
      {{"--version", "--help"}, Action::Help, {}, std::nullopt},
      {{"--check", "a.ini", "b.dat"}, Action::Check, {"a.ini", "b.dat"}, std::nullopt},
      {{"a.ini", "--check"}, Action::Check, {"a.ini"}, std::nullopt},
      {{"-o", "x.DAT", "a.ini"}, Action::Convert, {"a.ini"}, "x.DAT"},
      {{"a.dat", "--output", "edit.ini"}, Action::Convert, {"a.dat"}, "edit.ini"},
      {{"--output=x.DAT", "a.ini"}, Action::Convert, {"a.ini"}, "x.DAT"},
      {{"--", "--help", "-o"}, Action::Convert, {"--help", "-o"}, std::nullopt},
      {{"-"}, Action::Convert, {"-"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.arguments);
    // The message is built only when the assertion fails; std::get<Message> would throw on a
    // result that holds a Request.
    ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << format(std::get<Message>(parsed));
    const Request& request = std::get<Request>(parsed);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(std::vector<std::string>(request.files.begin(), request.files.end()), c.files);
    EXPECT_EQ(request.output, c.output);
  }
}

// The fleet commands' options: --get and --ignore repeat, each value taken
// whole (never a file), the switches anywhere.
TEST(CommandLine, FleetOptionsAndTheirValues) {
  using Strings = std::vector<std::string>;
  // The request holds string views, so they are copied into strings to compare with the expected
  // lists.
  const auto strings = [](const std::vector<std::string_view>& views) { return Strings(views.begin(), views.end()); };
  // A value is taken even when it looks like a file: "--get a.ini" makes a.ini a key.
  // "TRACK_HZ,LOOP" stays one entry, not split at its comma. What --set was given is not compared
  // here, only that it does not land among the files.
  const struct {
    std::vector<std::string> arguments;
    Action action;
    Strings files;
    Strings keys;
    Strings ignored;
    // The three flags are positional in each row: "false, true, false" expects json alone.
    bool dry_run, json, values;
  } cases[] = {
      {{"--get", "BAUDRATE", "--get", "TRACK_HZ,LOOP", "a.ini"}, Action::Get, {"a.ini"}, {"BAUDRATE", "TRACK_HZ,LOOP"},
       {}, false, false, false},
      {{"a.dat", "--get", "a.ini", "--values"}, Action::Get, {"a.dat"}, {"a.ini"}, {}, false, false, true},
      {{"--get", "BAUDRATE", "--json", "a.ini"}, Action::Get, {"a.ini"}, {"BAUDRATE"}, {}, false, true, false},
      {{"--set", "BAUDRATE=1", "-n", "a.ini"}, Action::Set, {"a.ini"}, {}, {}, true, false, false},
      {{"--dry-run", "--set", "BAUDRATE=1", "--ignore", "TERM_NAME", "--json", "a.ini"}, Action::Set, {"a.ini"}, {},
       {"TERM_NAME"}, true, true, false},
      {{"--diff", "--ignore", "TERM_NAME", "std.ini", "--ignore", "x.ini", "a.dat", "b.dat"}, Action::Diff,
       {"std.ini", "a.dat", "b.dat"}, {}, {"TERM_NAME", "x.ini"}, false, false, false},
      {{"--check", "--json", "--", "--json"}, Action::Check, {"--json"}, {}, {}, false, true, false},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.arguments);
    ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << format(std::get<Message>(parsed));
    const Request& request = std::get<Request>(parsed);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(strings(request.files), c.files);
    EXPECT_EQ(strings(request.keys), c.keys);
    EXPECT_EQ(strings(request.ignored), c.ignored);
    EXPECT_EQ(request.dry_run, c.dry_run);
    EXPECT_EQ(request.json, c.json);
    EXPECT_EQ(request.values, c.values);
  }
  for (const char* option : {"-o", "--output", "--get", "--set", "--ignore"}) EXPECT_TRUE(takes_a_value(option));
  for (const char* option : {"--json", "--values", "-n", "--dry-run", "--diff", "--check"}) {
    EXPECT_FALSE(takes_a_value(option)) << option;
  }
}

// The bash completion offers every key there is, as the canonical text
// spells it, with the rows of each key that has them: a setting added
// without its key there fails here.
TEST(CommandLine, TheCompletionKnowsEveryKey) {
  // The path is joined from adjacent string literals, so SYSCONV_SOURCE_DIR must expand to a
  // literal. If the file cannot be opened the text stays empty, and the search for the list's
  // start then fails the test.
  std::ifstream in(SYSCONV_SOURCE_DIR "/packaging/bash-completion/sysconv");
  std::stringstream file;
  file << in.rdbuf();
  const std::string text = file.str();
  const std::size_t start = text.find("_sysconv_keys=\"");
  ASSERT_NE(start, std::string::npos);
  // 15 is the length of _sysconv_keys=" with its opening quote, so the search from there finds the
  // closing one.
  const std::size_t end = text.find('"', start + 15);
  std::istringstream words(text.substr(start + 15, end - start - 15));
  std::vector<std::string> offered;
  // Words are split at any white space, so the list may run over several lines.
  for (std::string word; words >> word;) offered.push_back(word);
  std::vector<std::string> keys;
  for (const Setting& setting : kSettings) {
    std::ostringstream key;  // not a string sum: GCC 12 warns falsely about one here
    key << setting.key;
    // A key with rows is spelled with their count after a colon, so a changed row count fails the
    // test as well. The cast makes the count print as a number even if its type is
    // character-sized.
    if (setting.row_key != RowKey::None) key << ':' << static_cast<unsigned>(info(setting.field).rows);
    keys.push_back(key.str());
  }
  // Order counts too: the completion must list the keys in the order of kSettings, without
  // repeats.
  EXPECT_EQ(offered, keys);
}

}  // namespace
}  // namespace sysconv
