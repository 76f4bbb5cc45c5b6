// The audio CD engine's copy: Start's rip into a staging folder and the
// hand-over to the audio CD copy control; the run and stop gates.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "components/drosk/drosk_burn_writer.h"
#include "components/drosk/drosk_cd_reader.h"
#include "components/drosk/drosk_cd_writer.h"
#include "components/drosk/drosk_raw_image.h"
#include "idl/disc_devices.h"
#include "libs/copyengine/cd/cd_copy_engine.h"
#include "libs/copyengine/control/copy_helpers.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/win/temp_file.h"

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
  // The user's own temporary folder, without its trailing separator.
  std::string folder = GetTempPath();
  if (folder.size() > 1) folder.pop_back();
  return folder;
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

HRESULT CCDCopyEngine::StartEx() {
  if ((m_options & kOptionAudioCd) == 0) return E_FAIL;
  if (m_started) return S_FALSE;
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
  m_thread.Start([this](const std::atomic<bool>&) { RunDirect(); });
  return S_OK;
}

void CCDCopyEngine::RunDirect() {
  // Both drives are the copy's until it ends.
  CDroskDriveLock sourceLock, targetLock;
  const bool taken = m_devices != nullptr && m_devices->LockDevice(m_sourceDevice, &sourceLock) &&
                     (m_targetDevice <= 0 || m_devices->LockDevice(m_targetDevice, &targetLock));
  std::unique_ptr<CDroskCdxCDReader> reader =
      taken ? m_devices->CDReaderOpen(m_sourceDevice, 16) : nullptr;
  CDroskCdxTOC toc;
  if (reader == nullptr || !reader->LoadMedium() || !reader->ReadTOC(&toc)) {
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_FAILED);
  } else if (!PassRunGate()) {
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_STOPPED);
  } else {
    m_toc = std::move(toc);
    CopyDirect(*reader);
  }
  reader.reset();
  // Always, as the copy ends: clients take the first final code posted.
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_CD_READ_DONE);
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_STARTED);
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_DONE);
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_SUCCEEDED);
}

// The selected audio tracks onto the target: the image recorder's next
// disc, or the blank disc in a drive of the machine (burned through libburn
// once every track is read). Their samples are read through paranoia, one
// session, CD-Text and the catalogue number when the target takes them.
bool CCDCopyEngine::CopyDirect(CDroskCdxCDReader& reader) {
  auto setFailure = [this](const std::string& why, bool always) {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    if (always || m_writeFailure.empty()) m_writeFailure = why;
  };
  setFailure({}, true);
  CDroskCdxDeviceInfo target;
  const bool haveTarget = m_targetDevice > 0 && m_devices->DeviceGet(m_targetDevice, &target);
  const bool toDrive = haveTarget && target.machineDrive;
  const std::string folder =
      haveTarget && !toDrive ? CDroskCdxDeviceMgr::ImageRecorderFolder(target.letter) : std::string();
  CDroskCdxRawImage image;
  CDroskCdBurn burn;
  const std::string cue = folder.empty() ? std::string() : DroskNextDiscPath(folder, ".cue");
  const bool opened = toDrive ? burn.Open() : !cue.empty() && image.Open(cue.substr(0, cue.size() - 4) + ".bin", cue);
  if (!opened) {
    setFailure(toDrive ? "the work folder for the copy cannot be made" : "the target drive takes no copy", true);
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_FAILED);
    return false;
  }
  std::vector<CDroskCdxCDReader::RawTrack> layout;
  CDroskCdxRawImage::CueText text;
  // A drive of the machine takes CD-Text and the catalogue number as
  // libburn writes them; the image recorder as its feature flags say.
  const bool takesText = (toDrive || (target.featureFlags & 0x808) != 0) && !m_toc.album.empty();
  if (takesText) {
    text.title = m_toc.album.front().title;
    text.performer = m_toc.album.front().performer;
    text.catalogue = m_toc.catalogue;
  }
  std::vector<std::uint8_t> block(kBlockSectors * CDroskCdxCDReader::kBlockSectorBytes);
  std::vector<std::uint8_t> raw(kBlockSectors * CDroskCdxCDReader::kRawSectorBytes);
  std::int32_t at = 0;
  bool ok = true;
  auto fail = [&](CopyNotifyCode code, const char* why) {
    setFailure(why, false);
    m_notifier.Post(m_notifyWindow, code);
    ok = false;
  };
  for (std::size_t i = 0; i < m_tracks.size() && ok; ++i) {
    const CCDTrackRecord& record = m_tracks[i];
    if (record.excluded) continue;
    if (!PassRunGate()) {
      fail(COPY_NOTIFY_STOPPED, "the copy was stopped");
      break;
    }
    const CDroskCdxTrack& track = m_toc.sessions.at(record.session).tracks.at(record.track);
    CDroskCdxCDReader::RawTrack placed;
    placed.number = static_cast<int>(layout.size()) + 1;
    placed.format = 0;
    placed.start = at;
    placed.pregapStart = at;
    layout.push_back(placed);
    if (takesText) {
      text.trackTitles.push_back(track.title);
      text.trackPerformers.push_back(track.performer);
    }
    if (toDrive && !burn.BeginTrack()) {
      fail(COPY_NOTIFY_FAILED, "the work folder for the copy cannot be written");
      break;
    }
    if (!reader.TrackRead(true, track.number)) {
      fail(COPY_NOTIFY_FAILED, "a track of the source disc cannot be read");
      break;
    }
    std::uint32_t remaining = record.sectorCount;
    while (remaining > 0) {
      if (!PassRunGate()) {
        fail(COPY_NOTIFY_STOPPED, "the copy was stopped");
        break;
      }
      int count = static_cast<int>(std::min<std::uint32_t>(remaining, kBlockSectors));
      if (!reader.ReadBlock(block.data(), &count) || count == 0) {
        fail(COPY_NOTIFY_FAILED, "a track of the source disc cannot be read");
        break;
      }
      for (int s = 0; s < count; ++s) {
        std::memcpy(raw.data() + static_cast<std::size_t>(s) * CDroskCdxCDReader::kRawSectorBytes,
                    block.data() + static_cast<std::size_t>(s) * CDroskCdxCDReader::kBlockSectorBytes,
                    CDroskCdxCDReader::kRawSectorBytes);
      }
      if (!(toDrive ? burn.Write(raw.data(), count) : image.Write(raw.data(), count))) {
        fail(COPY_NOTIFY_FAILED, toDrive ? "the work folder for the copy cannot be written"
                                         : "the target disc cannot be written");
        break;
      }
      remaining -= static_cast<std::uint32_t>(count);
      at += count;
      m_sectorsDone += static_cast<std::uint32_t>(count);
      m_notifier.Post(m_notifyWindow, COPY_NOTIFY_CD_READ_PROGRESS, CopyPercent(m_sectorsDone, m_totalSectors));
    }
    reader.TrackRead(false, track.number);
  }
  if (toDrive) {
    if (ok) {
      burn.SetText({text.title, text.performer, text.catalogue, text.trackTitles, text.trackPerformers});
      std::string why;
      if (!burn.Burn(DroskBurnAddress(target.path), [this] { return StopAsked(); }, &why)) {
        setFailure(why, true);
        fail(StopAsked() ? COPY_NOTIFY_STOPPED : COPY_NOTIFY_FAILED, "");
      }
    }
    return ok;
  }
  image.SetCueText(std::move(text));
  if (!image.Close(layout) && ok) fail(COPY_NOTIFY_FAILED, "the target disc cannot be written");
  if (!ok) {
    std::error_code ignored;
    std::filesystem::remove(cue, ignored);
    std::filesystem::remove(cue.substr(0, cue.size() - 4) + ".bin", ignored);
  }
  return ok;
}

// Taken only while the copy waits for the blank disc and the device
// control finds one that takes the copy in the target drive; a refused
// Resume leaves the copy waiting. Once the rips are handed over, the audio
// CD copy control asks for each further disc itself: Resume then passes the
// new disc on to it (its Start), under the same check of the drive.
HRESULT CCDCopyEngine::Resume() {
  CComPtr<IAudioCDCopyControl> handedTo;
  {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    if (!m_started || m_targetPath.Length() == 0 || m_stop) return E_FAIL;
    if (m_handedTo != nullptr) {
      handedTo = m_handedTo;  // held: the copy thread may let go of it meanwhile
    } else if (m_run) {
      return E_FAIL;
    }
  }
  // The drive is asked without the gate held: the copy thread's stop checks
  // take it.
  if (!TargetDiscTakesTheCopy()) return E_FAIL;
  std::lock_guard<std::mutex> lock(m_gateMutex);
  if (m_stop) return E_FAIL;  // a Stop came in meanwhile
  if (handedTo != nullptr) {
    // S_FALSE: the copy control was writing, not waiting for a disc.
    return m_handedTo == handedTo.Get() && handedTo->Start() == S_OK ? S_OK : E_FAIL;
  }
  if (m_run) return E_FAIL;
  m_run = true;
  m_gateChanged.notify_all();
  return S_OK;
}

// A blank CD-R or CD-RW with room for the first disc of the copy. The disc
// just ripped, still in the drive, or a written one would fail the write,
// and with it the rips would go: such a disc is refused while the copy
// waits.
bool CCDCopyEngine::TargetDiscTakesTheCopy() const {
  CComPtr<IDeviceControl> control;
  if (FAILED(CobindCoCreateInstance(CLSID_DeviceControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceControl,
                                    reinterpret_cast<void**>(&control.p))) ||
      control == nullptr) {
    return false;
  }
  if (FAILED(control->Open(m_aspiMode))) return false;
  DiscInfoRecord info{};
  ULONG freeSectors = 0;
  const bool found = SUCCEEDED(control->GetDiscInfo(m_targetPath, &info)) &&
                     SUCCEEDED(control->GetCapacity(m_targetPath, &freeSectors));
  const bool closed = SUCCEEDED(control->Close());
  const std::uint32_t medium = info.Medium();
  return found && closed && (medium == DISC_MEDIUM_CD_R || medium == DISC_MEDIUM_CD_RW) && !info.HoldsData() &&
         freeSectors >= FirstDiscSectors();
}

// The audio CD copy control puts at most one partition on a disc: its split
// time is the partition at 153,600 bytes a second, so a partition holds
// partition / 2,048 sectors of 75 a second (audio or 2,048-byte data
// sectors alike).
std::uint64_t CCDCopyEngine::FirstDiscSectors() const {
  std::uint64_t copy = 0;
  if ((m_options & kOptionAudioCd) != 0) {
    copy = m_totalSectors;
  } else {
    // Files on a data disc: each rip in whole 2,048-byte sectors.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_staging, error)) {
      std::error_code sizeError;
      const std::uintmax_t bytes = entry.file_size(sizeError);  // folders fail and count nothing
      if (!sizeError) copy += (bytes + 2047) / 2048;
    }
  }
  const std::uint64_t partition = m_partitionSize / 2048;
  return partition != 0 ? std::min(copy, partition) : copy;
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

  // The source drive is the rip's while it reads (the burn after the
  // hand-over takes the drive its own way).
  auto sourceLock = std::make_unique<CDroskDriveLock>();
  const bool taken = m_devices->LockDevice(m_sourceDevice, sourceLock.get());
  std::unique_ptr<CDroskCdxCDReader> reader = taken ? m_devices->CDReaderOpen(m_sourceDevice, 16) : nullptr;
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
  sourceLock.reset();
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_CD_READ_DONE);
  // A track that could not be read fails the copy once the others are
  // ripped: handing on a short disc would end as a success.
  if (!allRead) {
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_FAILED);
    return EndRip(COPY_NOTIFY_FAILED);
  }

  if (m_sameDrive) {
    // The gate closes before the notice goes: a client answering it at
    // once with Resume finds the copy waiting.
    {
      std::lock_guard<std::mutex> lock(m_gateMutex);
      if (!m_stop) m_run = false;
    }
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_INSERT_DISC);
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
