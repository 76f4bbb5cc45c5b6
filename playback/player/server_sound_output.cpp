/*
 * Passes the player's sound calls to a CDSoundOutput and pairs it with the event that paces
 * writing. Open hands that event to the output, and WaitSegment then waits on it directly.
 */
#include "playback/player/server_sound_output.h"

#include "components/audio/auto_reset_event.h"
#include "components/audio/dsound_output.h"
#include "platform/win/clock.h"

CServerSoundOutput::CServerSoundOutput()
    : m_event(std::make_unique<CAutoResetEvent>()), m_output(std::make_unique<CDSoundOutput>(nullptr)) {}

// The output goes before the event, since Open gave it a raw pointer to it.
CServerSoundOutput::~CServerSoundOutput() { m_output.reset(); }

HRESULT CServerSoundOutput::Open(int channels, int rate, int bits, double frameRate) {
  return m_output->Open(m_event.get(), channels, rate, bits, frameRate);
}
HRESULT CServerSoundOutput::Play() { return m_output->Play(); }
HRESULT CServerSoundOutput::Stop() { return m_output->Stop(); }
HRESULT CServerSoundOutput::Pause() { return m_output->Pause(); }
BOOL CServerSoundOutput::IsPlaying() { return m_output->IsPlaying(); }
int CServerSoundOutput::GetPlaySegment() { return m_output->GetPlaySegment(); }
HRESULT CServerSoundOutput::Write(const BYTE* data, std::size_t bytes, int segment) {
  return m_output->Write(data, bytes, segment);
}
HRESULT CServerSoundOutput::Clear(int bits) { return m_output->Clear(bits); }
HRESULT CServerSoundOutput::SetVolumePercent(int volume) { return m_output->SetVolumePercent(volume); }
std::size_t CServerSoundOutput::GetSegmentBytes() const { return m_output->GetSegmentBytes(); }
bool CServerSoundOutput::WaitSegment(int timeoutMs) { return m_event->Wait(timeoutMs); }

// The DWORD wraps to 0 after about 49.7 days, so take elapsed time as an unsigned difference:
// 0xFFFFFFF0 to 0x10 is 32 ms.
DWORD CMonotonicClock::Now() { return GetTickCount(); }
// Without the leading :: this would call itself.
void CMonotonicClock::Sleep(DWORD ms) { ::Sleep(ms); }
