/*
 * Makes still pictures of MPEG files and plays them frame by frame or as copied stream data. The
 * still methods open readers of their own and share just the information record and thumbnail with
 * playback. Playback keeps one reader open: SetOutputFormat opens it and fixes the mode, Prepare
 * chooses the state and seeks, RenderVideo is then called for each frame, and Close drops
 * everything. SeekTo and RenderVideo share the play position and the two frame counters, from
 * which the rate conversion and the audio block sizes are worked out.
 */
#include "library/items/mpeg_item.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_geometry.h"
#include "imaging/pixels/blit.h"
#include "library/items/mpeg_pass_through_reader.h"
#include "mpeg/readers/mpeg_file_reader.h"
#include "mpeg/readers/mpeg_frame_reader.h"
#include "mpeg/readers/mpeg_thumbnail_reader.h"

namespace {

// Guards OpenReader, and so playback; the still methods open the path without this test.
bool IsOwnMpegPath(const std::string& path) {
  const std::string ext = LowerExtension(path);
  return ext == ".mpg" || ext == ".mpeg" || ext == ".vob" || ext == ".dat";
}

bool FileExists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

void FillBlack(CBaseImage& image) { image.Clear(); }

// A decoded picture (the coded size, at the reader's decode scale) as it is
// to be seen: the picture's own part of it at its display shape (a 16:9
// MPEG-2 picture of 720 x 576 shows as 1024 x 576), fitted into the box
// without growing past its display size. The decoded image itself when it
// already is that.
std::unique_ptr<CImageBuffer> ShownPicture(std::unique_ptr<CImageBuffer> decoded, const CMpegThumbnailReader& reader,
                                           int boxWidth, int boxHeight) {
  int pictureWidth = 0, pictureHeight = 0, displayWidth = 0, displayHeight = 0;
  reader.GetPictureSize(pictureWidth, pictureHeight);
  reader.GetDisplaySize(displayWidth, displayHeight);
  const int codedWidth = reader.GetWidth();
  const int codedHeight = reader.GetHeight();
  // With a size missing there is no shape to work out, so the decoded picture goes back as it is;
  // a null one stays null.
  if (!decoded || pictureWidth <= 0 || pictureHeight <= 0 || displayWidth <= 0 || displayHeight <= 0 ||
      codedWidth <= 0 || codedHeight <= 0 || boxWidth <= 0 || boxHeight <= 0) {
    return decoded;
  }
  const std::int64_t w = decoded->GetWidth();
  const std::int64_t h = decoded->GetHeight();
  // Scales the picture's own part to the decoded size, rounding up. For 1080 picture rows in 1088
  // coded ones, decoded at half size to 544, this gives (1080 * 544 + 1087) / 1088 = 540, so the 4
  // padding rows are left out.
  const RECT part{0, 0, static_cast<LONG>(std::min<std::int64_t>(w, (pictureWidth * w + codedWidth - 1) / codedWidth)),
                  static_cast<LONG>(std::min<std::int64_t>(h, (pictureHeight * h + codedHeight - 1) / codedHeight))};
  RECT fit{};
  FitSizeCentered(displayWidth, displayHeight, boxWidth, boxHeight, &fit);
  const int shownWidth = fit.right - fit.left;
  const int shownHeight = fit.bottom - fit.top;
  if (shownWidth == w && shownHeight == h && part.right == w && part.bottom == h) return decoded;
  auto shown = std::make_unique<CImageBuffer>(shownWidth, shownHeight, decoded->GetBitsPerPixel());
  // Null here means that the pixels could not be allocated or the copy failed; the decoded picture
  // is gone by then, as this function owns it.
  if (shown->GetBits() == nullptr || BlitImage(*shown, nullptr, *decoded, &part) == 0) return nullptr;
  return shown;
}

}  // namespace

// Returns 1 for an MPEG-2 stream and 2 otherwise. tvSystem is both input and output: it is
// replaced when the audio rate and size match a listed combination and otherwise keeps the
// caller's value. An MPEG-2 stream of 480 x 576 with 44100 Hz audio gives 1, and an MPEG-1 stream
// of 352 x 240 at that rate gives 2.
int ClassifyMpegStream(bool streamFlag, int audioRate, int width, int height, int& tvSystem) {
  if (streamFlag) {
    if (audioRate == 44100 && width == 480 && (height == 480 || height == 576)) {
      tvSystem = height == 480 ? 2 : 1;
    } else if (audioRate == 48000 &&
               ((width == 352 && (height == 240 || height == 288 || height == 480 || height == 576)) ||
                ((width == 704 || width == 720) && (height == 480 || height == 576)))) {
      tvSystem = width == 720 && height == 480 ? 2 : 1;
    }
    return 1;
  }
  if (audioRate == 44100 && width == 352) {
    if (height == 240) tvSystem = 2;
    else if (height == 288) tvSystem = 1;
  }
  return 2;
}

CMpegItem::CMpegItem(const std::string& path) : CMediaItem(path) { m_kind = kMediaKindVideo; }

// A virtual call in a destructor runs this class's own Close, whatever a subclass overrides.
CMpegItem::~CMpegItem() { Close(); }

bool CMpegItem::OpenReader() {
  // Later calls reuse the open reader. m_opened is set as the last step, so a failed open leaves
  // it false and the next call tries again.
  if (m_opened) return true;
  if (!IsOwnMpegPath(m_info.m_path)) return false;
  m_reader = std::make_unique<CMpegFileReader>();
  if (m_reader->Open(m_info.m_path) != S_OK) {
    m_reader.reset();
    return false;
  }
  int width = 0, height = 0;
  m_reader->GetVideoSize(width, height);
  m_source = COutputPreset{};
  m_source.width = static_cast<std::uint32_t>(width);
  m_source.height = static_cast<std::uint32_t>(height);
  m_source.pixelFormat = kItemScreenBits == 32 ? 0 : 1;
  m_reader->SetOutputScale(0, m_source.pixelFormat, 0);
  int kind = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
  if (m_reader->GetAudioFormat(kind, rate, layer, bitRate, channels) != S_OK || rate <= 0) {
    // A file without usable audio gets 44100 Hz stereo as its nominal format, which the stream
    // classification below also sees; m_hasAudio is what tells the two cases apart.
    m_source.audioRate = 44100;
    m_source.channels = 2;
    m_hasAudio = false;
    kind = 0;
  } else {
    m_source.audioRate = rate;
    m_source.channels = channels;
    m_hasAudio = true;
  }
  m_source.bits = 16;
  double fps = 0;
  m_reader->GetFrameRate(fps);
  m_source.frameRate = fps;
  const double rateForBlock = fps > 0 ? fps : 25.0;
  // Counts 16-bit values of stereo sound for one frame: 48000 Hz at 25 frames gives 2 * 1920 =
  // 3840. At 30000/1001 frames the quotient 1601.6 is cut to 1601, giving 3202, while some frames
  // need 1602 pairs; the 2 extra values in the layout below make room for that pair.
  m_audioBlock = 2 * static_cast<int>((m_hasAudio ? m_source.audioRate : 44100) / rateForBlock);
  if (m_hasAudio) m_reader->SetAudioLayout(m_audioBlock + 2, 4);
  m_reader->DecodeFirstIFrame();
  m_reader->GetAspectRatioCode(&m_aspectCode);
  int flag = 0;
  m_reader->IsMpeg2(flag);
  int tv = 0;
  m_reader->GetVideoFormat(tv);
  m_source.streamChannels = kind;
  m_source.streamClass = ClassifyMpegStream(flag != 0, m_source.audioRate, width, height, tv);
  m_source.tvSystem = tv;
  // An item made for playback without a thumbnail pass knows its length
  // from the reader.
  if (m_info.m_length == 0) m_info.m_length = m_reader->DurationMs();
  // A clip without a duration runs for the whole file, so the length has to be filled in first.
  if (m_info.m_duration == 0) m_info.m_duration = m_info.m_length;
  m_opened = true;
  return true;
}

// Takes the difference of two running totals, so rounding does not add up over time. At 48000 Hz
// and 30000/1001 frames, the first five frames get 1601, 1602, 1601, 1602 and 1602 pairs, exactly
// 8008 together. The result is twice that, in 16-bit values. The small addition keeps a total that
// should be whole from falling to the number below.
int CMpegItem::AudioUnitsOfFrame(std::int64_t frame) const {
  const double fps = m_source.frameRate > 0 ? m_source.frameRate : 25.0;
  const double rate = m_hasAudio ? m_source.audioRate : 44100;
  const auto at = [&](std::int64_t n) { return static_cast<std::int64_t>(std::floor(n * rate / fps + 1e-9)); };
  return static_cast<int>(2 * (at(frame + 1) - at(frame)));
}

// Sets the clip back to the whole file when it has no duration, ends past the file, or has its
// thumbnail at or past the end. The fourth condition catches a clip that covered the whole file
// before: if the old length and the duration are both 10000 and the file now has 12000, the
// duration becomes 12000.
void CMpegItem::ResetClipIfNeeded(int lengthMs, bool fourthCondition, int previousLength) {
  const bool reset = m_info.m_duration == 0 || lengthMs < m_info.m_duration + m_info.m_start ||
                     m_info.m_start + m_info.m_thumbnailOffset >= lengthMs ||
                     (fourthCondition && previousLength == m_info.m_duration);
  if (reset) {
    m_info.m_start = 0;
    m_info.m_thumbnailOffset = 0;
    m_info.m_duration = lengthMs;
  }
}

int CMpegItem::MakeThumbnail(int width, int height, int /*readExtra*/, int minWidth, int minHeight,
                             int /*minDurationSeconds*/) {
  m_thumbnail.reset();
  CWin32FileStream stream(m_info.m_path, 0);
  if (stream.GetHandle() < 0) return 0;
  m_info.ReadFileTimes(stream);
  // Sets the stream back to its start before the thumbnail reader takes it over.
  stream.Seek(0, 0);
  CMpegThumbnailReader reader;
  if (!reader.Open(m_info.m_path.c_str(), 0, &stream)) return 0;
  int w = width > 0 ? width : 1;
  int h = height > 0 ? height : 1;
  reader.ChooseScale(w, h, false);
  // The record holds the size the picture is shown at (its display aspect
  // applied), as the views and the import minimums take it.
  int shownWidth = 0, shownHeight = 0;
  reader.GetDisplaySize(shownWidth, shownHeight);
  m_info.m_width = static_cast<std::uint16_t>(std::clamp(shownWidth, 0, 0xFFFF));
  m_info.m_height = static_cast<std::uint16_t>(std::clamp(shownHeight, 0, 0xFFFF));
  if (shownWidth >= minWidth && shownHeight >= minHeight) {
    // Saved before the new length overwrites it, because ResetClipIfNeeded compares the clip with
    // the old one.
    const int previousLength = m_info.m_length;
    m_info.m_length = reader.GetDurationMs();
    ResetClipIfNeeded(m_info.m_length, true, previousLength);
    if (m_info.m_length != 0 && width > 0 && height > 0) {
      auto image = std::make_unique<CImageBuffer>(w, h, kItemScreenBits);
      bool ok = false;
      const int at = m_info.m_start + m_info.m_thumbnailOffset;
      if (at != 0) {
        CMpegFrameReader frames;
        int fw = width, fh = height;
        // The thumbnail reader does not seek here, so a later picture needs the frame reader. Its
        // decode size must equal w and h, as the image is already allocated at that size and
        // ShownPicture takes its proportions from the other reader. The comma expression ignores
        // the result of ChooseScale and goes on to the size test.
        ok = frames.Open(m_info.m_path.c_str(), 0, nullptr) && (frames.ChooseScale(fw, fh, false), true) &&
             fw == w && fh == h && frames.SetPositionMs(at) && frames.Decode(*image);
      } else {
        ok = reader.Decode(*image);
      }
      if (ok) m_thumbnail = ShownPicture(std::move(image), reader, width, height);
    }
    int kind = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
    if (reader.GetStreamInfo(kind, rate, layer, bitRate, channels) == S_OK) {
      m_info.m_sampleRate = rate;
      m_info.m_channels = channels;
      m_info.m_bitsPerSample = 16;
      m_info.m_audioFormat = static_cast<std::uint8_t>(kind);
    }
    double fps = 0;
    reader.GetFrameRate(fps);
    // Stored in thousandths of a frame per second, so 25 becomes 25000.
    m_info.m_frameRate = static_cast<std::int32_t>(fps * 1000);
  }
  // The information may be filled in although the result is 0: a box without width or height makes
  // no picture, and the shown size is recorded even when it is below the minimums.
  return m_thumbnail ? 1 : 0;
}

// Makes a new picture and leaves the item unchanged. At time 0 the thumbnail reader decodes at a
// scale chosen for the box. At a later time the frame reader decodes at a scale chosen from its
// full size, and ShownPicture does the fitting. A depth other than 24 gives 32 bits.
std::unique_ptr<CBaseImage> CMpegItem::GetImage(int width, int height, int bitsPerPixel, CDDrawDisplay*) {
  if (width <= 0 || height <= 0) return nullptr;
  CMpegThumbnailReader reader;
  if (!reader.Open(m_info.m_path.c_str(), 0, nullptr)) return nullptr;
  const int bits = bitsPerPixel == 24 ? 24 : 32;
  const int at = m_info.m_start + m_info.m_thumbnailOffset;
  if (at == 0) {
    int w = width, h = height;
    reader.ChooseScale(w, h, false);
    auto image = std::make_unique<CImageBuffer>(w, h, bits);
    if (!reader.Decode(*image)) return nullptr;
    return ShownPicture(std::move(image), reader, width, height);
  }
  CMpegFrameReader frames;
  if (!frames.Open(m_info.m_path.c_str(), 0, nullptr)) return nullptr;
  int w = frames.GetWidth(), h = frames.GetHeight();
  frames.ChooseScale(w, h, true);
  auto full = std::make_unique<CImageBuffer>(w, h, bits);
  if (!frames.SetPositionMs(at) || !frames.Decode(*full)) return nullptr;
  return ShownPicture(std::move(full), frames, width, height);
}

bool CMpegItem::SetClip(int startMs, int durationMs) {
  m_info.m_start = startMs;
  m_info.m_duration = durationMs;
  return true;
}

bool CMpegItem::GetClip(int* startMs, int* durationMs) {
  if (startMs) *startMs = m_info.m_start;
  if (durationMs) *durationMs = m_info.m_duration;
  return true;
}

// Whole milliseconds, cut off: 40 for 25 frames per second and 33 for 29.97. A rate below 1, as
// before the reader is open, counts as 25.
int CMpegItem::GetFrameInterval() {
  const double fps = m_source.frameRate < 1 ? 25.0 : m_source.frameRate;
  return static_cast<int>(1000.0 / fps);
}

// Moves playback to `ms`, counted from the start of the clip, and restarts the counters of the
// rate conversion. It tries an exact seek by frame number first and falls back to a seek by time.
bool CMpegItem::SeekTo(int ms) {
  if (!m_opened || !m_reader || ms < 0 || ms >= m_info.m_length) return false;
  if (!m_surfaceMode && !m_frame)
    m_frame = std::make_unique<CImageBuffer>(static_cast<int>(m_source.width), static_cast<int>(m_source.height),
                                             kItemScreenBits);
  const double outRate = m_requested.frameRate < 1 ? 25.0 : m_requested.frameRate;
  const unsigned interval = static_cast<unsigned>(1000.0 / outRate);
  // The unsigned type makes a forward seek wrap to a huge distance, so a small step back alone can
  // fall in the range tested below.
  const unsigned distance = static_cast<unsigned>(m_playPosition - ms);
  // The reader's rate is the stream's in 1/1024 steps; the NTSC rates are
  // taken exactly (29.97 as 30000 / 1001), so that frame 60 begins at
  // 2002 ms and not a little later.
  double fps = m_source.frameRate > 0 ? m_source.frameRate : 25.0;
  for (const double nominal : {24.0, 30.0, 60.0}) {
    if (std::fabs(fps - nominal * 1000.0 / 1001.0) < 0.005) fps = nominal * 1000.0 / 1001.0;
  }
  // The clip's picture at the time: the last one begun at or before it.
  const double fileSeconds = (m_info.m_start + ms) / 1000.0;
  const std::int64_t frame = static_cast<std::int64_t>(std::floor(fileSeconds * fps + 1e-6));
  // Opening a clip seeks it, and the timeline then seeks it to the same
  // time: the reader already stands there.
  if (m_positioned && ms == m_playPosition) return true;
  m_positioned = false;
  m_seekPhase = 0;
  // A step back of more than one and at most two output intervals leaves the reader where it is.
  // At 25 frames per second, going from 1000 to 940 gives 60, which lies between 40 and 80, so
  // only the counters and the position change.
  if (!(distance > interval && distance <= 2 * interval)) {
    // Frame-exact: the next picture decoded is the one at the time, and the
    // frame-rate conversion counts from the time that picture began.
    if (frame <= INT_MAX && m_reader->SeekToFrame(static_cast<int>(frame)) == S_OK) {
      m_positioned = true;
      // The time already gone in the picture at the seek point. At 25 frames per second, 1.030 s
      // lies in frame 25, which began at 1.000 s, so the phase is 0.030 s.
      m_seekPhase = std::clamp(fileSeconds - static_cast<double>(frame) / fps, 0.0, 1.0 / fps);
    } else {
      // A stream whose time codes do not number its pictures: the reader's
      // seek by time, which lands near the time.
      const int size = std::abs(m_playPosition - ms);
      if (m_reader->SeekTo(m_info.m_start + ms, size > 1000) != S_OK) return false;
      if (!m_surfaceMode) {
        // The picture decoded after the seek goes to m_frame and its sound to this scratch buffer,
        // which is dropped. The size allows the one extra stereo pair of the audio layout.
        std::vector<std::int16_t> pcm(static_cast<std::size_t>(std::max(m_audioBlock + 2, 1)));
        int decoded = 0, end = 0;
        m_reader->DecodeAudioVideo(&decoded, m_frame.get(), m_hasAudio ? pcm.data() : nullptr,
                                   m_hasAudio ? CMpegFileReader::kAudioAndVideo : CMpegFileReader::kVideoOnly, &end);
      }
    }
  }
  m_outputFrames = 0;
  m_sourceFrames = 0;
  // DecodePicture adds m_sourceFrames to this base to size each audio block, so it must be the
  // file's frame number: exact after a frame seek, otherwise the nearest one.
  m_audioFrameBase = m_positioned ? frame : static_cast<std::int64_t>(std::llround(fileSeconds * fps));
  m_playPosition = ms;
  return true;
}

// Stores the wanted format, opens the reader and, for pass-through, finds the part of the file to
// copy. outStart and outLength are written in pass-through mode alone.
int CMpegItem::SetOutputFormat(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
                               int* outLength) {
  if (format == nullptr) return 0;
  m_requested = *format;
  m_surfaceMode = format->pixelFormat == 4;
  if (!OpenReader()) return 0;
  const bool differs = format->width != m_source.width || format->height != m_source.height ||
                       std::fabs(format->frameRate - m_source.frameRate) > 0.1 ||
                       format->pixelFormat != m_source.pixelFormat || format->sourceKind != m_source.sourceKind ||
                       format->streamClass != m_source.streamClass || format->tvSystem != m_source.tvSystem ||
                       format->channels != m_source.channels || format->audioRate != m_source.audioRate ||
                       format->bits != m_source.bits || format->streamChannels != m_source.streamChannels;
  // Copying cannot convert, so the format must match the source. The playback fields are not
  // compared, which lets a record from GetOutputFormat be passed back unchanged.
  if (differs && mode == kModePassThrough) return 0;
  m_mode = mode;
  if (mode == kModePassThrough) {
    if (lengthMs == -1) lengthMs = m_reader->DurationMs();
    m_passThrough = std::make_unique<CMpegPassThroughReader>();
    if (m_passThrough->Open(m_info.m_path, m_source.frameRate, m_reader->DurationMs(), m_hasAudio, 0x200000) != S_OK)
      return 0;
    int found = 0;
    std::int64_t position = 0;
    if (m_passThrough->FindGop(startMs, &found, &position, true) != S_OK) return 0;
    const double outRate = format->frameRate < 0.1 ? 25.0 : format->frameRate;
    int end = 0;
    // A range shorter than one output frame is not searched for its end; it takes the wanted
    // length from the start that was found. Otherwise the end found must lie after the start.
    if (lengthMs < 1000.0 / outRate) {
      end = found + lengthMs;
    } else {
      std::int64_t endPosition = 0;
      if (m_passThrough->FindGop(startMs + lengthMs, &end, &endPosition, false) != S_OK || end <= found) return 0;
    }
    m_passStart = found;
    m_passPosition = position;
    // The range follows the positions found, not the times asked for: with a start found at 960
    // and an end at 4800, the caller gets 960 and 3840.
    m_passLength = end - found;
    if (outStart) *outStart = found;
    if (outLength) *outLength = end - found;
  }
  // The work frame has the source size, as scaling to the output happens on delivery. In surface
  // mode pictures are decoded straight into the caller's image, so none is needed.
  if (!m_surfaceMode)
    m_frame = std::make_unique<CImageBuffer>(static_cast<int>(m_source.width), static_cast<int>(m_source.height),
                                             kItemScreenBits);
  return 1;
}

int CMpegItem::GetOutputFormat(COutputPreset* format) {
  if (format == nullptr || !OpenReader()) return 0;
  *format = m_source;
  format->playbackChannels = 2;
  format->playbackBits = m_source.bits;
  return 1;
}

int CMpegItem::Prepare(int mode, int startMs, int conversionMode, int /*value*/) {
  // The reader must already be open, which SetOutputFormat or GetOutputFormat sees to; Prepare
  // does not open it.
  if (!m_opened || (mode != 0 && mode != 2 && mode != m_mode)) return 0;
  if (mode == kModePassThrough) {
    if (!m_passThrough) return 0;
    const int length = m_reader->DurationMs() - m_passStart;
    if (length <= 0) return 0;
    // Copies no further than the end of the file. The range was fixed in SetOutputFormat, so
    // startMs has no effect in this mode.
    if (m_passThrough->SetRange(m_passStart, m_passPosition, std::min(m_passLength, length)) != S_OK) return 0;
    m_state = 2;
    m_playPosition = 0;
    return 1;
  }
  // RenderVideo divides by this rate, so it must be above 0 before the first frame.
  if (m_requested.frameRate <= 0) m_requested.frameRate = 25;
  m_conversionMode = conversionMode;
  // Zero switches off the repeating and skipping of frames in RenderVideo; conversion mode 1 turns
  // it on.
  m_rateDifference = conversionMode == 1 ? m_requested.frameRate - m_source.frameRate : 0;
  m_state = 1;
  m_ended = false;
  m_playPosition = -1000000;  // any seek is a real one after Prepare
  if (!SeekTo(startMs)) return 0;
  return 1;
}

// Draws the decoded frame into the target at its display shape. With an effect or a title, the
// shaped picture goes to a temporary image first, the effect renders from there into the target,
// and the title is drawn last so that it lies on top. Both get the play position from before this
// frame advances it.
void CMpegItem::DeliverFrame(CBaseImage& frame, CBaseImage& target) {
  auto aspect = [&](CBaseImage& to) {
    // The frame is shown at 4:3 whatever its pixels: a square-pixel
    // picture (code 1) keeps the shape of its pixel size in it.
    constexpr int x = kClipFrameAspectX, y = kClipFrameAspectY;
    switch (m_aspectCode) {
      case 3: BlitImageViewport(to, x, y, frame, 16, 9); break;
      case 4: BlitImageViewport(to, x, y, frame, 221, 100); break;
      case 1: BlitImageViewport(to, x, y, frame, frame.GetWidth(), frame.GetHeight()); break;
      default: BlitImage(to, nullptr, frame, nullptr); break;
    }
  };
  if (!m_effect && !m_title) {
    if (&frame != &target) aspect(target);
    return;
  }
  CImageBuffer temporary(target.GetWidth(), target.GetHeight(), target.GetBitsPerPixel());
  aspect(temporary);
  if (m_effect) m_effect->Apply(temporary, target, m_playPosition);
  else BlitImage(target, nullptr, temporary, nullptr);
  if (m_title) m_title->DrawOnFrame(target, target, m_playPosition);
}

// The buffer stays the caller's and is not copied, so it must outlive the RenderVideo calls that
// fill it in pass-through.
void CMpegItem::SetPassThroughBuffers(std::uint8_t* video, int videoCapacity) {
  m_passVideo = video;
  m_passVideoCapacity = videoCapacity;
}

// Delivers one step of playback. In pass-through, frameProduced receives the number of video
// bytes, and audioBytes brings in the buffer size and takes back the bytes read. In normal
// playback, frameProduced is 1 or 0 and audioBytes is output alone. The result is 1 for a normal
// step, 2 when the sound has just ended, 0 when not prepared or when a copy returns S_FALSE, and
// -1 for a failure.
int CMpegItem::RenderVideo(CBaseImage* image, int* frameProduced, BYTE* audio, int* audioBytes, int* position,
                           int* interval) {
  if (!m_opened) return 0;
  if (m_state == 2) {
    int videoBytes = 0, got = 0;
    const int audioCapacity = audioBytes && *audioBytes > 0 ? *audioBytes : 0;
    const HRESULT hr = m_passThrough->ReadPicture(m_passVideo, m_passVideoCapacity, audio, audioCapacity,
                                                  &videoBytes, &got);
    if (frameProduced) *frameProduced = hr == S_OK ? videoBytes : 0;
    if (audioBytes) *audioBytes = hr == S_OK ? got : 0;
    if (hr != S_OK) return hr == S_FALSE ? 0 : -1;
    if (videoBytes > 0) m_playPosition += static_cast<int>(1000.0 / m_source.frameRate);
    if (position) *position = m_playPosition;
    if (interval) *interval = GetFrameInterval();
    return 1;
  }
  if (m_state != 1) return 0;
  CBaseImage* target = m_surfaceMode ? image : m_frame.get();
  if (target == nullptr) return 0;
  const double outRate = m_requested.frameRate;
  const double srcRate = m_source.frameRate > 0 ? m_source.frameRate : 25.0;
  bool decode = true;
  bool report = true;
  // Decoding moves the reader on, so a later seek to the same time must be a real one.
  m_positioned = false;
  if (std::fabs(m_rateDifference) >= 0.01) {
    // Each output frame shows the source frame begun last at its time (from
    // the time the first source frame after the seek began).
    const double now = m_seekPhase + m_outputFrames / outRate;
    // A slower source: its next frame once its time has come; until then
    // the last one again.
    if (m_rateDifference > 0 && m_sourceFrames > 0 && m_sourceFrames / srcRate > now + 1e-6) decode = false;
    // A faster source: a frame over before the output frame's time is
    // decoded and passed over.
    if (m_rateDifference < 0 && (m_sourceFrames + 1) / srcRate <= now + 1e-6) report = false;
  }
  int result = 1;
  if (audioBytes) *audioBytes = 0;
  if (decode) {
    const bool wantAudio = audio != nullptr && m_hasAudio;
    bool end = false;
    const HRESULT hr = DecodePicture(*target, audio, wantAudio, &end);
    // A failed decode with the file gone, such as on a removed disc, blackens the pictures and
    // ends playback with -1. With the file still there it is handled further down.
    if (hr != S_OK && !FileExists(m_info.m_path)) {
      FillBlack(*target);
      if (image && image != target) FillBlack(*image);
      m_playPosition = m_info.m_duration;
      return -1;
    }
    ++m_sourceFrames;
    if (wantAudio) {
      if (end) {
        // Turns sound off for the following frames as well, so 2 is returned once; opening the
        // reader again after Close or ResetReader restores it.
        m_hasAudio = false;
        result = 2;
      } else if (audioBytes) {
        *audioBytes = m_frameAudioBytes;
      }
    }
    // The result does not show this failure; the caller sees the end from the position, which
    // reaches the clip's duration and then gains one more interval if the frame is reported.
    if (hr != S_OK) m_playPosition = m_info.m_duration;
  }
  if (report) {
    if (image && image != target) DeliverFrame(*target, *image);
    ++m_outputFrames;
  }
  if (frameProduced) *frameProduced = report ? 1 : 0;
  // Conversion modes 0 and 3 advance the position by the source's frame time, the others by the
  // output's.
  const bool outputClock = m_conversionMode != 0 && m_conversionMode != 3;
  if (report) m_playPosition += static_cast<int>(1000.0 / (outputClock ? outRate : srcRate));
  if (position) *position = m_playPosition;
  if (interval) *interval = GetFrameInterval();
  return result;
}

HRESULT CMpegItem::DecodePicture(CBaseImage& target, BYTE* audio, bool wantAudio, bool* audioEnded) {
  if (!m_reader) return E_FAIL;
  if (wantAudio) {
    // Asks for the exact sound of this source frame, so it must run before RenderVideo counts the
    // frame. At 48000 Hz and 25 frames per second that is 3840 values, or 7680 bytes. If the
    // reader refuses the size, the fixed block size is reported instead.
    const int units = AudioUnitsOfFrame(m_audioFrameBase + m_sourceFrames);
    m_frameAudioBytes = m_reader->SetAudioBlock(units) == S_OK ? units * 2 : m_audioBlock * 2;
  }
  int decoded = 0, end = 0;
  const HRESULT hr = m_reader->DecodeAudioVideo(&decoded, &target, wantAudio ? reinterpret_cast<std::int16_t*>(audio)
                                                                               : nullptr,
                                                wantAudio ? CMpegFileReader::kAudioAndVideo
                                                          : CMpegFileReader::kVideoOnly,
                                                &end);
  if (audioEnded) *audioEnded = end != 0;
  return hr;
}

// Drops the readers and the work frame but, unlike Close, does not end the effect or release the
// title's cache. The format has to be set again before playback goes on.
void CMpegItem::ResetReader() {
  m_reader.reset();
  m_passThrough.reset();
  m_frame.reset();
  m_opened = false;
  m_positioned = false;
  m_state = 0;
}

int CMpegItem::Close() {
  m_reader.reset();
  m_passThrough.reset();
  m_frame.reset();
  if (m_effect) m_effect->End();
  if (m_title) m_title->ReleaseCache();
  m_opened = false;
  m_positioned = false;
  m_state = 0;
  return 1;
}

// Uses readers of its own, so playback keeps its place. With `full` set, the picture at the clip's
// thumbnail time is stretched over the whole image. Otherwise the thumbnail reader's picture is
// copied unscaled to the top left corner, and `rect` tells how much of the image it covers.
int CMpegItem::GrabFrame(CBaseImage* image, RECT* rect, int full) {
  if (image == nullptr) return 0;
  if (full) {
    CMpegFrameReader frames;
    if (!frames.Open(m_info.m_path.c_str(), 0, nullptr)) return 0;
    int w = frames.GetWidth(), h = frames.GetHeight();
    frames.ChooseScale(w, h, true);
    CImageBuffer source(w, h, image->GetBitsPerPixel() == 24 ? 24 : 32);
    const int at = m_info.m_start + m_info.m_thumbnailOffset;
    if (!frames.SetPositionMs(at) || !frames.Decode(source)) return 0;
    BlitImage(*image, nullptr, source, nullptr);
    if (rect) *rect = RECT{0, 0, image->GetWidth(), image->GetHeight()};
    return 1;
  }
  CMpegThumbnailReader reader;
  if (!reader.Open(m_info.m_path.c_str(), 0, nullptr)) return 0;
  int w = image->GetWidth(), h = image->GetHeight();
  reader.ChooseScale(w, h, true);
  CImageBuffer picture(w, h, image->GetBitsPerPixel() == 24 ? 24 : 32);
  if (!reader.Decode(picture)) return 0;
  // The same rectangle serves as source and target, so it is held within both images and nothing
  // is scaled.
  const RECT area{0, 0, std::min(w, image->GetWidth()), std::min(h, image->GetHeight())};
  BlitImage(*image, &area, picture, &area);
  if (rect) *rect = area;
  return 1;
}

// The size in pixels as stored in the stream; the shape it is shown at comes from GetAspect.
int CMpegItem::GetFrameSize(int* width, int* height) {
  if (width) *width = static_cast<int>(m_source.width);
  if (height) *height = static_cast<int>(m_source.height);
  return 1;
}

CBaseImage* CMpegItem::GetCurrentFrame() { return m_frame.get(); }

// Decodes nothing: it stretches the last picture in the work frame into the image. After Close
// there is no work frame and the result is -1.
int CMpegItem::RenderNextFrame(int /*value*/, CBaseImage* image) {
  if (image == nullptr) return -1;
  CBaseImage* frame = GetCurrentFrame();
  if (frame == nullptr) return -1;
  StretchImageInto(*image, *frame, false, -1);
  return 1;
}

int CMpegItem::GetAspect(int* x, int* y) {
  if (x == nullptr || y == nullptr) return -2;
  switch (m_aspectCode) {
    case 1: *x = static_cast<int>(m_source.width); *y = static_cast<int>(m_source.height); break;
    case 2: *x = 4; *y = 3; break;
    case 3: *x = 16; *y = 9; break;
    case 4: *x = 221; *y = 100; break;
    // An unknown code gives 0 and 0 with a result of 1, so callers must check the values before
    // dividing by them.
    default: *x = 0; *y = 0; break;
  }
  return 1;
}

// Takes the picture at the start of the clip, without the thumbnail offset, in a 96 x 96 box. A
// failed open, seek or decode keeps the old thumbnail, but a failure in the final shaping leaves
// none.
bool CMpegItem::MakeFrameThumbnail() {
  CMpegFrameReader frames;
  if (!frames.Open(m_info.m_path.c_str(), 0, nullptr)) return false;
  int w = 96, h = 96;
  frames.ChooseScale(w, h, false);
  auto image = std::make_unique<CImageBuffer>(w, h, kItemScreenBits);
  if (!frames.SetPositionMs(m_info.m_start) || !frames.Decode(*image)) return false;
  m_thumbnail = ShownPicture(std::move(image), frames, 96, 96);
  return m_thumbnail != nullptr;
}
