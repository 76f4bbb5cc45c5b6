/*
 * Keeps the text, format and colours of a title and renders its lines into images that are reused
 * from frame to frame. Setters that change how a line looks drop the images, and EnsureImage makes
 * a missing one on demand. DrawOnFrame derives the font size and pixel stretch from the frame,
 * drops images made for other values, renders the lines some styles need in advance and hands over
 * to DrawTitleStyle. Rendering failures on the way collect in one flag that decides its result.
 * The screen size is shared by all renderers.
 */
#include "playback/titles/title_renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "playback/titles/title_styles.h"

namespace {

// Both are zero until SetTitleScreenSize is called, so until then no frame with a positive size
// counts as screen sized.
std::atomic<int> g_titleScreenWidth{0};
std::atomic<int> g_titleScreenHeight{0};

// Characters a line keeps: the long lines hold 1024 with the terminator.
constexpr int kTitleLongLine = 1023;
constexpr int kTitleShortLine = 259;

// Windows colour value <-> 0x00RRGGBB: red and blue change places.
DWORD SwapRedBlue(DWORD color) {
  // The swap is its own inverse, so setters and getters share it: 0x000000FF becomes 0x00FF0000
  // and back. The top byte is dropped.
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

}  // namespace

int GetTitleStyleGroup(int style) {
  if (style >= 0 && style <= 17) return 0;
  if (style >= 18 && style <= 25) return 1;
  // Negative numbers end up here too.
  return 2;
}

void SetTitleScreenSize(int width, int height) {
  g_titleScreenWidth.store(width);
  g_titleScreenHeight.store(height);
}

CTitleRenderer::CTitleRenderer() { m_format.formatFlags = 0; }

CTitleRenderer::~CTitleRenderer() = default;

void CTitleRenderer::SetRasterizer(std::shared_ptr<ITitleTextRasterizer> rasterizer) {
  // A null rasterizer is allowed: EnsureImage then uses the one from GetTitleTextRasterizer.
  // Existing images came from the previous rasterizer and have to go.
  m_rasterizer = std::move(rasterizer);
  ReleaseLineImages();
}

int CTitleRenderer::LineLimit(int index) const {
  // The limit depends on the current style and is applied when text is stored, so a later SetStyle
  // does not cut the text again.
  return index == 0 || (index == 1 && m_style < 26) ? kTitleLongLine : kTitleShortLine;
}

void CTitleRenderer::ApplyStyleFormat() {
  if (m_style > 2) {
    m_format.formatFlags = kTitleFormatNoFitBlackBox;
    m_format.fontStyle = 0;
  } else {
    m_format.formatFlags = kTitleFormatRightToLeft | kTitleFormatVertical;
    m_format.alignment = kTitleAlignNear;
    // Assigned, not added: appending a line discards font style bits set before it, so set the
    // font style after the lines are appended.
    m_format.fontStyle = m_style == 0 ? 0 : kTitleFontUnderline;
  }
}

void CTitleRenderer::SetStyle(int style) {
  // A style out of range is ignored and the current one stays.
  if (style < 0 || style >= kTitleStyleCount) return;
  m_style = style;
  if (style <= 2) {
    m_format.formatFlags = kTitleFormatRightToLeft | kTitleFormatVertical;
    m_format.alignment = kTitleAlignNear;
    if (style != 0) m_format.fontStyle |= kTitleFontUnderline;
  } else {
    m_format.formatFlags = kTitleFormatNoFitBlackBox;
    m_format.fontStyle = 0;
  }
  ReleaseLineImages();
}

// A negative index appends a line; any other index replaces that line, or clears it when the text
// is empty. The line's image is dropped in each case, because EnsureImage would otherwise keep
// showing the old text.
bool CTitleRenderer::SetTextLine(const char* text, int index) {
  if (text == nullptr || index >= kTitleMaxLines) return false;
  if (index < 0) {
    if (m_lineCount >= kTitleMaxLines) return false;
    ApplyStyleFormat();
    const int at = m_lineCount;
    DropImage(at);
    m_texts[at] = CutTitleText(text, LineLimit(at));
    ++m_lineCount;
    return true;
  }
  DropImage(index);
  if (text[0] != '\0') {
    m_texts[index] = CutTitleText(text, LineLimit(index));
    // Writing past the end leaves empty lines between: with one line stored, index 3 makes the
    // count 4. GetTextLine returns null for such gaps and EnsureImage skips them.
    if (index >= m_lineCount) m_lineCount = index + 1;
  } else {
    m_texts[index].clear();
    m_texts[index].shrink_to_fit();
    // Only clearing the last line lowers the count, and only by one; clearing an earlier one
    // leaves a gap so the others keep their index.
    if (index == m_lineCount - 1) --m_lineCount;
  }
  return true;
}

const char* CTitleRenderer::GetTextLine(int index) const {
  if (index < 0 || index >= m_lineCount || m_texts[index].empty()) return nullptr;
  // The pointer belongs to the stored string and is valid only until that line changes.
  return m_texts[index].c_str();
}

// Colours are not part of what RenderTextLine is given, so changing them keeps the line images.
void CTitleRenderer::SetTextColor(COLORREF color) { m_textColor = SwapRedBlue(color); }
COLORREF CTitleRenderer::GetTextColor() const { return SwapRedBlue(m_textColor); }
void CTitleRenderer::SetBackColor(COLORREF color) { m_backColor = SwapRedBlue(color); }
COLORREF CTitleRenderer::GetBackColor() const { return SwapRedBlue(m_backColor); }

void CTitleRenderer::SetFontFamily(const std::string& family) {
  if (family == m_format.family) return;
  m_format.family = family;
  ReleaseLineImages();
}

void CTitleRenderer::SetFontStyle(int fontStyle) {
  // The underline is added before the comparison, so a request that differs only by the missing
  // underline does not drop the images.
  if (m_style == 1 || m_style == 2) fontStyle |= kTitleFontUnderline;
  if (fontStyle == m_format.fontStyle) return;
  m_format.fontStyle = fontStyle;
  ReleaseLineImages();
}

void CTitleRenderer::SetFontSize(float size) {
  if (size == m_fontSize) return;
  m_fontSize = size;
  ReleaseLineImages();
}

void CTitleRenderer::SetAlignment(int alignment) {
  if (alignment == m_format.alignment) return;
  m_format.alignment = alignment;
  ReleaseLineImages();
}

void CTitleRenderer::ResetLayout() {
  if (m_style <= 2) {
    m_format.formatFlags = kTitleFormatRightToLeft | kTitleFormatVertical;
    m_format.alignment = kTitleAlignNear;
    if (m_style != 0) m_format.fontStyle |= kTitleFontUnderline;
  }
  ReleaseLineImages();
}

void CTitleRenderer::CopyFrom(const CTitleRenderer& other) {
  if (&other == this) return;
  ReleaseLineImages();
  // The style must be copied before the texts, because LineLimit reads it. The rasterizer and the
  // display aspect stay this renderer's own.
  m_style = other.m_style;
  m_lineCount = other.m_lineCount;
  for (int i = 0; i < kTitleMaxLines; ++i) m_texts[i] = CutTitleText(other.m_texts[i], LineLimit(i));
  m_textColor = other.m_textColor;
  m_backColor = other.m_backColor;
  m_format.family = other.m_format.family;
  m_fontSize = other.m_fontSize;
  m_format.fontStyle = other.m_format.fontStyle;
  m_format.alignment = other.m_format.alignment;
}

void CTitleRenderer::ReleaseLineImages() {
  for (auto& image : m_images) image.reset();
  // Scaled copies are made from the line images and must go with them. Pointers handed out earlier
  // by GetLineImage or GetScaledLineImage are invalid afterwards.
  for (auto& scaled : m_scaled) scaled.clear();
}

void CTitleRenderer::DropImage(int index) {
  if (index < 0 || index >= kTitleMaxLines) return;
  m_images[index].reset();
  m_scaled[index].clear();
}

CBaseImage* CTitleRenderer::GetScaledLineImage(int index, int w, int h) {
  CImageBuffer* line = GetLineImage(index);
  if (line == nullptr || w < 1 || h < 1) return nullptr;
  if (line->GetWidth() == w && line->GetHeight() == h) return line;
  std::vector<ScaledLine>& copies = m_scaled[index];
  for (const ScaledLine& copy : copies) {
    if (copy.width == w && copy.height == h) return copy.image.get();
  }
  auto image = std::make_unique<CImageBuffer>(w, h, 32);
  if (image->GetBits() == nullptr) return nullptr;
  image->Clear();
  BlitImage(*image, nullptr, *line, nullptr);
  // A line is drawn at one or two sizes in a style; sizes that change on
  // every frame (a zoom) do not pile up.
  constexpr std::size_t kTitleScaledCopies = 4;
  // The oldest copy goes first, whether or not it was used lately. A pointer to a scaled line can
  // therefore end once further sizes of the same line are requested.
  if (copies.size() >= kTitleScaledCopies) copies.erase(copies.begin());
  copies.push_back({w, h, std::move(image)});
  // The vector may move its entries as it grows, but the images are held by pointer and keep their
  // address.
  return copies.back().image.get();
}

CImageBuffer* CTitleRenderer::GetLineImage(int index) const {
  return index >= 0 && index < m_lineCount ? m_images[index].get() : nullptr;
}

void CTitleRenderer::EnsureImage(int index) {
  // An existing image is taken as current, so whatever changes the text or format has to drop it
  // first. An empty line is skipped and does not count as a failure.
  if (index < 0 || index >= m_lineCount || m_texts[index].empty() || m_images[index]) return;
  // The local shared pointer keeps the rasterizer alive during the call.
  std::shared_ptr<ITitleTextRasterizer> rasterizer = m_rasterizer ? m_rasterizer : GetTitleTextRasterizer();
  try {
    m_images[index] = RenderTextLine(rasterizer.get(), m_texts[index], m_format, nullptr);
  } catch (const std::exception&) {
    // A text engine that throws is a failed line like any other.
    m_images[index].reset();
  }
  if (m_images[index] && m_lineStretch != 1.0) {
    // Rendered for the shown picture; widened or narrowed to the frame's
    // pixels.
    CImageBuffer& line = *m_images[index];
    const double width = std::round(line.GetWidth() * m_lineStretch);
    auto fitted = std::make_unique<CImageBuffer>(static_cast<int>(std::clamp(width, 1.0, 32768.0)), line.GetHeight(), 32);
    if (fitted->GetBits() != nullptr) {
      fitted->Clear();
      BlitImage(*fitted, nullptr, line, nullptr);
      m_images[index] = std::move(fitted);
    } else {
      m_images[index].reset();
    }
  }
  // No image is stored on failure, so the next call for this line tries again.
  if (!m_images[index]) m_renderFailed = true;
}

CImageBuffer* CTitleRenderer::RenderFirstLine() {
  EnsureImage(0);
  return GetLineImage(0);
}

void CTitleRenderer::RenderLineWindow(int first, int count, bool skipFirst) {
  if (!skipFirst) EnsureImage(0);
  const int last = first + count < m_lineCount ? first + count : m_lineCount;
  for (int i = skipFirst ? 0 : 1; i < first && i < kTitleMaxLines; ++i) DropImage(i);
  for (int i = first < 0 ? 0 : first; i < last; ++i) EnsureImage(i);
  for (int i = last < 1 ? 1 : last; i < kTitleMaxLines; ++i) DropImage(i);
}

void CTitleRenderer::SetFrameDisplayAspect(int x, int y) {
  // Both values are set or both are zero, so testing m_aspectX alone protects the division by
  // m_aspectY. The images need no release here, since DrawOnFrame notices a changed stretch.
  m_aspectX = x > 0 && y > 0 ? x : 0;
  m_aspectY = x > 0 && y > 0 ? y : 0;
}

double CTitleRenderer::ComputeLineStretch(int frameWidth, int frameHeight) const {
  const bool screenSized =
      frameWidth == g_titleScreenWidth.load() && frameHeight == g_titleScreenHeight.load();
  if (m_aspectX == 0 || screenSized || frameWidth < 1 || frameHeight < 1) return 1.0;
  // A 720 x 480 frame shown at 4:3 is 640 wide on screen, so the stretch is 720 / 640 = 1.125.
  const double shownWidth = static_cast<double>(frameHeight) * m_aspectX / m_aspectY;
  const double stretch = frameWidth / shownWidth;
  // A difference below one percent counts as square pixels, which saves EnsureImage a resampling
  // step.
  return std::fabs(stretch - 1.0) < 0.01 ? 1.0 : stretch;
}

float CTitleRenderer::ComputeRenderSize(int frameWidth, int frameHeight) const {
  const bool screenSized =
      frameWidth == g_titleScreenWidth.load() && frameHeight == g_titleScreenHeight.load();
  if (screenSized || (frameWidth == 320 && frameHeight == 240)) return m_fontSize;
  // The width the frame is shown at: its own on square pixels.
  const double shownWidth = frameWidth / ComputeLineStretch(frameWidth, frameHeight);
  // The font size is relative to a picture 320 wide, and 0.003125 is 1/320. Size 20 on a frame
  // shown 640 wide is rendered at 40.
  const double factor = shownWidth * 0.003125;
  const float product = m_fontSize * static_cast<float>(factor);
  return product == 0.0f ? m_fontSize : product;
}

bool CTitleRenderer::DrawOnFrame(CBaseImage& frame, int ms, int durationMs) {
  m_renderFailed = false;
  const float size = ComputeRenderSize(frame.GetWidth(), frame.GetHeight());
  const double stretch = ComputeLineStretch(frame.GetWidth(), frame.GetHeight());
  // The font size, frame size and display aspect all act through these two values. Equal inputs
  // give exactly equal results, so the exact comparison does not drop images needlessly.
  if (size != m_format.size || stretch != m_lineStretch) {
    ReleaseLineImages();
    m_format.size = size;
    m_lineStretch = stretch;
  }
  // These styles get all their lines before drawing; for the others nothing is rendered in
  // advance.
  if (m_style < 26 || m_style == 35) {
    for (int i = 0; i < m_lineCount; ++i) EnsureImage(i);
  }
  DrawTitleStyle(*this, frame, ms, durationMs);
  // Lines that fail while DrawTitleStyle runs count too, since the flag is cleared only at the
  // start.
  return !m_renderFailed;
}
