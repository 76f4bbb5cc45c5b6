// The disc-writing branch of an audio CD copy job: every planned disc
// through the burn engine on the job's worker, a new blank disc asked for
// between two discs.

#include <cstdio>
#include <string>

#include "libs/cdaudio/cd_copy_job.h"

namespace {

constexpr std::uint32_t kAudioBurnFlags = 0x200;
constexpr std::uint32_t kDataBurnFlags = 0x408;
constexpr std::uint32_t kDataFileSystem = 2;
constexpr int kPregapFrames = 150;  // two seconds before every track
constexpr auto kPollStep = std::chrono::milliseconds(1000);

}  // namespace

char CCDCopyJob::TargetRecorderLetter() {
  const std::string target = m_targetPath.ToUtf8();
  if (target.size() < 2 || target[1] != ':' || !m_engine) return 0;
  const char letter = static_cast<char>(target[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') return 0;
  TallyraRecorderRecord records[kTallyraMaxRecorders] = {};
  int count = kTallyraMaxRecorders;
  if (FAILED(m_engine->EnumRecorders(&count, records))) return 0;
  for (int i = 0; i < count && i < kTallyraMaxRecorders; ++i) {
    // A recorder that writes something: image discs (no capabilities) are read-only.
    if (TallyraLetter(records[i].key) == letter && records[i].capabilities != 0) return letter;
  }
  return 0;
}

void CCDCopyJob::BurnWorker(char letter) {
  const bool audioCd = Output() == AudioCopyOutput::AudioCd;
  const std::string volume = m_volumeName.ToUtf8();
  const auto fail = [this] {
    if ((m_options & OPTION_CANRETRY) == 0) CleanUp();
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_FAILED);
  };
  const std::uint32_t key = static_cast<std::uint8_t>(letter);
  for (std::size_t k = 0; k < m_plan.discs.size(); ++k) {
    const AudioCDInfo disc = m_plan.discs[k];
    HRESULT selected = E_FAIL;
    if (audioCd) {
      selected = m_engine->BeginAudio(key);
    } else {
      CComBSTR label(volume + "_" + std::to_string(k + 1));
      selected = m_engine->BeginData(key, label, kDataFileSystem, 0, nullptr);
    }
    if (FAILED(selected)) return fail();
    for (std::size_t i = disc.nFirstIndex; i <= disc.nLastIndex && i < m_plan.tracks.size(); ++i) {
      const std::string path = m_plan.tracks[i].szFileName;
      CComBSTR source(path);
      int out = 0;
      if (audioCd) {
        m_engine->AddAudioTrack(source, kPregapFrames, &out);
      } else {
        CComBSTR discName("/" + NameOfPath(path));
        m_engine->AddDataFile(discName, source, nullptr);  // no short names here
      }
    }
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_STARTED);
    int out = 0;
    const HRESULT started = audioCd ? m_engine->BurnAudio(kAudioBurnFlags, 0) : m_engine->BurnData(kDataBurnFlags, 0, &out);
    if (FAILED(started)) return fail();
    TallyraStatus status{};
    for (;;) {
      // A stop ends the thread at once: the disc stays as the engine left
      // it and no file is deleted. A paused job waits here for Start or Stop.
      if (m_events.WaitStop(kPollStep) || !m_events.WaitRunOrStop()) {
        m_notifier.Post(m_notifyWindow, COPY_NOTIFY_STOPPED);
        return;
      }
      status = TallyraStatus{};
      m_engine->GetStatus(&status);
      if ((status.state & kTallyraRunning) == 0) break;
      m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_PROGRESS, CopyPercent(status.blocksWritten, status.blocksTotal));
    }
    if (status.state & kTallyraFailed) return fail();
    if (FAILED(audioCd ? m_engine->EndAudio() : m_engine->EndData())) return fail();
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_PROGRESS, 100);
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_DONE);
    if (k + 1 < m_plan.discs.size()) {
      // The client changes the disc and calls Start; a Stop meanwhile fails
      // the job. The run signal is cleared before the request goes out, so
      // that a Start answering it at once is not lost.
      m_events.ResetRun();
      m_notifier.Post(m_notifyWindow, COPY_NOTIFY_INSERT_DISC);
      if (!m_events.WaitRunOrStop()) return fail();
    }
  }
  CleanUp();
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_DONE);
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_SUCCEEDED);
  m_events.WaitStop(kPollStep);
}
