#pragma once
// CMusicClip: background music on the music track (kind 3), decoded through
// a frame grabber and handed out per output frame as 16-bit stereo (8-bit
// and mono music is converted).

#include <memory>
#include <string>
#include <vector>

#include "playback/engine/frame_chunker.h"
#include "playback/engine/timeline_element.h"

class CFrameGrabber;

class CMusicClip : public CTimelineElement {
 public:
  explicit CMusicClip(const std::string& path);
  ~CMusicClip() override;

  const std::string& GetPath() const { return m_path; }

  int Seek(int ms) override;
  int GetFrameInterval() override { return 0; }
  int GetAudioRate() override { return m_ownFormat.audioRate; }
  int Open(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
           int* outLength) override;
  int GetOutputFormat(COutputPreset* format) override;
  int Start(int mode, int timeMs, int playMode, int flag) override;
  int Update() override { return m_mode; }
  // Writes the next frame's sound (at most audioCapacity bytes) into audio;
  // -1 without a grabber or buffers, or when the music has ended.
  int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int* reserved,
                  int* timeMs, int* unchanged, int* interval) override;
  int Close() override;
  int GetFrameSize(int* width, int* height) override;
  int GetClassCode() override { return kClassAudio; }
  int GetCurrentFrame(CBaseImage*) override { return -1; }
  int GetAspectRatio(int*, int*) override { return -1; }
  int IsStill() override { return 0; }

 private:
  // Reads blocks until `bytes` decoded bytes wait; false when the music
  // ended first.
  bool Fill(std::size_t bytes);

  std::string m_path;
  std::unique_ptr<CFrameGrabber> m_grabber;
  std::vector<std::uint8_t> m_block;
  std::vector<std::uint8_t> m_pending;
  std::size_t m_pendingStart = 0;
  int m_blockBytes = 0;
  int m_frameBytes = 4;
  bool m_ended = false;
  CFrameChunker m_chunker;
  COutputPreset m_ownFormat{};
  COutputPreset m_outputFormat{};
  int m_mode = 0;
};
