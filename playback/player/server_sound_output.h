#pragma once
// The program's player services that need no window: the sound output over
// the sound server (CDSoundOutput with its segment event) and the monotonic
// clock.

#include <memory>

#include "playback/player/player_services.h"

class CAutoResetEvent;
class CDSoundOutput;

class CServerSoundOutput : public IPlayerSoundOutput {
 public:
  CServerSoundOutput();
  ~CServerSoundOutput() override;

  HRESULT Open(int channels, int rate, int bits, double frameRate) override;
  HRESULT Play() override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  BOOL IsPlaying() override;
  int GetPlaySegment() override;
  HRESULT Write(const BYTE* data, std::size_t bytes, int segment) override;
  HRESULT Clear(int bits) override;
  HRESULT SetVolumePercent(int volume) override;
  std::size_t GetSegmentBytes() const override;
  bool WaitSegment(int timeoutMs) override;

 private:
  std::unique_ptr<CAutoResetEvent> m_event;
  std::unique_ptr<CDSoundOutput> m_output;
};

class CMonotonicClock : public IPlayerClock {
 public:
  DWORD Now() override;
  void Sleep(DWORD ms) override;
};
