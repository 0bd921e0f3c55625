// The key reference in docs/ says what the program does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/source_tree.hpp"
#include "settings/reference.hpp"

namespace sysconv {
namespace {

// Holds docs/settings.md to the text that settings_reference() generates, then looks for chosen
// phrases in that text. The second test is needed because writing the document anew satisfies the
// first even when the generated text has lost a rule.
TEST(Reference, DocumentMatchesTheSettingRows) {
  // Binary mode keeps line ends as they are, since the comparison is byte for byte.
  std::ifstream in(testing::source_tree() / "docs" / "settings.md", std::ios::binary);
  std::ostringstream document;
  document << in.rdbuf();
  // Comparing inside EXPECT_TRUE keeps both whole texts out of the failure message.
  EXPECT_TRUE(document.str() == settings_reference())
      << "docs/settings.md is out of date; write it anew with: build/tools/settings_reference > docs/settings.md";
}

// Spot checks of what the reference says, in words a technician reads.
TEST(Reference, StatesTheRulesATechnicianTripsOver) {
  const std::string reference = settings_reference();
  for (const char* fact : {
           "PC (0), NONE (0), GEBE (1), CUSTOM (2), SEIKO (3), CITIZEN (4), CUSTOM2 (5)",
           "GEBE2, which the comment of the canonical text lists, is not a printer name",
           "black, blue, red, magenta, green, cyan, yellow, white",
           "## Threshold1 to Threshold10",
           "## LOOP\n",
           "Text of at most 41 bytes of UTF-8",
           "- Default: `3,4,5,6,7`",
           "- Default: `250,500,1000,2000,4000,6000,8000,0,0,0`",
           "- Default: `TESTTERMINAL`",
           "- Default: `red`",
           "- Default: `GEBE`",
           "- Default: `1; 2; 3,4,5,6,7` (rows apart by \"; \")",
           "- Default: `-50,-50,-50,-50,-50,-50,-50,-50,-50,-50` in each row",
       }) {
    // Phrases must match exactly, spacing included; a failure names the phrase and the loop goes
    // on.
    EXPECT_NE(reference.find(fact), std::string::npos) << fact;
  }
}

}  // namespace
}  // namespace sysconv
