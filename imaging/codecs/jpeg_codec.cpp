#include "imaging/codecs/jpeg_codec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/codecs/jpeg_stream_managers.h"
#include "imaging/core/cpu_info.h"
#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_geometry.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/resample.h"
#include "imaging/pixels/yuv_convert.h"
#include "imaging/pixels/yuv_resample.h"

namespace {

using I64 = std::int64_t;

int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

// The file's pixel layout from the sampling factors of its components.
int FileLayoutOf(const jpeg_decompress_struct& d) {
  if (d.num_components < 3) return kLayoutGrey420;
  const jpeg_component_info& y = d.comp_info[0];
  const jpeg_component_info& cb = d.comp_info[1];
  const jpeg_component_info& cr = d.comp_info[2];
  if (cb.h_samp_factor != cr.h_samp_factor || cb.v_samp_factor != cr.v_samp_factor) {
    return kLayoutYuv444;
  }
  if (y.h_samp_factor == 2 * cb.h_samp_factor && y.v_samp_factor == 2 * cb.v_samp_factor) {
    return kLayoutYuv420;
  }
  if (y.h_samp_factor == 2 * cb.h_samp_factor && y.v_samp_factor == cb.v_samp_factor) {
    return kLayoutYuv422;
  }
  return kLayoutYuv444;
}

// The largest DCT reduction whose output still covers the target.
int ChooseDenominator(int fileWidth, int fileHeight, int width, int height) {
  for (int d : {8, 4, 2}) {
    if (CeilDiv(fileWidth, d) >= width && CeilDiv(fileHeight, d) >= height) return d;
  }
  return 1;
}

// What kind of rows a target takes.
enum class TargetKind { kRgb32, kPlanar, kYuy2 };

// Turns decoded scanlines (one byte a pixel for a grey file, interleaved Y,
// Cb, Cr for a colour file) into the rows of a YUV layout: 6 full chroma
// rows, 5 the mean of each horizontal chroma pair, 3 the truncated mean of
// each 2 x 2 chroma block (written on odd rows only), 2 luminance only,
// 4 packed YUY2.
class CYuvRowMaker {
 public:
  CYuvRowMaker(int width, bool colour, int layout)
      : m_width(width), m_colour(colour), m_layout(layout) {
    const auto w = static_cast<std::size_t>(width);
    m_u.assign(w, 128);
    m_v.assign(w, 128);
    m_y.assign(w, 0);
    if (layout == kLayoutYuv420) {
      m_previousU.assign(w, 128);
      m_previousV.assign(w, 128);
    }
    m_yuy2Row = SelectRoutine(Yuv444ToYuy2RowTable, CCpuInfo().GetLevel());
  }

  // Planar rows: the luminance of scanline `row` into yRow; its chroma into
  // uRow and vRow when both are given (for 4:2:0 only on odd rows, from the
  // row pair). A grey file writes no chroma.
  void Planar(const BYTE* scanline, int row, BYTE* yRow, BYTE* uRow, BYTE* vRow) {
    if (!m_colour) {
      std::memcpy(yRow, scanline, static_cast<std::size_t>(m_width));
      return;
    }
    Split(scanline, yRow, m_u.data(), m_v.data());
    if (m_layout == kLayoutGrey420 || !uRow || !vRow) return;
    const int half = m_width / 2;
    switch (m_layout) {
      case kLayoutYuv444:
        std::memcpy(uRow, m_u.data(), static_cast<std::size_t>(m_width));
        std::memcpy(vRow, m_v.data(), static_cast<std::size_t>(m_width));
        break;
      case kLayoutYuv422:
        for (int i = 0; i < half; ++i) {
          uRow[i] = static_cast<BYTE>((m_u[2 * i] + m_u[2 * i + 1]) >> 1);
          vRow[i] = static_cast<BYTE>((m_v[2 * i] + m_v[2 * i + 1]) >> 1);
        }
        break;
      default:  // 4:2:0
        if (row % 2 == 0) {
          m_previousU.swap(m_u);
          m_previousV.swap(m_v);
          break;
        }
        for (int i = 0; i < half; ++i) {
          uRow[i] = static_cast<BYTE>(
              (m_previousU[2 * i] + m_previousU[2 * i + 1] + m_u[2 * i] + m_u[2 * i + 1]) >> 2);
          vRow[i] = static_cast<BYTE>(
              (m_previousV[2 * i] + m_previousV[2 * i + 1] + m_v[2 * i] + m_v[2 * i + 1]) >> 2);
        }
        break;
    }
  }

  // A packed YUY2 row of `width` pixels.
  void Yuy2(const BYTE* scanline, BYTE* out) {
    if (m_colour) {
      Split(scanline, m_y.data(), m_u.data(), m_v.data());
      m_yuy2Row(m_y.data(), m_u.data(), m_v.data(), m_width, out);
    } else {
      m_yuy2Row(scanline, m_u.data(), m_v.data(), m_width, out);
    }
  }

 private:
  void Split(const BYTE* scanline, BYTE* y, BYTE* u, BYTE* v) const {
    for (int x = 0; x < m_width; ++x) {
      y[x] = scanline[3 * x];
      u[x] = scanline[3 * x + 1];
      v[x] = scanline[3 * x + 2];
    }
  }

  int m_width;
  bool m_colour;
  int m_layout;
  std::vector<BYTE> m_y, m_u, m_v, m_previousU, m_previousV;
  YuvRowRoutine m_yuy2Row = nullptr;
};

// Turns decoded scanlines of a colour file (interleaved Y, Cb, Cr) into
// 32-bit blue, green, red rows with the program's 4:4:4 row converter of the
// CPU level (Yuv444ToRgb32RowTable), or its plain converter where the level
// has no row routine. The three component rows are 16-byte aligned scratch
// rows, so the level-1 routine's alignment rests on the destination row.
// X is 0 in every pixel.
class CYccRgbRowMaker {
 public:
  CYccRgbRowMaker(int width, int level) : m_width(width) {
    const std::size_t stride = (static_cast<std::size_t>(width) + 15) & ~std::size_t{15};
    m_block.reset(static_cast<BYTE*>(AlignedAlloc(stride * 3, true)));
    if (!m_block) throw std::bad_alloc();
    m_y = m_block.get();
    m_u = m_y + stride;
    m_v = m_u + stride;
    m_row = SelectRoutine(Yuv444ToRgb32RowTable, level);
  }

  void Convert(const BYTE* scanline, BYTE* out) {
    for (int x = 0; x < m_width; ++x) {
      m_y[x] = scanline[3 * x];
      m_u[x] = scanline[3 * x + 1];
      m_v[x] = scanline[3 * x + 2];
    }
    // The plain converter and the ends of the vector rows leave X alone.
    std::memset(out, 0, static_cast<std::size_t>(m_width) * 4);
    if (m_row) {
      m_row(m_y, m_u, m_v, m_width, out);
    } else {
      Yuv444ToRgb32Table[0](m_y, m_u, m_v, m_width, 1, out, 0);
    }
  }

 private:
  struct BlockFree {
    void operator()(BYTE* block) const { AlignedFree(block); }
  };

  int m_width;
  std::unique_ptr<BYTE, BlockFree> m_block;
  BYTE* m_y = nullptr;
  BYTE* m_u = nullptr;
  BYTE* m_v = nullptr;
  YuvRowRoutine m_row = nullptr;
};

// The state the row sources share with the decoder.
struct JpegRowContext {
  jpeg_decompress_struct* decompress = nullptr;
  TargetKind kind = TargetKind::kRgb32;
  std::vector<BYTE> scanline;                // one decoded row (YUV kinds, colour RGB)
  std::unique_ptr<CYuvRowMaker> maker;       // YUV kinds
  std::unique_ptr<CYccRgbRowMaker> rgbRows;  // RGB from a colour file
  int chromaWidth = 0;                       // chroma bytes in a planar row buffer
};

// Reads one scanline into `row`; the index it had.
int ReadOneScanline(jpeg_decompress_struct* d, BYTE* row) {
  const int index = static_cast<int>(d->output_scanline);
  JSAMPROW rows[1] = {row};
  if (jpeg_read_scanlines(d, rows, 1) != 1) throw EMyFileFormatError();
  return index;
}

// Row source of the resamplers: reads scanlines until the wanted row is
// decoded; a row already read, or one at or past the output height, reads
// nothing (the buffer keeps the last row).
void JpegRowSource(void* userData, BYTE** rowBuffer, int row) {
  auto* ctx = static_cast<JpegRowContext*>(userData);
  jpeg_decompress_struct* d = ctx->decompress;
  while (row >= static_cast<int>(d->output_scanline) && d->output_scanline < d->output_height) {
    if (ctx->kind == TargetKind::kRgb32) {
      if (ctx->rgbRows) {
        ReadOneScanline(d, ctx->scanline.data());
        ctx->rgbRows->Convert(ctx->scanline.data(), *rowBuffer);
      } else {
        ReadOneScanline(d, *rowBuffer);
      }
      continue;
    }
    const int index = ReadOneScanline(d, ctx->scanline.data());
    BYTE* y = *rowBuffer;
    BYTE* u = y + d->output_width;
    ctx->maker->Planar(ctx->scanline.data(), index, y, u, u + ctx->chromaWidth);
  }
}

// Reads and drops the scanlines that are left.
void DrainScanlines(jpeg_decompress_struct* d, std::vector<BYTE>& scratch) {
  scratch.resize(static_cast<std::size_t>(d->output_width) * static_cast<std::size_t>(d->output_components));
  while (d->output_scanline < d->output_height) ReadOneScanline(d, scratch.data());
}

// Whether the raw planes of the file fit a 4:2:0 target of the output size:
// three components, luminance sampled 2 x 2, chroma 1 x 1 and decoded at the
// same DCT size as the luminance (so the chroma planes stay half size).
bool RawPlanesFit(const jpeg_decompress_struct& d) {
  if (d.num_components != 3 || d.jpeg_color_space != JCS_YCbCr) return false;
  const jpeg_component_info* c = d.comp_info;
  if (c[0].h_samp_factor != 2 || c[0].v_samp_factor != 2) return false;
  for (int i = 1; i < 3; ++i) {
    if (c[i].h_samp_factor != 1 || c[i].v_samp_factor != 1) return false;
    if (c[i].DCT_scaled_size != c[0].DCT_scaled_size) return false;
  }
  return true;
}

// Decodes the raw planes of a 4:2:0 file into a 4:2:0 image of the output
// size, one iMCU row at a time through scratch planes of the padded width.
void ReadRawPlanes(jpeg_decompress_struct* d, CYuvImage& target) {
  struct Plane {
    int rows = 0;
    int width = 0;
    std::vector<BYTE> bytes;
    std::vector<JSAMPROW> pointers;
  };
  Plane planes[3];
  JSAMPARRAY arrays[3] = {};
  for (int c = 0; c < 3; ++c) {
    const jpeg_component_info& comp = d->comp_info[c];
    Plane& p = planes[c];
    p.rows = comp.v_samp_factor * comp.DCT_scaled_size;
    p.width = static_cast<int>(comp.width_in_blocks) * comp.DCT_scaled_size;
    p.bytes.assign(static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.width), 0);
    for (int r = 0; r < p.rows; ++r) p.pointers.push_back(p.bytes.data() + static_cast<std::size_t>(r) * p.width);
    arrays[c] = p.pointers.data();
  }
  const int lines = d->max_v_samp_factor * d->min_DCT_scaled_size;
  const int width = target.GetWidth(), height = target.GetHeight();
  const int chromaWidth = std::min<int>(static_cast<int>(target.GetUPitch()), planes[1].width);
  const int chromaRows = target.GetChromaRows();
  BYTE* targetPlanes[3] = {target.GetYPlane(), target.GetUPlane(), target.GetVPlane()};
  const I64 pitches[3] = {target.GetYPitch(), target.GetUPitch(), target.GetVPitch()};
  int iMcuRow = 0;
  while (d->output_scanline < d->output_height) {
    if (jpeg_read_raw_data(d, arrays, static_cast<JDIMENSION>(lines)) == 0) throw EMyFileFormatError();
    for (int c = 0; c < 3; ++c) {
      const Plane& p = planes[c];
      const int firstRow = iMcuRow * p.rows;
      const int rowsInImage = c == 0 ? height : chromaRows;
      const int columns = c == 0 ? std::min(width, p.width) : chromaWidth;
      for (int r = 0; r < p.rows && firstRow + r < rowsInImage; ++r) {
        std::memcpy(targetPlanes[c] + (firstRow + r) * pitches[c], p.pointers[static_cast<std::size_t>(r)],
                    static_cast<std::size_t>(columns));
      }
    }
    ++iMcuRow;
  }
}

}  // namespace

// ---- CJpegCodec -------------------------------------------------------------------

CJpegCodec::CJpegCodec() = default;

CJpegCodec::~CJpegCodec() { Reset(); }

void CJpegCodec::Reset() {
  if (m_library) {
    // Destroying an object that the error exit already destroyed, or one
    // never created, does nothing.
    jpeg_destroy_decompress(&m_library->decompress);
    jpeg_destroy_compress(&m_library->compress);
    m_library.reset();
  }
  CloseStream();
  m_state = State::kClosed;
  m_decompressing = true;
  m_width = m_height = m_bitsPerPixel = m_yuvSubType = 0;
  m_fileLayout = 0;
}

std::string CJpegCodec::GetLastMessage() const {
  return m_library ? std::string(m_library->error.lastMessage) : std::string();
}

long CJpegCodec::GetWarningCount() const { return m_library ? m_library->error.pub.num_warnings : 0; }

bool CJpegCodec::Open(const char* path, int mode, CStream* stream) {
  Reset();
  if (mode != kCodecRead && mode != kCodecWrite) return false;
  if (!AttachStream(path, mode, stream)) return false;
  m_library = std::make_unique<JpegLibraryBlock>();
  JpegLibraryBlock& lib = *m_library;
  SetupJpegErrorManager(&lib.error);
  try {
    if (mode == kCodecWrite) {
      m_decompressing = false;
      lib.compress.err = &lib.error.pub;
      jpeg_create_compress(&lib.compress);
      lib.compress.mem->max_memory_to_use = kJpegMaxMemory;
      AttachJpegDestination(&lib.compress, m_stream);
      m_state = State::kWriting;
      return true;
    }
    lib.decompress.err = &lib.error.pub;
    jpeg_create_decompress(&lib.decompress);
    lib.decompress.mem->max_memory_to_use = kJpegMaxMemory;
    AttachJpegSource(&lib.decompress, m_stream);
    jpeg_read_header(&lib.decompress, TRUE);
    const jpeg_decompress_struct& d = lib.decompress;
    m_bitsPerPixel = d.num_components * 8;
    m_yuvSubType = (m_bitsPerPixel == 8 || d.num_components < 1) ? kLayoutGrey420 : kLayoutYuv444;
    m_width = static_cast<int>(d.image_width);
    m_height = static_cast<int>(d.image_height);
    if (m_width < 1 || m_height < 1) return false;
    m_fileLayout = FileLayoutOf(d);
    m_state = State::kHeaderRead;
    return true;
  } catch (...) {
    return false;
  }
}

int CJpegCodec::ChooseScale(LONG* width, LONG* height) const {
  return ChooseScaleDenominator(m_width, m_height, width, height);
}

bool CJpegCodec::Decode(CBaseImage& target) {
  if (m_state != State::kHeaderRead || !m_library) return false;
  m_state = State::kDecoded;
  bool ok = false;
  try {
    ok = DecodeInto(target);
  } catch (...) {
    ok = false;
  }
  // An object left in the middle of decompression is reset (one destroyed by
  // the error exit has no memory manager any more).
  if (!ok && m_library->decompress.mem != nullptr) jpeg_abort_decompress(&m_library->decompress);
  return ok;
}

bool CJpegCodec::DecodeInto(CBaseImage& target) {
  const int format = target.GetFormat();
  const int width = target.GetWidth(), height = target.GetHeight();
  if (width < 1 || height < 1) return false;

  // Shallower RGB targets are decoded at 32 bits and converted.
  const bool rgb = format == kImageFormatMemory || format == kImageFormatRgbSurface;
  if (rgb && target.GetBitsPerPixel() <= 24) {
    CImageBuffer wide(width, height, 32);
    if (!wide.GetBits() || !DecodeInto(wide)) return false;
    return ConvertImageDepth(target, wide);
  }

  TargetKind kind = TargetKind::kRgb32;
  CYuvImage* planar = nullptr;
  if (rgb) {
    if (target.GetBitsPerPixel() != 32) return false;
  } else if (format == kImageFormatYuvMemory) {
    planar = dynamic_cast<CYuvImage*>(&target);
    if (!planar || !planar->GetBlock()) return false;  // a view of planes cannot be filled
    kind = TargetKind::kPlanar;
  } else if (format == kImageFormatYuvPlainSurface || format == kImageFormatYuy2Overlay) {
    kind = TargetKind::kYuy2;
  } else {
    return false;  // YV12 surfaces have no row form here
  }

  jpeg_decompress_struct* d = &m_library->decompress;
  const int layout = planar ? planar->GetSubType() : kLayoutYuy2;

  m_decodeDenominator = ChooseDenominator(m_width, m_height, width, height);
  m_decodeResampled = false;
  m_decodeRaw = false;
  d->scale_num = 1;
  d->scale_denom = static_cast<unsigned int>(m_decodeDenominator);
  // A colour (YCbCr) file decoded into RGB: the library delivers Y, Cb, Cr
  // and the program's own converter makes the RGB rows. Grey and RGB-coded
  // files keep the library's rows; CMYK and YCCK files are refused by it.
  const bool yccToRgb = kind == TargetKind::kRgb32 && d->num_components == 3 &&
                        d->jpeg_color_space == JCS_YCbCr;
  if (kind == TargetKind::kRgb32) {
    d->out_color_space = yccToRgb ? JCS_YCbCr : JCS_EXT_BGRX;
  } else if (d->num_components == 1 || layout == kLayoutGrey420) {
    d->out_color_space = JCS_GRAYSCALE;
  } else {
    d->out_color_space = JCS_YCbCr;
  }
  // The file's own 4:2:0 planes go straight into a 4:2:0 image of the
  // output size.
  if (kind == TargetKind::kPlanar && layout == kLayoutYuv420 && m_fileLayout == kLayoutYuv420) {
    d->raw_data_out = TRUE;
    jpeg_calc_output_dimensions(d);
    m_decodeRaw = static_cast<int>(d->output_width) == width &&
                  static_cast<int>(d->output_height) == height && RawPlanesFit(*d);
    d->raw_data_out = m_decodeRaw ? TRUE : FALSE;
  }
  jpeg_start_decompress(d);
  // Whether the rows carry chroma (interleaved Y, Cb, Cr) or luminance only.
  const bool colour = d->out_color_space == JCS_YCbCr;

  const int outWidth = static_cast<int>(d->output_width);
  const int outHeight = static_cast<int>(d->output_height);
  const bool direct = outWidth == width && outHeight == height;
  m_decodeResampled = !direct;
  const int level = CCpuInfo().GetLevel();
  std::vector<BYTE> scratch;

  if (m_decodeRaw) {
    ReadRawPlanes(d, *planar);
    jpeg_finish_decompress(d);
    return true;
  }

  JpegRowContext ctx;
  ctx.decompress = d;
  ctx.kind = kind;
  if (kind != TargetKind::kRgb32 || yccToRgb) {
    ctx.scanline.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(d->output_components));
  }
  if (yccToRgb) ctx.rgbRows = std::make_unique<CYccRgbRowMaker>(outWidth, level);

  if (kind == TargetKind::kRgb32) {
    if (direct && yccToRgb) {
      CImageLock lock(target);
      if (!lock) return false;
      const I64 pitch = target.GetPitch();
      while (d->output_scanline < d->output_height) {
        const int index = ReadOneScanline(d, ctx.scanline.data());
        ctx.rgbRows->Convert(ctx.scanline.data(), lock.Bits() + index * pitch);
      }
    } else if (direct) {
      CImageLock lock(target);
      if (!lock) return false;
      const I64 pitch = target.GetPitch();
      std::vector<JSAMPROW> rows(static_cast<std::size_t>(outHeight));
      for (int y = 0; y < outHeight; ++y) rows[static_cast<std::size_t>(y)] = lock.Bits() + y * pitch;
      while (d->output_scanline < d->output_height) {
        const JDIMENSION start = d->output_scanline;
        if (jpeg_read_scanlines(d, rows.data() + start, d->output_height - start) == 0) {
          throw EMyFileFormatError();
        }
      }
    } else {
      if (!SelectRoutine(ResizeFromRowsTable, level)(outWidth, outHeight, target, JpegRowSource, &ctx)) {
        return false;
      }
    }
  } else if (kind == TargetKind::kYuy2) {
    if (direct) {
      ctx.maker = std::make_unique<CYuvRowMaker>(outWidth, colour, kLayoutYuy2);
      CImageLock lock(target);
      if (!lock) return false;
      for (int y = 0; y < outHeight; ++y) {
        ReadOneScanline(d, ctx.scanline.data());
        ctx.maker->Yuy2(ctx.scanline.data(), lock.Bits() + y * target.GetPitch());
      }
    } else {
      // Resampled through a 4:4:4 image of the target's size.
      CYuvImage full(width, height, kLayoutYuv444);
      if (!full.GetBlock()) return false;
      ctx.maker = std::make_unique<CYuvRowMaker>(outWidth, colour, kLayoutYuv444);
      ctx.chromaWidth = outWidth;
      if (!SelectRoutine(ResizeYuvFromRowsTable, level)(outWidth, outHeight, full, JpegRowSource, &ctx)) {
        return false;
      }
      if (!colour) full.FillChromaGrey();
      ConvertYuvToYuy2(level, target, full);
    }
  } else {
    ctx.maker = std::make_unique<CYuvRowMaker>(outWidth, colour, layout);
    if (direct) {
      const int chromaRows = planar->GetChromaRows();
      BYTE* yPlane = planar->GetYPlane();
      BYTE* uPlane = planar->GetUPlane();
      BYTE* vPlane = planar->GetVPlane();
      for (int y = 0; y < outHeight; ++y) {
        const int index = ReadOneScanline(d, ctx.scanline.data());
        const int chromaRow = layout == kLayoutYuv420 ? index / 2 : index;
        const bool chroma = layout != kLayoutGrey420 && chromaRow < chromaRows;
        ctx.maker->Planar(ctx.scanline.data(), index, yPlane + index * planar->GetYPitch(),
                          chroma ? uPlane + chromaRow * planar->GetUPitch() : nullptr,
                          chroma ? vPlane + chromaRow * planar->GetVPitch() : nullptr);
      }
    } else {
      ctx.chromaWidth = layout == kLayoutYuv444 ? outWidth : outWidth / 2;
      if (!SelectRoutine(ResizeYuvFromRowsTable, level)(outWidth, outHeight, *planar, JpegRowSource, &ctx)) {
        return false;
      }
    }
    if (!colour || layout == kLayoutGrey420) planar->FillChromaGrey();
  }

  DrainScanlines(d, scratch);
  jpeg_finish_decompress(d);
  return true;
}

std::unique_ptr<CBaseImage> CJpegCodec::CreateOutputImage(int width, int height, int bitsPerPixel,
                                                          int format, bool keepAspect) {
  if (m_state != State::kHeaderRead) return nullptr;
  LONG scaledWidth = width, scaledHeight = height;
  ChooseScale(&scaledWidth, &scaledHeight);
  if (keepAspect && (scaledWidth != width || scaledHeight != height)) {
    RECT fitted{};
    FitSizeCentered(scaledWidth, scaledHeight, width, height, &fitted);
    width = fitted.right - fitted.left;
    height = fitted.bottom - fitted.top;
  }
  std::unique_ptr<CBaseImage> image;
  try {
    if (format != 0 && m_yuvSubType == kLayoutYuv444) {
      image = std::make_unique<CYuvImage>(width, height, kLayoutYuv444);
    } else {
      image = std::make_unique<CImageBuffer>(width, height, bitsPerPixel);
    }
  } catch (...) {
    return nullptr;
  }
  if (!Decode(*image)) return nullptr;
  return image;
}

// ---- helpers ----------------------------------------------------------------------

std::unique_ptr<CImageBuffer> LoadJpegFile(const char* path, int bitsPerPixel, CStream* stream) {
  CJpegCodec codec;
  if (!codec.Open(path, kCodecRead, stream)) return nullptr;
  auto image = std::make_unique<CImageBuffer>(codec.GetWidth(), codec.GetHeight(), bitsPerPixel);
  if (!image->GetBits() || !codec.Decode(*image)) return nullptr;
  return image;
}

bool LoadJpegFileScaled(const char* path, CBaseImage& target, CStream* stream, int aspectX,
                        int aspectY, int fillColor, bool stretch) {
  CJpegCodec codec;
  if (!codec.Open(path, kCodecRead, stream)) return false;
  LONG w0 = target.GetWidth(), h0 = target.GetHeight();
  codec.ChooseScale(&w0, &h0);
  if (aspectX != 0 && aspectY != 0) {
    CAspectBox box(target, static_cast<int>(w0), static_cast<int>(h0), aspectX, aspectY, fillColor,
                   stretch);
    return codec.Decode(box.GetImage());
  }
  return codec.Decode(target);
}

std::unique_ptr<CBaseImage> DecodeJpegResized(const char* path, int width, int height,
                                              int bitsPerPixel, int format, bool keepAspect,
                                              CStream* stream) {
  CJpegCodec codec;
  if (!codec.Open(path, kCodecRead, stream)) return nullptr;
  if (width < 0) width = codec.GetWidth();
  if (height < 0) height = codec.GetHeight();
  return codec.CreateOutputImage(width, height, bitsPerPixel, format, keepAspect);
}

bool SaveJpegFile(CBaseImage& image, const char* path, int quality, CStream* stream) {
  CJpegCodec codec;
  if (!codec.Open(path, kCodecWrite, stream)) return false;
  const bool encoded = codec.Encode(image, quality) > 0;
  return codec.Finish() && encoded;
}

std::int64_t EncodeJpegToMemory(CBaseImage* image, int quality, std::vector<BYTE>* bytes) {
  if (bytes) bytes->clear();
  if (!image) return 0;
  CMemoryStream memory(nullptr, kJpegMemoryStreamBytes);
  CJpegCodec codec;
  if (!codec.Open(nullptr, kCodecWrite, &memory)) return 0;
  const std::int64_t written = codec.Encode(*image, quality);
  if (written > 0 && bytes) {
    void* block = nullptr;
    memory.GetBuffer(&block);
    const auto* first = static_cast<const BYTE*>(block);
    bytes->assign(first, first + written);
  }
  return written;
}
