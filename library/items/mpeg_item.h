#pragma once
// CMpegItem: the video item of MPEG program streams and the base of the
// other video items. As a media item it makes thumbnails and pictures of a
// clip of the file (start, duration, thumbnail offset) with the program's
// own MPEG readers; as an element it plays the clip into frames, with
// frame-rate conversion, the picture aspect, the clip's effect and title,
// or hands out the source's own elementary stream data (pass-through) when
// the output format is exactly the source's.

#include <memory>
#include <string>

#include "library/items/clip_services.h"
#include "library/items/media_element.h"
#include "library/items/media_item.h"

class CImageBuffer;
class CMpegFileReader;
class CMpegPassThroughReader;

// Stream class and TV system of an MPEG stream by its size and audio rate.
// streamFlag: the decoder's MPEG-2 flag. Returns the stream class (1 or 2)
// and sets tvSystem (1 PAL, 2 NTSC) where the rule decides; otherwise it
// keeps the value it came with.
int ClassifyMpegStream(bool streamFlag, int audioRate, int width, int height, int& tvSystem);

class CMpegItem : public CMediaItem, public IMediaElement {
 public:
  // Element modes.
  static constexpr int kModePassThrough = 1;

  explicit CMpegItem(const std::string& path);
  ~CMpegItem() override;

  std::unique_ptr<CBaseImage> GetImage(int width, int height, int bitsPerPixel,
                                       CDDrawDisplay* display) override;
  int MakeThumbnail(int width, int height, int readExtra, int minWidth, int minHeight,
                    int minDurationSeconds) override;

  virtual bool SetClip(int startMs, int durationMs);
  virtual bool GetClip(int* startMs, int* durationMs);
  virtual int GetPlayPosition() { return m_playPosition; }
  virtual bool SeekTo(int ms);
  virtual void SetEffect(std::unique_ptr<IClipEffect> effect) { m_effect = std::move(effect); }
  virtual IClipEffect* GetEffect() { return m_effect.get(); }
  virtual void RemoveEffect() { m_effect.reset(); }
  virtual void SetTitle(std::unique_ptr<IClipTitle> title) { m_title = std::move(title); }
  virtual IClipTitle* GetTitle() { return m_title.get(); }
  virtual void RemoveTitle() { m_title.reset(); }
  virtual CBaseImage* GetCurrentFrame();
  // Drops the open reader after the clip's trim-in changed, so that the
  // next SetOutputFormat reads from the new point; effect and title stay.
  virtual void ResetReader();
  virtual bool MakeFrameThumbnail();

  // IMediaElement
  int GetDuration() override { return m_info.m_duration; }
  int Seek(int ms) override { return SeekTo(ms) ? 1 : 0; }
  int GetFrameInterval() override;
  int GetAudioRate() override { return m_source.audioRate; }
  int SetOutputFormat(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
                      int* outLength) override;
  int GetOutputFormat(COutputPreset* format) override;
  int Prepare(int mode, int startMs, int conversionMode, int value) override;
  int GetPosition() override { return m_mode; }
  int RenderVideo(CBaseImage* image, int* frameProduced, BYTE* audio, int* audioBytes, int* position,
                  int* interval) override;
  int Close() override;
  int GrabFrame(CBaseImage* image, RECT* rect, int full) override;
  int GetFrameSize(int* width, int* height) override;
  int GetClassCode() override { return 0; }
  int RenderNextFrame(int value, CBaseImage* image) override;
  int GetAspect(int* x, int* y) override;

  const COutputPreset& GetSourceFormat() const { return m_source; }
  bool IsOpened() const { return m_opened; }
  // The largest sound block of a frame, in bytes.
  int GetAudioBlockBytes() const { return m_audioBlock * 2 + 4; }

  // Pass-through output buffers: the caller's two buffers for RenderVideo
  // in pass-through mode (video bytes into `image`'s place are not
  // possible, so they go here).
  void SetPassThroughBuffers(std::uint8_t* video, int videoCapacity);

 protected:
  // Opens the source for playback and fills the source format record.
  virtual bool OpenReader();
  // Decodes the next picture into `target` and, when wanted, one block of
  // audio into `audio`; S_OK or a failure. *audioEnded is set when the audio
  // ran out.
  virtual HRESULT DecodePicture(CBaseImage& target, BYTE* audio, bool wantAudio, bool* audioEnded);
  void ResetClipIfNeeded(int lengthMs, bool fourthCondition, int previousLength);
  // Copies a decoded frame into the target through the aspect, effect and
  // title steps.
  void DeliverFrame(CBaseImage& frame, CBaseImage& target);

  std::unique_ptr<IClipEffect> m_effect;
  std::unique_ptr<IClipTitle> m_title;
  COutputPreset m_source;
  COutputPreset m_requested;
  int m_mode = 0;
  int m_state = 0;
  int m_conversionMode = 0;
  double m_rateDifference = 0;
  std::unique_ptr<CMpegFileReader> m_reader;
  std::unique_ptr<CMpegPassThroughReader> m_passThrough;
  int m_passStart = 0;
  std::int64_t m_passPosition = 0;
  int m_passLength = 0;
  std::unique_ptr<CImageBuffer> m_frame;
  int m_playPosition = 0;
  int m_outputFrames = 0;
  int m_sourceFrames = 0;
  // Seconds from the beginning of the source frame a seek landed on to the
  // time sought (0 when the seek was not frame-exact).
  double m_seekPhase = 0;
  // The reader stands on the picture of the last seek, nothing rendered
  // since.
  bool m_positioned = false;
  bool m_ended = false;
  int m_audioBlock = 0;  // 16-bit samples per video frame, rounded down
  // The 16-bit samples of the source frame `frame` (counted from the clip's
  // start): rate / fps is not whole at NTSC rates, so the blocks alternate
  // between the rounded-down and rounded-up size and keep pace with the
  // pictures.
  int AudioUnitsOfFrame(std::int64_t frame) const;
  int m_frameAudioBytes = 0;     // the sound of the frame decoded last
  std::int64_t m_audioFrameBase = 0;  // source frames before the last seek
  bool m_hasAudio = false;
  int m_aspectCode = 0;
  bool m_opened = false;
  bool m_surfaceMode = false;
  std::uint8_t* m_passVideo = nullptr;
  int m_passVideoCapacity = 0;
};
