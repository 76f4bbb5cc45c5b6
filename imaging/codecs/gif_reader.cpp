/*
 * Reads the first picture of a GIF through giflib in two stages. Open walks the records up to the
 * first frame and takes the size, colours and frame position without decoding pixels. Decode
 * checks the target, has ReadFrame unpack the index rows on first use, and paints them. The rows
 * are kept, so later calls can paint other targets although giflib is already closed. Fail stores
 * the message and closes giflib, after which only a new Open helps if the rows were not yet read.
 */
#include "imaging/codecs/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_view.h"

namespace {

// The most pixels a picture may have: a few bytes of LZW data can stand for
// a very large picture, so this bounds what a caller allocates for them.
constexpr std::int64_t kMaxGifPixels = std::int64_t{1} << 28;

// giflib's input hook: reads from the CStream kept as the user data.
int ReadFromStream(GifFileType* gif, GifByteType* buffer, int length) {
  auto* stream = static_cast<CStream*>(gif->UserData);
  // giflib takes a count below the one it asked for as a read error, so 0 serves for a missing
  // stream and for a failed read alike.
  if (!stream || length <= 0) return 0;
  const std::int64_t got = stream->Read(buffer, length);
  return got > 0 ? static_cast<int>(got) : 0;
}

// The palette an 8-bit target shows with: a view has its parent's. Null when neither the image nor
// that parent is a CImageBuffer.
BYTE* GifTargetPalette(CBaseImage& image) {
  CBaseImage* target = &image;
  if (auto* view = dynamic_cast<CImageView*>(target)) target = view->GetParent();
  if (auto* buffer = dynamic_cast<CImageBuffer*>(target)) return buffer->GetPalette();
  return nullptr;
}

}  // namespace

void CGifReader::GifCloser::operator()(GifFileType* gif) const {
  if (gif) {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
}

CGifReader::CGifReader() = default;

CGifReader::~CGifReader() {
  // giflib reads through the stream until it is closed: close it first.
  m_gif.reset();
}

bool CGifReader::Fail(const std::string& what, int gifError) {
  m_error = what;
  if (gifError != 0) {
    const char* text = GifErrorString(gifError);
    if (text) m_error += std::string(" (") + text + ")";
  }
  // Closing comes last. Callers pass gif->Error by value, so the code was read before the
  // structure that holds it goes away.
  m_gif.reset();
  return false;
}

bool CGifReader::Open(const char* path, int mode, CStream* stream) {
  // The old giflib handle reads through the current stream, so it must be closed before
  // AttachStream replaces that stream.
  m_gif.reset();
  m_error.clear();
  // All 256 entries exist from the start, so a pixel index above the file's own table finds black
  // instead of reading past the end.
  m_colours.assign(768, 0);
  m_indices.clear();
  m_haveIndices = false;
  m_interlaced = false;
  m_frameLeft = m_frameTop = m_frameWidth = m_frameHeight = 0;
  m_transparent = -1;
  m_background = 0;
  // The size stays 0 until every check in Open has passed, which makes Decode refuse after a
  // failed Open.
  m_width = m_height = m_bitsPerPixel = m_yuvSubType = 0;
  if (mode != kCodecRead) return Fail("GIF files are written by the GIF codec", 0);
  if (!AttachStream(path, mode, stream)) return Fail("cannot open the file", 0);

  int error = 0;
  // m_stream becomes the user data that ReadFromStream casts back.
  GifFileType* opened = DGifOpen(m_stream, ReadFromStream, &error);
  if (!opened) return Fail("not a GIF file", error);
  m_gif.reset(opened);
  GifFileType* gif = m_gif.get();

  // Records up to the first frame; a graphic control block before it may
  // name a transparent index.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return Fail("damaged GIF file", gif->Error);
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type == TERMINATE_RECORD_TYPE) return Fail("GIF file without a picture", 0);
    if (type != EXTENSION_RECORD_TYPE) return Fail("damaged GIF file", D_GIF_ERR_WRONG_RECORD);
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
      return Fail("damaged GIF extension", gif->Error);
    }
    // block[0] is the length of the sub-block, 4 for a graphic control block; its data starts at
    // block + 1.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
      GraphicsControlBlock control;
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        // giflib gives -1 when the block names no transparent colour, so a later block can also
        // cancel an earlier one.
        m_transparent = control.TransparentColor;
      }
    }
    // The remaining sub-blocks have to be consumed before the next record type can be read; giflib
    // sets block to null at the end.
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
        return Fail("damaged GIF extension", gif->Error);
      }
    }
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) return Fail("damaged GIF frame", gif->Error);

  const GifImageDesc& d = gif->Image;
  if (d.Width < 1 || d.Height < 1 || d.Left < 0 || d.Top < 0) {
    return Fail("GIF frame of no size", 0);
  }
  // A frame's own colour table takes precedence over the global one. The map belongs to giflib, so
  // its colours are copied while the handle is open.
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map || !map->Colors || map->ColorCount < 1) return Fail("GIF file without a colour table", 0);
  const int count = std::min(map->ColorCount, 256);
  for (int i = 0; i < count; ++i) {
    m_colours[static_cast<std::size_t>(i) * 3 + 0] = map->Colors[i].Red;
    m_colours[static_cast<std::size_t>(i) * 3 + 1] = map->Colors[i].Green;
    m_colours[static_cast<std::size_t>(i) * 3 + 2] = map->Colors[i].Blue;
  }

  // The picture covers both the logical screen and the frame: a screen 100 wide with a frame 20
  // wide at left 90 gives 110. Decode relies on this to keep the frame inside the target.
  const std::int64_t width = std::max<std::int64_t>(gif->SWidth, std::int64_t{d.Left} + d.Width);
  const std::int64_t height = std::max<std::int64_t>(gif->SHeight, std::int64_t{d.Top} + d.Height);
  // The sides alone do not bound the memory: 20000 by 20000 fits 16 bits, but its 400,000,000
  // pixels exceed the limit of 268,435,456.
  if (width > 0xFFFF || height > 0xFFFF || width * height > kMaxGifPixels) {
    return Fail("GIF picture too large", 0);
  }
  m_frameLeft = d.Left;
  m_frameTop = d.Top;
  m_frameWidth = d.Width;
  m_frameHeight = d.Height;
  m_interlaced = d.Interlace;
  // Decode casts this to a byte, so it is kept within 0 to 255.
  m_background = std::clamp(gif->SBackGroundColor, 0, 255);
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_bitsPerPixel = 8;
  return true;
}

bool CGifReader::ReadFrame() {
  GifFileType* gif = m_gif.get();
  if (!gif) return Fail("GIF reader not open", 0);
  const int w = m_frameWidth;
  m_indices.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(m_frameHeight), 0);
  auto readRow = [&](int y) {
    return DGifGetLine(gif, m_indices.data() + static_cast<std::size_t>(y) * w, w) != GIF_ERROR;
  };
  if (m_interlaced) {
    // giflib hands out rows in file order, and an interlaced file stores them in four passes. For
    // a height of 10 they are rows 0, 8; then 4; then 2, 6; then 1, 3, 5, 7, 9.
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < m_frameHeight; y += kStep[pass]) {
        if (!readRow(y)) return Fail("damaged or short GIF data", gif->Error);
      }
    }
  } else {
    for (int y = 0; y < m_frameHeight; ++y) {
      if (!readRow(y)) return Fail("damaged or short GIF data", gif->Error);
    }
  }
  m_gif.reset();
  // Set only after every row has arrived, so a partly filled buffer is never painted.
  m_haveIndices = true;
  return true;
}

bool CGifReader::Decode(CBaseImage& target) {
  const int depth = target.GetBitsPerPixel();
  if ((depth != 8 && depth != 24 && depth != 32) || target.IsYuvFormat() ||
      target.GetWidth() != m_width || target.GetHeight() != m_height || m_width < 1) {
    // The message is set without Fail, so giflib stays open and a second call with a fitting
    // target can still succeed.
    m_error = "target image does not fit the GIF picture";
    return false;
  }
  try {
    if (!m_haveIndices && !ReadFrame()) return false;
  } catch (const std::bad_alloc&) {
    return Fail("out of memory", 0);
  }
  CImageLock lock(target);
  if (!lock) {
    m_error = "target image has no pixels";
    return false;
  }

  const int bytes = depth / 8;
  const std::int64_t pitch = target.GetPitch();
  if (depth == 8) {
    // Outside the frame an 8-bit target gets the transparent index if there is one, otherwise the
    // background index.
    const BYTE around = static_cast<BYTE>(m_transparent >= 0 && m_transparent < 256 ? m_transparent
                                                                                     : m_background);
    for (int y = 0; y < m_height; ++y) {
      std::memset(lock.Bits() + y * pitch, around, static_cast<std::size_t>(m_width));
    }
    // Without a reachable palette the target still receives its indices.
    if (BYTE* palette = GifTargetPalette(target)) {
      for (int i = 0; i < 256; ++i) {
        palette[i * 4 + 0] = m_colours[static_cast<std::size_t>(i) * 3 + 2];
        palette[i * 4 + 1] = m_colours[static_cast<std::size_t>(i) * 3 + 1];
        palette[i * 4 + 2] = m_colours[static_cast<std::size_t>(i) * 3 + 0];
        palette[i * 4 + 3] = 0;
      }
    }
  } else {
    for (int y = 0; y < m_height; ++y) {
      // Only the visible width is cleared, so row padding, or the parent's pixels beside a view,
      // stay as they are. In 32 bits this also makes the alpha 0.
      std::memset(lock.Bits() + y * pitch, 0, static_cast<std::size_t>(m_width) * bytes);
    }
  }

  for (int fy = 0; fy < m_frameHeight; ++fy) {
    const BYTE* src = m_indices.data() + static_cast<std::size_t>(fy) * m_frameWidth;
    // Moves to the frame's place in the picture; the rows of m_indices hold the frame alone,
    // without padding.
    BYTE* dst = lock.Bits() + static_cast<std::int64_t>(m_frameTop + fy) * pitch +
                static_cast<std::int64_t>(m_frameLeft) * bytes;
    if (depth == 8) {
      // Transparent pixels are copied as well, since in 8 bits the index itself marks them.
      std::memcpy(dst, src, static_cast<std::size_t>(m_frameWidth));
      continue;
    }
    for (int x = 0; x < m_frameWidth; ++x, dst += bytes) {
      const int index = src[x];
      if (index == m_transparent) continue;  // stays 0, 0, 0 (, 0)
      const BYTE* c = m_colours.data() + static_cast<std::size_t>(index) * 3;
      // The table holds red, green, blue, while the target stores blue first.
      dst[0] = c[2];
      dst[1] = c[1];
      dst[2] = c[0];
      if (bytes == 4) dst[3] = 255;
    }
  }
  // Removes the message a refused earlier call may have left.
  m_error.clear();
  return true;
}

// Writes nothing and reports 0, the failure value that CGifCodec's Encode uses too.
std::int64_t CGifReader::Encode(CBaseImage& /*image*/, int /*option*/) { return 0; }

std::unique_ptr<CImageBuffer> LoadGifFirstFrame(const char* path, int bitsPerPixel,
                                                std::string* error) {
  CGifReader reader;
  auto fail = [&](const std::string& why) -> std::unique_ptr<CImageBuffer> {
    if (error) *error = why;
    return nullptr;
  };
  // With a null stream the reader opens the path itself, and closes with the local reader object.
  if (!reader.Open(path, kCodecRead, nullptr)) return fail(reader.GetError());
  std::unique_ptr<CImageBuffer> image;
  try {
    image = std::make_unique<CImageBuffer>(reader.GetWidth(), reader.GetHeight(), bitsPerPixel);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  if (!image->GetBits()) return fail("out of memory");
  // A depth other than 8, 24 or 32 is refused here at the latest, with Decode's message. On each
  // failure the image is released and null returned.
  if (!reader.Decode(*image)) return fail(reader.GetError());
  if (error) error->clear();
  return image;
}
