// The canonical layout of the text form, item by item.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/record.hpp"

namespace sysconv {

// How an item's stored value becomes text. The form is chosen in kLayout, apart from the Rule that
// kKeys gives the same field for reading, so the two have to stay inverse to each other: changing
// how a field is stored means changing both, or a written text reads back as another value.
enum class Form : std::uint8_t {
  // Used for the opening line and the closing lines, which have no key and no "=". Their text
  // brings its own ";" and line ends.
  Literal,      // the trailer alone
  // Also serves fields whose key has a rule of its own, where the stored number is already what
  // the rule accepts: "VERTICAL" for DIRECTION is stored as 1 and goes out as 1, which reads back
  // as 1.
  Number,       // the field's number
  // The key is "LOOP" but the field holds the opposite sense, so the value is turned round.
  // NO_LOOP 0 gives LOOP=1, which the key's OneWay rule stores as 0 again; a LOOP=0 leaves the
  // field as it was when read.
  Loop,         // 1 when NO_LOOP is 0, else 0
  // The counterpart of Rule::Printer, which looks the name up in the printer table and takes
  // "NONE" for code 0.
  Printer,      // the printer's name
  // These fields have Rule::Plain in the key table: there the field's type tells the reader to
  // expect a colour name, while here the form has to say so.
  Colour,       // the colour's name
  // Undoes Rule::Language: 3 is stored as 300 and written as 3. The reader stores 100 to 500,
  // since it takes a number outside 1 to 5 as 1.
  Language,     // the stored value divided by 100
  // Undoes Rule::ProtSet, which stores a set counted from 0: set 1 is held as 0 and written as 1,
  // set 5 is held as 4 and written as 5.
  ProtSet,      // the stored value plus 1
  // Kept apart from Text because of its length limit; the three FONT9_ID fields use it.
  FontId,       // at most 3 characters
  // Used for TERM_NAME. A zero byte in first place gives an empty value, so the trailer follows
  // the "=" directly.
  Text,         // the characters before the first zero byte
  // The whole list stands on one line, closed by the item's trailer. In a zero-terminated list,
  // entries behind the first 0 are lost from the text: of 500, 0, 2000 the 2000 is not written.
  List,         // every entry, or up to the first 0 for a zero-terminated list
  // Each line's key is the key text plus the row number from 1, so row index 0 of BASELEVEL is
  // "BASELEVEL1". The fields written this way have RowKey::Digit, which reads a single character;
  // a tenth row could not be told from the first, as "10" is taken for row 1.
  Rows,         // one list line per row
  // Used for THRESHOLD. Line numbers still go by the row's place and not by the lines written: if
  // row 1 is all zero and row 2 is not, the first line is "Threshold2". A row left out is not set
  // to zero by reading the text back.
  NonZeroRows,  // one list line per row that holds a value other than 0
};

// Written after the entries of the row of the same index, before its "\n".
inline constexpr std::array<std::string_view, 4> kThresholdComments{
    " ; wenn Werte eingetragen sind, werden diese verwendet.",
    " ; Der erste Wert pro Zeile darf dann nicht Null sein!",
    " ; Wenn keine Werte da sind, wird fuer die entsprechende",
    " ; Frequenz die Zeit direkt uebernommen.",
};
// Entry 0 belongs to BASELEVEL1 and entry 1 to BASELEVEL2; together they form one sentence running
// over the two lines. They carry no "\n", as the item's trailer adds it.
inline constexpr std::array<std::string_view, 2> kBaseLevelComments{
    " ; absoluter DAC Pegel der Testtracks in dB zu Beginn (wenn ATTENUATION > 0)",
    " ; bzw. am Ende (wenn ATTENUATION < 0)",
};
// The two literals have no comma between them and join into one string. A comma there would make
// two entries, which an array of size 1 does not accept. Rows after the first have no entry, so
// the array's size has to be checked before it is indexed by row.
inline constexpr std::array<std::string_view, 1> kProtThresholdComments{
    " ; 5 Sets mit allen 7 Frequenzen. Wenn die Differenz mit und ohne Gehoerschutz unter dem jeweiligen Wert "
    "liegt -> Fehler",
};
// Read downwards, the three entries make up one note beside PROT_FREQ1 to PROT_FREQ3, so their
// order matters as much as their wording.
inline constexpr std::array<std::string_view, 3> kProtFreqComments{
    " ; 3 Sets zu 5 Indices in die TRACK_HZ Tabelle fuer den Gehoerschutz Test.",
    " ; Set 1 und 2 darf z.Z. nur 1 Frequenz beinhalten.",
    " ; Eine 0 bedeutet, dass der Eintrag unbenutzt ist.",
};
// Unlike the other row comments, these end in "\n" themselves. With the "\n" of the item's
// trailer, an empty line follows each of the first two rows. Both line ends are part of the
// canonical text; dropping one changes the output.
inline constexpr std::array<std::string_view, 2> kProtLevelComments{
    " ; min. gemittelte Daempfung in 0,1dB fuer die 12 Ergebnis Level.\n",
    " ; 3 Tabellen fuer die 3 Gehoerschutzmodi (2 x 1Frequenz, 1 x 5Frequenzen).\n",
};

// One entry of kLayout. The order of the entries is the order of the text, which differs from the
// lookup order of kKeys, so moving an entry moves its line in the output without touching how it
// is read.
struct LayoutItem {
  // Look at this before the other members: it tells whether `field` means anything and whether
  // `row_comments` applies, which it does for Rows and NonZeroRows.
  Form form;
  // A Literal's `{}` yields the enumerator of value 0, which can be a real field, so it is no sign
  // that the item lacks one. Other items need a field that has an entry in kKeys, because key_of
  // throws when it finds none.
  Field field;  // not used by a Literal
  // Holds all that follows the value up to and including the line's "\n", as nothing else ends the
  // line. Tabs are fixed and do not adapt to the value's width. On reading, the ";" ends the value
  // and white space before it is dropped, so a name "Abc" followed by "\t\t\t\t;" reads back as
  // "Abc".
  std::string_view trailer;
  // A span lets arrays of one to four entries share this type. It owns nothing, so the arrays have
  // to live as long as kLayout, which those at namespace scope do. Empty by default for items
  // without row comments.
  std::span<const std::string_view> row_comments = {};
};

// Key texts come from the key table: key "=" value trailer.
inline constexpr auto kLayout = std::to_array<LayoutItem>({
    {Form::Literal, {}, "; System Konfiguration \"Sonvelo\" ab Version 5\n"},
    {Form::Number, Field::SYSTEM_MODE, "\t\t\t; System Mode - 1:Calvoria(KORVELIN), 0:Mervanto\n"},
    {Form::List, Field::TRACK_HZ, " ; Die Frequenzen der Testtoene 1..10\n"},
    {Form::List, Field::SV_FREQ, " ; Index in die TRACK_HZ Tabelle fuer die Sonvelo Modus Testtoene\n"},
    {Form::NonZeroRows, Field::THRESHOLD, "\n", kThresholdComments},
    {Form::List, Field::WEIGHT, "\n"},
    {Form::List, Field::WEIGHTED, "\n"},
    {Form::List, Field::AGES, "\n"},
    {Form::Number, Field::TRACKSTART, "\t\t\t; Vorspann der Testsounds in Millisekunden (solange wird die STOP Taste ignoriert)\n"},
    {Form::Number, Field::TRACKLENGTH, "\t\t\t; Dauer der Testsounds in Millisekunden (exklusive TRACKSTART Zeit)\n"},
    {Form::Number, Field::REACTION_TIME, "\t\t\t; Reaktionszeit des Probanten in Millisekunden\n"},
    {Form::Loop, Field::NO_LOOP, "\t\t\t\t\t; Idle mode - 0:nur START LED blinken. 1:Grusstrack endlos spielen\n"},
    {Form::Number, Field::QUICKTEST, "\t\t\t\t; kein Grusstrack, kein Resultattext, keine Verabschiedung - Test startet nach erstem Tastendruck\n"},
    {Form::List, Field::VOLUME, "\t; Ausgabepegel der Ansagen 0..-63dB (normal/laut/sehr laut)\n"},
    {Form::List, Field::ATTENUATION, " ; Um diesen dB Betrag den Pegel zum Ende des Testsounds hin dB-linear anheben (0..63) bzw. absenken (0..-63)\n"},
    {Form::Rows, Field::BASELEVEL, "\n", kBaseLevelComments},
    {Form::Number, Field::BAUDRATE, "\t\t\t\t; Baudrate zum Drucker\n"},
    {Form::Number, Field::AUX_BAUDRATE, "\t\t\t; Baudrate zum RasPi via AUX interface\n"},
    {Form::Number, Field::BLUETOOTH, "\t\t\t\t; 1:Drucker via BlueTooth, 2:Terminal via BlueTooth\n"},
    {Form::Printer, Field::PRINTER, "\t\t\t\t; Druckertyp GEBE,CUSTOM,SEIKO,CITIZEN,GEBE2,CUSTOM2\n"},
    {Form::Number, Field::BAD_PAPER, "\t\t\t\t; SEIKO Papier mit 'falschem' Black-Mark\n"},
    {Form::Number, Field::FEED_RETRACT, "\t\t\t; GeBE: Manueller Schnitt - Vorschub,Schneiden,Rueckzug | CITIZEN: Vorschub Xmm nach dem Schneiden\n"},
    {Form::Number, Field::WITH_LEGEND, "\t\t\t; nicht GeBe: VertikaleL Legende drucken (links von der Kurve)\n"},
    {Form::Number, Field::WITH_LOGO, "\t\t\t\t; Im Drucker gespeichertes Logo drucken\n"},
    {Form::Number, Field::TRACK_LED_MODE, "\t\t; LED Verhalten beim Testsoundstart - 0:LED aus, 1:LED bleibt an, 2:3xblinken dann aus\n"},
    {Form::Colour, Field::TRACK_COLOR, "\t\t\t; Farbe der Track LEDs (black,blue,red,magenta,green,cyan,yellow oder white)\n"},
    {Form::Number, Field::RESULT_LED_MODE, "\t\t; LED Zustand wenn bestaetigt - 0:unveraendert (Resultat nach Testende), 1:gleich an (+2: mit Ampelmodus) \n"},
    {Form::Colour, Field::RESULT_COLOR1, "\t\t\t; Farbe der oberen \"Ampel\" LED\n"},
    {Form::Colour, Field::RESULT_COLOR2, "\t\t\t; Farbe der mittleren \"Ampel\" LED\n"},
    {Form::Colour, Field::RESULT_COLOR3, "\t\t\t; Farbe der unteren \"Ampel\" LED\n"},
    {Form::Colour, Field::START_COLOR, "\t\t\t; Farbe der Start LED (z.Z. unbenutzt)\n"},
    {Form::Number, Field::LARGE_FONT, "\t\t\t; Alter mit grossem Font ausgeben\n"},
    {Form::Number, Field::FONT_NORMAL, "\t\t\t; CITIZEN: Font# normaler Font (Begleittext)\n"},
    {Form::Number, Field::FONT_LARGE, "\t\t\t; CITIZEN: Font# grosser Font (Alter)\n"},
    {Form::Number, Field::FONT_STAT, "\t\t\t\t; CITIZEN: Font# Statistikdruck\n"},
    {Form::FontId, Field::FONT9_ID_NORMAL, "\t\t; CITIZEN: FONT-ID normaler SMOOTH FONT\n"},
    {Form::FontId, Field::FONT9_ID_LARGE, "\t\t; CITIZEN: FONT-ID grosser SMOOTH FONT\n"},
    {Form::FontId, Field::FONT9_ID_STAT, "\t\t; CITIZEN: FONT-ID Statistik SMOOTH FONT\n"},
    {Form::Number, Field::CHAR_SPC_NORMAL, "\t\t; CITIZEN: Zeichenabstand normaler Font\n"},
    {Form::Number, Field::CHAR_SPC_LARGE, "\t\t; CITIZEN: Zeichenabstand grosser Font\n"},
    {Form::Number, Field::CHAR_SPC_STAT, "\t\t\t; CITIZEN: Zeichenabstand Statistik Font\n"},
    {Form::Number, Field::CHAR_HMAG_NORMAL, "\t\t; CITIZEN: Horiz. Zoomfaktor normaler Font\n"},
    {Form::Number, Field::CHAR_VMAG_NORMAL, "\t\t; CITIZEN: Vert. Zoomfaktor normaler Font\n"},
    {Form::Number, Field::CHAR_HMAG_LARGE, "\t\t; CITIZEN: Horiz. Zoomfaktor grosser Font\n"},
    {Form::Number, Field::CHAR_VMAG_LARGE, "\t\t; CITIZEN: Vert. Zoomfaktor grosser Font\n"},
    {Form::Number, Field::CHAR_HMAG_STAT, "\t\t; CITIZEN: Horiz. Zoomfaktor Statistikfont\n"},
    {Form::Number, Field::CHAR_VMAG_STAT, "\t\t; CITIZEN: Vert. Zoomfaktor Statistikfont\n"},
    {Form::Number, Field::PAPER_WIDTH, "\t\t\t; Gesamtbreite des Tickets in Pixel\n"},
    {Form::Number, Field::PRINT_WIDTH, "\t\t\t; Hoehe der Kurve (ohne OFFSETS) in Pixel, muss kleiner PAPER_WIDTH sein\n"},
    {Form::Number, Field::DISTANCE, "\t\t\t\t; Abstand der Kurvenmarker (1,2,4 kHz etc.) in Pixel\n"},
    {Form::Number, Field::MARK_SIZE, "\t\t\t\t; Breite und Hoehe der Kurvenmarker in Pixel (NICHT AENDERN)\n"},
    {Form::Number, Field::OFFSET_LEFT, "\t\t\t; Abstand der 0 Prozent Linie vom Papierrand in Pixel\n"},
    {Form::Number, Field::OFFSET_TOP, "\t\t\t; Beginn der Kurve vom Papierrand in Pixel\n"},
    {Form::Number, Field::OFFSET_BOTTOM, "\t\t\t; Abstand zwischen Kurve und Alter/Logo in Pixel\n"},
    {Form::Number, Field::OFFSET_RESULT, "\t\t\t; Abstand zwischen Alter und weiterem Text in Pixel\n"},
    {Form::Number, Field::AGE_START, "\t\t\t\t; Abstand des Alters vom Papierrand in normalbreiten Zeichen (!)\n"},
    {Form::Number, Field::NO_AGE, "\t\t\t\t; Kein Altersdruck, nur Kommentar (bei KORVELIN, alle anderen geben NIE ein Alter aus)\n"},
    {Form::Number, Field::RESULT_LEVELS, "\t\t\t; Anzahl der Abstufungen der Resultattexte (3 bzw. 4)\n"},
    {Form::Number, Field::TEXT_LEFT_MARGIN, "\t\t; Abstand des Resultattextes vom Rand in normalbreiten Zeichen (!)\n"},
    {Form::Number, Field::LOGO_MARGIN, "\t\t\t; Abstand des Logo vom Rand in Pixel\n"},
    {Form::Number, Field::NO_RESULT, "\t\t\t\t; Kein Resultat drucken\n"},
    {Form::Number, Field::WITH_ADDRESS, "\t\t\t; Adresse nach Resultat drucken ('adrtext')\n"},
    {Form::Number, Field::OFFSET_ADDRESS, "\t\t; Abstand des Adressdrucks vom Diagrammende\n"},
    {Form::Number, Field::LINE_SPACING_RESULT, "\t; Zeilenabstand im Resultattext (Standard 32)\n"},
    {Form::Number, Field::LINE_SPACING_ADDRESS, "\t; Zeilenabstand im Adresstext (Standard 32)\n"},
    {Form::Number, Field::CUTTER_POSITION, "\t\t; Abstand Druckkopf zum Cutter in 0.01\" (Standard 340 = 3,40\" = 86,36mm)\n"},
    {Form::Number, Field::IDLE_LED_MODE, "\t\t\t; LED Verhalten im Idle Modus\n"},
    {Form::Number, Field::LOOP_LED_MODE, "\t\t\t; LED Verhalten im Loop Modus\n"},
    {Form::Number, Field::START_LED_MODE, "\t\t; LED Verhalten im START Modus\n"},
    {Form::Number, Field::BRIGHTNESS, "\t\t\t; LED Helligkeit in Prozent\n"},
    {Form::Number, Field::DIRECTION, "\t\t\t\t; Druckrichtung der Kurve - 0:in Druckrichtung, 1:horizontal\n"},
    {Form::Language, Field::LANGUAGE, "\t\t\t\t; Vorgabesprache\n"},
    {Form::Number, Field::STARTDELAY, "\t\t\t; Wartezeit die der Benutzer hat um nach dem Grusstrack den Test zu starten, in Millisekunden\n"},
    {Form::Number, Field::TEXT_SIZE, "\t\t\t\t; GEBE: Zoomfaktor - 0:normal, 1:double width, 2:double width+height, 3:double height\n"},
    {Form::Number, Field::ANNOUNCEMENT_PREFIX, "\t; Tracknummer-Prefix der Ansagetracks (normal=0, kurze Ansagen=1000)\n"},
    {Form::Number, Field::LONGPRESS_DURATION, "\t; Mindestdauer eines langen Tastendrucks in Millisekunden\n"},
    {Form::Number, Field::PROT_ATTENUATION, "\t\t; Dynamik der Gehoerschutz Tracks in dB von leise -> laut\n"},
    {Form::List, Field::PROT_BASELEVEL, " ; absoluter DAC Pegel der Gehoerschutz Tracks in dB zu Beginn (wenn PROT_ATTENUATION > 0) bzw. am Ende (wenn PROT_ATTENUATION < 0) der Gehoerschutz Testtracks\n"},
    {Form::Rows, Field::PROT_THRESHOLD, "\n", kProtThresholdComments},
    {Form::ProtSet, Field::PROT_SET, "\t\t\t\t; Vorgabe des PROT_THRESHOLD Sets (1..5)\n"},
    {Form::Rows, Field::PROT_FREQ, "\n", kProtFreqComments},
    {Form::Number, Field::PROT_MODE, "\t\t\t\t; Testmodus: 1-3=Klassischer Sonvelo, 4-6=PROT_FREQ1..3, erster Testlauf ohne Gehoerschutz, 7-9=wie 4-6, aber 1. Testlauf mit Gehoerschutz\n"},
    {Form::Number, Field::PROT_PMODE, "\t\t\t; Gehoerschutz Druckmodus. 0: je 2 Kurven ohne/mit Schutz (0..100%), 1: 2 Kurven mit Daempfung\n"},
    {Form::List, Field::PROT_SANITY, "\t; wenn die Erkennungszeit (in Promille) ueber diesem Wert liegt -> Fehler\n"},
    {Form::List, Field::PROT_WEIGHT, "\t; Frequenzabhaengige Gewichtung der Mittelwertbildung der Daempfung\n"},
    {Form::Rows, Field::PROT_LEVEL, "\n", kProtLevelComments},
    {Form::Text, Field::TERM_NAME, "\t\t\t\t; Der Name des Sonvelos (auch BT Name)\n"},
    {Form::Literal, {}, ";\n; vim: ts=8:sts=8\n\n"},
});

}  // namespace sysconv
