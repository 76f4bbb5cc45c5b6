/*
 * Sets up an MPEG-1/2 video decoder, sizes and owns its frame stores, and copies or outputs
 * finished pictures. Construction reads the sequence start and derives full-size dimensions; the
 * stores are allocated later, when SetOutputScale fixes the scale. Once a scale is set, a new
 * sequence size alters just mbWidth and mbHeight; SizeChangePending compares these with the coded
 * size in use, and RebuildStores frees and remakes the stores. The display planes start as
 * borrowed pointers into the stores, so FreeStores ends the life of what OutputPicture and
 * GetPlanes hand on.
 */
#include "mpeg/video/mpeg_video_decoder.h"

#include <cstring>

#include "imaging/core/cpu_info.h"
#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "mpeg/demux/demuxer_video_source.h"
#include "mpeg/video/picture_conversion.h"

CMpegVideoDecoder::CMpegVideoDecoder(CVideoBitSource& source, int cpuLevel) : m_source(&source) {
  Construct(cpuLevel);
}

// m_source is initialised from m_ownedSource, so the class has to declare m_ownedSource first.
CMpegVideoDecoder::CMpegVideoDecoder(CMpegDemuxer* demuxer, int cpuLevel)
    : m_ownedSource(std::make_unique<CDemuxerVideoSource>(*demuxer)), m_source(m_ownedSource.get()) {
  Construct(cpuLevel);
}

// A cpuLevel outside 0..kCpuLevelCount - 1 selects the detected level. Reset has to come before
// ReadSequenceStart because it would wipe the sequence values, and ComputeSizes after it because
// the sizes derive from mbWidth and mbHeight.
void CMpegVideoDecoder::Construct(int cpuLevel) {
  cpuLevel = (cpuLevel >= 0 && cpuLevel < kCpuLevelCount) ? cpuLevel : CCpuInfo().GetLevel();
  this->cpuLevel = cpuLevel;
  Reset();
  bitWindow.source = m_source;
  m_source->SetSkipAudio(true);
  m_source->Restart();
  ReadSequenceStart();
  m_source->SetSkipAudio(false);
  ComputeSizes();
  // Until the next picture coding extension says otherwise (MPEG-1 streams
  // keep these for good).
  chroma_format = 1;
  // Reset left these at 0, so they are set after it. A picture_structure of 3 is a frame picture,
  // and 6 blocks are the four luma and two chroma blocks of a 4:2:0 macroblock.
  frame_pred_frame_dct = 1;
  progressive_frame = 1;
  picture_structure = 3;
  blockCount = 6;
  if (!isMpeg2) {
    progressive_sequence = 1;
  }
}

CMpegVideoDecoder::~CMpegVideoDecoder() {
  FreeStores();
}

// Owning pointers are overwritten without being freed, so this may run only while no stores are
// held, as in Construct.
void CMpegVideoDecoder::Reset() {
  aspect_ratio_information = 2;
  isSystemStream = false;
  isMpeg2 = 0;
  outputFormat = 0;
  outputPitch = 0;
  gopTimeCode = 0;
  gopPacketPosition = 0;
  video_format = 0;
  bitWindow.Reset();
  fault = 0;
  std::memset(quantMatrix, 0, sizeof(quantMatrix));
  load_intra_quantiser_matrix = load_non_intra_quantiser_matrix = 0;
  load_chroma_intra_quantiser_matrix = load_chroma_non_intra_quantiser_matrix = 0;
  q_scale_type = alternate_scan = quantiser_scale = 0;
  secondField = concealment_motion_vectors = intra_dc_precision = picture_structure = 0;
  top_field_first = frame_pred_frame_dct = intra_vlc_format = repeat_first_field = progressive_frame = 0;
  std::memset(f_code, 0, sizeof(f_code));
  // Pointers only: nothing is allocated or freed here.
  for (int i = 0; i < 4; ++i) {
    outputWork[i] = nullptr;
  }
  for (int i = 0; i < 3; ++i) {
    backwardRef[i] = forwardRef[i] = bFrame[i] = displayPlanes[i] = deinterlacePlanes[i] = nullptr;
  }
  for (auto& block : blocks) {
    block = nullptr;
  }
}

// Derives the unscaled sizes from the macroblock counts: 45 x 30 macroblocks give 720 x 480 luma,
// 360 x 240 chroma and a pitch of 2880. SetOutputScale later shifts the output and scaled chroma
// sizes down, while the coded sizes stay whole.
void CMpegVideoDecoder::ComputeSizes() {
  codedWidth = lumaWidth = outputWidth = mbWidth * 16;
  codedHeight = lumaHeight = outputHeight = mbHeight * 16;
  chromaWidth = scaledChromaWidth = mbWidth * 8;
  scaledChromaHeight = mbHeight * 8;
  outputPitch = std::int64_t{codedWidth} * 4;
  lumaSize = std::int64_t{codedWidth} * codedHeight;
  outputRowBytes[0] = std::int64_t{codedWidth} * (outputFormat == kOutputYuy2 ? 2 : 4);
  outputRowBytes[1] = outputRowBytes[0] * 2;
  upsampleBounds[0] = mbHeight * 8 - 2;
  upsampleBounds[1] = mbHeight * 4 - 2;
  upsampleBounds[2] = mbWidth * 32;
  upsampleBounds[3] = mbWidth * 8 - 8;
  outputOffsets[0] = outputOffsets[1] = outputOffsets[2] = 0;
}

// Rounds the picture up to whole macroblocks. A height of 720 gives 45 rows when progressive, but
// 2 * (751 / 32) = 46 rows, or 736 lines, when interlaced MPEG-2.
void CMpegVideoDecoder::ApplySequenceSize() {
  const int newMbWidth = (horizontal_size + 15) / 16;
  // An interlaced MPEG-2 sequence codes a whole number of macroblock rows
  // per field, so its frame height is a multiple of 32.
  const int newMbHeight = (isMpeg2 && !progressive_sequence) ? 2 * ((vertical_size + 31) / 32)
                                                             : (vertical_size + 15) / 16;
  mbWidth = newMbWidth;
  mbHeight = newMbHeight;
  if (!m_scaleSet) {
    ComputeSizes();
  }
  // With stores made, a new size waits for the next decode (see the class
  // comment), so that the picture still waiting for display is kept.
}

// If the sequence returns to the old size before the stores are rebuilt, the sizes match again and
// nothing is pending.
bool CMpegVideoDecoder::SizeChangePending() const {
  return m_scaleSet && (mbWidth * 16 != codedWidth || mbHeight * 16 != codedHeight);
}

// The row kind must be read before ComputeSizes overwrites outputPitch and outputWidth. At width
// 720, a pitch of 2160 gives 540 < 720 and counts as 24-bit, while 2880 gives 720 and counts as
// 32-bit.
void CMpegVideoDecoder::RebuildStores() {
  // Rows of the same kind as the caller asked for: its own pitch while that
  // still tells 24-bit rows from 32-bit ones as before, else the packed row
  // of that kind at the new width.
  const bool rgb24 = outputPitch / 4 < outputWidth;
  const std::int64_t callerPitch = m_callerPitch;
  FreeStores();
  // Restores unscaled sizes at the new dimensions, since SetOutputScale shifts the chroma sizes in
  // place and would otherwise scale them twice. Clearing m_scaleSet below keeps it from returning
  // early.
  ComputeSizes();
  const int shift = scaleShift;
  scaleShift = 0;
  m_scaleSet = false;
  const int width = codedWidth >> shift;
  std::int64_t pitch = 0;
  if (callerPitch != 0) {
    pitch = callerPitch;
    // A 32-bit pitch of 2880 kept for a new width of 1280 would read as 24-bit (720 < 1280), so it
    // becomes 5120.
    if ((pitch / 4 < width) != rgb24) {
      pitch = rgb24 ? 3 * std::int64_t{width} : 4 * std::int64_t{width};
    }
  }
  SetOutputScale(shift, outputFormat, static_cast<int>(pitch));
  // SetOutputScale has just stored the possibly substituted pitch; the caller's own is put back so
  // that the next rebuild tries it first.
  m_callerPitch = callerPitch;
}

// An open group needs two references held, from whichever group; after a broken link both must
// come from the current group, because older ones are not those the B picture was coded from.
// FreeStores zeroes both counts.
bool CMpegVideoDecoder::SkipsBPicture() const {
  const bool closedGop = (gopTimeCode & 2) != 0;
  const bool brokenLink = (gopTimeCode & 1) != 0;
  return (!closedGop && m_referencesHeld < 2) || (brokenLink && m_referencesInGroup < 2);
}

// The sum comes to nine times the luma size in 4:2:0: 720 x 480 at shift 0 needs 3110400 bytes, at
// shift 1 a quarter of that. Work buffers are counted at every CPU level, though SetOutputScale
// allocates them just at level 0.
std::size_t CMpegVideoDecoder::StoreBytes(int shift) const {
  const std::size_t luma = static_cast<std::size_t>(codedWidth >> shift) * static_cast<std::size_t>(codedHeight >> shift);
  const std::size_t chroma =
      static_cast<std::size_t>((mbWidth * 8) >> shift) * static_cast<std::size_t>((mbHeight * 8) >> shift);
  // Three frame stores, the display planes of interlaced sequences and the
  // work buffers of the level-0 RGB path.
  return 3 * (luma + 2 * chroma) + (luma + 2 * (luma / 4)) + 3 * luma;
}

// Leaves m_scaleSet alone, so SetOutputScale allocates again only after RebuildStores has cleared
// it.
void CMpegVideoDecoder::FreeStores() {
  m_referencesHeld = 0;
  m_referencesInGroup = 0;
  for (int i = 0; i < 3; ++i) {
    AlignedFree(backwardRef[i]);
    AlignedFree(forwardRef[i]);
    AlignedFree(bFrame[i]);
    AlignedFree(deinterlacePlanes[i]);
    backwardRef[i] = forwardRef[i] = bFrame[i] = deinterlacePlanes[i] = nullptr;
    // These are cleared, not freed: SetOutputScale points displayPlanes and m_decodedPlanes at the
    // reference stores released above.
    writePlanes[i] = displayPlanes[i] = m_decodedPlanes[i] = nullptr;
  }
  for (auto& work : outputWork) {
    AlignedFree(work);
    work = nullptr;
  }
  for (auto& block : blocks) {
    AlignedFree(block);
    block = nullptr;
  }
  m_storesAllocated = false;
}

void CMpegVideoDecoder::SetOutputScale(int shift, int format, int pitch) {
  if (m_scaleSet) {
    return;  // a decoder is scaled once
  }
  shift = shift < 0 ? 0 : (shift > 3 ? 3 : shift);
  // Checked before any member changes, so after this exception the scale is still unset and a call
  // with a larger shift can succeed.
  if (StoreBytes(shift) > kMaxStoreBytes) {
    EMyFileFormatError error;
    error.FormatMessage("A picture of %d x %d needs %zu MB of frame stores at 1/%d size; the decoder holds at most "
                        "%zu MB.",
                        horizontal_size, vertical_size, StoreBytes(shift) >> 20, 1 << shift, kMaxStoreBytes >> 20);
    throw error;
  }
  m_callerPitch = pitch;
  scaledChromaWidth >>= shift;
  scaledChromaHeight >>= shift;
  outputFormat = format;
  outputWidth = codedWidth >> shift;
  outputHeight = codedHeight >> shift;
  scaleShift = shift;
  blockSize = 16 >> shift;
  outputPitch = pitch != 0 ? pitch : std::int64_t{outputWidth} * 4;
  outputRowBytes[0] = std::int64_t{codedWidth} * (outputFormat == kOutputYuy2 ? 2 : 4);
  outputRowBytes[1] = outputRowBytes[0] * 2;
  m_scaleSet = true;

  bool ok = true;
  for (auto& block : blocks) {
    // 128 bytes hold the 64 16-bit coefficients of one block.
    block = static_cast<std::int16_t*>(AlignedAllocZero(128, true));
    // Failures are gathered in ok rather than thrown at once, so that one place below releases
    // whatever was allocated.
    ok = ok && block != nullptr;
  }
  const std::size_t lumaBytes = static_cast<std::size_t>(outputWidth) * outputHeight;
  const std::size_t chromaBytes = static_cast<std::size_t>(scaledChromaWidth) * scaledChromaHeight;
  for (std::uint8_t** store : {backwardRef, forwardRef, bFrame}) {
    // Cleared to black so that a picture predicted from a store that was
    // never written (a stream entered after its I picture) is defined.
    store[0] = static_cast<std::uint8_t*>(AlignedAlloc(lumaBytes, true));
    store[1] = static_cast<std::uint8_t*>(AlignedAlloc(chromaBytes, true));
    store[2] = static_cast<std::uint8_t*>(AlignedAlloc(chromaBytes, true));
    for (int i = 0; i < 3; ++i) {
      ok = ok && store[i] != nullptr;
      if (store[i] != nullptr) {
        std::memset(store[i], i == 0 ? 16 : 128, i == 0 ? lumaBytes : chromaBytes);
      }
    }
  }
  if (ok && cpuLevel == 0) {
    const std::size_t half = lumaBytes / 2;
    outputWork[0] = static_cast<std::uint8_t*>(AlignedAlloc(half, true));
    outputWork[1] = static_cast<std::uint8_t*>(AlignedAlloc(half, true));
    outputWork[2] = static_cast<std::uint8_t*>(AlignedAlloc(lumaBytes, true));
    outputWork[3] = static_cast<std::uint8_t*>(AlignedAlloc(lumaBytes, true));
    for (auto* work : outputWork) {
      ok = ok && work != nullptr;
    }
  }
  if (!ok) {
    FreeStores();
    throw EMyInternalError();
  }
  m_storesAllocated = true;
  // Until a picture is decoded, display therefore shows the cleared forward store.
  for (int i = 0; i < 3; ++i) {
    displayPlanes[i] = forwardRef[i];
    m_decodedPlanes[i] = backwardRef[i];
  }
}

// Hands out the stores themselves, not copies; the pointers are dead once FreeStores runs.
void CMpegVideoDecoder::GetPlanes(std::uint8_t** y, std::uint8_t** cb, std::uint8_t** cr) const {
  std::uint8_t* const* planes = lastWasB ? bFrame : forwardRef;
  *y = planes[0];
  *cb = planes[1];
  *cr = planes[2];
}

// The layout depends on pitch: equal to width, the planes follow as Y, Cb, Cr; otherwise
// CopyPlanesYv12 puts Cr before Cb.
void CMpegVideoDecoder::CopyPlanes(std::uint8_t* destination, std::uint8_t* const planes[3], int width, int height,
                                   int pitch) {
  const std::size_t ySize = static_cast<std::size_t>(width) * height;
  if (pitch == width) {
    // Each chroma plane starts at a multiple of 16 bytes. For 88 x 60, Y takes 5280 bytes, Cb
    // starts at 5280 and its 1320 bytes round to 1328, so Cr starts at 6608.
    const std::size_t yRounded = (ySize + 15) & ~std::size_t{15};
    const std::size_t cSize = ySize / 4;
    const std::size_t cRounded = (yRounded / 4 + 15) & ~std::size_t{15};
    std::memcpy(destination, planes[0], ySize);
    std::memcpy(destination + yRounded, planes[1], cSize);
    std::memcpy(destination + yRounded + cRounded, planes[2], cSize);
    return;
  }
  CopyPlanesYv12(destination, planes, width, height, pitch);
}

// The source planes are packed; pitch applies to the destination alone. With 720 x 480 at pitch
// 768, Cr starts at byte 368640 and Cb at 460800.
void CMpegVideoDecoder::CopyPlanesYv12(std::uint8_t* destination, std::uint8_t* const planes[3], int width,
                                       int height, std::int64_t pitch) {
  std::uint8_t* out = destination;
  for (int row = 0; row < height; ++row) {
    std::memcpy(out, planes[0] + static_cast<std::size_t>(row) * width, static_cast<std::size_t>(width));
    out += pitch;
  }
  if (height < 2) {
    return;
  }
  // YV12 surface: the Cr plane and then the Cb plane, rows of width / 2
  // bytes at a pitch of pitch / 2, two rows in each pitch-wide row.
  const int chromaWidthBytes = width / 2;
  // An odd last luma row has no chroma row of its own: height 5 gives two.
  const int chromaRows = height / 2;
  for (int plane : {2, 1}) {
    for (int row = 0; row < chromaRows; ++row) {
      std::memcpy(out + static_cast<std::ptrdiff_t>(row) * (pitch / 2),
                  planes[plane] + static_cast<std::size_t>(row) * chromaWidthBytes,
                  static_cast<std::size_t>(chromaWidthBytes));
    }
    out += static_cast<std::ptrdiff_t>(chromaRows) * (pitch / 2);
  }
}

int CMpegVideoDecoder::OutputPicture(std::uint8_t* destination, int format) {
  if (displayPlanes[0] == nullptr || destination == nullptr) {
    return 0;
  }
  // Rows are packed for the requested format, independent of outputPitch. 24-bit rows round up to
  // a multiple of 4: width 90 takes 272 bytes, not 270.
  const std::int64_t rowBytes = format == kOutputRgb32 ? 4 * std::int64_t{outputWidth}
                                : format == kOutputRgb24 ? ((3 * std::int64_t{outputWidth} + 3) & ~std::int64_t{3})
                                : format == kOutputYuy2 ? 2 * std::int64_t{outputWidth}
                                                        : outputWidth;
  // Formats other than 0, 3 and 4 are written as 24-bit RGB.
  const int written = (format == kOutputRgb32 || format == kOutputPlanar || format == kOutputYuy2) ? format
                                                                                                    : kOutputRgb24;
  WritePlanes(displayPlanes, SOutputTarget{destination, rowBytes}, written, false);
  return 0;
}
