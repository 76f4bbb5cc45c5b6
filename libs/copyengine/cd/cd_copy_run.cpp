// The audio CD engine's copy: Start's rip into a staging folder and the
// hand-over to the audio CD copy control; the run and stop gates.
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "components/drosk/drosk_cd_reader.h"
#include "components/drosk/drosk_cd_writer.h"
#include "libs/copyengine/cd/cd_copy_engine.h"
#include "libs/copyengine/control/copy_helpers.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr int kBlockSectors = 16;
constexpr double kCdBytesPerSecond = 153600.0;

// "{%08X-%04X-%04X-%02X%02X-%04X%08X}" of a new random GUID.
std::string NewGuidFolderName() {
  std::random_device random;
  std::uint8_t b[16];
  for (auto& v : b) v = static_cast<std::uint8_t>(random());
  auto le16 = [&](int at) { return static_cast<unsigned>(b[at] | (b[at + 1] << 8)); };
  auto le32 = [&](int at) {
    return static_cast<unsigned long>(b[at]) | (static_cast<unsigned long>(b[at + 1]) << 8) |
           (static_cast<unsigned long>(b[at + 2]) << 16) | (static_cast<unsigned long>(b[at + 3]) << 24);
  };
  char text[48];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%04X%08lX}", le32(0), le16(4), le16(6), b[8], b[9],
                le16(10), le32(12));
  return text;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp != nullptr && *tmp != 0) ? std::string(tmp) : std::string("/tmp");
}

}  // namespace

HRESULT CCDCopyEngine::Start() {
  if (m_started) return S_FALSE;
  const std::string target = BstrToUtf8(m_targetPath);
  const std::string source = BstrToUtf8(m_sourcePath);
  const bool cdTarget = target.size() >= 2 && target[1] == ':' && FindCdDevice(static_cast<char>(
                                                                       std::toupper(static_cast<unsigned char>(target[0])))) >= 0;
  std::string base;
  if (cdTarget) {
    m_sameDrive = std::toupper(static_cast<unsigned char>(source[0])) == std::toupper(static_cast<unsigned char>(target[0]));
    if (!m_sameDrive && (m_options & kOptionAudioCd) != 0) return StartEx();
    base = TempFolder();
  } else {
    if ((m_options & kOptionAudioCd) != 0 || target.empty()) return E_FAIL;
    m_sameDrive = false;
    base = target;
  }
  const std::string staging = WithTrailingSeparator(WithTrailingSeparator(base) + NewGuidFolderName());
  if (!CreateDirectoryChain(staging)) return E_FAIL;
  m_staging = staging;
  m_stagingPath = staging;

  std::uint32_t total = 0;
  for (const CCDTrackRecord& r : m_tracks) {
    if (!r.excluded) total += r.sectorCount;
  }
  m_totalSectors = total;
  m_sectorsDone = 0;
  {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_run = true;
    m_stop = false;
  }
  m_started = true;
  m_thread.Start([this](const std::atomic<bool>&) { RunRip(); });
  return S_OK;
}

// The direct disc-to-disc copy needs a second CD reader and a recorder
// with a raw audio session in this library; it is not offered.
HRESULT CCDCopyEngine::StartEx() {
  if ((m_options & kOptionAudioCd) == 0) return E_FAIL;
  if (m_started) return S_FALSE;
  return E_NOTIMPL;
}

HRESULT CCDCopyEngine::Resume() {
  std::lock_guard<std::mutex> lock(m_gateMutex);
  if (!m_started || m_targetPath.Length() == 0 || m_run || m_stop) return E_FAIL;
  m_run = true;
  m_gateChanged.notify_all();
  return S_OK;
}

HRESULT CCDCopyEngine::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_run = true;
    m_stop = true;
    if (m_handedTo != nullptr) m_handedTo->Stop();
  }
  m_gateChanged.notify_all();
  return S_OK;
}

bool CCDCopyEngine::StopAsked() {
  std::lock_guard<std::mutex> lock(m_gateMutex);
  return m_stop;
}

bool CCDCopyEngine::PassRunGate() {
  std::unique_lock<std::mutex> lock(m_gateMutex);
  m_gateChanged.wait(lock, [this] { return m_run; });
  return !m_stop;
}

void CCDCopyEngine::EndRip(CopyNotifyCode code) {
  std::error_code ignored;
  std::filesystem::remove_all(m_staging, ignored);
  m_notifier.Post(m_notifyWindow, code);
}

void CCDCopyEngine::RunRip() {
  int kind = 0;
  int bitRate = 0;
  if ((m_options & (kOptionAudioCd | kOptionWav)) != 0) {
    kind = CDroskCdxCDWriter::kWav;
    bitRate = 1411200;
  } else if ((m_options & kOptionWma) != 0) {
    kind = CDroskCdxCDWriter::kWma;
    bitRate = m_bitrates.RootBitrate() != 0 ? static_cast<int>(m_bitrates.RootBitrate()) : 64000;
  } else if ((m_options & kOptionMp3) != 0) {
    kind = CDroskCdxCDWriter::kMp3;
    bitRate = m_bitrates.RootBitrate() != 0 ? static_cast<int>(m_bitrates.RootBitrate()) : 128000;
  }

  std::unique_ptr<CDroskCdxCDReader> reader = m_devices->CDReaderOpen(m_sourceDevice, 16);
  if (!PassRunGate()) return EndRip(COPY_NOTIFY_STOPPED);
  CDroskCdxTOC toc;
  if (reader == nullptr || !reader->LoadMedium() || !reader->ReadTOC(&toc) || kind == 0) {
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_FAILED);
    return EndRip(COPY_NOTIFY_FAILED);
  }
  m_toc = std::move(toc);
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_CD_READ_STARTED);

  const std::string name = RipName();
  bool allRead = true;
  for (std::size_t i = 0; i < m_tracks.size(); ++i) {
    if (m_tracks[i].excluded) continue;
    if (!PassRunGate()) return EndRip(COPY_NOTIFY_STOPPED);
    bool stopped = false;
    if (!RipTrack(*reader, i, kind, bitRate, name, &stopped)) allRead = false;
    if (stopped) return EndRip(COPY_NOTIFY_STOPPED);
  }
  reader->Release();
  reader.reset();
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_CD_READ_DONE);
  // A track that could not be read fails the copy once the others are
  // ripped: handing on a short disc would end as a success.
  if (!allRead) {
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_FAILED);
    return EndRip(COPY_NOTIFY_FAILED);
  }

  if (m_sameDrive) {
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_INSERT_DISC);
    {
      std::lock_guard<std::mutex> lock(m_gateMutex);
      if (!m_stop) m_run = false;
    }
    if (!PassRunGate()) return EndRip(COPY_NOTIFY_STOPPED);
  }
  if (!HandOver(bitRate)) return;
}

bool CCDCopyEngine::RipTrack(CDroskCdxCDReader& reader, std::size_t index, int kind, int bitRate,
                             const std::string& name, bool* stopped) {
  const CCDTrackRecord& record = m_tracks[index];
  const CDroskCdxTrack& track = m_toc.sessions.at(record.session).tracks.at(record.track);
  static const char* const kExtensions[] = {"", ".wav", ".wma", ".mp3"};
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_%02zu%s", index, kExtensions[kind]);
  const std::string path = m_staging + name + suffix;

  RippedAudioTags tags;
  tags.title = record.title;
  tags.artist = track.performer;
  if (!m_toc.album.empty()) tags.album = m_toc.album.front().title;
  CDroskCdxCDWriter writer;
  if (!writer.Open(path, kind, bitRate, tags)) return false;
  if (!reader.TrackRead(true, track.number)) {
    writer.Commit();
    return false;
  }
  std::vector<std::uint8_t> block(kBlockSectors * CDroskCdxCDReader::kBlockSectorBytes);
  std::uint32_t remaining = record.sectorCount;
  bool ok = true;
  while (remaining > 0) {
    if (!PassRunGate()) {
      *stopped = true;
      ok = false;
      break;
    }
    int count = static_cast<int>(std::min<std::uint32_t>(remaining, kBlockSectors));
    if (!reader.ReadBlock(block.data(), &count) || count == 0 || !writer.WriteBlock(block.data(), count)) {
      ok = false;
      break;
    }
    remaining -= static_cast<std::uint32_t>(count);
    m_sectorsDone += static_cast<std::uint32_t>(count);
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_CD_READ_PROGRESS, CopyPercent(m_sectorsDone, m_totalSectors));
  }
  reader.TrackRead(false, track.number);
  if (!writer.Commit()) ok = false;
  return ok;
}

bool CCDCopyEngine::HandOver(int bitRate) {
  CComPtr<IAudioCDCopyControl> control;
  if (FAILED(m_makeAudioCopy(&control)) || control == nullptr) {
    EndRip(COPY_NOTIFY_FAILED);
    return false;
  }
  if (!PassRunGate()) {
    EndRip(COPY_NOTIFY_STOPPED);
    return false;
  }
  // One name for the rips and the control: it finds the tracks by it.
  CComBSTR name(RipName());
  control->SetVolumeName(name);
  control->SetNotifyWindow(m_notifyWindow);
  CComBSTR staging(m_staging);
  control->SetSourcePath(staging);
  control->SetTargetPath(m_targetPath);
  control->SetOption(OPTION_TEMPSOURCE, TRUE);
  bool ok = true;
  if ((m_options & (kOptionAudioCd | kOptionWav)) != 0) {
    ok = SUCCEEDED(control->SetOption((m_options & kOptionAudioCd) != 0 ? OPTION_AUDIOCD : OPTION_WAV, TRUE)) &&
         SUCCEEDED(control->SetSplitTime(static_cast<double>(m_partitionSize) / kCdBytesPerSecond));
  } else {
    // The bit rate goes first and is checked: the split plan reads it.
    ok = SUCCEEDED(control->SetOption((m_options & kOptionMp3) != 0 ? OPTION_MP3 : OPTION_WMA, TRUE)) &&
         SUCCEEDED(control->SetBitrate(static_cast<ULONG>(bitRate))) &&
         SUCCEEDED(control->SetSplitSize(static_cast<LONGLONG>(m_partitionSize)));
  }
  ok = ok && SUCCEEDED(control->Init()) && SUCCEEDED(control->Start());
  if (!ok) {
    control->Close();
    EndRip(COPY_NOTIFY_FAILED);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_handedTo = control.Get();
    if (m_stop) control->Stop();
  }
  control->WaitForComplete(TRUE);
  {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_handedTo = nullptr;
  }
  return true;
}
