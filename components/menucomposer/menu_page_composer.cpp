/*
 * Collects menu items, spreads the title lines over pages, and turns a page into an encoded still,
 * a button list or a highlight bitmap. AddItem and the setters store state; page counts, buttons
 * and pictures are worked out from it on demand, so a new layout also repaginates lines added
 * earlier. RenderPage draws through DrawPage, while GetPageInfo paints the rectangles that
 * GetButton reports. The interface methods implemented here take the mutex and then call
 * PageCount, ButtonsOf and DrawPage, which rely on the caller's lock. The mutex is not recursive,
 * so those helpers must not lock it or call back into the interface.
 */
#include "components/menucomposer/menu_page_composer.h"

#include <algorithm>
#include <cstring>

#include "components/authoring/menu_authoring.h"
#include "components/menutemplate/image_buf32.h"
#include "components/menutemplate/text_raster.h"
#include "imaging/codecs/image_files.h"
#include "platform/com/bstr.h"

namespace {

using BufferPtr = std::unique_ptr<K32Buffer, void (*)(K32Buffer*)>;

// The pointer owns the buffer and releases it with buf32Free. It is null when NewBuf32 fails, so
// callers test it before use.
BufferPtr NewBuffer(int width, int height) { return BufferPtr(NewBuf32(32, width, height), &buf32Free); }

// The right and bottom edges are exclusive. An inverted rectangle gives a negative size, which the
// drawing methods reject along with zero.
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Pixel values of the highlight bitmap, in the order they first appear
// (row by row from the top): the background, a second value that takes
// code 1, then the outlines, which take code 2.
constexpr std::uint32_t kHighlightBackground = 0x00000000;
constexpr std::uint32_t kHighlightSecond = 0x00808080;
constexpr std::uint32_t kHighlightOutline = 0x00FFFFFF;
// The outline is drawn inside the button's area, so a button 4 pixels or less wide or high is all
// outline.
constexpr int kOutlineWidth = 2;

}  // namespace

// PageCount divides by this value, so it must be non-zero even before SetLayout is called.
CMenuPageComposer::CMenuPageComposer() { layout_.linesPerPage = kMenuComposerMaxLines; }

CMenuPageComposer::~CMenuPageComposer() = default;

// A second background or page button replaces the first, while title lines accumulate in the order
// added. The area of a background or title line item is not used: DrawPage fills the frame with
// the background, and lines take their areas from the layout.
HRESULT CMenuPageComposer::AddItem(const MenuComposerItem* item, ULONG) {
  if (!item) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  MenuComposerItem copy = *item;
  // The caller's arrays may be filled to the last byte. DrawPage later reads them as C strings, so
  // both are cut off here.
  copy.picture[sizeof copy.picture - 1] = 0;
  copy.text[sizeof copy.text - 1] = 0;
  switch (item->kind) {
    case kMenuItemBackground: background_ = copy; return S_OK;
    case kMenuItemPreviousPage: previous_ = copy; return S_OK;
    case kMenuItemNextPage: next_ = copy; return S_OK;
    case kMenuItemTitleLine: lines_.push_back(copy); return S_OK;
    default: return E_INVALIDARG;
  }
}

HRESULT CMenuPageComposer::SetLayout(const MenuComposerLayout* layout) {
  if (!layout) return E_POINTER;
  // The lower bound keeps PageCount from dividing by zero, and the upper one keeps slot indexes
  // into the area arrays below kMenuComposerMaxLines.
  if (layout->version != 1 || layout->linesPerPage < 1 || layout->linesPerPage > kMenuComposerMaxLines) {
    return E_INVALIDARG;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  layout_ = *layout;
  return S_OK;
}

HRESULT CMenuPageComposer::SetFont(const LOGFONT* font) {
  if (!font) return E_POINTER;
  // The sign of lfHeight is dropped, so -14 and 14 both give 14 pixels.
  const int pixels = font->lfHeight < 0 ? -font->lfHeight : font->lfHeight;
  if (pixels < kTextMinPixels || pixels > kTextMaxPixels) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  // A face name may fill the whole array without a terminator, so the scan is bounded.
  const std::size_t length = strnlen(font->lfFaceName, LF_FACESIZE);
  fontName_ = length != 0 ? std::string(font->lfFaceName, length) : std::string("Sans");
  fontPixels_ = pixels;
  return S_OK;
}

HRESULT CMenuPageComposer::SetTvStandard(ULONG standard) {
  if (standard != kMenuTvNtsc && standard != kMenuTvPal) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  // This selects the frame height through FrameHeight, 576 or 480 lines. Areas already stored are
  // not rescaled.
  pal_ = standard == kMenuTvPal;
  return S_OK;
}

// Rounds up: 13 lines at 6 a page give (13 + 5) / 6 = 3. With no lines the division gives 0, and
// the maximum still leaves one page that carries the page buttons.
ULONG CMenuPageComposer::PageCount() const {
  const ULONG per = layout_.linesPerPage;
  return std::max<ULONG>(1, static_cast<ULONG>((lines_.size() + per - 1) / per));
}

HRESULT CMenuPageComposer::GetPageCount(ULONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *count = PageCount();
  return S_OK;
}

std::vector<CMenuPageComposer::Button> CMenuPageComposer::ButtonsOf(ULONG page) const {
  std::vector<Button> buttons;
  const std::size_t first = std::size_t{page} * layout_.linesPerPage;
  for (std::size_t i = first; i < lines_.size() && i < first + layout_.linesPerPage; ++i) {
    buttons.push_back({kMenuItemTitleLine, layout_.lineAreas[i - first]});
  }
  buttons.push_back({kMenuItemPreviousPage, previous_.area});
  buttons.push_back({kMenuItemNextPage, next_.area});
  return buttons;
}

HRESULT CMenuPageComposer::GetButtonCount(ULONG page, ULONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (page >= PageCount()) return E_INVALIDARG;
  *count = static_cast<ULONG>(ButtonsOf(page).size());
  return S_OK;
}

HRESULT CMenuPageComposer::GetButton(ULONG page, ULONG index, ULONG* type, RECT* area) {
  if (!type || !area) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (page >= PageCount()) return E_INVALIDARG;
  const std::vector<Button> buttons = ButtonsOf(page);
  if (index >= buttons.size()) return E_INVALIDARG;
  *type = buttons[index].type;
  *area = buttons[index].area;
  return S_OK;
}

// A picture that cannot be loaded, converted or scaled is skipped without an error, so the rest of
// the page is still drawn.
void CMenuPageComposer::DrawPicture(K32Buffer& page, const std::string& path, const RECT& area) {
  if (path.empty() || Width(area) <= 0 || Height(area) <= 0) return;
  std::unique_ptr<CBaseImage> image = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
  if (!image || image->GetBitsPerPixel() != 32 || image->GetWidth() <= 0 || image->GetHeight() <= 0) return;
  BufferPtr picture = NewBuffer(image->GetWidth(), image->GetHeight());
  if (!picture) return;
  {
    CImageLock lock(*image);
    if (!lock) return;
    for (int y = 0; y < image->GetHeight(); ++y) {
      std::uint8_t* row = picture->Row(y);
      // Rows are copied one at a time because the image's pitch may differ from the buffer's width
      // * 4.
      std::memcpy(row, lock.Bits() + y * image->GetPitch(), static_cast<std::size_t>(image->GetWidth()) * 4);
      // Merging copies alpha as it stands instead of blending, so the picture is made opaque here
      // whatever alpha the file held.
      for (int x = 0; x < image->GetWidth(); ++x) row[4 * x + 3] = 255;
    }
  }
  K32Buffer* scaled = nullptr;
  // The picture is stretched to exactly the area's size, without keeping its proportions.
  if (!k32BufferResampleEx(Width(area), Height(area), picture.get(), &scaled, 0, 0, 2)) return;
  BufferPtr owned(scaled, &buf32Free);
  buf32MergeBuf(owned.get(), 0, 0, Width(area), Height(area), &page, area.left, area.top);
}

void CMenuPageComposer::DrawText(K32Buffer& page, const std::string& text, const RECT& area) {
  if (text.empty() || Width(area) <= 0 || Height(area) <= 0) return;
  TextLayout layout;
  if (!LayoutText(fontName_, fontPixels_, 0, text, 0, layout)) return;
  // Drawn on a copy of the area, so the text is clipped to it.
  K32Buffer* part = nullptr;
  // The copy already holds the picture beneath, so merging it back keeps that picture around the
  // letters.
  if (!buf32GetBuf(&page, area.left, area.top, Width(area), Height(area), &part)) return;
  BufferPtr owned(part, &buf32Free);
  DrawTextLayout(*owned, 0, 0, layout, fontName_, fontPixels_, 0, 0x00FFFFFF, 0);
  buf32MergeBuf(owned.get(), 0, 0, Width(area), Height(area), &page, area.left, area.top);
}

// Later drawing covers earlier: background, then each line's picture and its text, then the page
// buttons. The page number is not checked here, and an empty result means the frame could not be
// allocated.
std::vector<std::uint8_t> CMenuPageComposer::DrawPage(ULONG page) {
  const int height = FrameHeight();
  BufferPtr frame = NewBuffer(720, height);
  if (!frame) return {};
  DrawPicture(*frame, background_.picture, RECT{0, 0, 720, height});
  const std::size_t first = std::size_t{page} * layout_.linesPerPage;
  for (std::size_t i = first; i < lines_.size() && i < first + layout_.linesPerPage; ++i) {
    DrawPicture(*frame, lines_[i].picture, layout_.lineAreas[i - first]);
    DrawText(*frame, lines_[i].text, layout_.textAreas[i - first]);
  }
  DrawPicture(*frame, previous_.picture, previous_.area);
  DrawPicture(*frame, next_.picture, next_.area);
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(720) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) std::memcpy(bgra.data() + std::size_t(y) * 720 * 4, frame->Row(y), 720 * 4);
  return bgra;
}

HRESULT CMenuPageComposer::RenderPage(ULONG page, BSTR path) {
  const std::string file = BstrToUtf8(path);
  if (file.empty()) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (page >= PageCount()) return E_INVALIDARG;
  const std::vector<std::uint8_t> bgra = DrawPage(page);
  // DrawPage returns no bytes just when it has no frame buffer; pictures that fail to load do not
  // lead here.
  if (bgra.empty()) return E_OUTOFMEMORY;
  std::string error;
  return EncodeMenuStill(bgra, FrameHeight(), !pal_, file, &error, kStillPictures) ? S_OK : E_FAIL;
}

// The returned pointers lead into highlight_, which the composer owns. They hold until the next
// GetPageInfo call, for whatever page, or until the object is destroyed.
HRESULT CMenuPageComposer::GetPageInfo(ULONG page, const BITMAPINFOHEADER** header, const BYTE** pixels) {
  if (!header || !pixels) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (page >= PageCount()) return E_INVALIDARG;
  const int width = 720, height = FrameHeight();
  highlight_.assign(sizeof(BITMAPINFOHEADER) + std::size_t(width) * std::size_t(height) * 4, 0);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(BITMAPINFOHEADER);
  info.biWidth = width;
  info.biHeight = height;  // bottom-up
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(std::size_t(width) * std::size_t(height) * 4);
  std::memcpy(highlight_.data(), &info, sizeof info);
  std::uint8_t* bits = highlight_.data() + sizeof info;
  // Takes top-down coordinates and flips them for the bottom-up bitmap: at height 480, y = 0 lands
  // in stored row 479. Points outside the frame are dropped, so button areas may reach past it.
  const auto put = [&](int x, int y, std::uint32_t value) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = bits + (std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) put(x, y, kHighlightBackground);
  }
  // Codes follow first appearance from the top, and a button's outline would be met before its
  // fill. This pixel in the top row puts the second value ahead of the outlines, while (0, 0)
  // before it stays background.
  put(1, 0, kHighlightSecond);
  for (const Button& button : ButtonsOf(page)) {
    const RECT& r = button.area;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        // For an area from left 102 to right 173, columns 102, 103, 171 and 172 are outline, and
        // rows work the same way.
        const bool edge = x - r.left < kOutlineWidth || r.right - 1 - x < kOutlineWidth || y - r.top < kOutlineWidth ||
                          r.bottom - 1 - y < kOutlineWidth;
        put(x, y, edge ? kHighlightOutline : kHighlightSecond);
      }
    }
  }
  *header = reinterpret_cast<const BITMAPINFOHEADER*>(highlight_.data());
  *pixels = bits;
  return S_OK;
}
