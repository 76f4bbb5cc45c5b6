#pragma once
// CFrameGrabber: the audio of a media file (WAV, MP3) as decoded PCM blocks
// of a fixed size, one block at a time, with its duration, format and
// position. The audio item measures files with it; music players read
// their background music through it.
//
// Results are HRESULTs. A grabber whose open failed answers E_FAIL to
// everything. Reading is synchronous and always advances through the file,
// so GetFrame ends on every file, a broken one included.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/media/media_types.h"

class CPcmStreamReader;

class CFrameGrabber {
 public:
  // Opens the file; GetState() is 1 when that worked, -1 otherwise.
  explicit CFrameGrabber(const std::string& path);
  ~CFrameGrabber();
  CFrameGrabber(const CFrameGrabber&) = delete;
  CFrameGrabber& operator=(const CFrameGrabber&) = delete;

  int GetState() const { return m_state; }
  // The open's result: S_OK, E_INVALIDARG (a path over 260 characters, a
  // file that cannot be read or is empty) or the reader's failure.
  HRESULT GetOpenResult() const { return m_openResult; }

  // Allocates the block buffer, reads the duration and seeks to 0. E_FAIL
  // when not opened or the size is 0 or negative; E_OUTOFMEMORY when the
  // buffer cannot be had.
  HRESULT Prepare(int bufferSize);
  // The PCM format; E_FAIL for a null record.
  HRESULT GetInfo(WAVEFORMATEX* format) const;
  // Duration in ms (valid after Prepare).
  int GetDuration() const { return m_durationMs; }
  HRESULT Seek(int ms);
  // 1 stops the stream, any other value runs it. E_FAIL without a stream.
  HRESULT SetRunState(int flag);
  // The stream's time in ms, also kept as the position.
  int GetPosition();
  // Fills `destination` with the next block (at most the prepared size) and
  // its byte count. At the end of the stream, or on any failure, E_FAIL and
  // the position becomes the duration.
  HRESULT GetFrame(std::uint8_t* destination, int* bytes);
  // Releases everything; may be called any time and more than once.
  void Close();
  void Release() { Close(); }

 private:
  std::unique_ptr<CPcmStreamReader> m_reader;
  std::vector<std::uint8_t> m_buffer;
  std::string m_path;
  int m_runState = 1;
  WAVEFORMATEX m_format{};
  int m_durationMs = 0;
  int m_positionMs = 0;
  int m_state = -1;
  HRESULT m_openResult = E_FAIL;
};
