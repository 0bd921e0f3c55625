// How a wildcard of a file argument matches a name on Windows: * and ?,
// letters without case, characters beyond UTF-16's first plane.
#include <gtest/gtest.h>

#include <string>

#include "driver/windows/wildcards.hpp"
#include "driver/windows/text.hpp"

namespace sysconv::windows {
namespace {

TEST(Wildcards, MatchNamesAsCmdUsersExpect) {
  const struct {
    std::wstring pattern;
    std::wstring name;
    bool matches;
  } cases[] = {
      {L"*.ini", L"SYSTEM.INI", true},
      {L"*.ini", L"site.Ini", true},
      {L"*.ini", L".ini", true},
      {L"*.ini", L"a.ini2", false},
      {L"*.ini", L"a.ini.bak", false},
      {L"*.ini", L"ini", false},
      {L"*", L"anything at all", true},
      {L"*", L"", true},
      {L"?", L"", false},
      {L"?.dat", L"A.DAT", true},
      {L"?.dat", L"AB.DAT", false},
      {L"??.dat", L"A.DAT", false},
      {L"a*b*c", L"aXbYbZc", true},
      {L"a*b*c", L"aXbYcZ", false},
      {L"*a*a*a", L"aaaa", true},
      {L"*a*a*a", L"aa", false},
      {L"**.dat", L"x.dat", true},
      {L"site-a.ini", L"SITE-A.INI", true},
      {L"site-a.ini", L"site-b.ini", false},
      {L"KÜCHE*", L"küche süd.ini", true},
      {L"STRASSE.ini", L"Straße.ini", false},
      {L"?-\U0001F3A7.ini", L"x-\U0001F3A7.ini", true},
      {L"x-?.ini", L"x-\U0001F3A7.ini", true},
      {L"x-??.ini", L"x-\U0001F3A7.ini", false},
  };
  for (const auto& c : cases) {
    // The loop goes on after a mismatch, so the trace has to tell which pair failed.
    SCOPED_TRACE(utf8_of(c.pattern) + " against " + utf8_of(c.name));
    EXPECT_EQ(matches_wildcard(c.pattern, c.name), c.matches);
  }
}

}  // namespace
}  // namespace sysconv::windows
