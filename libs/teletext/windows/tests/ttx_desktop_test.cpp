// The export's desktop: a page store's clipboard copy read back through the
// transfer layer in all four forms, and its save dialog answered like a user
// (the filter list, another filter chosen, an existing file not replaced,
// then replaced, a cancel).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <filesystem>
#include <fstream>
#include <memory>

#include "libs/teletext/pages/page_export.h"
#include "libs/teletext/pages/page_store.h"
#include "libs/teletext/windows/tests/window_test_support.h"
#include "libs/teletext/windows/ttx_desktop.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/transfer/clipboard.h"
#include "testing/test_support.h"
#include "testing/ui/modal_driver.h"

namespace {

using namespace window_test;
namespace fs = std::filesystem;

// Row 1 uses the codes [, ~ and |, which the German character set shows as Ä, ß and ö, so the text
// form must read "GrÄße aus Köln". In row 2 the four codes before the tag each take one cell and
// become the four blanks the text test looks for, while the tag itself must come out of the text
// form unchanged. Magazine 1 with page 0x50 is page number 0x150.
SRawPage StorePage() {
  SRawPage page;
  page.Cells(1, "\x03" "Gr[~e aus K|ln"sv);
  page.Cells(2, "\x12" "\x7F\x7F" "\x07" "<b>bold</b>"sv);
  page.record.magazine = 1;
  page.record.page = 0x50;
  return page;
}

// Every test gets its own store with one page already sent. The desktop and the message box
// handler are set through free functions and not on the store, so TearDown has to undo both for
// the tests that follow.
class TtxDesktopTest : public CBuiltFonts {
 protected:
  void SetUp() override {
    m_folder = fs::canonical(corvala::testing::MakeTempDir("desktop"));
    InstallTtxDesktop();
    m_previousBoxes = InstallStandardDialogs();
    store.SetDataFolder(m_folder.c_str());
    // The page has to be in the store before it is navigated to, so that 0x150 is the page a copy
    // or save then works on.
    ASSERT_EQ(SendPage(store, page), S_OK);
    ASSERT_EQ(store.Navigate(0x150, kNavGoTo), S_OK);
  }
  void TearDown() override {
    SetMessageBoxHandler(m_previousBoxes);
    SetTtxDesktop(nullptr);
    store.Reset(false, true);
  }
  // Expected bytes come straight from the exporter, so the tests check what reached the clipboard
  // or the file, not the formats themselves. It is given a copy, which keeps the sent page as it
  // was.
  std::vector<BYTE> Export(int format, const std::string& title = "") {
    SRawPage shown = page;
    return CVTDisplayDLL::ExportBytes(*shown.get(), format, title);
  }

  fs::path m_folder;
  MessageBoxHandler m_previousBoxes;
  SRawPage page = StorePage();
  CTtxPageDB store;
};

TEST_F(TtxDesktopTest, TheClipboardHoldsTextBitmapRichTextAndHtml) {
  // Emptied first, so that the forms found below can only come from this copy.
  QGuiApplication::clipboard()->clear();
  ASSERT_EQ(store.CopyToClipboard(nullptr, nullptr), S_OK);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the wait cursor is gone
  COleDataObject clipboard;
  ASSERT_TRUE(clipboard.AttachClipboard());
  const CLIPFORMAT rtf = static_cast<CLIPFORMAT>(RegisterClipboardFormat("Rich Text Format"));
  const CLIPFORMAT html = static_cast<CLIPFORMAT>(RegisterClipboardFormat("HTML Format"));
  for (CLIPFORMAT format : {CF_TEXT, CF_BITMAP, rtf, html}) EXPECT_TRUE(clipboard.IsDataAvailable(format)) << format;
  // The text in UTF-8.
  const std::vector<BYTE> text = clipboard.GetGlobalData(CF_TEXT);
  // Ends the string at the first zero byte, or at the end of the block if there is none.
  const std::string read(text.begin(), std::find(text.begin(), text.end(), BYTE{0}));
  EXPECT_NE(read.find(" Gr\xC3\x84\xC3\x9F" "e aus K\xC3\xB6ln\r\n"), std::string::npos);
  EXPECT_NE(read.find("    <b>bold</b>\r\n"), std::string::npos);
  // The picture as the bitmap export paints it (its 54-byte file header
  // left out).
  const std::vector<BYTE> bitmap = clipboard.GetGlobalData(CF_BITMAP);
  const std::vector<BYTE> file = Export(kExportBitmap);
  // The clipboard form is 14 bytes shorter than the file, so its offset 40 lines up with offset 54
  // there. The 40 bytes before it are not compared, only the sizes and what follows.
  ASSERT_EQ(bitmap.size() + 14, file.size());
  EXPECT_TRUE(std::equal(bitmap.begin() + 40, bitmap.end(), file.begin() + 54));
  // Rich Text in paper colours, HTML a whole document without a title; also
  // under the types other programs read.
  const std::vector<BYTE> rich = Export(kExportRichText);
  // This local hides the fixture's page from here on; Export still reads the member.
  const std::vector<BYTE> page = Export(kExportHtml);
  EXPECT_EQ(clipboard.GetGlobalData(rtf), rich);
  EXPECT_EQ(clipboard.GetGlobalData(html), page);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(mime->data("text/rtf"), QByteArray(reinterpret_cast<const char*>(rich.data()), static_cast<int>(rich.size())));
  // For HTML only the length is compared here, while the rich text above is compared byte for
  // byte.
  EXPECT_EQ(mime->data("text/html").size(), static_cast<int>(page.size()));
  EXPECT_TRUE(mime->hasImage());
}

TEST_F(TtxDesktopTest, SaveAsShowsTheListAndWritesTheChosenFormat) {
  QStringList filters;
  // The driver must exist before SavePageAs, which returns only after its dialog has closed.
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    // value() gives an empty string for a missing index, so a short list fails at the size check
    // below instead of inside the dialog.
    dialog.selectNameFilter(filters.value(5));
    dialog.selectFile(QString::fromStdString((m_folder / "seite").string()));
    // QFileDialog makes accept() protected; through QDialog it is public, and the virtual call
    // still runs the file dialog's version.
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(store.SavePageAs(nullptr, 0), S_OK);
  ASSERT_TRUE(driver.Acted());
  ASSERT_EQ(filters.size(), 6);
  EXPECT_EQ(filters[0], "Bitmap (*.bmp) (*.bmp)");
  EXPECT_EQ(filters[5], "Html Dokument (*.html) (*.html)");
  // The name got "txt" added; the format's own extension replaced it.
  const std::vector<std::uint8_t> written = corvala::testing::ReadFileBytes(m_folder / "seite.html");
  // The title is the chosen name without its extension, unlike the clipboard's HTML, which has
  // none.
  EXPECT_EQ(std::vector<BYTE>(written.begin(), written.end()), Export(kExportHtml, "seite"));
  // The store now reports the format picked in the dialog; after a cancel, in the last test, it
  // reports 0.
  EXPECT_EQ(store.ExportSettings(0x409, 0, true), kExportHtml);
}

// One SavePageAs call runs through four windows: file dialog, question answered No, file dialog
// again, question answered Yes. Each later driver is created by the handler before it, and the
// pointers live out here so that the drivers outlast those handlers.
TEST_F(TtxDesktopTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  std::ofstream(m_folder / "kept.txt") << "old";
  std::unique_ptr<ModalDriver<QFileDialog>> again;
  std::unique_ptr<ModalDriver<QMessageBox>> yes;
  QString asked;
  ModalDriver<QFileDialog> first([&](QFileDialog& dialog) {
    dialog.selectNameFilter(dialog.nameFilters().value(1));
    dialog.selectFile(QString::fromStdString((m_folder / "kept.txt").string()));
    static_cast<QDialog&>(dialog).accept();
  });
  ModalDriver<QMessageBox> no([&](QMessageBox& box) {
    asked = box.text();
    // The dialog comes back: this time a new name, then an existing one
    // that the user agrees to replace.
    again = std::make_unique<ModalDriver<QFileDialog>>([&](QFileDialog& dialog) {
      // Created before accept(), because accepting an existing name brings up the next question.
      yes = std::make_unique<ModalDriver<QMessageBox>>([](QMessageBox& second) {
        second.button(QMessageBox::Yes)->click();
      });
      dialog.selectFile(QString::fromStdString((m_folder / "kept.txt").string()));
      static_cast<QDialog&>(dialog).accept();
    });
    // Clicked last, since the answer lets the file dialog reopen and its driver has to be waiting
    // by then.
    box.button(QMessageBox::No)->click();
  });
  EXPECT_EQ(store.SavePageAs(nullptr, 0), S_OK);
  EXPECT_TRUE(first.Acted());
  EXPECT_TRUE(no.Acted());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Acted());
  ASSERT_TRUE(yes);
  EXPECT_TRUE(yes->Acted());
  EXPECT_NE(asked.indexOf("kept.txt already exists"), -1);
  const std::vector<std::uint8_t> written = corvala::testing::ReadFileBytes(m_folder / "kept.txt");
  // The second dialog leaves the filter alone, so the text format picked in the first one must
  // still hold.
  EXPECT_EQ(std::vector<BYTE>(written.begin(), written.end()), Export(kExportText));
}

TEST_F(TtxDesktopTest, ACancelledDialogWritesNothing) {
  ModalDriver<QFileDialog> cancel([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(store.SavePageAs(nullptr, 0), E_FAIL);
  EXPECT_TRUE(cancel.Acted());
  // Counts the folder's entries, so a leftover file under another name would be noticed too.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 0);
  EXPECT_EQ(store.ExportSettings(0x409, 0, true), 0);
}

}  // namespace
