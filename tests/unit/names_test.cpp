// The colour and printer vocabularies, as literal pairs of names and values.

#include <gtest/gtest.h>

#include "support/messages.hpp"
#include "settings/names.hpp"

namespace sysconv {
namespace {

TEST(Colours, NamesAndValuesConvertBothWays) {
  // The terminal's bit layout: green 31-24, red 23-16, blue 15-8.
  const struct {
    const char* name;
    std::uint32_t value;
  } cases[] = {
      {"black", 0x00000000}, {"blue", 0x0000FF00},  {"red", 0x00FF0000},    {"magenta", 0x00FFFF00},
      {"green", 0xFF000000}, {"cyan", 0xFF00FF00},  {"yellow", 0xFFFF0000}, {"white", 0xFFFFFF00},
  };
  for (const auto& c : cases) {
    // Each colour gets a fresh list, so the emptiness check covers both lookups of this one case
    // alone.
    MessageList messages;
    EXPECT_EQ(colour_value(c.name, messages), c.value) << c.name;
    EXPECT_EQ(colour_name(c.value, messages), c.name) << c.name;
    EXPECT_TRUE(messages.empty());
  }
}

TEST(Colours, ValueLookupIgnoresLetterCase) {
  MessageList messages;
  for (const char* name : {"RED", "Red", "red", "rEd"}) EXPECT_EQ(colour_value(name, messages), 0x00FF0000U);
  EXPECT_EQ(colour_value("Blue", messages), 0x0000FF00U);
  EXPECT_TRUE(messages.empty());
}

TEST(Colours, UnknownNamesAreReportedAndGiveBlack) {
  // "red2" begins with a listed name and "light blue" ends with one, so a match takes the whole
  // name.
  for (const char* name : {"red2", "light blue", "", "grün"}) {
    MessageList messages;
    EXPECT_EQ(colour_value(name, messages), 0U);
    EXPECT_EQ(messages.messages(), (std::vector<Message>{{MessageId::UnknownColourName, 0, {name}}}));
  }
}

TEST(Colours, UnknownValuesAreReportedAsBlack) {
  // 0x00FF0001 is red with one low bit set: a value has to match in all 32 bits and is not rounded
  // to the nearest colour.
  for (const std::uint32_t value : {0x00FF0001U, 0x80000000U, 0x00000001U, 0xFFFFFFFFU}) {
    MessageList messages;
    // Black is a listed colour too, so the message alone tells this fallback from a value that
    // really is black.
    EXPECT_EQ(colour_name(value, messages), "black");
    EXPECT_EQ(messages.messages(), (std::vector<Message>{{MessageId::UnknownColourValue, 0, {value}}}));
  }
}

TEST(Printers, CodesWrapAtSix) {
  // The code is taken modulo 6: 11 gives 5, CUSTOM2, and 255 gives 3, SEIKO.
  const struct {
    std::uint8_t code;
    const char* name;
  } cases[] = {{0, "PC"},   {1, "GEBE"},     {2, "CUSTOM"}, {3, "SEIKO"}, {4, "CITIZEN"},
               {5, "CUSTOM2"}, {6, "PC"}, {7, "GEBE"},    {11, "CUSTOM2"}, {255, "SEIKO"}};
  // The int makes a failure print the code as a number, since a stream shows a std::uint8_t as a
  // character.
  for (const auto& c : cases) EXPECT_EQ(printer_name(c.code), c.name) << int{c.code};
}

}  // namespace
}  // namespace sysconv
