// Page export: one page written in every format byte for byte (fixtures in
// tests/fixtures; CORVALA_UPDATE_GOLDEN=1 writes them anew, read them
// before committing), the bitmap against the painter, names and paths,
// the filter list, the export filter plug-ins built for the tests, the
// page store's save dialog, SavePage and clipboard through a recording
// desktop.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/teletext/pages/desktop_port.h"
#include "libs/teletext/pages/page_export.h"
#include "libs/teletext/pages/page_store.h"
#include "libs/teletext/pages/page_writers.h"
#include "libs/teletext/pages/tests/painter_support.h"
#include "testing/test_support.h"

namespace {

using namespace page_test;
namespace fs = std::filesystem;

// The page of the fixtures: German letters and "}", mosaics, colours and new
// backgrounds, an empty row, markup.
SRawPage FixturePage() {
  // The literals are split after hex escapes because an escape takes in all hex digits that
  // follow: "\x03CORVALA" would read the C as part of the number.
  SRawPage page;
  page.Cells(0, "\x15\x02\x49\x15\x15\x15\x15\x49" "\x03" "CORVALA 100 Mo 14.12." "\x07" "12:34:56"sv);
  page.Cells(1, "\x03" "Gr[~e aus K|ln: }ber alles"sv);
  page.Cells(2, "\x12" "\x7F\x7F" "#,/" "\x07" "after mosaics"sv);
  page.Cells(3, "\x01" "\x1D" "\x07" "white on red " "\x04" "\x1D" "\x03" "yellow on blue"sv);
  page.Cells(5, "Markup: <b>bold</b> & more\\"sv);
  // The sv suffix takes the length from the literal, so the zero byte before "black" becomes a
  // cell; a plain C string would end there.
  page.Cells(6, "\x06" "cyan " "\x05" "magenta " "\x02" "green " "\x00" "black"sv);
  page.Cells(23, "\x07" "last row   "sv);
  page.Cells(24, "\x01" "Navigation row, not exported"sv);
  // With option 1 the writers read the national positions as German: [ becomes Ä, ~ ß, | ö, } ü
  // and the backslash Ö, which the expected texts below rely on.
  page.record.nationalOption = 1;
  // Odd parity on some bytes: every writer masks it.
  page.cells[static_cast<std::size_t>(1 * 40 + 1)] |= 0x80;
  return page;
}

// Binary mode keeps CR LF as written. A file that is missing reads as an empty string, so a failed
// export shows up as a failed comparison or search.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exports go into a folder of the test's own. The derived fixtures call this SetUp before their
// own steps, because they copy plug-ins into m_folder or hand it to the store.
class PageExportTest : public CBuiltFonts {
 protected:
  void SetUp() override { m_folder = corvala::testing::MakeTempDir("export"); }
  std::string Path(const std::string& name) const { return (m_folder / name).string(); }

  fs::path m_folder;
};

// ---- formats ------------------------------------------------------------------------------------

TEST_F(PageExportTest, EveryFormatMatchesItsFixtureByteForByte) {
  // The variable's mere presence turns on the update; its value is not looked at, so 0 updates as
  // well.
  const bool update = std::getenv("CORVALA_UPDATE_GOLDEN") != nullptr;
  struct SFormat {
    int format;
    const char* fixture;
  };
  const SFormat formats[] = {{kExportText, "export_page.txt"},    {kExportRichText, "export_page_paper.rtf"},
                             {kExportRichTextScreen, "export_page_screen.rtf"}, {kExportRaw, "export_page.ttx"},
                             {kExportHtml, "export_page.html"}};
  for (const SFormat& f : formats) {
    SCOPED_TRACE(f.fixture);
    SRawPage page = FixturePage();
    const std::vector<BYTE> before = page.cells;
    CVTDisplayDLL exporter;
    // The path's extension is replaced by the format's own, so ".x" never reaches the disk. Both
    // Rich Text formats write "Seite 100.rtf", the second over the first, which is why the file is
    // read back inside the loop.
    ASSERT_EQ(exporter.SavePage(Path("Seite 100.x").c_str(), page.get(), f.format, nullptr), S_OK);
    const std::string written = ReadText(m_folder / ("Seite 100." + fs::path(f.fixture).extension().string().substr(1)));
    EXPECT_EQ(page.cells, before);  // the page is not changed
    if (update) {
      std::ofstream(corvala::testing::FixturePath(f.fixture), std::ios::binary) << written;
      continue;
    }
    const std::vector<std::uint8_t> fixture = corvala::testing::ReadFixture(f.fixture);
    EXPECT_EQ(written, std::string(fixture.begin(), fixture.end()));
  }
}

TEST_F(PageExportTest, WhatTheFormatsHoldOfThePage) {
  SRawPage page = FixturePage();
  // Text: Latin-1 letters, mosaics and attributes as spaces, trailing
  // spaces cut, an empty row as CR LF alone.
  const std::vector<BYTE> text = CVTDisplayDLL::ExportBytes(*page.get(), kExportText, "");
  // The first eight cells of row 0 come out as spaces although two of them hold 0x49, the letter
  // I: the status field is not exported. Row 2 starts with seven spaces, one for the mosaic code,
  // two for 0x7F, three for "#,/" and one for the white code.
  const std::string expectedText = "        \x20" "CORVALA 100 Mo 14.12. 12:34:56\r\n"
                                   " Gr\xC4\xDF" "e aus K\xF6ln: \xFC" "ber alles\r\n"
                                   "       after mosaics\r\n";
  // Stops the test before the iterator below could run past the end of a text that is too short.
  ASSERT_GE(text.size(), expectedText.size());
  EXPECT_EQ(std::string(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(expectedText.size())), expectedText);
  const std::string all(text.begin(), text.end());
  // FixturePage never fills row 4, so its line is empty between row 3's CR LF and the markup row.
  // The backslash at the row's end is the German Ö, 0xD6.
  EXPECT_NE(all.find("\r\n\r\nMarkup: <b>bold</b> & more\xD6\r\n"), std::string::npos);
  // The three spaces after "last row" are cut, while the one in front, standing for the colour
  // code in column 0, stays.
  EXPECT_NE(all.find("\r\n last row\r\n"), std::string::npos);
  // Rows 0 to 23 make up the export, 24 x 40 = 960 cells; row 24 is left out.
  EXPECT_EQ(all.find("Navigation"), std::string::npos);

  // HTML: entities for markup and letters, mosaics as no-break spaces, a
  // cell per new background.
  const std::vector<BYTE> html = CVTDisplayDLL::ExportBytes(*page.get(), kExportHtml, "Seite");
  const std::string h(html.begin(), html.end());
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test.
  EXPECT_EQ(h.rfind("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">", 0), 0u);
  EXPECT_NE(h.find("<TITLE>\r\nSeite\r\n</TITLE></HEAD><BODY>\r\n"), std::string::npos);
  EXPECT_NE(h.find("&lt;b&gt;bold&lt;/b&gt;\xA0&amp;"), std::string::npos);
  EXPECT_EQ(h.find("<b>"), std::string::npos);
  EXPECT_NE(h.find("Gr&Auml;&szlig;e"), std::string::npos);
  EXPECT_NE(h.find("&uuml;ber"), std::string::npos);
  // Row 3 traced: cell 0 holds the red code and is still on black, one column 9 wide. The new
  // background takes effect in its own cell, so red covers cells 1 to 16: the background code, the
  // white code, 13 characters of text and the blue code. That is 16 columns, 16 x 9 = 144 wide.
  EXPECT_NE(h.find("<TR><td BGCOLOR=\"#000000\" VALIGN=TOP COLSPAN=1 WIDTH=9></FONT><FONT FACE=\"Courier\" SIZE=2 "
                   "COLOR=\"#ffffff\"></FONT><FONT FACE=\"Courier\" SIZE=2 COLOR=\"#ff0000\">\xA0</td><td "
                   "BGCOLOR=\"#ff0000\" VALIGN=TOP COLSPAN=16 WIDTH=144>"),
            std::string::npos);
  // The six no-break spaces are the mosaic code and the five mosaics. The white code in the next
  // cell changes the font first and then takes a space of its own in the new colour.
  EXPECT_NE(h.find("\xA0\xA0\xA0\xA0\xA0\xA0</FONT><FONT FACE=\"Courier\" SIZE=2 COLOR=\"#ffffff\">\xA0" "after"),
            std::string::npos);
  // 37 is the length of the searched text itself, 21 for the first line and 16 for the second, so
  // nothing follows it. If it were absent, npos would make the difference something other than 37.
  EXPECT_EQ(h.size() - h.rfind("</TABLE></FONT></P>\r\n</BODY></HTML>\r\n"), 37u);
  // Three line ends belong to the title and BODY text checked above and two to the closing lines,
  // which leaves one for the table's start. The page's rows add none.
  EXPECT_EQ(std::count(h.begin(), h.end(), '\n'), 6);  // the head, the table's start and end

  // Rich Text: the fixed head, escapes, colours written once each.
  const std::vector<BYTE> rtf = CVTDisplayDLL::ExportBytes(*page.get(), kExportRichText, "");
  const std::string r(rtf.begin(), rtf.end());
  // The head runs 713 bytes up to its first line end, so a change to the font or colour tables in
  // it that alters their length shows here.
  EXPECT_EQ(r.find("\r\n"), 713u);
  // On paper the row starts with colour 1 on highlight 8; the yellow code in column 0 then
  // switches to colour 7 before its own space. The screen variant below starts the other way
  // round, with 8 on 1.
  EXPECT_NE(r.find("{\\fs24\\f6 \\cf1 \\highlight8 \\cf7 \xA0Gr\\'c4\\'dfe"), std::string::npos);
  EXPECT_NE(r.find("\\'fcber"), std::string::npos);
  const std::vector<BYTE> screen = CVTDisplayDLL::ExportBytes(*page.get(), kExportRichTextScreen, "");
  const std::string s(screen.begin(), screen.end());
  // Row 3 again: the red code gives \cf6 and a space, the new background \highlight6 and a space,
  // the white code \cf8 and a space, then the text. A control word appears just where a colour
  // changes.
  EXPECT_NE(s.find("{\\fs24\\f6 \\cf8 \\highlight1 \\cf6 \xA0\\highlight6 \xA0\\cf8 \xA0white"), std::string::npos);
  EXPECT_EQ(r.substr(r.size() - 3), "}\r\n");

  // Text needs room for 24 full rows.
  std::vector<BYTE> converted(960);
  ToLatin1(page.cells.data(), converted.data(), 960);
  // 24 rows of 40 characters and CR LF take 24 x 42 = 1008 bytes. One byte less is refused with 0,
  // even though this page's trimmed text would be shorter.
  std::vector<BYTE> small(1007);
  EXPECT_EQ(ToText(converted.data(), small.data(), 1007), 0);

  // Raw: 960 cells, masked.
  const std::vector<BYTE> raw = CVTDisplayDLL::ExportBytes(*page.get(), kExportRaw, "");
  ASSERT_EQ(raw.size(), 960u);
  // The fixture sets bit 7 on cell 41, the G of row 1: 0xC7 there must come out as 0x47.
  for (std::size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(raw[i], page.cells[i] & 0x7F) << i;
}

TEST_F(PageExportTest, BitmapIsThePaintedPageBottomUp) {
  SRawPage page = FixturePage();
  CVTDisplayDLL exporter;
  // The name ends in .txt, yet the file appears as page.bmp: the bitmap export replaces the
  // extension too.
  ASSERT_EQ(exporter.SaveAsBitmap(page.get(), Path("page.txt").c_str(), nullptr), S_OK);
  const std::vector<std::uint8_t> file = corvala::testing::ReadFileBytes(m_folder / "page.bmp");
  // 54 bytes of headers and 400 x 300 pixels of four bytes each. The asserted size also keeps the
  // indexing below inside the buffer.
  ASSERT_EQ(file.size(), 480054u);
  // "BM", 480,054 bytes, bits at 54; 40-byte header, 400 x 300 (bottom-up),
  // 1 plane, 32 bits, BI_RGB, 480,000 bytes of bits, the rest 0.
  const std::uint8_t header[54] = {'B', 'M', 0x36, 0x53, 0x07, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,
                                   40,  0,   0,    0,    0x90, 0x01, 0, 0, 0x2C, 0x01, 0, 0,
                                   1,   0,   32,   0,    0,    0,    0, 0, 0x00, 0x53, 0x07, 0x00,
                                   0,   0,   0,    0,    0,    0,    0, 0, 0,    0,    0,    0,
                                   0,   0,   0,    0};
  EXPECT_TRUE(std::equal(header, header + 54, file.begin()));
  // The pixels are the painter's (screen colours, no flash), last row first.
  SRawPage again = FixturePage();
  const STtxCanvas canvas = Paint(again, {}, true, false);
  for (int y = 0; y < 300; y += 7) {
    for (int x = 0; x < 400; x += 3) {
      // A row is 400 x 4 = 1600 bytes and the last one comes first, so the top left pixel lies at
      // 54 + 299 x 1600 = 478,454. The steps of 7 and 3 take a sample of the page.
      const std::size_t at = 54 + static_cast<std::size_t>((299 - y) * 1600 + x * 4);
      // The bytes are stored blue, green, red, so putting them together from the low end gives the
      // canvas's 0xRRGGBB. The fourth byte is unused and must be 0.
      const std::uint32_t pixel = file[at] | file[at + 1] << 8 | file[at + 2] << 16;
      ASSERT_EQ(pixel, canvas.At(x, y)) << x << ", " << y;
      ASSERT_EQ(file[at + 3], 0);
    }
  }
  // Not blank: the header's yellow is there.
  EXPECT_NE(std::count(canvas.pixels.begin(), canvas.pixels.end(), Px(3)), 0);
}

// ---- names and results ---------------------------------------------------------------------------

TEST(PageExportNames, OutputPathsAndTitles) {
  struct SCase {
    const char* path;
    const char* extension;
    const char* output;
    const char* title;
  };
  // Just the last dot of the last path part counts: a.b.c gives the title a.b, and the dot in
  // folder.d is no extension. Without a dot the title stays empty although the path is built. A
  // backslash separates folders too, and a leading dot leaves an empty name in front of the new
  // extension.
  const SCase cases[] = {
      {"/tmp/x/page.htm", "html", "/tmp/x/page.html", "page"},
      {"/tmp/x/page", "txt", "/tmp/x/page.txt", ""},
      {"/tmp/x/a.b.c", "rtf", "/tmp/x/a.b.rtf", "a.b"},
      {"/tmp/folder.d/page", "txt", "/tmp/folder.d/page.txt", ""},
      {"C:\\Teletext\\Seite.txt", "ttx", "C:\\Teletext\\Seite.ttx", "Seite"},
      {"page.txt", "bmp", "page.bmp", "page"},
      {"/tmp/x/.hidden", "txt", "/tmp/x/.txt", ""},
  };
  for (const SCase& c : cases) {
    std::string output;
    std::string title;
    EXPECT_TRUE(CVTDisplayDLL::MakeOutputPath(c.path, c.extension, output, title));
    EXPECT_EQ(output, c.output) << c.path;
    EXPECT_EQ(title, c.title) << c.path;
  }
  // Titles: at most 63 characters (never inside a UTF-8 character).
  std::string output;
  std::string title;
  // After the last slash come 62 letters, a two-byte letter that would straddle byte 63, and b,
  // which puts the dot at offset 65. Cutting at 63 therefore loses the dot, and with it the title.
  const std::string longName = "/x/" + std::string(62, 'a') + "\xC3\xA4" + "b.txt";
  EXPECT_TRUE(CVTDisplayDLL::MakeOutputPath(longName, "txt", output, title));
  EXPECT_EQ(title, "");  // the dot fell beyond 63
  EXPECT_TRUE(CVTDisplayDLL::MakeOutputPath("/x/" + std::string(60, 'a') + ".txt", "txt", output, title));
  // Here the dot stands at offset 60, inside the limit, so the whole name becomes the title.
  EXPECT_EQ(title, std::string(60, 'a'));
  // An overlong path is refused by the return value; SavePage reports the same case as
  // kExportBadPath below.
  EXPECT_FALSE(CVTDisplayDLL::MakeOutputPath("/x/" + std::string(5000, 'a'), "txt", output, title));
}

TEST_F(PageExportTest, ResultsForBadInput) {
  SRawPage page = FixturePage();
  CVTDisplayDLL exporter;
  EXPECT_EQ(exporter.SavePage(nullptr, page.get(), kExportText, nullptr), kExportNothing);
  EXPECT_EQ(exporter.SavePage("", page.get(), kExportText, nullptr), kExportNothing);
  EXPECT_EQ(exporter.SavePage(Path("a.txt").c_str(), nullptr, kExportText, nullptr), kExportNothing);
  // A zeroed record has no cell buffer; it must be turned away just like a missing record.
  tTextpage empty{};
  EXPECT_EQ(exporter.SavePage(Path("a.txt").c_str(), &empty, kExportText, nullptr), kExportNothing);
  EXPECT_EQ(exporter.SavePage(Path("a.txt").c_str(), page.get(), 0, nullptr), kExportNothing);
  // A path that cannot be made: 2.
  EXPECT_EQ(exporter.SavePage(("/" + std::string(5000, 'p')).c_str(), page.get(), kExportText, nullptr),
            kExportBadPath);
  // A folder that does not exist, one that cannot be written: 3, no file.
  EXPECT_EQ(exporter.SavePage(Path("missing/a.txt").c_str(), page.get(), kExportText, nullptr), kExportCannotWrite);
  const fs::path locked = m_folder / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Root is not held back by permission bits, so the write into the locked folder would succeed
  // and the check would fail.
  const bool root = geteuid() == 0;
  if (!root) {
    EXPECT_EQ(exporter.SavePage((locked / "a.html").c_str(), page.get(), kExportHtml, nullptr), kExportCannotWrite);
    EXPECT_FALSE(fs::exists(locked / "a.html"));
  }
  // A full disk: the partial file goes.
  if (fs::exists("/dev/full")) {
    const fs::path full = m_folder / "full.txt";
    // /dev/full can be opened but fails writes with "no space left". With buffered output that may
    // surface as late as the flush or close, so the exporter has to notice it there too.
    fs::create_symlink("/dev/full", full);
    EXPECT_EQ(exporter.SavePage((m_folder / "full.txt").c_str(), page.get(), kExportText, nullptr),
              kExportCannotWrite);
    // The clean-up may take away the link but must leave the device it points to.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
  fs::permissions(locked, fs::perms::owner_all);
  // Any cell bytes: every format writes inside its limits.
  SRawPage noise;
  // 37 is odd, so within 256 cells in a row i * 37 + 11 takes each byte value exactly once:
  // control codes, letters and bytes with bit 7 set.
  for (std::size_t i = 0; i < noise.cells.size(); ++i) noise.cells[i] = static_cast<BYTE>(i * 37 + 11);
  for (int format = kExportBitmap; format <= kExportHtml; ++format) {
    EXPECT_EQ(exporter.SavePage(Path("noise.x").c_str(), noise.get(), format, nullptr), S_OK) << format;
  }
  EXPECT_EQ(fs::file_size(m_folder / "noise.ttx"), 960u);
}

// ---- plug-ins -------------------------------------------------------------------------------------

class PageExportPluginTest : public PageExportTest {
 protected:
  void SetUp() override {
    PageExportTest::SetUp();
    // Delta is copied like the others, yet it adds no entry to the list expected below.
    for (const char* name : {"Ttx_Alpha.flt", "Ttx_Beta.flt", "Ttx_Delta.flt", "Ttx_Gamma.flt", "Ttx_Liar.flt"}) {
      fs::copy_file(fs::path(TTX_FILTER_DIR) / name, m_folder / name);
    }
    // Files that are no plug-ins.
    std::ofstream(m_folder / "Ttx_Broken.flt") << "not a library";
    std::ofstream(m_folder / "Other.flt") << "ignored";
  }
};

TEST_F(PageExportTest, WithoutPluginsTheListHoldsExactlyTheSixFormats) {
  CVTDisplayDLL exporter;
  // The folder is empty, so this is the built-in list alone. Its names are German even for 0x409,
  // US English, whereas TextWriterFormatNames below does follow the language.
  EXPECT_EQ(exporter.GetFilterString(m_folder.string(), 0x409),
            "Bitmap (*.bmp)|*.bmp|Text Dokument (*.txt)|*.txt|Rich Text Dokument (*.rtf)|*.rtf|Rich Text invertiert "
            "(*.rtf)|*.rtf|Rohdaten (*.ttx)|*.ttx|Html Dokument (*.html)|*.html|");
  EXPECT_EQ(exporter.GetFormatType(1), 0);
  EXPECT_STREQ(TextWriterFormatNames(1031), "HTML Dokument (*.html)|*.html");
  EXPECT_STREQ(TextWriterFormatNames(0x409), "HTML Document (*.html)|*.html");
  EXPECT_EQ(TextWriterFormatType(), 32);
}

TEST_F(PageExportPluginTest, PluginsAfterTheSixReloadedByPathTypesAndClaimsChecked) {
  CVTDisplayDLL exporter;
  EXPECT_EQ(exporter.GetFormatType(1), 0);  // before an enumeration
  const std::string filters = exporter.GetFilterString(m_folder.string(), 0x409);
  EXPECT_EQ(filters, std::string(kExportFilterString) +
                         "Alpha Text (*.alp)|*.alp|Alpha Zwei (*.al2)|*.al2|Beta (*.bet)|*.bet|Gamma Bild "
                         "(*.gam)|*.gam|Liar (*.lia)|*.lia|");
  // GetFormatType counts the plug-ins' entries from 1: Alpha's two, Beta, Gamma, Liar. So 4 is
  // Gamma with type 16, and 6 is past the end. SavePage numbers the same entries after the six
  // built-in formats, 7 to 11.
  EXPECT_EQ(exporter.GetFormatType(1), 32);
  EXPECT_EQ(exporter.GetFormatType(4), 16);
  EXPECT_EQ(exporter.GetFormatType(6), 0);

  SRawPage page = FixturePage();
  std::vector<BYTE> converted(960);
  ToLatin1(page.cells.data(), converted.data(), 960);
  // Alpha's second format: Alpha was not the last plug-in loaded, so it is
  // loaded again by its path (the folder is on no library path).
  ASSERT_EQ(exporter.SavePage(Path("Seite.x").c_str(), page.get(), 8, nullptr), S_OK);
  // The 2 is the format's number within Alpha, not the 8 given to SavePage. The title and the 960
  // cells, already turned into Latin-1, follow it.
  EXPECT_EQ(ReadText(m_folder / "Seite.al2"),
            "ALPHA:2:Seite:" + std::string(converted.begin(), converted.end()));
  // Done ran: a further plug-in export needs the list again.
  EXPECT_EQ(exporter.GetFormatType(1), 0);
  // 9 was Beta in the list just used up; without a new enumeration it names nothing, and no file
  // may be left.
  EXPECT_EQ(exporter.SavePage(Path("Seite.x").c_str(), page.get(), 9, nullptr), kExportNothing);
  EXPECT_FALSE(fs::exists(m_folder / "Seite.bet"));
  exporter.GetFilterString(m_folder.string(), 0);
  ASSERT_EQ(exporter.SavePage(Path("Seite.x").c_str(), page.get(), 9, nullptr), S_OK);
  EXPECT_EQ(ReadText(m_folder / "Seite.bet").substr(0, 12), "BETA:1:Seite");
  // Type 16 refused; a claim beyond the buffer refused; no plug-in 12.
  for (int format : {10, 11, 12}) {
    // The list is made again for each format, so that the refusal comes from the format itself and
    // not from a list that an earlier export has used up.
    exporter.GetFilterString(m_folder.string(), 0);
    EXPECT_EQ(exporter.SavePage(Path("Seite.x").c_str(), page.get(), format, nullptr), kExportNothing) << format;
  }
  EXPECT_FALSE(fs::exists(m_folder / "Seite.gam"));
  EXPECT_FALSE(fs::exists(m_folder / "Seite.lia"));
}

// ---- the page store -------------------------------------------------------------------------------

// A desktop that answers the save dialog as told and keeps the clipboard.
class CRecordingDesktop : public ITtxDesktop {
 public:
  // Registers itself as the desktop the page store asks, for as long as it lives. The destructor
  // sets none rather than an earlier one, so two of these must not overlap in a test.
  CRecordingDesktop() { SetTtxDesktop(this); }
  ~CRecordingDesktop() { SetTtxDesktop(nullptr); }

  bool AskSavePath(HWND, const std::string& name, const std::string& filters, int& filterIndex,
                   std::string& path) override {
    // Notes the index as it came in, before the answer overwrites it, so tests can check which
    // format was preselected. An empty answerPath plays the cancelled dialog.
    asked.push_back({name, filters, filterIndex});
    if (answerPath.empty()) return false;
    path = answerPath;
    filterIndex = answerIndex;
    return true;
  }
  bool SetClipboard(HWND, const std::vector<STtxClip>& forms) override {
    events.push_back("clipboard");
    clipboard = forms;
    return true;
  }
  void BeginWaitCursor() override { events.push_back("wait"); }
  void EndWaitCursor() override { events.push_back("arrow"); }

  struct SAsked {
    std::string name;
    std::string filters;
    int index;
  };
  std::vector<SAsked> asked;
  std::string answerPath;
  int answerIndex = 1;
  std::vector<std::string> events;
  std::vector<STtxClip> clipboard;
};

class PageStoreExportTest : public PageExportTest {
 protected:
  // The order matters: the store needs its folder and display before the page arrives, and the
  // page must be stored before the store can go to it. Magazine 1 and page 0x23 make the number
  // 0x123.
  void SetUp() override {
    PageExportTest::SetUp();
    store = std::make_unique<CTtxPageDB>();
    store->SetDataFolder(m_folder.c_str());
    display.Attach(*store);
    shown = FixturePage();
    shown.record.magazine = 1;
    shown.record.page = 0x23;
    ASSERT_EQ(SendPage(*store, shown), S_OK);
    ASSERT_EQ(store->Navigate(0x123, kNavGoTo), S_OK);
  }
  void TearDown() override {
    // The members go in reverse order, display before store, and a test may have given a local of
    // its own as context. The callback is therefore taken off before the store is reset and
    // destroyed.
    store->SetCallback(nullptr, nullptr, false);
    store->Reset(false, true);
  }

  std::unique_ptr<CTtxPageDB> store;
  SDisplayLog display;
  SRawPage shown;
};

TEST_F(PageStoreExportTest, SaveAsAsksWithTheListKeepsTheFormatAndExportsTheShownPage) {
  CRecordingDesktop desktop;
  // The display answers the export question with a page of its own.
  SRawPage onScreen;
  onScreen.Cells(1, "THE PAGE ON SCREEN"sv);
  display.during = nullptr;
  // The function must be a plain pointer, so the lambda captures nothing and the page travels in
  // the context. It copies into the cell buffer that the store supplies in the record, which must
  // have room for all the cells.
  store->SetCallback(
      [](DWORD event, std::uintptr_t, std::uintptr_t, std::uintptr_t, void* context, std::uintptr_t record,
         std::uintptr_t) -> HRESULT {
        if (event != kPageEventExportPage) return S_OK;
        auto* source = static_cast<SRawPage*>(context);
        auto* target = reinterpret_cast<tTextpage*>(record);
        std::copy(source->cells.begin(), source->cells.end(), target->data);
        return S_OK;
      },
      &onScreen, false);

  desktop.answerPath = Path("first.txt");
  desktop.answerIndex = kExportText;
  // Format 0 names none, so the dialog is asked.
  EXPECT_EQ(store->SavePageAs(nullptr, 0), S_OK);
  ASSERT_EQ(desktop.asked.size(), 1u);
  // Nothing has been exported yet, so the list's first entry is preselected.
  EXPECT_EQ(desktop.asked[0].index, 1);
  EXPECT_EQ(desktop.asked[0].filters, kExportFilterString);
  EXPECT_NE(ReadText(m_folder / "first.txt").find("THE PAGE ON SCREEN"), std::string::npos);
  // With true as the last argument the call returns the remembered format; with false, as further
  // down, it stores the one given.
  EXPECT_EQ(store->ExportSettings(1031, 0, true), kExportText);

  // The last format comes preselected; a format out of range asks too.
  desktop.answerPath = Path("second.rtf");
  desktop.answerIndex = 0;  // from the extension: RTF is 4
  EXPECT_EQ(store->SavePageAs("proposed", 9), S_OK);
  ASSERT_EQ(desktop.asked.size(), 2u);
  EXPECT_EQ(desktop.asked[1].index, kExportText);
  EXPECT_EQ(desktop.asked[1].name, "proposed");
  // These colours belong to the screen variant, which proves that .rtf was taken as format 4 and
  // not as 3, the paper one.
  EXPECT_NE(ReadText(m_folder / "second.rtf").find("\\cf8 \\highlight1 "), std::string::npos);

  // The dialog's index 0: the format from the extension.
  struct SExtension {
    const char* name;
    const char* written;
    std::size_t size;
  };
  // Upper-case extensions are recognised, but the file gets the format's own lower-case one. A
  // size of 0 means that just the file's existence is checked.
  for (const SExtension& e : {SExtension{"four.TXT", "four.txt", 0}, SExtension{"five.ttx", "five.ttx", 960},
                              SExtension{"six.html", "six.html", 0}, SExtension{"seven.BMP", "seven.bmp", 480054}}) {
    desktop.answerPath = Path(e.name);
    desktop.answerIndex = 0;
    EXPECT_EQ(store->SavePageAs(nullptr, 0), S_OK) << e.name;
    ASSERT_TRUE(fs::exists(m_folder / e.written)) << e.name;
    if (e.size) {
      EXPECT_EQ(fs::file_size(m_folder / e.written), e.size) << e.name;
    }
    fs::remove(m_folder / e.written);
  }
  // Drops the loop's four questions, so that the counts further down start again from the first
  // two.
  desktop.asked.resize(2);
  // An extension of no format: nothing written.
  desktop.answerPath = Path("eight.xyz");
  EXPECT_EQ(store->SavePageAs(nullptr, 0), E_FAIL);
  EXPECT_FALSE(fs::exists(m_folder / "eight.xyz"));
  desktop.asked.resize(2);

  // Cancelled: E_FAIL, nothing written.
  desktop.answerPath.clear();
  // A format alone does not avoid the dialog; the path is missing, so it asks and gets the cancel.
  EXPECT_EQ(store->SavePageAs(nullptr, 6), E_FAIL);
  // Just first.txt and second.rtf are left, because the loop removed its own files.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 2);

  // A path and a format: no dialog. Without the display's answer, the
  // current page.
  store->SetCallback(nullptr, nullptr, false);
  EXPECT_EQ(store->SavePageAs(Path("third.x").c_str(), kExportHtml), S_OK);
  // The two questions kept above and the cancelled one; the export to third.html added none.
  EXPECT_EQ(desktop.asked.size(), 3u);
  EXPECT_NE(ReadText(m_folder / "third.html").find("&uuml;ber"), std::string::npos);
  EXPECT_EQ(store->ExportSettings(1031, 3, false), S_OK);
  EXPECT_EQ(store->ExportSettings(1031, 0, true), 3);
}

TEST_F(PageStoreExportTest, SavePageOfStoredPagesAndTheBitmap) {
  // No path is S_FALSE, nothing to do, while a page that was never sent is a failure.
  EXPECT_EQ(store->SavePage(nullptr, 0x123, 0, kExportText), S_FALSE);
  EXPECT_EQ(store->SavePage(Path("p.txt").c_str(), 0x456, 0, kExportText), E_FAIL);
  EXPECT_EQ(store->SavePage(Path("p.txt").c_str(), 0x123, 0, kExportText), S_OK);
  EXPECT_NE(ReadText(m_folder / "p.txt").find("Gr\xC4\xDF" "e"), std::string::npos);
  // Here 0 stands in place of a page number and the save still succeeds; SetUp has left the store
  // on 0x123.
  EXPECT_EQ(store->SavePage(Path("p.x").c_str(), 0, 0, kExportBitmap), S_OK);
  EXPECT_EQ(fs::file_size(m_folder / "p.bmp"), 480054u);
  // The store reports the exporter's kExportCannotWrite as a plain E_FAIL.
  EXPECT_EQ(store->SavePage(Path("missing/p.x").c_str(), 0, 0, kExportRaw), E_FAIL);
  // Plug-ins from the store's data folder.
  fs::copy_file(fs::path(TTX_FILTER_DIR) / "Ttx_Beta.flt", m_folder / "Ttx_Beta.flt");
  CRecordingDesktop desktop;
  desktop.answerPath = Path("plug.x");
  // Beta is the sole plug-in in this folder, so its entry directly follows the six built-in ones.
  // In the plug-in test above it was 9, behind Alpha's two.
  desktop.answerIndex = 7;
  EXPECT_EQ(store->SavePageAs(nullptr, 0), S_OK);
  EXPECT_NE(desktop.asked[0].filters.find("Beta (*.bet)|*.bet|"), std::string::npos);
  EXPECT_EQ(ReadText(m_folder / "plug.bet").substr(0, 11), "BETA:1:plug");
  // Without a desktop no dialog can show.
  SetTtxDesktop(nullptr);
  // A format without a path still needs the dialog, so the call fails once there is no desktop to
  // show it.
  EXPECT_EQ(store->SavePageAs(nullptr, 2), E_FAIL);
  SetTtxDesktop(&desktop);
}

TEST_F(PageStoreExportTest, ClipboardGetsTextBitmapRichTextAndHtmlInOrder) {
  EXPECT_EQ(store->CopyToClipboard(nullptr, nullptr), E_FAIL);  // no desktop
  CRecordingDesktop desktop;
  EXPECT_EQ(store->CopyToClipboard(nullptr, nullptr), S_OK);
  // The wait cursor is set before the clipboard is filled and taken back afterwards; a copy that
  // left it on would lack the last event.
  EXPECT_EQ(desktop.events, (std::vector<std::string>{"wait", "clipboard", "arrow"}));
  ASSERT_EQ(desktop.clipboard.size(), 4u);
  EXPECT_EQ(desktop.clipboard[0].format, ETtxClipFormat::kText);
  EXPECT_EQ(desktop.clipboard[1].format, ETtxClipFormat::kBitmap);
  EXPECT_EQ(desktop.clipboard[2].format, ETtxClipFormat::kRichText);
  EXPECT_EQ(desktop.clipboard[3].format, ETtxClipFormat::kHtml);
  // Text in UTF-8 with its NUL; the bitmap a 40-byte header and 400 x 300
  // pixels; Rich Text in paper colours; HTML a whole document without a
  // title.
  const std::string text(desktop.clipboard[0].bytes.begin(), desktop.clipboard[0].bytes.end());
  // The exported text has one byte for Ä, 0xC4; here it has become the UTF-8 pair 0xC3 0x84.
  EXPECT_NE(text.find("Gr\xC3\x84\xC3\x9F" "e aus K\xC3\xB6ln: \xC3\xBC" "ber alles\r\n"), std::string::npos);
  EXPECT_EQ(text.back(), '\0');
  // The bitmap file's 480,054 bytes less its 14-byte file header: the clipboard form starts
  // directly with the 40-byte header, whose first field is its own size.
  EXPECT_EQ(desktop.clipboard[1].bytes.size(), 40u + 480000u);
  EXPECT_EQ(desktop.clipboard[1].bytes[0], 40);
  const std::string rtf(desktop.clipboard[2].bytes.begin(), desktop.clipboard[2].bytes.end());
  EXPECT_NE(rtf.find("{\\fs24\\f6 \\cf1 \\highlight8 "), std::string::npos);
  const std::string html(desktop.clipboard[3].bytes.begin(), desktop.clipboard[3].bytes.end());
  // An empty title leaves the two line ends around it in place.
  EXPECT_NE(html.find("<TITLE>\r\n\r\n</TITLE>"), std::string::npos);
  EXPECT_NE(html.find("</BODY></HTML>"), std::string::npos);
  // A given page; a page without cells is not copied.
  SRawPage other;
  other.Cells(3, "OTHER"sv);
  // The page handed in takes precedence over the one the store has navigated to.
  EXPECT_EQ(store->CopyToClipboard(nullptr, other.get()), S_OK);
  EXPECT_NE(std::string(desktop.clipboard[0].bytes.begin(), desktop.clipboard[0].bytes.end()).find("OTHER"),
            std::string::npos);
  tTextpage empty{};
  desktop.events.clear();
  EXPECT_EQ(store->CopyToClipboard(nullptr, &empty), S_FALSE);
  // The page is refused before the wait cursor appears, so a call with nothing to copy leaves the
  // cursor and the clipboard as they were.
  EXPECT_TRUE(desktop.events.empty());
}

}  // namespace
