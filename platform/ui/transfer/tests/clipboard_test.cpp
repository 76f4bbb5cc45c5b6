// The clipboard: a bitmap as an image both ways, and Rich Text and HTML
// under their registered names and the MIME types other programs read.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <memory>
#include <vector>

#include "platform/ui/transfer/clipboard.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// A packed bitmap: 40-byte header and pixels of `bits` (24 or 32), rows
// bottom-up for a positive height.
std::vector<BYTE> PackedDib(int width, int height, int bits, const std::vector<QRgb>& topDown) {
  // A negative height marks rows stored top-down; the number of rows is its absolute value.
  const int rows = height < 0 ? -height : height;
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes for 9 bytes of colour.
  const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  std::vector<BYTE> dib(40 + rowBytes * static_cast<std::size_t>(rows), 0);
  // Writes 32-bit fields with the lowest byte first, as the header stores them.
  auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) dib[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
  };
  put(0, 40);
  put(4, static_cast<std::uint32_t>(width));
  put(8, static_cast<std::uint32_t>(height));
  dib[12] = 1;
  dib[14] = static_cast<BYTE>(bits);
  put(20, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)));
  for (int y = 0; y < rows; ++y) {
    // In a bottom-up bitmap of 2 rows, the top row (y 0) goes to stored row 1 and y 1 to row 0.
    BYTE* row = dib.data() + 40 + rowBytes * static_cast<std::size_t>(height < 0 ? y : rows - 1 - y);
    for (int x = 0; x < width; ++x) {
      const QRgb pixel = topDown[static_cast<std::size_t>(y * width + x)];
      // Pixels are stored blue, green, red; at 32 bits the fourth byte stays 0 from the fill.
      row[x * (bits / 8)] = static_cast<BYTE>(qBlue(pixel));
      row[x * (bits / 8) + 1] = static_cast<BYTE>(qGreen(pixel));
      row[x * (bits / 8) + 2] = static_cast<BYTE>(qRed(pixel));
    }
  }
  return dib;
}

// Runs both depths with both row orders through the clipboard, checks the image Qt sees, then
// reads the bitmap back.
TEST(Clipboard, BitmapsGoOutAsImagesAndComeBackAs32BitBitmaps) {
  const std::vector<QRgb> pixels = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                    qRgb(1, 2, 3),   qRgb(250, 251, 252), qRgb(0, 0, 0)};
  for (int bits : {24, 32}) {
    for (int height : {2, -2}) {
      auto source = std::make_unique<COleDataSource>();
      source->CacheGlobalData(CF_BITMAP, PackedDib(3, height, bits, pixels));
      COleDataSource::SetClipboard(std::move(source));
      const QImage image = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
      ASSERT_EQ(image.size(), QSize(3, 2)) << bits << " " << height;
      // The mask drops the alpha byte, so only the colours are compared. Index 4 is column 1 of
      // row 1.
      for (int i = 0; i < 6; ++i) EXPECT_EQ(image.pixel(i % 3, i / 3) & 0xFFFFFF, pixels[i] & 0xFFFFFF) << i;

      COleDataObject object;
      ASSERT_TRUE(object.AttachClipboard());
      EXPECT_TRUE(object.IsDataAvailable(CF_BITMAP));
      // The form read back does not depend on the source: 24-bit or top-down input also returns as
      // 32-bit, bottom-up.
      EXPECT_EQ(object.GetGlobalData(CF_BITMAP), PackedDib(3, 2, 32, pixels));
    }
  }
  // A damaged bitmap offers no image.
  const std::vector<BYTE> whole = PackedDib(3, 2, 32, pixels);
  auto damaged = std::make_unique<COleDataSource>();
  // 50 bytes keep the 40-byte header and only 10 of the 24 pixel bytes it announces.
  damaged->CacheGlobalData(CF_BITMAP, std::vector<BYTE>(whole.begin(), whole.begin() + 50));
  COleDataSource::SetClipboard(std::move(damaged));
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());
}

// Checks both directions: bytes put under the registered names appear under the MIME types, and
// another program's MIME data can be read under the registered names.
TEST(Clipboard, RichTextAndHtmlUnderTheirNamesAndTheirMimeTypes) {
  const UINT rtf = RegisterClipboardFormat("Rich Text Format");
  const UINT html = RegisterClipboardFormat("HTML Format");
  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(static_cast<CLIPFORMAT>(rtf), {'{', '\\', 'r', 't', 'f', '1', '}'});
  source->CacheGlobalData(static_cast<CLIPFORMAT>(html), {'<', 'P', '>'});
  COleDataSource::SetClipboard(std::move(source));
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(mime->data("text/rtf"), QByteArray("{\\rtf1}"));
  EXPECT_EQ(mime->data("text/html"), QByteArray("<P>"));

  // Another program's.
  auto other = new QMimeData;
  other->setData("text/rtf", "{\\rtf1 x}");
  other->setData("text/html", "<b>x</b>");
  // The clipboard takes ownership of the object, so the test does not delete it.
  QGuiApplication::clipboard()->setMimeData(other);
  COleDataObject object;
  ASSERT_TRUE(object.AttachClipboard());
  const std::vector<BYTE> readRtf = object.GetGlobalData(static_cast<CLIPFORMAT>(rtf));
  const std::vector<BYTE> readHtml = object.GetGlobalData(static_cast<CLIPFORMAT>(html));
  EXPECT_EQ(std::string(readRtf.begin(), readRtf.end()), "{\\rtf1 x}");
  EXPECT_EQ(std::string(readHtml.begin(), readHtml.end()), "<b>x</b>");
}

}  // namespace
