#pragma once
// The video items that read through outside readers: CVideoItem (AVI, WMV,
// ASF, MPEG, DAT, VOB, DVR-MS through the media framework's video reader)
// and CQuickTimeItem (QuickTime movies). They make thumbnails and pictures
// of a clip of the file and play it like the MPEG item, with the same
// frame-rate conversion, effect and title handling; pass-through output is
// refused for what the outside readers read. MPEG program streams (.mpg
// .mpeg .dat .vob) are read by the program's own MPEG reader, as in the
// MPEG item, pass-through included.

#include <memory>
#include <string>
#include <vector>

#include "library/items/mpeg_item.h"

class CHaldorVideoReader;
class CQuickTimeReader;

class CVideoItem : public CMpegItem {
 public:
  CVideoItem(const std::string& path, int startMs, int durationMs);
  ~CVideoItem() override;

  std::unique_ptr<CBaseImage> GetImage(int width, int height, int bitsPerPixel,
                                       CDDrawDisplay* display) override;
  // 0 without DirectX 9 or when the framework cannot read the file.
  int MakeThumbnail(int width, int height, int readExtra, int minWidth, int minHeight,
                    int minDurationSeconds) override;
  bool MakeFrameThumbnail() override;
  bool SeekTo(int ms) override;

  int SetOutputFormat(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
                      int* outLength) override;
  int GetOutputFormat(COutputPreset* format) override;
  int GetFrameInterval() override;
  int GetClassCode() override { return 1; }
  void ResetReader() override;
  int GetAspect(int* x, int* y) override;
  int Close() override;

 protected:
  bool OpenReader() override;
  HRESULT DecodePicture(CBaseImage& target, BYTE* audio, bool wantAudio, bool* audioEnded) override;

 private:
  std::unique_ptr<CHaldorVideoReader> m_video;
  int m_frameIndex = 0;
  int m_pcmBlock = 0;
  int m_outBlock = 0;  // bytes of one frame's sound as 16-bit stereo
  std::int64_t m_audioPosition = 0;
  std::vector<std::uint8_t> m_pcm;
};

class CQuickTimeItem : public CMpegItem {
 public:
  CQuickTimeItem(const std::string& path, int startMs, int durationMs);
  ~CQuickTimeItem() override;

  std::unique_ptr<CBaseImage> GetImage(int width, int height, int bitsPerPixel,
                                       CDDrawDisplay* display) override;
  int MakeThumbnail(int width, int height, int readExtra, int minWidth, int minHeight,
                    int minDurationSeconds) override;
  bool MakeFrameThumbnail() override;
  bool SeekTo(int ms) override;

  int SetOutputFormat(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
                      int* outLength) override;
  int GetOutputFormat(COutputPreset* format) override;
  int GetFrameInterval() override;
  int GetClassCode() override { return 2; }
  void ResetReader() override;
  int GetAspect(int* x, int* y) override;
  int Close() override;

 protected:
  bool OpenReader() override;
  HRESULT DecodePicture(CBaseImage& target, BYTE* audio, bool wantAudio, bool* audioEnded) override;

 private:
  std::unique_ptr<CQuickTimeReader> m_movie;
  int m_pcmBlock = 0;
};

// The video type code of an extension: 256 .mpg .mpeg .dat .vob, 258 .wmv,
// 259 .asf, 290 .dvr-ms, 257 any other.
int VideoTypeCode(const std::string& lowerExtension);
