/*
 * Makes thumbnails, stills and playback pictures with sound for video files, in two subclasses of
 * the MPEG item. CVideoItem leaves .mpg, .mpeg, .dat and .vob files to the base class and reads
 * others through CHaldorVideoReader; CQuickTimeItem works through CQuickTimeReader. Thumbnail and
 * still methods open a reader of their own for the call and use the display size. Playback keeps
 * one reader in m_video or m_movie: OpenReader creates it and describes the stored format in
 * m_source, SeekTo sets the picture and sound counters, and DecodePicture then delivers one
 * picture and its sound per call.
 */
#include "library/items/video_item.h"

#include <cmath>
#include <cstring>

#include "imaging/core/pcm_samples.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_geometry.h"
#include "imaging/pixels/blit.h"
#include "library/items/video_readers.h"

namespace {

// Keeps only the size of the centred rectangle and drops its offset, because the callers make an
// image of exactly that size. 96 x 64 in a 48 x 48 box gives 48 x 32.
SIZE FitVideoShrink(int w, int h, int boxW, int boxH) {
  RECT rect{};
  FitSizeCentered(w, h, boxW, boxH, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Also serves as the check that the file can be opened: a handle below 0 returns false, and both
// MakeThumbnail methods then stop before creating a reader.
bool ReadFileTimes(CMediaFileInfo& info) {
  CWin32FileStream stream(info.m_path, 0);
  if (stream.GetHandle() < 0) return false;
  info.ReadFileTimes(stream);
  return true;
}

// MPEG program streams are read by the program's own MPEG reader (the
// MPEG item's behaviour); the framework reads the rest.
bool IsOwnMpeg(const std::string& path) {
  const std::string ext = LowerExtension(path);
  return ext == ".mpg" || ext == ".mpeg" || ext == ".dat" || ext == ".vob";
}

// The extensions OpenReader accepts for playback. The comparison is exact, so the caller has to
// pass lower case with the leading dot.
bool IsFrameworkVideo(const std::string& ext) {
  static const char* const kExtensions[] = {".mpg", ".mpeg", ".avi", ".wmv", ".asf", ".dat", ".vob", ".dvr-ms"};
  for (const char* e : kExtensions)
    if (ext == e) return true;
  return false;
}

}  // namespace

// Expects a lower-case extension with its dot. 257 is the answer for .avi and also for any
// extension not listed, so this never reports an error.
int VideoTypeCode(const std::string& ext) {
  if (ext == ".mpg" || ext == ".mpeg" || ext == ".dat" || ext == ".vob") return 256;
  if (ext == ".wmv") return 258;
  if (ext == ".asf") return 259;
  if (ext == ".dvr-ms") return 290;
  return 257;
}

// ---- CVideoItem ----

CVideoItem::CVideoItem(const std::string& path, int startMs, int durationMs) : CMpegItem(path) {
  // The path is read back from m_info, which the base constructor has set up by now.
  m_typeCode = VideoTypeCode(LowerExtension(m_info.m_path));
  m_info.m_start = startMs;
  m_info.m_duration = durationMs;
  // Provisional: OpenReader sets it again once it knows whether the file has a sound format.
  m_hasAudio = true;
}

// Close has to run here, since m_video no longer exists by the time the base destructor runs.
CVideoItem::~CVideoItem() { Close(); }

// Returns 1 only if a picture was made. The record in m_info is filled before the picture is
// decoded, so it can be complete even when the result is 0.
int CVideoItem::MakeThumbnail(int width, int height, int readExtra, int minWidth, int minHeight,
                              int minDurationSeconds) {
  if (IsOwnMpeg(m_info.m_path))
    return CMpegItem::MakeThumbnail(width, height, readExtra, minWidth, minHeight, minDurationSeconds);
  m_thumbnail.reset();
  // Checked after the MPEG branch, so this test applies only to files that go through the
  // framework reader.
  if (!IsDirectX9Available()) return 0;
  if (!ReadFileTimes(m_info)) return 0;
  CHaldorVideoReader reader;
  if (FAILED(reader.Open(m_info.m_path, false))) return 0;
  // Two sizes are needed: the stored one for the buffer the frame is decoded into, and the shown
  // one for the record, the minimums and the thumbnail.
  int w = 0, h = 0;
  reader.GetSize(&w, &h);
  // The record, the minimums and the thumbnail take the picture as it is
  // shown: its sample aspect applied.
  int shownWidth = 0, shownHeight = 0;
  reader.GetDisplaySize(&shownWidth, &shownHeight);
  // Tested before the size and length are recorded, so a file that is too small leaves those
  // fields as they were.
  if (shownWidth < minWidth || shownHeight < minHeight) return 0;
  m_info.m_width = static_cast<std::uint16_t>(shownWidth);
  m_info.m_height = static_cast<std::uint16_t>(shownHeight);
  // Kept because the next line overwrites the length and ResetClipIfNeeded takes the old and the
  // new one. The frame index is worked out after that call, from the clip as it then stands.
  const int previousLength = m_info.m_length;
  m_info.m_length = reader.GetDurationMs();
  ResetClipIfNeeded(m_info.m_length, true, previousLength);
  // Milliseconds to a frame number, rounded down to the picture showing at that moment: at 25 per
  // second, a start of 1,000 plus an offset of 500 gives 37.5, so frame 37.
  const int index = static_cast<int>(reader.GetFrameRate() * (m_info.m_start + m_info.m_thumbnailOffset) / 1000.0);
  const SIZE fitted = FitVideoShrink(shownWidth, shownHeight, width, height);
  WAVEFORMATEX audio{};
  // The first reader was opened without sound. A second one asks for it, so a sound track that
  // cannot be opened leaves the audio fields alone and does not cost the file its thumbnail.
  CHaldorVideoReader withAudio;
  if (SUCCEEDED(withAudio.Open(m_info.m_path, true)) && withAudio.GetAudioFormat(&audio)) {
    m_info.m_audioFormat = 3;
    m_info.m_sampleRate = static_cast<std::int32_t>(audio.nSamplesPerSec);
    m_info.m_channels = audio.nChannels;
    m_info.m_bitsPerSample = audio.wBitsPerSample;
  }
  m_info.m_frameRate = static_cast<std::int32_t>(reader.GetFrameRate() * 1000);
  if (width > 0 && height > 0 && fitted.cx > 0 && fitted.cy > 0) {
    auto thumbnail = std::make_unique<CImageBuffer>(fitted.cx, fitted.cy, kItemScreenBits);
    // The frame is decoded at its stored size and BlitImage stretches it to the fitted one. That
    // step corrects the shape: 720 x 576 stored and 1024 x 576 shown becomes 96 x 54 in a 96 x 96
    // box.
    CImageBuffer frame(w, h, kItemScreenBits);
    if (SUCCEEDED(reader.GetFrame(index, frame)) && BlitImage(*thumbnail, nullptr, frame, nullptr) != 0)
      m_thumbnail = std::move(thumbnail);
  }
  return m_thumbnail ? 1 : 0;
}

std::unique_ptr<CBaseImage> CVideoItem::GetImage(int width, int height, int bitsPerPixel, CDDrawDisplay* display) {
  if (IsOwnMpeg(m_info.m_path)) return CMpegItem::GetImage(width, height, bitsPerPixel, display);
  CHaldorVideoReader reader;
  if (FAILED(reader.Open(m_info.m_path, false))) return nullptr;
  int w = 0, h = 0;
  reader.GetDisplaySize(&w, &h);
  m_info.m_width = static_cast<std::uint16_t>(w);
  m_info.m_height = static_cast<std::uint16_t>(h);
  m_info.m_duration = m_info.m_length = reader.GetDurationMs();
  // An empty box gives a new image of at least 1 x 1, not null. Null is returned when the file
  // cannot be opened or the frame cannot be decoded.
  if (width < 1 || height < 1) return std::make_unique<CImageBuffer>(std::max(width, 1), std::max(height, 1), 32);
  // The picture at its display shape, fitted into the box.
  const SIZE fitted = FitVideoShrink(w, h, width, height);
  auto image = std::make_unique<CImageBuffer>(fitted.cx, fitted.cy, 32);
  const int index = static_cast<int>(reader.GetFrameRate() * (m_info.m_start + m_info.m_thumbnailOffset) / 1000.0);
  if (FAILED(reader.GetFrame(index, *image))) return nullptr;
  return image;
}

// Uses a fixed 96 x 96 box and the clip's start without the thumbnail offset. The old thumbnail is
// replaced only after the new picture has been decoded.
bool CVideoItem::MakeFrameThumbnail() {
  if (IsOwnMpeg(m_info.m_path)) return CMpegItem::MakeFrameThumbnail();
  CHaldorVideoReader reader;
  if (FAILED(reader.Open(m_info.m_path, false))) return false;
  // A rate below 0.1 is taken as 25, so the start still leads to a sensible frame: 2,000 ms gives
  // frame 50.
  const double rate = reader.GetFrameRate() < 0.1 ? 25.0 : reader.GetFrameRate();
  int w = 0, h = 0;
  reader.GetDisplaySize(&w, &h);
  const SIZE fitted = FitVideoShrink(w, h, 96, 96);
  auto image = std::make_unique<CImageBuffer>(fitted.cx, fitted.cy, kItemScreenBits);
  if (FAILED(reader.GetFrame(static_cast<int>(rate * m_info.m_start / 1000.0), *image))) return false;
  m_thumbnail = std::move(image);
  return true;
}

// Can be called repeatedly: once m_opened is set it returns at once and keeps m_source and the
// block sizes. GetOutputFormat relies on this to open the file on demand.
bool CVideoItem::OpenReader() {
  if (IsOwnMpeg(m_info.m_path)) return CMpegItem::OpenReader();
  if (m_opened) return true;
  if (!IsFrameworkVideo(LowerExtension(m_info.m_path))) return false;
  m_video = std::make_unique<CHaldorVideoReader>();
  if (FAILED(m_video->Open(m_info.m_path, true))) {
    // SeekTo and DecodePicture take a non-null m_video as an open reader, so a failed one must not
    // stay behind.
    m_video.reset();
    return false;
  }
  double fps = m_video->GetFrameRate();
  // The rate is a divisor for the block sizes below, so it must not be zero.
  if (fps < 0.01) fps = 15;
  int w = 0, h = 0;
  m_video->GetSize(&w, &h);
  m_source = COutputPreset{};
  m_source.width = static_cast<std::uint32_t>(w);
  m_source.height = static_cast<std::uint32_t>(h);
  m_source.frameRate = fps;
  m_source.pixelFormat = 0;
  m_source.sourceKind = 1;
  m_source.streamClass = 3;
  m_source.tvSystem = 0;
  m_source.streamChannels = 3;
  WAVEFORMATEX audio{};
  if (m_video->GetAudioFormat(&audio)) {
    m_source.channels = audio.nChannels;
    m_source.audioRate = static_cast<std::int32_t>(audio.nSamplesPerSec);
    m_source.bits = audio.wBitsPerSample;
    // The file's own samples of one frame; they go out as 16-bit stereo.
    const int samples = static_cast<int>(m_source.audioRate / fps);
    // Size of one frame's samples as the file stores them: 16-bit mono at 44,100 and 25 frames
    // gives 1,764 * 1 * 16 / 8 = 3,528 bytes, while the output block is 7,056. m_pcm gets twice
    // the input size because a frame can need one sample more than the rounded-down count: 44,100
    // / 29.97 is 1,471.47.
    m_pcmBlock = samples * m_source.channels * m_source.bits / 8;
    m_pcm.assign(static_cast<std::size_t>(2 * m_pcmBlock), 0);
    m_outBlock = 4 * samples;
    m_hasAudio = true;
  } else {
    // Without sound the format still describes 16-bit stereo at 44,100, so the block sizes are not
    // zero: 7,056 bytes at 25 frames per second.
    m_source.channels = 2;
    m_source.audioRate = 44100;
    m_source.bits = 16;
    m_pcmBlock = m_source.bits * m_source.channels / 8 * static_cast<int>(44100 / fps);
    m_outBlock = m_pcmBlock;
    m_hasAudio = false;
  }
  m_audioBlock = m_outBlock / 2;  // the block the element reports, in 16-bit units
  // Zero means not set yet. A length or clip duration that is already there is kept.
  if (m_info.m_length == 0) m_info.m_length = m_video->GetDurationMs();
  if (m_info.m_duration == 0) m_info.m_duration = m_info.m_length;
  m_opened = true;
  return true;
}

// The time counts from the start of the clip. Without a reader, or with a time below 0 or at or
// past m_length, it returns false and changes nothing: for 2,000 ms, 1,999 is the last value
// accepted.
bool CVideoItem::SeekTo(int ms) {
  if (IsOwnMpeg(m_info.m_path)) return CMpegItem::SeekTo(ms);
  if (!m_video || ms < 0 || ms >= m_info.m_length) return false;
  m_playPosition = ms;
  m_video->TimeToFrame(m_info.m_start + ms, &m_frameIndex);
  // The sound position counts sample frames from the start of the file: 1,000 ms at 44,100 is
  // 44,100. The product needs 64 bits, since 60,000 ms times 44,100 already exceeds a signed
  // 32-bit int.
  if (m_hasAudio) m_audioPosition = static_cast<std::int64_t>(m_info.m_start + ms) * m_source.audioRate / 1000;
  m_outputFrames = 0;
  m_sourceFrames = 0;
  m_seekPhase = 0;
  m_positioned = false;
  // DecodePicture adds m_sourceFrames to this base to find how many samples a picture gets, so the
  // pattern of longer and shorter blocks follows the frame's number in the file and not the point
  // of the seek.
  m_audioFrameBase = m_frameIndex;
  // Made at the stored size on the first seek and reused by later ones.
  if (!m_frame)
    m_frame = std::make_unique<CImageBuffer>(static_cast<int>(m_source.width), static_cast<int>(m_source.height),
                                             kItemScreenBits);
  return true;
}

// Delivers the picture at m_frameIndex and, if wanted, its sound. When the picture fails, neither
// the frame index nor the sound position moves. The end of the sound is not reported through
// audioEnded: missing samples are filled in instead.
HRESULT CVideoItem::DecodePicture(CBaseImage& target, BYTE* audio, bool wantAudio, bool* audioEnded) {
  if (IsOwnMpeg(m_info.m_path)) return CMpegItem::DecodePicture(target, audio, wantAudio, audioEnded);
  if (audioEnded) *audioEnded = false;
  if (!m_video) return E_FAIL;
  const HRESULT hr = m_video->GetFrame(m_frameIndex, target);
  if (FAILED(hr)) return hr;
  ++m_frameIndex;
  if (wantAudio && audio != nullptr) {
    int got = 0;
    // This frame's samples (the count alternates when rate / fps is not
    // whole). A failed read plays as silence; mono and 8-bit samples go out
    // as 16-bit stereo.
    const int samples = AudioUnitsOfFrame(m_audioFrameBase + m_sourceFrames) / 2;
    // At least 1, because it is used as a divisor below.
    const int frameBytesIn = std::max(1, m_source.channels * m_source.bits / 8);
    // Limited to the size of m_pcm, so the read and the clearing after it stay inside the buffer.
    const int block = std::min(samples * frameBytesIn, static_cast<int>(m_pcm.size()));
    // Clears whatever the read did not fill, or the previous frame's samples would be heard again:
    // with a block of 7,056 bytes and 4,000 read, the last 3,056 are zeroed. A negative count is
    // treated as nothing read.
    if (FAILED(m_video->ReadAudio(m_audioPosition, block, m_pcm.data(), &got)) || got < block)
      std::memset(m_pcm.data() + std::max(got, 0), 0, static_cast<std::size_t>(block - std::max(got, 0)));
    // Each input sample frame becomes 4 bytes of 16-bit stereo: 3,528 bytes of 16-bit mono are
    // 1,764 sample frames, so 7,056 bytes go out. The audio buffer passed in has to hold that
    // many.
    m_frameAudioBytes = 4 * (block / frameBytesIn);
    ConvertPcmSamples(m_pcm.data(), audio, block, m_source.channels, m_source.bits, nullptr, m_frameAudioBytes);
    const int frameBytes = std::max(1, m_source.channels * m_source.bits / 8);
    // Moves on by the sample frames actually read, not by the number asked for.
    m_audioPosition += got / frameBytes;
  }
  return S_OK;
}

int CVideoItem::SetOutputFormat(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
                                int* outLength) {
  // An MPEG program stream is the own reader's, which can copy it.
  if (mode == kModePassThrough && !IsOwnMpeg(m_info.m_path)) return 0;
  return CMpegItem::SetOutputFormat(mode, format, startMs, lengthMs, outStart, outLength);
}

int CVideoItem::GetOutputFormat(COutputPreset* format) {
  if (IsOwnMpeg(m_info.m_path)) return CMpegItem::GetOutputFormat(format);
  if (format == nullptr || !OpenReader()) return 0;
  *format = m_source;
  // Playback is 16-bit stereo whatever the file holds, because DecodePicture converts to it. The
  // channels and bits fields keep the file's own values, so a mono AVI reports 1 channel and 2
  // playback channels.
  format->playbackChannels = 2;
  format->playbackBits = 16;
  return 1;
}

int CVideoItem::GetFrameInterval() {
  if (IsOwnMpeg(m_info.m_path)) return CMpegItem::GetFrameInterval();
  // The fraction of the rate is dropped first: 29.97 becomes 29 and gives 34 ms. A rate below 1 is
  // taken as 25, which also avoids dividing by zero.
  const int rate = static_cast<int>(m_source.frameRate);
  return 1000 / (rate < 1 ? 25 : rate);
}

int CVideoItem::GetAspect(int* x, int* y) {
  if (IsOwnMpeg(m_info.m_path)) return CMpegItem::GetAspect(x, y);
  if (x) *x = 0;
  if (y) *y = 0;
  return 1;
}

// m_video belongs to this class, so it is released here before the base resets its own state.
void CVideoItem::ResetReader() {
  m_video.reset();
  CMpegItem::ResetReader();
}

int CVideoItem::Close() {
  m_video.reset();
  return CMpegItem::Close();
}

// ---- CQuickTimeItem ----

CQuickTimeItem::CQuickTimeItem(const std::string& path, int startMs, int durationMs) : CMpegItem(path) {
  // Any extension other than .mov gets 289, not only .qt.
  m_typeCode = LowerExtension(m_info.m_path) == ".mov" ? 288 : 289;
  m_info.m_start = startMs;
  m_info.m_duration = durationMs;
  m_hasAudio = true;
  // Holds only until OpenReader, which replaces the whole of m_source and sets its own value.
  m_source.streamClass = 5;
}

CQuickTimeItem::~CQuickTimeItem() { Close(); }

int CQuickTimeItem::MakeThumbnail(int width, int height, int /*readExtra*/, int minWidth, int minHeight,
                                  int /*minDurationSeconds*/) {
  m_thumbnail.reset();
  if (!ReadFileTimes(m_info)) return 0;
  CQuickTimeReader reader;
  if (FAILED(reader.Open(m_info.m_path, 0))) return 0;
  // The record, the minimums and the thumbnail take the picture as it is
  // shown: its sample aspect applied.
  int mw = 0, mh = 0;
  reader.GetDisplaySize(&mw, &mh);
  // Unlike in CVideoItem, the size is recorded before the minimums are tested, so a movie that is
  // too small still leaves its size in the record.
  m_info.m_width = static_cast<std::uint16_t>(mw);
  m_info.m_height = static_cast<std::uint16_t>(mh);
  if (mw < minWidth || mh < minHeight) return 0;
  const int previousLength = m_info.m_length;
  m_info.m_length = reader.GetLength();
  ResetClipIfNeeded(m_info.m_length, false, previousLength);
  if (width > 0 && height > 0) {
    // The picture at its display shape, fitted into the box.
    const SIZE shown = FitVideoShrink(mw, mh, width, height);
    auto thumbnail = std::make_unique<CImageBuffer>(shown.cx, shown.cy, kItemScreenBits);
    const int at = m_info.m_start + m_info.m_thumbnailOffset;
    const bool positioned = m_info.m_start == 0 || SUCCEEDED(reader.SetPosition(at));
    if (positioned && SUCCEEDED(reader.GetFrame(*thumbnail))) m_thumbnail = std::move(thumbnail);
  }
  WAVEFORMATEX sound{};
  if (reader.GetAudioFormat(&sound)) {
    m_info.m_audioFormat = 3;
    m_info.m_channels = sound.nChannels;
    m_info.m_sampleRate = static_cast<std::int32_t>(sound.nSamplesPerSec);
    m_info.m_bitsPerSample = sound.wBitsPerSample;
  }
  // Frames per second in thousandths, from the frame count and a length in milliseconds: 50 *
  // 1,000,000 / 2,000 = 25000. The product needs 64 bits, since 3,000 frames already overflow 32.
  // A length of 0 would divide by zero, so the old rate stays.
  if (m_info.m_length > 0)
    m_info.m_frameRate =
        static_cast<std::int32_t>(static_cast<std::int64_t>(std::max(1, reader.GetFrameCount())) * 1000000 / m_info.m_length);
  return m_thumbnail ? 1 : 0;
}

std::unique_ptr<CBaseImage> CQuickTimeItem::GetImage(int width, int height, int bitsPerPixel, CDDrawDisplay*) {
  // An empty box gives null here, where CVideoItem::GetImage returns a tiny image.
  if (width < 1 || height < 1) return nullptr;
  CQuickTimeReader reader;
  if (FAILED(reader.Open(m_info.m_path, 1))) return nullptr;
  const int at = m_info.m_start + m_info.m_thumbnailOffset;
  if (at != 0 && FAILED(reader.SetPosition(at))) return nullptr;
  int w = 0, h = 0;
  reader.GetDisplaySize(&w, &h);
  // The picture at its display shape, fitted into the box.
  const SIZE fitted = FitVideoShrink(w, h, width, height);
  // Only 24 is taken over from the caller; any other depth gives a 32-bit image.
  auto image = std::make_unique<CImageBuffer>(fitted.cx, fitted.cy, bitsPerPixel == 24 ? 24 : 32);
  if (FAILED(reader.GetFrame(*image))) return nullptr;
  return image;
}

bool CQuickTimeItem::MakeFrameThumbnail() {
  CQuickTimeReader reader;
  if (FAILED(reader.Open(m_info.m_path, 1))) return false;
  // The reader is moved only for a clip that starts later than 0, and a failed move gives up
  // without touching the existing thumbnail.
  if (m_info.m_start != 0 && FAILED(reader.SetPosition(m_info.m_start))) return false;
  int w = 0, h = 0;
  reader.GetDisplaySize(&w, &h);
  const SIZE fitted = FitVideoShrink(w, h, 96, 96);
  auto image = std::make_unique<CImageBuffer>(fitted.cx, fitted.cy, kItemScreenBits);
  if (FAILED(reader.GetFrame(*image))) return false;
  m_thumbnail = std::move(image);
  return true;
}

bool CQuickTimeItem::OpenReader() {
  if (m_opened) return true;
  const std::string ext = LowerExtension(m_info.m_path);
  if (ext != ".mov" && ext != ".qt") return false;
  m_movie = std::make_unique<CQuickTimeReader>();
  if (FAILED(m_movie->Open(m_info.m_path, 0))) {
    // A reader that failed to open must not stay, because SeekTo and DecodePicture only check that
    // m_movie is not null.
    m_movie.reset();
    return false;
  }
  int w = 0, h = 0;
  m_movie->GetSize(&w, &h);
  // The average rate: 50 frames in 2,000 ms give 25. A movie of length 0 gets 0 here, which the
  // minimum of 5 below raises before anything is divided by it.
  double fps = m_movie->GetLength() > 0 ? m_movie->GetFrameCount() * 1000.0 / m_movie->GetLength() : 0.0;
  m_source = COutputPreset{};
  m_source.width = static_cast<std::uint32_t>(w);
  m_source.height = static_cast<std::uint32_t>(h);
  m_source.sourceKind = 2;
  m_source.streamClass = 3;
  m_source.tvSystem = 0;
  m_source.streamChannels = 3;
  WAVEFORMATEX sound{};
  const bool haveSound = m_movie->GetAudioFormat(&sound);
  m_source.channels = haveSound ? sound.nChannels : 2;
  m_source.audioRate = haveSound ? static_cast<std::int32_t>(sound.nSamplesPerSec) : 44100;
  m_source.bits = haveSound ? sound.wBitsPerSample : 16;
  if (fps < 5) fps = 5;
  m_source.frameRate = fps;
  // 4 bytes per sample frame, the size of 16-bit stereo: 22,050 / 25 = 882, so 3,528 bytes.
  m_pcmBlock = 4 * static_cast<int>(m_source.audioRate / fps);
  // Sound counts as present only if the reader also accepts the block size. Otherwise the block is
  // worked out again for 44,100, so it has a usable size without sound.
  m_hasAudio = haveSound && SUCCEEDED(m_movie->SetAudioBlock(m_pcmBlock));
  if (!m_hasAudio) m_pcmBlock = 4 * static_cast<int>(44100 / fps);
  m_audioBlock = m_pcmBlock / 2;
  if (m_info.m_length == 0) m_info.m_length = m_movie->GetLength();
  if (m_info.m_duration == 0) m_info.m_duration = m_info.m_length;
  m_opened = true;
  return true;
}

// Follows the same rules as CVideoItem::SeekTo, but the reader keeps the place in the movie
// itself, so there is no frame index or sound position to set.
bool CQuickTimeItem::SeekTo(int ms) {
  if (!m_movie || ms < 0 || ms >= m_info.m_length) return false;
  m_playPosition = ms;
  m_movie->SetPosition(m_info.m_start + ms);
  m_outputFrames = 0;
  m_sourceFrames = 0;
  m_seekPhase = 0;
  m_positioned = false;
  const double fps = m_source.frameRate > 0 ? m_source.frameRate : 25.0;
  // The nearest frame number, needed only to pick the sample count of each picture: 500 ms at 25
  // per second is 12.5 and rounds to 13.
  m_audioFrameBase = static_cast<std::int64_t>(std::llround((m_info.m_start + ms) * fps / 1000.0));
  if (!m_frame)
    m_frame = std::make_unique<CImageBuffer>(static_cast<int>(m_source.width), static_cast<int>(m_source.height),
                                             kItemScreenBits);
  return true;
}

HRESULT CQuickTimeItem::DecodePicture(CBaseImage& target, BYTE* audio, bool wantAudio, bool* audioEnded) {
  if (audioEnded) *audioEnded = false;
  if (!m_movie) return E_FAIL;
  // Takes the frame after the last one delivered, so calls have to follow each other in playing
  // order, and SeekTo is the way to move elsewhere.
  const HRESULT hr = m_movie->GetNextFrame(target);
  if (FAILED(hr)) return hr;
  if (wantAudio && audio != nullptr) {
    int got = 0;
    // This frame's samples (the count alternates when rate / fps is not
    // whole); a short read leaves the block silent.
    const int block = 4 * (AudioUnitsOfFrame(m_audioFrameBase + m_sourceFrames) / 2);
    // The block size is set anew for each picture because it can change by one sample frame. If
    // the reader refuses it, the size from OpenReader is reported. The sound goes straight into
    // the caller's buffer, with no conversion step here.
    m_frameAudioBytes = SUCCEEDED(m_movie->SetAudioBlock(block)) ? block : m_pcmBlock;
    m_movie->ReadAudio(audio, &got);
  }
  return S_OK;
}

int CQuickTimeItem::SetOutputFormat(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
                                    int* outLength) {
  // Pass-through is refused for any movie, with no exception by extension as in CVideoItem.
  if (mode == kModePassThrough) return 0;
  return CMpegItem::SetOutputFormat(mode, format, startMs, lengthMs, outStart, outLength);
}

int CQuickTimeItem::GetOutputFormat(COutputPreset* format) {
  // Opens the movie on demand, so this can be the first call on a new item. A null format returns
  // before the file is touched.
  if (format == nullptr || !OpenReader()) return 0;
  *format = m_source;
  format->playbackChannels = m_source.channels;
  format->playbackBits = m_source.bits;
  return 1;
}

int CQuickTimeItem::GetFrameInterval() {
  // OpenReader keeps the rate at 5 or more, so an open movie gives at most 200 ms.
  const int rate = static_cast<int>(m_source.frameRate);
  return 1000 / (rate < 1 ? 25 : rate);
}

int CQuickTimeItem::GetAspect(int* x, int* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  return 1;
}

void CQuickTimeItem::ResetReader() {
  m_movie.reset();
  CMpegItem::ResetReader();
}

int CQuickTimeItem::Close() {
  // Also called by the destructor. Resetting an empty pointer does nothing, so closing an item
  // twice is harmless for m_movie.
  m_movie.reset();
  return CMpegItem::Close();
}
