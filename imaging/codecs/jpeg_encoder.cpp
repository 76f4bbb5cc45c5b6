// CJpegCodec::Encode: the compression side of the JPEG codec.

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_stream_managers.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/yuv_image.h"

namespace {

using I64 = std::int64_t;

// What the compressor is fed.
enum class EncodeInput { kGrey, kBgr, kBgrx, kRawPlanes, kYuv422, kYuv444, kYuy2 };

// One iMCU row of a 4:2:0 image for the library's raw-data input: 16
// luminance rows and 8 rows of each chroma plane, each as wide as the
// component's blocks, the image's last column and row repeated into the
// padding. A plane with no samples (an image 1 pixel wide or high) reads as
// neutral chroma.
class CRawPlaneFeeder {
 public:
  CRawPlaneFeeder(jpeg_compress_struct* c, CYuvImage& image) : m_image(image) {
    for (int p = 0; p < 3; ++p) {
      const jpeg_component_info& comp = c->comp_info[p];
      Plane& plane = m_planes[p];
      plane.rows = comp.v_samp_factor * DCTSIZE;
      plane.width = static_cast<int>(comp.width_in_blocks) * DCTSIZE;
      plane.bytes.assign(static_cast<std::size_t>(plane.rows) * static_cast<std::size_t>(plane.width), 128);
      for (int r = 0; r < plane.rows; ++r) {
        plane.pointers.push_back(plane.bytes.data() + static_cast<std::size_t>(r) * plane.width);
      }
      m_arrays[p] = plane.pointers.data();
    }
    m_lines = c->max_v_samp_factor * DCTSIZE;
  }

  // Fills the scratch planes for iMCU row `index`.
  JSAMPIMAGE Fill(int index) {
    const int width = m_image.GetWidth(), height = m_image.GetHeight();
    const int chromaWidth = static_cast<int>(m_image.GetUPitch());
    const int chromaRows = m_image.GetChromaRows();
    BYTE* sources[3] = {m_image.GetYPlane(), m_image.GetUPlane(), m_image.GetVPlane()};
    const I64 pitches[3] = {m_image.GetYPitch(), m_image.GetUPitch(), m_image.GetVPitch()};
    for (int p = 0; p < 3; ++p) {
      Plane& plane = m_planes[p];
      const int columns = p == 0 ? width : chromaWidth;
      const int rows = p == 0 ? height : chromaRows;
      if (columns < 1 || rows < 1) continue;  // stays neutral
      const int used = std::min(columns, plane.width);
      for (int r = 0; r < plane.rows; ++r) {
        const int sourceRow = std::min(index * plane.rows + r, rows - 1);
        BYTE* out = plane.pointers[static_cast<std::size_t>(r)];
        std::memcpy(out, sources[p] + sourceRow * pitches[p], static_cast<std::size_t>(used));
        std::memset(out + used, out[used - 1], static_cast<std::size_t>(plane.width - used));
      }
    }
    return m_arrays;
  }

  int Lines() const { return m_lines; }

 private:
  struct Plane {
    int rows = 0;
    int width = 0;
    std::vector<BYTE> bytes;
    std::vector<JSAMPROW> pointers;
  };
  CYuvImage& m_image;
  Plane m_planes[3];
  JSAMPARRAY m_arrays[3] = {};
  int m_lines = 0;
};

// Interleaves row y of a 4:4:4 or 4:2:2 image into Y, Cb, Cr pixels
// (a 4:2:2 chroma sample serves two pixels).
void InterleavePlanarRow(CYuvImage& image, int y, BYTE* out) {
  const int width = image.GetWidth();
  const BYTE* yRow = image.GetYPlane() + y * image.GetYPitch();
  const BYTE* uRow = image.GetUPlane() + y * image.GetUPitch();
  const BYTE* vRow = image.GetVPlane() + y * image.GetVPitch();
  const int chromaWidth = static_cast<int>(image.GetUPitch());
  const bool half = image.GetSubType() == kLayoutYuv422;
  for (int x = 0; x < width; ++x) {
    const int cx = std::min(half ? x / 2 : x, chromaWidth - 1);
    out[3 * x] = yRow[x];
    out[3 * x + 1] = cx >= 0 ? uRow[cx] : 128;
    out[3 * x + 2] = cx >= 0 ? vRow[cx] : 128;
  }
}

// Interleaves a packed YUY2 row (Y0, U, Y1, V a pair of pixels, width * 2
// bytes) into Y, Cb, Cr pixels. The lone last pixel of an odd width has no V
// of its own and takes the pair's before it (or neutral).
void InterleaveYuy2Row(const BYTE* row, int width, BYTE* out) {
  for (int x = 0; x < width; ++x) {
    const int unit = 4 * (x / 2);
    out[3 * x] = row[2 * x];
    out[3 * x + 1] = row[unit + 1];
    if (unit + 3 < 2 * width) {
      out[3 * x + 2] = row[unit + 3];
    } else {
      out[3 * x + 2] = unit >= 4 ? row[unit - 1] : 128;
    }
  }
}

}  // namespace

std::int64_t CJpegCodec::Encode(CBaseImage& image, int quality) {
  if (m_state != State::kWriting || !m_library || m_decompressing) return 0;
  // One image per Open: the destination manager belongs to this run.
  m_state = State::kDecoded;
  try {
    return EncodeImage(image, quality);
  } catch (...) {
    if (m_library->compress.mem != nullptr) jpeg_abort_compress(&m_library->compress);
    return 0;
  }
}

std::int64_t CJpegCodec::EncodeImage(CBaseImage& image, int quality) {
  const int width = image.GetWidth(), height = image.GetHeight();
  if (width < 1 || height < 1) return 0;

  EncodeInput input;
  CYuvImage* planar = nullptr;
  switch (image.GetFormat()) {
    case kImageFormatMemory:
    case kImageFormatRgbSurface:
      switch (image.GetBitsPerPixel()) {
        case 8: input = EncodeInput::kGrey; break;
        case 24: input = EncodeInput::kBgr; break;
        case 32: input = EncodeInput::kBgrx; break;
        default: return 0;
      }
      break;
    case kImageFormatYuvMemory:
      planar = dynamic_cast<CYuvImage*>(&image);
      if (!planar || !planar->GetBlock()) return 0;
      switch (planar->GetSubType()) {
        case kLayoutGrey420:
        case kLayoutYuv420: input = EncodeInput::kRawPlanes; break;
        case kLayoutYuv422: input = EncodeInput::kYuv422; break;
        default: input = EncodeInput::kYuv444; break;
      }
      break;
    default:  // every YUV surface is taken as packed YUY2
      input = EncodeInput::kYuy2;
      break;
  }

  const std::int64_t start = m_stream->Tell();
  jpeg_compress_struct* c = &m_library->compress;
  c->image_width = static_cast<JDIMENSION>(width);
  c->image_height = static_cast<JDIMENSION>(height);
  switch (input) {
    case EncodeInput::kGrey:
      c->input_components = 1;
      c->in_color_space = JCS_GRAYSCALE;
      break;
    case EncodeInput::kBgr:
      c->input_components = 3;
      c->in_color_space = JCS_EXT_BGR;
      break;
    case EncodeInput::kBgrx:
      c->input_components = 4;
      c->in_color_space = JCS_EXT_BGRX;
      break;
    default:
      c->input_components = 3;
      c->in_color_space = JCS_YCbCr;
      break;
  }
  jpeg_set_defaults(c);
  if (input != EncodeInput::kGrey) {
    // A JFIF YCbCr file, luminance 2 x 2, both chroma components 1 x 1.
    jpeg_set_colorspace(c, JCS_YCbCr);
    c->comp_info[0].h_samp_factor = 2;
    c->comp_info[0].v_samp_factor = 2;
    for (int i = 1; i < 3; ++i) {
      c->comp_info[i].h_samp_factor = 1;
      c->comp_info[i].v_samp_factor = 1;
    }
  }
  c->write_JFIF_header = TRUE;
  c->raw_data_in = input == EncodeInput::kRawPlanes ? TRUE : FALSE;
  jpeg_set_quality(c, quality, TRUE);
  jpeg_start_compress(c, TRUE);

  if (input == EncodeInput::kRawPlanes) {
    CRawPlaneFeeder feeder(c, *planar);
    for (int index = 0; c->next_scanline < c->image_height; ++index) {
      if (jpeg_write_raw_data(c, feeder.Fill(index), static_cast<JDIMENSION>(feeder.Lines())) == 0) {
        throw EMyFileFormatError();
      }
    }
  } else if (planar) {
    std::vector<BYTE> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
      InterleavePlanarRow(*planar, y, row.data());
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(c, rows, 1);
    }
  } else {
    CImageLock lock(image);
    if (!lock) throw EMyFileFormatError();
    const I64 pitch = image.GetPitch();
    std::vector<BYTE> row(input == EncodeInput::kYuy2 ? static_cast<std::size_t>(width) * 3 : 0);
    for (int y = 0; y < height; ++y) {
      BYTE* source = lock.Bits() + y * pitch;
      if (input == EncodeInput::kYuy2) {
        InterleaveYuy2Row(source, width, row.data());
        source = row.data();
      }
      JSAMPROW rows[1] = {source};
      jpeg_write_scanlines(c, rows, 1);
    }
  }
  jpeg_finish_compress(c);
  return m_stream->Tell() - start;
}
