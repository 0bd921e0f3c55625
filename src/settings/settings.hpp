// The settings of the text form, one row each: the key, the field it fills,
// the codec that turns a value into entries and entries back into a value,
// the comment the canonical text writes after it and a description for
// people. The rows stand in the order of the canonical text; reading,
// writing, the key lookup and the key reference all follow from them.
#pragma once

#include <array>
#include <variant>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/record.hpp"
#include "syntax/ascii.hpp"
#include "settings/codec.hpp"

namespace sysconv {

// How a key of a field with rows names its row, counted from 1.
enum class RowKey : std::uint8_t {
  // The whole key names the setting, and the row is 0. A setting has this exactly when its field
  // has no more than one row; fits_its_field() refuses any other pairing.
  None,
  // The number must lie between 1 and the field's rows. "Threshold03" and "Threshold 3" both give
  // row index 2, while "Threshold0" belongs to the setting but names no row, so its lookup ends in
  // NoSuchRow.
  Number,  // the rest of the key read as a number
  // Whatever follows that character is ignored: "BASELEVEL12" is row 1. A "0", a missing character
  // or a digit above the field's rows gives NoSuchRow. One digit reaches no further than row 9,
  // which fits_its_field() enforces.
  Digit,   // the one character after the key text
};

// A value a setting's description names, for the editor's choice of it.
struct ValueName {
  // Signed and 64 bits wide, so that it holds whatever a number entry can, from -2147483648 in a
  // signed 32-bit field to 4294967295 in an unsigned one. Within one setting the numbers must rise
  // strictly.
  std::int64_t number;
  // A view, not a copy: the text must live as long as the table, as a string literal does.
  std::string_view name;
};

// The rows of kSettings are written with designated initializers, which must follow the order of
// the members here, so moving a member means reordering every row that names it. A new setting
// needs a field marked as shown in the record table and one row in kSettings; the key index, the
// reference and the row numbers then follow, and the static_asserts below check the row. The key
// index sets two limits of its own: a key with its row number takes at most 24 bytes, and all
// spellings together must stay below 255.
struct Setting {
  // Lookup ignores letter case, but writing keeps this spelling. For a field with rows it is only
  // the part before the row number, "Threshold" for the line "Threshold1". It must not be empty,
  // and no other key may equal it when letter case is ignored.
  std::string_view key;  // as the canonical text spells it
  // Through info() this also decides how many rows and columns the setting has and of what type
  // its entries are, so none of that is repeated in the row. No two settings may share a field,
  // which every_field_has_one_row() checks.
  Field field;
  // How a value reaches the field and how the field is written back, with
  // the codec's parameters (settings/codec.hpp).
  Codec codec = codec::Number{};
  // The default suits a field with a single row. Once the record table gives the field more rows,
  // this must become Number or Digit, or the rows_fit() assertion stops the build.
  RowKey row_key = RowKey::None;
  // Only Threshold sets this; its description gives an empty row a meaning of its own. It matters
  // only together with a row key: settings_reference() mentions it just among the remarks on rows.
  bool omit_empty_rows = false;  // a row of zeros is not written at all
  // Written after the value; for a field with rows, after each row and its
  // row comment.
  std::string_view comment;
  // Entry i belongs to row i + 1. There may be fewer entries than rows, as with kProtThreshold,
  // which has text for row 1 alone, but fits_its_field() refuses more entries than rows.
  std::span<const std::string_view> row_comments = {};  // by row, from row 1
  // settings_reference() puts this below the key's heading without escaping anything, so
  // characters that mean something in Markdown take effect there. It must not be empty.
  std::string_view description;
  // The values the description names, for a setting whose other numbers
  // are still taken as they are.
  std::span<const ValueName> value_names = {};
};

// Begins with ";", so that it reads back as a comment and not as a setting. Its line end is part
// of the text, as with the comments of the settings.
inline constexpr std::string_view kFirstLine = "; System Konfiguration \"Sonvelo\" ab Version 5\n";
// A lone ";", a modeline for the vim editor and an empty line. The modeline sets tab stops of
// eight columns, on which the tabs before the settings' comments rely to line up. By default vim
// looks for a modeline only in the first and last five lines of a file, so this has to stay at the
// very end.
inline constexpr std::string_view kLastLines = ";\n; vim: ts=8:sts=8\n\n";

namespace row_comments {
// One note spread over the first four rows, so the order of the entries is the order of reading,
// and no entry describes just the row it stands on. Each begins with a space because it directly
// follows the row's value, and has no line end because the setting's own comment, a bare "\n",
// comes after it. Umlauts are spelled out, as in "fuer", which keeps the text in plain ASCII.
inline constexpr std::array<std::string_view, 4> kThreshold{
    " ; wenn Werte eingetragen sind, werden diese verwendet.",
    " ; Der erste Wert pro Zeile darf dann nicht Null sein!",
    " ; Wenn keine Werte da sind, wird fuer die entsprechende",
    " ; Frequenz die Zeit direkt uebernommen.",
};
// A single sentence cut in two: the level is the one at the start of the test tracks when
// ATTENUATION is above 0, or the one at their end when it is below 0. Neither half is about its
// own row alone, so the two must stay together and in this order.
inline constexpr std::array<std::string_view, 2> kBaseLevel{
    " ; absoluter DAC Pegel der Testtracks in dB zu Beginn (wenn ATTENUATION > 0)",
    " ; bzw. am Ende (wenn ATTENUATION < 0)",
};
// One entry, not two: no comma stands between the literals, so the compiler joins them. The text
// speaks of all five sets but is written after row 1 only; a comma put between the literals would
// no longer fit the array's size of 1.
inline constexpr std::array<std::string_view, 1> kProtThreshold{
    " ; 5 Sets mit allen 7 Frequenzen. Wenn die Differenz mit und ohne Gehoerschutz unter dem jeweiligen Wert "
    "liegt -> Fehler",
};
// The entries of these sets are positions in TRACK_HZ counted from 1, which leaves 0 free to mark
// an unused entry. A set with fewer tones than columns is therefore filled up with zeros.
inline constexpr std::array<std::string_view, 3> kProtFreq{
    " ; 3 Sets zu 5 Indices in die TRACK_HZ Tabelle fuer den Gehoerschutz Test.",
    " ; Set 1 und 2 darf z.Z. nur 1 Frequenz beinhalten.",
    " ; Eine 0 bedeutet, dass der Eintrag unbenutzt ist.",
};
// These two end in a line end of their own, so an empty line follows.
inline constexpr std::array<std::string_view, 2> kProtLevel{
    " ; min. gemittelte Daempfung in 0,1dB fuer die 12 Ergebnis Level.\n",
    " ; 3 Tabellen fuer die 3 Gehoerschutzmodi (2 x 1Frequenz, 1 x 5Frequenzen).\n",
};
}  // namespace row_comments

namespace value_names {
// In this and the following tables the numbers must rise strictly from entry to entry, or
// rows_fit() fails. Find an entry by its number and not by its position: the two agree here, but
// not in kAnnouncementPrefix or kProtMode.
inline constexpr ValueName kSystemMode[] = {{0, "Mervanto"}, {1, "Calvoria (KORVELIN)"}};
inline constexpr ValueName kQuickTest[] = {{0, "off"}, {1, "no greeting track, result text or farewell"}};
// The numbers are alternatives and not bits to be added: there is no 3 for printer and terminal
// both over Bluetooth.
inline constexpr ValueName kBluetooth[] = {
    {0, "neither over Bluetooth"}, {1, "printer over Bluetooth"}, {2, "terminal over Bluetooth"}};
inline constexpr ValueName kTrackLed[] = {{0, "off"}, {1, "stays on"}, {2, "blinks three times, then off"}};
// These numbers, unlike those of kBluetooth, are built from two bits: 1 turns the LED on at once,
// and 2 adds the traffic-light mode. 3 is 1 + 2, so it has both effects, and the four entries
// cover every combination.
inline constexpr ValueName kResultLed[] = {{0, "unchanged, result after the end of the test"},
                                           {1, "on at once"},
                                           {2, "unchanged, with the traffic-light mode"},
                                           {3, "on at once, with the traffic-light mode"}};
// The sense is negative, as in the key NO_RESULT: 0 is the setting that prints.
inline constexpr ValueName kNoResult[] = {{0, "prints the result"}, {1, "prints no result"}};
inline constexpr ValueName kDirection[] = {{0, "along the print direction"}, {1, "horizontal"}};
// These names cover every number that the setting's codec has in its range, 0 to 3. They are not
// bits: 2 is width and height together and 3 is height alone, so adding 1 for width to 3 for
// height does not give the combination.
inline constexpr ValueName kTextSize[] = {
    {0, "normal"}, {1, "double width"}, {2, "double width and height"}, {3, "double height"}};
// The numbers have a gap, because each is itself the prefix for the track numbers and not a choice
// among numbered options.
inline constexpr ValueName kAnnouncementPrefix[] = {{0, "normal announcements"}, {1000, "short announcements"}};
// Starts at 1, so the entry at position 0 is mode 1. From 4 on the mode combines a set with the
// order of the two runs: the set is (mode - 4) % 3 + 1, and modes from 7 on begin with hearing
// protection. Mode 8 gives 4 % 3 + 1, which is set 2, with protection first. Modes 1 to 3 share
// one name because the description does not tell them apart.
inline constexpr ValueName kProtMode[] = {
    {1, "classic test"},
    {2, "classic test"},
    {3, "classic test"},
    {4, "PROT_FREQ set 1, first run without hearing protection"},
    {5, "PROT_FREQ set 2, first run without hearing protection"},
    {6, "PROT_FREQ set 3, first run without hearing protection"},
    {7, "PROT_FREQ set 1, first run with hearing protection"},
    {8, "PROT_FREQ set 2, first run with hearing protection"},
    {9, "PROT_FREQ set 3, first run with hearing protection"}};
inline constexpr ValueName kProtPrintMode[] = {{0, "two curves each, without and with protection"},
                                               {1, "two curves with the attenuation"}};
}  // namespace value_names

// clang-format off
inline constexpr auto kSettings = std::to_array<Setting>({
    {.key = "SYSTEM_MODE", .field = Field::SYSTEM_MODE,
     .comment = "\t\t\t; System Mode - 1:Calvoria(KORVELIN), 0:Mervanto\n",
     .description = "System mode: 1 is Calvoria (KORVELIN), 0 is Mervanto.",
     .value_names = value_names::kSystemMode},
    {.key = "TRACK_HZ", .field = Field::TRACK_HZ, .codec = codec::List{},
     .comment = " ; Die Frequenzen der Testtoene 1..10\n",
     .description = "Frequencies of the test tones 1 to 10, in Hz."},
    {.key = "SV_FREQ", .field = Field::SV_FREQ, .codec = codec::List{},
     .comment = " ; Index in die TRACK_HZ Tabelle fuer die Sonvelo Modus Testtoene\n",
     .description = "The tones of the classic test, as positions in TRACK_HZ counted from 1; their number is the "
                    "number of tones."},
    {.key = "Threshold", .field = Field::THRESHOLD, .codec = codec::List{}, .row_key = RowKey::Number,
     .omit_empty_rows = true, .comment = "\n", .row_comments = row_comments::kThreshold,
     .description = "One row per tone of the classic test, row n for tone n. A row that holds values is used, and "
                    "its first value must then not be 0; for a tone whose row is empty the time is taken over "
                    "directly. In mode 1 every tone needs a row."},
    {.key = "Weight", .field = Field::WEIGHT, .codec = codec::List{}, .comment = "\n",
     .description = "Weight of each tone of the classic test, entry n for tone n; every tone needs one above 0."},
    {.key = "Weighted", .field = Field::WEIGHTED, .codec = codec::List{}, .comment = "\n",
     .description = "Twelve weighted values of the classic test."},
    {.key = "Ages", .field = Field::AGES, .codec = codec::List{}, .comment = "\n",
     .description = "Twelve ages of the classic test, in years."},
    {.key = "TRACKSTART", .field = Field::TRACKSTART,
     .comment = "\t\t\t; Vorspann der Testsounds in Millisekunden (solange wird die STOP Taste ignoriert)\n",
     .description = "Lead-in of the test sounds, in ms; the STOP key is ignored for that long."},
    {.key = "TRACKLENGTH", .field = Field::TRACKLENGTH,
     .comment = "\t\t\t; Dauer der Testsounds in Millisekunden (exklusive TRACKSTART Zeit)\n",
     .description = "Duration of the test sounds after their lead-in, in ms."},
    {.key = "REACTION_TIME", .field = Field::REACTION_TIME,
     .comment = "\t\t\t; Reaktionszeit des Probanten in Millisekunden\n",
     .description = "Reaction time of the person tested, in ms."},
    {.key = "LOOP", .field = Field::NO_LOOP, .codec = codec::OneWayFlag{.trigger = 1, .stores = 0, .inverted = true},
     .comment = "\t\t\t\t\t; Idle mode - 0:nur START LED blinken. 1:Grusstrack endlos spielen\n",
     .description = "When idle: 1 plays the greeting track endlessly, 0 only blinks the START LED."},
    {.key = "QUICKTEST", .field = Field::QUICKTEST,
     .comment = "\t\t\t\t; kein Grusstrack, kein Resultattext, keine Verabschiedung - Test startet nach erstem "
                "Tastendruck\n",
     .description = "1: no greeting track, no result text, no farewell; the test starts at the first key press.",
     .value_names = value_names::kQuickTest},
    {.key = "VOLUME", .field = Field::VOLUME, .codec = codec::List{},
     .comment = "\t; Ausgabepegel der Ansagen 0..-63dB (normal/laut/sehr laut)\n",
     .description = "Output level of the announcements, 0 to -63 dB, for normal, loud and very loud."},
    {.key = "ATTENUATION", .field = Field::ATTENUATION, .codec = codec::List{},
     .comment = " ; Um diesen dB Betrag den Pegel zum Ende des Testsounds hin dB-linear anheben (0..63) bzw. "
                "absenken (0..-63)\n",
     .description = "Amount in dB by which the level of a test sound rises (0 to 63) or falls (0 to -63) towards "
                    "its end. Entry n goes with BASELEVELn: its size is limited to the smallest negated base "
                    "level of that row that is 0 or below."},
    {.key = "BASELEVEL", .field = Field::BASELEVEL, .codec = codec::List{}, .row_key = RowKey::Digit, .comment = "\n",
     .row_comments = row_comments::kBaseLevel,
     .description = "Absolute DAC level of the test tracks, in dB: at the start of the sound when ATTENUATION is "
                    "above 0, at its end when it is below 0."},
    {.key = "BAUDRATE", .field = Field::BAUDRATE, .comment = "\t\t\t\t; Baudrate zum Drucker\n",
     .description = "Baud rate to the printer."},
    {.key = "AUX_BAUDRATE", .field = Field::AUX_BAUDRATE, .comment = "\t\t\t; Baudrate zum RasPi via AUX interface\n",
     .description = "Baud rate to the Raspberry Pi over the AUX interface."},
    {.key = "BLUETOOTH", .field = Field::BLUETOOTH,
     .comment = "\t\t\t\t; 1:Drucker via BlueTooth, 2:Terminal via BlueTooth\n",
     .description = "0: neither over Bluetooth; 1: printer over Bluetooth; 2: terminal over Bluetooth.",
     .value_names = value_names::kBluetooth},
    {.key = "PRINTER", .field = Field::PRINTER, .codec = codec::Own{&codec::own::kPrinter, FieldType::U8},
     .comment = "\t\t\t\t; Druckertyp GEBE,CUSTOM,SEIKO,CITIZEN,GEBE2,CUSTOM2\n",
     .description = "Printer type."},
    {.key = "BAD_PAPER", .field = Field::BAD_PAPER, .codec = codec::OneWayFlag{.trigger = 0, .stores = 0},
     .comment = "\t\t\t\t; SEIKO Papier mit 'falschem' Black-Mark\n",
     .description = "SEIKO printer: paper with a wrong black mark."},
    {.key = "FEED_RETRACT", .field = Field::FEED_RETRACT,
     .comment = "\t\t\t; GeBE: Manueller Schnitt - Vorschub,Schneiden,Rueckzug | CITIZEN: Vorschub Xmm nach dem "
                "Schneiden\n",
     .description = "GeBE printer: manual cut (feed, cut, retract). CITIZEN printer: feed in mm after the cut."},
    {.key = "WITH_LEGEND", .field = Field::WITH_LEGEND, .codec = codec::OneWayFlag{.trigger = 0, .stores = 0},
     .comment = "\t\t\t; nicht GeBe: VertikaleL Legende drucken (links von der Kurve)\n",
     .description = "Printers other than GeBE: 1 prints the vertical legend left of the curve."},
    {.key = "WITH_LOGO", .field = Field::WITH_LOGO, .codec = codec::OneWayFlag{.trigger = 1, .stores = 1},
     .comment = "\t\t\t\t; Im Drucker gespeichertes Logo drucken\n",
     .description = "1 prints the logo stored in the printer."},
    {.key = "TRACK_LED_MODE", .field = Field::TRACK_LED_MODE,
     .comment = "\t\t; LED Verhalten beim Testsoundstart - 0:LED aus, 1:LED bleibt an, 2:3xblinken dann aus\n",
     .description = "LED when a test sound starts: 0 off, 1 stays on, 2 blinks three times, then off.",
     .value_names = value_names::kTrackLed},
    {.key = "TRACK_COLOR", .field = Field::TRACK_COLOR, .codec = codec::Colour{},
     .comment = "\t\t\t; Farbe der Track LEDs (black,blue,red,magenta,green,cyan,yellow oder white)\n",
     .description = "Colour of the track LEDs."},
    {.key = "RESULT_LED_MODE", .field = Field::RESULT_LED_MODE,
     .comment = "\t\t; LED Zustand wenn bestaetigt - 0:unveraendert (Resultat nach Testende), 1:gleich an (+2: mit "
                "Ampelmodus) \n",
     .description = "LED when confirmed: 0 unchanged (result after the end of the test), 1 on at once; add 2 for "
                    "the traffic-light mode.",
     .value_names = value_names::kResultLed},
    {.key = "RESULT_COLOR1", .field = Field::RESULT_COLOR1, .codec = codec::Colour{},
     .comment = "\t\t\t; Farbe der oberen \"Ampel\" LED\n",
     .description = "Colour of the upper LED of the result light."},
    {.key = "RESULT_COLOR2", .field = Field::RESULT_COLOR2, .codec = codec::Colour{},
     .comment = "\t\t\t; Farbe der mittleren \"Ampel\" LED\n",
     .description = "Colour of the middle LED of the result light."},
    {.key = "RESULT_COLOR3", .field = Field::RESULT_COLOR3, .codec = codec::Colour{},
     .comment = "\t\t\t; Farbe der unteren \"Ampel\" LED\n",
     .description = "Colour of the lower LED of the result light."},
    {.key = "START_COLOR", .field = Field::START_COLOR, .codec = codec::Colour{},
     .comment = "\t\t\t; Farbe der Start LED (z.Z. unbenutzt)\n",
     .description = "Colour of the start LED (not in use at present)."},
    {.key = "LARGE_FONT", .field = Field::LARGE_FONT, .codec = codec::OneWayFlag{.trigger = 0, .stores = 0},
     .comment = "\t\t\t; Alter mit grossem Font ausgeben\n",
     .description = "1 prints the age in the large font."},
    {.key = "FONT_NORMAL", .field = Field::FONT_NORMAL, .comment = "\t\t\t; CITIZEN: Font# normaler Font (Begleittext)\n",
     .description = "CITIZEN printer: font number of the normal font (accompanying text)."},
    {.key = "FONT_LARGE", .field = Field::FONT_LARGE, .comment = "\t\t\t; CITIZEN: Font# grosser Font (Alter)\n",
     .description = "CITIZEN printer: font number of the large font (age)."},
    {.key = "FONT_STAT", .field = Field::FONT_STAT, .comment = "\t\t\t\t; CITIZEN: Font# Statistikdruck\n",
     .description = "CITIZEN printer: font number of the statistics print."},
    {.key = "FONT9_ID_NORMAL", .field = Field::FONT9_ID_NORMAL, .codec = codec::Text{.shown_characters = 3},
     .comment = "\t\t; CITIZEN: FONT-ID normaler SMOOTH FONT\n",
     .description = "CITIZEN printer: font ID of the normal smooth font."},
    {.key = "FONT9_ID_LARGE", .field = Field::FONT9_ID_LARGE, .codec = codec::Text{.shown_characters = 3},
     .comment = "\t\t; CITIZEN: FONT-ID grosser SMOOTH FONT\n",
     .description = "CITIZEN printer: font ID of the large smooth font."},
    {.key = "FONT9_ID_STAT", .field = Field::FONT9_ID_STAT, .codec = codec::Text{.shown_characters = 3},
     .comment = "\t\t; CITIZEN: FONT-ID Statistik SMOOTH FONT\n",
     .description = "CITIZEN printer: font ID of the statistics smooth font."},
    {.key = "CHAR_SPC_NORMAL", .field = Field::CHAR_SPC_NORMAL, .comment = "\t\t; CITIZEN: Zeichenabstand normaler Font\n",
     .description = "CITIZEN printer: character spacing of the normal font."},
    {.key = "CHAR_SPC_LARGE", .field = Field::CHAR_SPC_LARGE, .comment = "\t\t; CITIZEN: Zeichenabstand grosser Font\n",
     .description = "CITIZEN printer: character spacing of the large font."},
    {.key = "CHAR_SPC_STAT", .field = Field::CHAR_SPC_STAT, .comment = "\t\t\t; CITIZEN: Zeichenabstand Statistik Font\n",
     .description = "CITIZEN printer: character spacing of the statistics font."},
    {.key = "CHAR_HMAG_NORMAL", .field = Field::CHAR_HMAG_NORMAL,
     .comment = "\t\t; CITIZEN: Horiz. Zoomfaktor normaler Font\n",
     .description = "CITIZEN printer: horizontal zoom factor of the normal font."},
    {.key = "CHAR_VMAG_NORMAL", .field = Field::CHAR_VMAG_NORMAL,
     .comment = "\t\t; CITIZEN: Vert. Zoomfaktor normaler Font\n",
     .description = "CITIZEN printer: vertical zoom factor of the normal font."},
    {.key = "CHAR_HMAG_LARGE", .field = Field::CHAR_HMAG_LARGE,
     .comment = "\t\t; CITIZEN: Horiz. Zoomfaktor grosser Font\n",
     .description = "CITIZEN printer: horizontal zoom factor of the large font."},
    {.key = "CHAR_VMAG_LARGE", .field = Field::CHAR_VMAG_LARGE,
     .comment = "\t\t; CITIZEN: Vert. Zoomfaktor grosser Font\n",
     .description = "CITIZEN printer: vertical zoom factor of the large font."},
    {.key = "CHAR_HMAG_STAT", .field = Field::CHAR_HMAG_STAT,
     .comment = "\t\t; CITIZEN: Horiz. Zoomfaktor Statistikfont\n",
     .description = "CITIZEN printer: horizontal zoom factor of the statistics font."},
    {.key = "CHAR_VMAG_STAT", .field = Field::CHAR_VMAG_STAT,
     .comment = "\t\t; CITIZEN: Vert. Zoomfaktor Statistikfont\n",
     .description = "CITIZEN printer: vertical zoom factor of the statistics font."},
    {.key = "PAPER_WIDTH", .field = Field::PAPER_WIDTH, .comment = "\t\t\t; Gesamtbreite des Tickets in Pixel\n",
     .description = "Total width of the ticket, in pixels."},
    {.key = "PRINT_WIDTH", .field = Field::PRINT_WIDTH,
     .comment = "\t\t\t; Hoehe der Kurve (ohne OFFSETS) in Pixel, muss kleiner PAPER_WIDTH sein\n",
     .description = "Height of the curve without the offsets, in pixels; must be less than PAPER_WIDTH."},
    {.key = "DISTANCE", .field = Field::DISTANCE,
     .comment = "\t\t\t\t; Abstand der Kurvenmarker (1,2,4 kHz etc.) in Pixel\n",
     .description = "Spacing of the curve markers (1, 2, 4 kHz and so on), in pixels."},
    {.key = "MARK_SIZE", .field = Field::MARK_SIZE,
     .comment = "\t\t\t\t; Breite und Hoehe der Kurvenmarker in Pixel (NICHT AENDERN)\n",
     .description = "Width and height of the curve markers, in pixels. Not to be changed."},
    {.key = "OFFSET_LEFT", .field = Field::OFFSET_LEFT,
     .comment = "\t\t\t; Abstand der 0 Prozent Linie vom Papierrand in Pixel\n",
     .description = "Distance of the 0 percent line from the paper edge, in pixels."},
    {.key = "OFFSET_TOP", .field = Field::OFFSET_TOP, .comment = "\t\t\t; Beginn der Kurve vom Papierrand in Pixel\n",
     .description = "Start of the curve from the paper edge, in pixels."},
    {.key = "OFFSET_BOTTOM", .field = Field::OFFSET_BOTTOM,
     .comment = "\t\t\t; Abstand zwischen Kurve und Alter/Logo in Pixel\n",
     .description = "Distance between the curve and the age or logo, in pixels."},
    {.key = "OFFSET_RESULT", .field = Field::OFFSET_RESULT,
     .comment = "\t\t\t; Abstand zwischen Alter und weiterem Text in Pixel\n",
     .description = "Distance between the age and the text after it, in pixels."},
    {.key = "AGE_START", .field = Field::AGE_START,
     .comment = "\t\t\t\t; Abstand des Alters vom Papierrand in normalbreiten Zeichen (!)\n",
     .description = "Distance of the age from the paper edge, in normal-width characters."},
    {.key = "NO_AGE", .field = Field::NO_AGE, .codec = codec::Own{&codec::own::kNoAge},
     .comment = "\t\t\t\t; Kein Altersdruck, nur Kommentar (bei KORVELIN, alle anderen geben NIE ein Alter aus)\n",
     .description = "1 prints no age, only the comment. Only for mode 1 (Calvoria): the line counts only after "
                    "SYSTEM_MODE=1, and in every other mode it is 1."},
    {.key = "RESULT_LEVELS", .field = Field::RESULT_LEVELS, .codec = codec::Range{.least = 2, .most = 4},
     .comment = "\t\t\t; Anzahl der Abstufungen der Resultattexte (3 bzw. 4)\n",
     .description = "Number of grades of the result texts."},
    {.key = "TEXT_LEFT_MARGIN", .field = Field::TEXT_LEFT_MARGIN,
     .comment = "\t\t; Abstand des Resultattextes vom Rand in normalbreiten Zeichen (!)\n",
     .description = "Distance of the result text from the edge, in normal-width characters."},
    {.key = "LOGO_MARGIN", .field = Field::LOGO_MARGIN, .comment = "\t\t\t; Abstand des Logo vom Rand in Pixel\n",
     .description = "Distance of the logo from the edge, in pixels."},
    {.key = "NO_RESULT", .field = Field::NO_RESULT, .comment = "\t\t\t\t; Kein Resultat drucken\n",
     .description = "1 prints no result.",
     .value_names = value_names::kNoResult},
    {.key = "WITH_ADDRESS", .field = Field::WITH_ADDRESS, .codec = codec::OneWayFlag{.trigger = 1, .stores = 1},
     .comment = "\t\t\t; Adresse nach Resultat drucken ('adrtext')\n",
     .description = "1 prints the address text (adrtext) after the result."},
    {.key = "OFFSET_ADDRESS", .field = Field::OFFSET_ADDRESS,
     .comment = "\t\t; Abstand des Adressdrucks vom Diagrammende\n",
     .description = "Distance of the address print from the end of the diagram."},
    {.key = "LINE_SPACING_RESULT", .field = Field::LINE_SPACING_RESULT,
     .comment = "\t; Zeilenabstand im Resultattext (Standard 32)\n",
     .description = "Line spacing in the result text (standard 32)."},
    {.key = "LINE_SPACING_ADDRESS", .field = Field::LINE_SPACING_ADDRESS,
     .comment = "\t; Zeilenabstand im Adresstext (Standard 32)\n",
     .description = "Line spacing in the address text (standard 32)."},
    {.key = "CUTTER_POSITION", .field = Field::CUTTER_POSITION,
     .comment = "\t\t; Abstand Druckkopf zum Cutter in 0.01\" (Standard 340 = 3,40\" = 86,36mm)\n",
     .description = "Distance from the print head to the cutter, in 0.01 inch (340 is 3.40 inch, 86.36 mm)."},
    {.key = "IDLE_LED_MODE", .field = Field::IDLE_LED_MODE, .comment = "\t\t\t; LED Verhalten im Idle Modus\n",
     .description = "LED behaviour in idle mode."},
    {.key = "LOOP_LED_MODE", .field = Field::LOOP_LED_MODE, .comment = "\t\t\t; LED Verhalten im Loop Modus\n",
     .description = "LED behaviour in loop mode."},
    {.key = "START_LED_MODE", .field = Field::START_LED_MODE, .comment = "\t\t; LED Verhalten im START Modus\n",
     .description = "LED behaviour in START mode."},
    {.key = "BRIGHTNESS", .field = Field::BRIGHTNESS, .comment = "\t\t\t; LED Helligkeit in Prozent\n",
     .description = "LED brightness, in percent."},
    {.key = "DIRECTION", .field = Field::DIRECTION, .codec = codec::Own{&codec::own::kDirection},
     .comment = "\t\t\t\t; Druckrichtung der Kurve - 0:in Druckrichtung, 1:horizontal\n",
     .description = "Print direction of the curve: 0 along the print direction, 1 horizontal.",
     .value_names = value_names::kDirection},
    {.key = "LANGUAGE", .field = Field::LANGUAGE, .codec = codec::Own{&codec::own::kLanguage}, .comment = "\t\t\t\t; Vorgabesprache\n",
     .description = "Default language."},
    {.key = "STARTDELAY", .field = Field::STARTDELAY,
     .comment = "\t\t\t; Wartezeit die der Benutzer hat um nach dem Grusstrack den Test zu starten, in "
                "Millisekunden\n",
     .description = "Time the user has after the greeting track to start the test, in ms."},
    {.key = "TEXT_SIZE", .field = Field::TEXT_SIZE, .codec = codec::Range{.least = 0, .most = 3},
     .comment = "\t\t\t\t; GEBE: Zoomfaktor - 0:normal, 1:double width, 2:double width+height, 3:double height\n",
     .description = "GEBE printer zoom: 0 normal, 1 double width, 2 double width and height, 3 double height.",
     .value_names = value_names::kTextSize},
    {.key = "ANNOUNCEMENT_PREFIX", .field = Field::ANNOUNCEMENT_PREFIX,
     .comment = "\t; Tracknummer-Prefix der Ansagetracks (normal=0, kurze Ansagen=1000)\n",
     .description = "Track-number prefix of the announcement tracks: 0 for the normal announcements, 1000 for "
                    "the short ones.",
     .value_names = value_names::kAnnouncementPrefix},
    {.key = "LONGPRESS_DURATION", .field = Field::LONGPRESS_DURATION,
     .comment = "\t; Mindestdauer eines langen Tastendrucks in Millisekunden\n",
     .description = "Minimum duration of a long key press, in ms."},
    {.key = "PROT_ATTENUATION", .field = Field::PROT_ATTENUATION,
     .comment = "\t\t; Dynamik der Gehoerschutz Tracks in dB von leise -> laut\n",
     .description = "Dynamic range of the hearing-protection tracks, in dB, from quiet to loud."},
    {.key = "PROT_BASELEVEL", .field = Field::PROT_BASELEVEL, .codec = codec::List{},
     .comment = " ; absoluter DAC Pegel der Gehoerschutz Tracks in dB zu Beginn (wenn PROT_ATTENUATION > 0) bzw. "
                "am Ende (wenn PROT_ATTENUATION < 0) der Gehoerschutz Testtracks\n",
     .description = "Absolute DAC level of the hearing-protection tracks, in dB: at the start of the track when "
                    "PROT_ATTENUATION is above 0, at its end when it is below 0."},
    {.key = "PROT_THRESHOLD", .field = Field::PROT_THRESHOLD, .codec = codec::List{}, .row_key = RowKey::Digit,
     .comment = "\n", .row_comments = row_comments::kProtThreshold,
     .description = "Five sets over the seven frequencies of the hearing-protection test: when the difference "
                    "between the results with and without protection lies below the set's value, the result is "
                    "a failure."},
    {.key = "PROT_SET", .field = Field::PROT_SET, .codec = codec::Own{&codec::own::kProtectionSet},
     .comment = "\t\t\t\t; Vorgabe des PROT_THRESHOLD Sets (1..5)\n",
     .description = "Default set of PROT_THRESHOLD, 1 to 5."},
    {.key = "PROT_FREQ", .field = Field::PROT_FREQ, .codec = codec::List{}, .row_key = RowKey::Digit, .comment = "\n",
     .row_comments = row_comments::kProtFreq,
     .description = "Three sets of tones for the hearing-protection test, as positions in TRACK_HZ counted from "
                    "1; sets 1 and 2 hold one tone at present."},
    {.key = "PROT_MODE", .field = Field::PROT_MODE,
     .comment = "\t\t\t\t; Testmodus: 1-3=Klassischer Sonvelo, 4-6=PROT_FREQ1..3, erster Testlauf ohne "
                "Gehoerschutz, 7-9=wie 4-6, aber 1. Testlauf mit Gehoerschutz\n",
     .description = "Test mode: 1 to 3 the classic test; 4 to 6 the PROT_FREQ sets 1 to 3, first run without "
                    "hearing protection; 7 to 9 the same, first run with hearing protection.",
     .value_names = value_names::kProtMode},
    {.key = "PROT_PMODE", .field = Field::PROT_PMODE,
     .comment = "\t\t\t; Gehoerschutz Druckmodus. 0: je 2 Kurven ohne/mit Schutz (0..100%), 1: 2 Kurven mit "
                "Daempfung\n",
     .description = "Print mode of the hearing-protection test: 0 two curves each, without and with protection "
                    "(0 to 100 percent); 1 two curves with the attenuation.",
     .value_names = value_names::kProtPrintMode},
    {.key = "PROT_SANITY", .field = Field::PROT_SANITY, .codec = codec::List{},
     .comment = "\t; wenn die Erkennungszeit (in Promille) ueber diesem Wert liegt -> Fehler\n",
     .description = "A recognition time, in per mille, above this value is a failure; one per frequency."},
    {.key = "PROT_WEIGHT", .field = Field::PROT_WEIGHT, .codec = codec::List{},
     .comment = "\t; Frequenzabhaengige Gewichtung der Mittelwertbildung der Daempfung\n",
     .description = "Weights of the frequencies in the average of the attenuation."},
    {.key = "PROT_LEVEL", .field = Field::PROT_LEVEL, .codec = codec::List{}, .row_key = RowKey::Digit,
     .comment = "\n", .row_comments = row_comments::kProtLevel,
     .description = "Minimum averaged attenuation, in 0.1 dB, for each of the 12 result levels; one row per "
                    "hearing-protection mode, rows 1 and 2 for the one-tone sets, row 3 for the five-tone set."},
    {.key = "TERM_NAME", .field = Field::TERM_NAME, .codec = codec::Text{.shown_characters = 42},
     .comment = "\t\t\t\t; Der Name des Sonvelos (auch BT Name)\n",
     .description = "Name of the terminal, also its Bluetooth name."},
});
// clang-format on

// The row that fills `field`.
constexpr const Setting& setting_of(Field field) {
  // A search through the whole table, which costs nothing at run time when the field is a constant
  // and the call is evaluated by the compiler. The first match is also the only one, as
  // every_field_has_one_row() proves below.
  for (const Setting& setting : kSettings) {
    // The reference points into kSettings itself, so it stays valid for the whole program, and
    // setting_row_index(), which works from a setting's address, can take it.
    if (setting.field == field) return setting;
  }
  // Reached for a field that the text form does not show. In a constant expression the throw makes
  // the call ill-formed and so stops the build; in a call at run time it throws a const char*.
  throw "field without a setting";
}

namespace detail {

// Each row's codec fits its field, and its rows are named as they exist.
constexpr bool fits_its_field(const Setting& setting) {
  // The number of rows comes from the record table, so a change of the table is checked against
  // the settings as well, not only a change of the settings.
  const FieldInfo& field = info(setting.field);
  // Asks whichever codec the row holds. The lambda is compiled for every alternative of Codec, so
  // each codec type needs a fits() that takes a FieldInfo and can run at compile time, even if no
  // row uses that codec.
  if (!std::visit([&](const auto& codec) { return codec.fits(field); }, setting.codec)) return false;
  // The first test compares two truths: whether the row names a row key and whether the field has
  // several rows. A field of 5 rows without a row key fails, since rows 2 to 5 could not be
  // reached, and so does a row key on a field of one row. The second test refuses a comment that
  // would have no row to stand after.
  if ((setting.row_key != RowKey::None) != (field.rows > 1) || setting.row_comments.size() > field.rows) return false;
  // With ten rows, the tenth would be spelled with "10" after the key, and the digit rule would
  // read that as row 1, because it looks at the first character only.
  if (setting.row_key == RowKey::Digit && field.rows > 9) return false;
  // Starts at the second entry, each being compared with the one before it, so a setting with no
  // names or only one passes.
  for (std::size_t i = 1; i < setting.value_names.size(); ++i) {
    // Refusing equal neighbours as well rules out duplicates: in a rising list two equal numbers
    // would have to stand side by side. The numbers 0, 2, 1 fail at the last entry, and 0, 1, 1 do
    // too.
    if (setting.value_names[i - 1].number >= setting.value_names[i].number) return false;
  }
  // An empty key would name no line. The comment may not be empty because it also carries the line
  // end after the value, so even a setting with nothing to say has "\n"; a new row must end its
  // comment the same way. The description is what the key reference shows for the setting.
  return !setting.key.empty() && !setting.comment.empty() && !setting.description.empty();
}

// Every field the record table marks as shown has exactly one row, and no
// other field has one, so the canonical text holds every setting once.
constexpr bool every_field_has_one_row() {
  // Goes through the fields by number rather than through the settings, since a field that has no
  // setting could not be noticed from the table of settings. This needs the enumerators of Field
  // to run from 0 to kFieldCount - 1 without gaps.
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const auto field = static_cast<Field>(f);
    std::size_t rows = 0;
    // Counts all matches instead of stopping at the first, so that a field filled by two settings
    // shows up as 2.
    for (const Setting& setting : kSettings) rows += setting.field == field ? 1 : 0;
    // A shown field must come to exactly 1 and any other to exactly 0. So three mistakes end here:
    // a shown field without a setting, a field with two settings, and a setting for a field that
    // the text is not meant to hold.
    if (rows != (info(field).in_text == InText::Shown ? 1U : 0U)) return false;
  }
  return true;
}

// Keys differ in more than letter case, and no key begins with a row key's
// text: a row key takes every key that begins with its text, so the order
// of the rows never decides which one takes a line.
constexpr bool keys_are_distinct() {
  // Both loops run over the whole table, so each pair is compared in both orders. The test for
  // equal keys would need only one of them, but the test for a common beginning is not symmetric:
  // it asks whether a begins with b.
  for (const Setting& a : kSettings) {
    for (const Setting& b : kSettings) {
      // Compared by address, not by key: a row is skipped only against itself, while two different
      // rows with the same key still reach the tests below.
      if (&a == &b) continue;
      // The folded comparison matches what a lookup does. Two keys that differ only in case would
      // be one key to the reader, and their spellings would also fall into the same slot of the
      // key index under every seed.
      if (equals_folded(a.key, b.key)) return false;
      // Only a key with rows claims everything that begins with its text. "Weight" and "Weighted"
      // may therefore stand side by side, since "Weight" has no row key; if it had one, "Weighted"
      // would have to be renamed. Among the row keys themselves this leaves at most one that a
      // line's key can begin with, so row_setting_of() may return the first it finds.
      if (b.row_key != RowKey::None && starts_with_folded(a.key, b.key)) return false;
    }
  }
  return true;
}

// Folds the check of all rows into one constant for the assertion below. The assertion can
// therefore tell that some row fails but not which; the row or record field changed last is the
// place to look.
constexpr bool rows_fit() {
  for (const Setting& setting : kSettings) {
    if (!fits_its_field(setting)) return false;
  }
  return true;
}

}  // namespace detail

// Evaluated by the compiler, so a row that breaks one of the rules of fits_its_field() stops the
// build and no check is needed when a text is read or written.
static_assert(detail::rows_fit(), "a setting's codec or row key does not fit its field");

namespace detail {
// Running sums of the settings' row counts: entry i is the number of the first row of setting i.
// There is one entry more than there are settings, and that last one is the total, from which
// kSettingRowCount is taken. Settings with 1, 1 and 4 rows give 0, 1, 2, 6.
inline constexpr auto kFirstRowIndex = [] {
  // The empty braces set every entry to 0, which is also the right number for the first setting's
  // first row; the loop fills in the rest from there.
  std::array<std::size_t, kSettings.size() + 1> first{};
  // Each entry builds on the one before it, so the order of the loop matters. The numbers depend
  // on the order of kSettings and on the record table's row counts: inserting a setting shifts all
  // those after it, so they suit tables in memory but not anything stored for a later build.
  for (std::size_t i = 0; i < kSettings.size(); ++i) first[i + 1] = first[i] + info(kSettings[i].field).rows;
  return first;
}();
}  // namespace detail

// Each row of each setting has a number of its own, below kSettingRowCount:
// a table kept per row needs no more room however many lines a text has.
inline constexpr std::size_t kSettingRowCount = detail::kFirstRowIndex.back();
// The setting must be an element of kSettings itself, as find_key() and setting_of() hand it out.
// For a copy the distance between the addresses means nothing, and the subtraction is undefined.
// The row counts from 0 and must be below the field's rows: nothing here checks it, and a larger
// one would give a number that belongs to the next setting.
inline std::size_t setting_row_index(const Setting& setting, std::size_t row) {
  // The distance from the start of the table is the setting's position in it. With settings of 1,
  // 1 and 4 rows, row 3 of the third one gives 2 + 3 = 5, the highest number below the total of 6.
  return detail::kFirstRowIndex[static_cast<std::size_t>(&setting - kSettings.data())] + row;
}
// Fails when a field is marked as shown in the record table before it has its setting, so the two
// are to be changed together.
static_assert(detail::every_field_has_one_row(), "a shown field without exactly one setting");
// Both ways of finding a key rest on this: the index needs spellings that differ in more than case
// to give each its own slot, and the rule for row keys takes the first setting that fits.
static_assert(detail::keys_are_distinct(), "two keys that one line could name");

}  // namespace sysconv

#include "settings/codec_fast.hpp"  // IWYU pragma: export
