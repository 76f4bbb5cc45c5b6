/*
 * Plays a still picture as a timeline clip. Open stores the format and derives the frame interval,
 * Start and Seek make an unfilled cache image, and RenderFrame loads the file into that cache
 * once, then draws it into each frame through the clip's effect and title. A m_renderState below 1
 * means the cache still has to be loaded. m_elapsed is the time within the clip that effect and
 * title receive, and each rendered frame moves it on by m_frameInterval.
 */
#include "playback/engine/media_clip.h"

#include "imaging/codecs/picture_orientation.h"
#include "imaging/pixels/blit.h"

CMediaClip::CMediaClip(const std::string& path) : CImageItem(path) { kind = kKindMediaClip; }

CMediaClip::~CMediaClip() = default;

void CMediaClip::GetInfo(std::string* path, int* width, int* height, int* mediaId, std::int64_t* fileSize) {
  if (path) *path = m_info.m_path;
  if (width) *width = m_info.m_width;
  if (height) *height = m_info.m_height;
  if (mediaId) *mediaId = m_mediaId;
  if (fileSize) *fileSize = m_info.m_size;
}

void CMediaClip::MakeCachedImage(int width, int height) {
  m_cached = std::make_unique<CImageBuffer>(width, height, kItemScreenBits);
  // An image without pixel memory is dropped, so a null m_cached is the one sign of failure that
  // RenderFrame has to test.
  if (m_cached->GetBits() == nullptr) m_cached.reset();
  m_renderState = -1;
}

int CMediaClip::Open(int mode, const COutputPreset* format, int, int, int*, int*) {
  if (mode == 1 || format == nullptr) return 0;
  m_mode = 0;
  m_ownFormat = *format;
  m_outputFormat = *format;
  m_ownFormat.sourceKind = kClassStill;
  m_outputFormat.sourceKind = kClassStill;
  if (m_ownFormat.frameRate < 0.1) {
    m_ownFormat.frameRate = 25.0;
    m_outputFormat.frameRate = 25.0;
  }
  // The rate was raised above zero just before, so the division holds. The result is cut to whole
  // milliseconds: 29.97 frames a second give 33.
  m_frameInterval = static_cast<int>(1000.0 / m_ownFormat.frameRate);
  return 1;
}

int CMediaClip::GetOutputFormat(COutputPreset* format) {
  if (format == nullptr) return 0;
  *format = m_ownFormat;
  return 1;
}

int CMediaClip::Start(int mode, int, int playMode, int flag) {
  m_mode = mode;
  m_playMode = playMode;
  m_loadFlag = flag;
  m_cached.reset();
  if (m_ownFormat.width == 0 || m_ownFormat.height == 0) {
    m_ownFormat.width = 240;
    m_ownFormat.height = 320;
  }
  MakeCachedImage(static_cast<int>(m_ownFormat.width), static_cast<int>(m_ownFormat.height));
  m_elapsed = 0;
  return 1;
}

int CMediaClip::Seek(int ms) {
  // The clip's own time counts from its start: with start = 5000, Seek(7000) gives 2000.
  m_elapsed = ms - start;
  const int width = m_ownFormat.width ? static_cast<int>(m_ownFormat.width) : 240;
  const int height = m_ownFormat.height ? static_cast<int>(m_ownFormat.height) : 320;
  MakeCachedImage(width, height);
  return 1;
}

int CMediaClip::RenderFrame(CBaseImage* frame, int* produced, BYTE*, int, int* audioBytes, int*, int*,
                            int* unchanged, int*) {
  if (audioBytes) *audioBytes = 0;
  if (produced) *produced = 0;
  if (frame == nullptr) return 0;
  // A fixed clip gives a cleared frame without touching the cache, yet still reports its size and
  // advances the time.
  if (fixed) {
    frame->Clear();
  } else {
    // The cache follows the frame's size, so the plain copy below needs no scaling. The new size
    // also goes into m_ownFormat, which GetFrameSize reports.
    if (!m_cached || m_cached->GetWidth() != frame->GetWidth() || m_cached->GetHeight() != frame->GetHeight()) {
      MakeCachedImage(frame->GetWidth(), frame->GetHeight());
      m_ownFormat.width = static_cast<std::uint32_t>(frame->GetWidth());
      m_ownFormat.height = static_cast<std::uint32_t>(frame->GetHeight());
    }
    if (!m_cached) return 0;
    // Taken before the load sets m_renderState to 1, because the copy further down must still know
    // that the picture is new.
    bool redraw = m_renderState < 1;
    if (m_renderState < 1) {
      // Shown upright, as its thumbnails are.
      if (!LoadUprightImageFileScaled(m_info.m_path.c_str(), *m_cached, kClipFrameAspectX, kClipFrameAspectY, 0,
                                      m_playMode == 1)) m_cached->Clear();
      // Set after a failed load too, so an unreadable file gives a cleared picture and is not
      // tried again for every frame.
      m_renderState = 1;
    }
    IClipEffect* effect = GetEffect();
    IClipTitle* title = GetTitle();
    if (effect != nullptr || title != nullptr) {
      CImageBuffer temporary(frame->GetWidth(), frame->GetHeight(), frame->GetBitsPerPixel());
      CBaseImage* picture = m_cached.get();
      if (effect != nullptr) {
        // With a title to follow, the effect draws into the temporary image, so that the title
        // reads one picture and writes another. The cache is only read here and stays fit for the
        // next frame.
        CBaseImage& target = title ? static_cast<CBaseImage&>(temporary) : *frame;
        effect->Apply(*m_cached, target, m_elapsed);
        picture = &target;
      }
      if (title != nullptr) title->DrawOnFrame(*picture, *frame, m_elapsed);
    } else if (redraw || unchanged == nullptr || *unchanged == 0) {
      // `unchanged` is an input here: a nonzero value skips the copy, unless the picture was
      // loaded in this call.
      BlitImage(*frame, nullptr, *m_cached, nullptr);
    }
  }
  if (produced) *produced = static_cast<int>(frame->GetImageSize());
  m_elapsed += m_frameInterval;
  return 1;
}

int CMediaClip::Close() {
  m_cached.reset();
  m_renderState = -1;
  m_mode = 2;
  if (IClipEffect* effect = GetEffect()) effect->End();
  if (IClipTitle* title = GetTitle()) title->ReleaseCache();
  return 1;
}

int CMediaClip::GetFrameSize(int* width, int* height) {
  const bool sized = m_ownFormat.width != 0 && m_ownFormat.height != 0;
  if (width) *width = sized ? static_cast<int>(m_ownFormat.width) : 240;
  if (height) *height = sized ? static_cast<int>(m_ownFormat.height) : 320;
  return 1;
}

int CMediaClip::GetCurrentFrame(CBaseImage* image) {
  if (image == nullptr) return -1;
  // Zero makes RenderFrame copy the picture even when the cache was already loaded.
  int unchanged = 0;
  RenderFrame(image, nullptr, nullptr, 0, nullptr, nullptr, nullptr, &unchanged, nullptr);
  m_elapsed -= m_frameInterval;
  return 1;
}

int CMediaClip::GetAspectRatio(int* numerator, int* denominator) {
  if (numerator) *numerator = 0;
  if (denominator) *denominator = 0;
  return 1;
}
