// The command line as a clinic's IT person uses it across many terminals:
// conversions that say what they store otherwise than written, --strict,
// standard output, --beside, and the order of the files, which changes
// nothing.
#include <map>

#include "converter_fixture.hpp"
#include "support/messages.hpp"

namespace sysconv::testing {
namespace {

Record bright(std::uint32_t brightness) {
  Record record;
  record.store(Field::BRIGHTNESS, brightness);
  record.store(Field::TONE_COUNT, 5);
  return record;
}

// The example's typos: each a line the conversion stores otherwise than
// written, which it says, and still writes its file.
const std::string kTypos = "BRIGHTNESS=7\nBAUDRATE=1152OO\nPRINTER=GEBE2\n";
const std::string kTyposSaid = "Line 2: " + shown(MessageId::CheckNotANumber, {"BAUDRATE", "1152OO", "1152"}) +
                               "Line 3: " + shown(MessageId::CheckNotAPrinter, {"PRINTER", "GEBE2"});

Record typos_compiled() {
  Record record = bright(7);
  record.store(Field::BAUDRATE, 1152);
  return record;
}

TEST_F(Converter, AConversionSaysWhatItStoresOtherwiseThanWritten) {
  put("site.ini", kTypos);
  put("odd.dat", [] {
    Record record;
    record.store(Field::PRINTER, 7);
    return container_of(record);
  }());
  const struct {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"site.ini"}, kTyposSaid},
      {{"odd.dat"}, shown(MessageId::CheckNotShown, {"PRINTER", "7", "PRINTER=GEBE", "1"})},
      // With several files each line begins with its file's name.
      {{"site.ini", "odd.dat"},
       "site.ini: Line 2: " + shown(MessageId::CheckNotANumber, {"BAUDRATE", "1152OO", "1152"}) +
           "site.ini: Line 3: " + shown(MessageId::CheckNotAPrinter, {"PRINTER", "GEBE2"}) + "odd.dat: " +
           shown(MessageId::CheckNotShown, {"PRINTER", "7", "PRINTER=GEBE", "1"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
  }
  EXPECT_EQ(get("site.DAT"), container_of(typos_compiled()));
}

std::string held(const std::string& destination) { return shown(MessageId::StrictHeldBack, {destination}); }

TEST_F(Converter, StrictWritesOnlyFilesThatSayNothing) {
  put("clean.ini", "BRIGHTNESS=7\n");
  put("typos.ini", kTypos);
  put("unknown.ini", "BRIGHTNESS=7\nFoo=1\n");
  put("empty.ini", "");
  put("odd.dat", [] {
    Record record;
    record.store(Field::PRINTER, 7);
    return container_of(record);
  }());
  for (const std::string name : {"clean.DAT", "typos.DAT", "unknown.DAT", "empty.DAT"}) put(name, "old");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::set<std::string> written;
  } cases[] = {
      {{"--strict", "clean.ini"}, 0, "", {"clean.DAT"}},
      {{"--strict", "typos.ini"}, 1, kTyposSaid + held("typos.DAT"), {}},
      {{"unknown.ini", "--strict"}, 1, shown(MessageId::UnknownKey, {"Foo", "2"}) + held("unknown.DAT"), {}},
      {{"--strict", "empty.ini"}, 1, shown(MessageId::CheckNoSetting, {}) + held("empty.DAT"), {}},
      {{"--strict", "odd.dat"}, 1,
       shown(MessageId::CheckNotShown, {"PRINTER", "7", "PRINTER=GEBE", "1"}) + held("SYSTEM.INI.decompiled"), {}},
      // The files held back named, each line by its file; a missing file
      // fails the run, whatever was held back before it.
      {{"--strict", "typos.ini", "clean.ini", "missing.ini"}, shown_status(kSourceFailed),
       "typos.ini: Line 2: " + shown(MessageId::CheckNotANumber, {"BAUDRATE", "1152OO", "1152"}) +
           "typos.ini: Line 3: " + shown(MessageId::CheckNotAPrinter, {"PRINTER", "GEBE2"}) + "typos.ini: " +
           held("typos.DAT") + "missing.ini: " + shown(MessageId::SourceOpen, {"missing.ini"}),
       {"clean.DAT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    for (const std::string name : {"clean.DAT", "typos.DAT", "unknown.DAT", "empty.DAT"}) put(name, "old");
    fs::remove(path("SYSTEM.INI.decompiled"));
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    for (const std::string name : {"clean.DAT", "typos.DAT", "unknown.DAT", "empty.DAT"}) {
      EXPECT_EQ(get(name) != "old", c.written.contains(name)) << name;
    }
    EXPECT_FALSE(fs::exists(path("SYSTEM.INI.decompiled")));
  }
  EXPECT_EQ(get("clean.DAT"), container_of(bright(7)));
}

TEST_F(Converter, StandardOutputTakesTheBytesAndStandardErrorTheMessages) {
  put("site.ini", kTypos);
  put("site.dat", container_of(bright(9)));
  const std::set<std::string> before = files();

  const RunResult binary = run_misused({"-o", "-", "site.ini"});
  EXPECT_EQ(binary.status, 0);
  EXPECT_EQ(binary.output_bytes, container_of(typos_compiled()));
  EXPECT_EQ(binary.errors, kTyposSaid);

  const RunResult text = run_misused({"site.dat", "--output", "-"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.output_bytes, canonical_text(bright(9)));
  EXPECT_EQ(text.errors, "");

  const RunResult missing = run_misused({"-o", "-", "gone.ini"});
  EXPECT_EQ(missing.status, shown_status(kSourceFailed));
  EXPECT_EQ(missing.output_bytes, "");
  EXPECT_EQ(missing.errors, shown(MessageId::SourceOpen, {"gone.ini"}));

  const RunResult empty = run_misused({"-o", "-", "site.DAT.ini"});
  EXPECT_EQ(empty.status, shown_status(kSourceFailed));
  EXPECT_EQ(files(), before);

  // A file named "-" is still reached as one.
  EXPECT_EQ(run({"-o", "./-", "site.ini"}).status, 0);
  EXPECT_EQ(get("-"), container_of(typos_compiled()));
}

TEST_F(Converter, BesideWritesEachDestinationInItsSourcesDirectory) {
  for (const std::string site : {"A", "B"}) {
    fs::create_directories(path("sites/" + site));
  }
  put("sites/A/SYSTEM.INI", "BRIGHTNESS=1\n");
  put("sites/B/SYSTEM.INI", "BRIGHTNESS=2\n");
  put("sites/A/old.DAT", container_of(bright(3)));
  put("sites/B/old.DAT", container_of(bright(4)));

  const RunResult compiled = run({"--beside", "sites/A/SYSTEM.INI", "sites/B/SYSTEM.INI"});
  EXPECT_EQ(compiled.status, 0);
  EXPECT_EQ(compiled.output, "");
  EXPECT_EQ(get("sites/A/SYSTEM.DAT"), container_of(bright(1)));
  EXPECT_EQ(get("sites/B/SYSTEM.DAT"), container_of(bright(2)));

  const RunResult decompiled = run({"sites/A/old.DAT", "sites/B/old.DAT", "--beside"});
  EXPECT_EQ(decompiled.status, 0);
  EXPECT_EQ(get("sites/A/SYSTEM.INI.decompiled"), canonical_text(bright(3)));
  EXPECT_EQ(get("sites/B/SYSTEM.INI.decompiled"), canonical_text(bright(4)));

  // Two files of one directory that would write one name are refused.
  const RunResult both = run({"--beside", "sites/A/old.DAT", "sites/A/SYSTEM.DAT"});
  EXPECT_EQ(both.status, shown_status(kDestinationFailed));
  EXPECT_EQ(both.output,
            shown(MessageId::SameDestination, {"sites/A/old.DAT", "sites/A/SYSTEM.DAT", "sites/A/SYSTEM.INI.decompiled"}));
  EXPECT_FALSE(fs::exists(path("SYSTEM.INI.decompiled")));
}

// Every source is read before any destination of the run is replaced, so
// that the order of the arguments changes nothing: a file that another of
// the run writes, under whatever name, is read as it was when the run
// began; one that the run makes is missing.
TEST_F(Converter, TheOrderOfTheFilesChangesNothing) {
  const Record old_dat = bright(3);
  const Record text = bright(1);
  const std::string absolute = utf8_name(path("a.DAT"));
  const struct {
    const char* what;
    std::vector<std::string> arguments;  // and the same reversed
    int status;
    std::map<std::string, std::string> after;  // what the files then hold ("": missing)
  } cases[] = {
      {"beside",
       {"--beside", "bs/SYSTEM.DAT", "bs/SYSTEM.INI"},
       0,
       {{"bs/SYSTEM.DAT", container_of(text)}, {"bs/SYSTEM.INI.decompiled", canonical_text(old_dat)}}},
      {"in the working directory",
       {"site.DAT", "site.ini"},
       0,
       {{"site.DAT", container_of(text)}, {"SYSTEM.INI.decompiled", canonical_text(old_dat)}}},
      {"a source the run makes", {"a.ini", "./a.DAT"}, shown_status(kSourceFailed), {{"a.DAT", container_of(text)}}},
      {"by its full name", {absolute, "a.ini"}, shown_status(kSourceFailed), {{"a.DAT", container_of(text)}}},
  };
  for (const auto& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reversed ? ", reversed" : ""));
      fs::remove_all(path("bs"));
      fs::create_directories(path("bs"));
      put("bs/SYSTEM.INI", "BRIGHTNESS=1\n");
      put("bs/SYSTEM.DAT", container_of(old_dat));
      put("site.ini", "BRIGHTNESS=1\n");
      put("site.DAT", container_of(old_dat));
      put("a.ini", "BRIGHTNESS=1\n");
      fs::remove(path("a.DAT"));
      fs::remove(path("SYSTEM.INI.decompiled"));
      std::vector<std::string> arguments = c.arguments;
      if (reversed) std::reverse(arguments.begin() + (arguments.front() == "--beside" ? 1 : 0), arguments.end());
      const RunResult result = run(arguments);
      EXPECT_EQ(result.status, c.status) << result.output;
      for (const auto& [name, content] : c.after) EXPECT_EQ(get(name), content) << name;
    }
  }
}

}  // namespace
}  // namespace sysconv::testing
