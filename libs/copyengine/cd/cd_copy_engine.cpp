/*
 * Presents an audio CD as a list of titles, one per audio track, behind the copy engine's
 * interface. SetSource comes first: it makes the device list that SetTarget searches, reads the
 * TOC into m_toc and builds m_tracks, which the title methods index with numbers from 1. Settings
 * such as options, bitrates and partition size are kept in members. Disc lookup and the rip name
 * draw on the same TOC and records. Calls that have no meaning here, such as those for angles or
 * subpictures, return E_NOTIMPL.
 */
#include "libs/copyengine/cd/cd_copy_engine.h"

#include <cctype>
#include <cstdio>

#include "components/drosk/drosk_cd_reader.h"
#include "libs/copyengine/control/copy_helpers.h"
#include "libs/copyengine/dvdvideo/dvd_copy_records.h"
#include "platform/com/com_runtime.h"

namespace {

// One sector of CD audio: 588 stereo samples of 16 bits, 4 bytes each.
constexpr std::uint64_t kRawSectorBytes = 2352;
constexpr int kReadySliceMs = 30000;

char DriveLetterOf(const std::string& path) {
  if (path.empty()) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

std::string TrackTitle(std::uint32_t number) {
  // Enough for "Track ", the ten digits of the largest 32-bit number and the NUL.
  char text[24];
  std::snprintf(text, sizeof text, "Track %02u", number);
  return text;
}

HRESULT MakeAudioCopyByClassId(IAudioCDCopyControl** out) {
  return CoCreateInstance(CLSID_AudioCDCopyControl, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                          IID_IAudioCDCopyControl, reinterpret_cast<void**>(out));
}

}  // namespace

// An empty poster or maker selects the default, so callers pass only what they want to replace.
CCDCopyEngine::CCDCopyEngine(CopyNotifyPoster poster, AudioCopyMaker maker)
    : m_notifier(poster ? CCopyNotifier(std::move(poster)) : CCopyNotifier()),
      m_makeAudioCopy(maker ? std::move(maker) : AudioCopyMaker(MakeAudioCopyByClassId)) {}

CCDCopyEngine::~CCDCopyEngine() {
  // The copy thread reads the records, the TOC and the devices: open both
  // gates so that every wait ends, then join it before they go.
  {
    // The flags change under the gates' mutex, so that a waiter cannot test them, miss the
    // notification and then sleep on.
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_run = true;
    m_stop = true;
    if (m_handedTo != nullptr) m_handedTo->Stop();
  }
  m_gateChanged.notify_all();
  m_thread.StopAndJoin();
  m_lookup.reset();
}

// Returns the index of the CD-capable device with this letter, or -1. The comparison is exact,
// which is why DriveLetterOf gives upper case.
int CCDCopyEngine::FindCdDevice(char letter) const {
  if (m_devices == nullptr || letter == 0) return -1;
  for (int i = 0; i < m_devices->DeviceTot(); ++i) {
    CDroskCdxDeviceInfo info;
    if (m_devices->DeviceGet(i, &info) && info.CdCapable() && info.letter == letter) return i;
  }
  return -1;
}

HRESULT CCDCopyEngine::SetSource(BSTR path) {
  const char letter = DriveLetterOf(BstrToUtf8(path));
  if (m_devices == nullptr) m_devices = std::make_unique<CDroskCdxDeviceMgr>();
  const int device = FindCdDevice(letter);
  if (device < 0) return E_FAIL;
  m_sourceDevice = device;
  m_sourcePath = std::string(1, letter) + ":\\";

  // Each step needs the one before it, and each has its own error code, so the caller can tell a
  // drive that does not open from a missing disc or TOC.
  std::unique_ptr<CDroskCdxCDReader> reader = m_devices->CDReaderOpen(device, 16);
  if (reader == nullptr) return E_COPY_READER_OPEN;
  if (!reader->WaitReady(kReadySliceMs)) return E_COPY_MEDIUM_UNREADABLE;
  if (!reader->LoadMedium()) return E_COPY_NO_MEDIUM;
  CDroskCdxTOC toc;
  if (!reader->ReadTOC(&toc)) return E_COPY_NO_TOC;
  m_toc = std::move(toc);
  // Without album text the name held so far stays.
  if (!m_toc.album.empty()) m_sourceVolumeName = m_toc.album.front().title;

  m_tracks.clear();
  for (std::size_t s = 0; s < m_toc.sessions.size(); ++s) {
    const auto& tracks = m_toc.sessions[s].tracks;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      const CDroskCdxTrack& track = tracks[t];
      // Data tracks get no record, so a title number is a position in m_tracks and may differ from
      // the track's place on the disc. The session and track indexes in the record lead back to
      // the TOC.
      if (!track.audio) continue;
      CCDTrackRecord record;
      record.session = static_cast<std::uint32_t>(s);
      record.track = static_cast<std::uint32_t>(t);
      record.indexOffset = static_cast<std::uint32_t>(track.indexOffset);
      record.sectorCount = static_cast<std::uint32_t>(track.sectorCount);
      // A CD plays 75 sectors a second. With 13650 sectors and an index offset of 150, 13500
      // remain, which is 180,000 ms. The cast widens the value before the multiplication.
      record.durationMs =
          static_cast<std::uint64_t>(track.sectorCount - track.indexOffset) * 1000u / 75u;
      record.title = track.title.empty() ? TrackTitle(static_cast<std::uint32_t>(t + 1)) : track.title;
      m_tracks.push_back(std::move(record));
    }
  }
  reader->Release();
  return m_tracks.empty() ? E_FAIL : S_OK;
}

HRESULT CCDCopyEngine::SetTarget(BSTR path) {
  m_targetPath = path;
  const char letter = DriveLetterOf(BstrToUtf8(path));
  const int device = FindCdDevice(letter);
  // Device 0 stands in when no CD drive has this letter, or when SetSource has not yet made the
  // device list; the call succeeds all the same.
  m_targetDevice = device < 0 ? 0 : device;
  return S_OK;
}

HRESULT CCDCopyEngine::SetDiscVolumeName(BSTR name) {
  m_sourceVolumeName = name;
  // RipName prefers this name to the album title, and SetSource leaves it alone, unlike
  // m_sourceVolumeName.
  m_volumeName = name;
  return S_OK;
}

HRESULT CCDCopyEngine::SetStagingDirectory(BSTR path) {
  m_stagingPath = path;
  return S_OK;
}

HRESULT CCDCopyEngine::GetDiscType(ULONG* type) {
  if (type == nullptr) return E_POINTER;
  *type = 7;
  return S_OK;
}

HRESULT CCDCopyEngine::GetDiscVersion(ULONG* version) {
  if (version == nullptr) return E_POINTER;
  *version = 1;
  return S_OK;
}

HRESULT CCDCopyEngine::GetReserved9(ULONG*) { return E_NOTIMPL; }

HRESULT CCDCopyEngine::GetDiscVolumeName(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  // A copy the caller frees: handing out the engine's own string let a
  // client free it under the engine.
  *name = CComBSTR(m_sourceVolumeName).Detach();
  return S_OK;
}

HRESULT CCDCopyEngine::GetVolumeInfo(ULONG* volumeCount, ULONG* volumeNumber) {
  if (volumeCount == nullptr || volumeNumber == nullptr) return E_POINTER;
  *volumeCount = 1;
  *volumeNumber = 1;
  return S_OK;
}

HRESULT CCDCopyEngine::GetDiscLayout(ULONG* value) {
  if (value == nullptr) return E_POINTER;
  *value = 1;
  return S_OK;
}

HRESULT CCDCopyEngine::GetTitleCount(ULONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<ULONG>(m_tracks.size());
  return S_OK;
}

HRESULT CCDCopyEngine::GetChapterCount(ULONG title, ULONG* count) {
  // The title is checked before the pointer, so a bad title with a null pointer gives
  // E_INVALIDARG.
  if (!ValidTitle(title)) return E_INVALIDARG;
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CCDCopyEngine::GetAngleCount(ULONG, ULONG*) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::GetReserved16(ULONG*) { return E_NOTIMPL; }

HRESULT CCDCopyEngine::GetTotalSize(ULONGLONG* bytes) {
  if (bytes == nullptr) return S_OK;
  ULONGLONG total = 0;
  // Tracks marked as excluded are counted too.
  for (const CCDTrackRecord& r : m_tracks) total += r.sectorCount * kRawSectorBytes;
  *bytes = total;
  return S_OK;
}

HRESULT CCDCopyEngine::GetVideoAttributes(ULONG, CopyVideoAttributes*) { return E_NOTIMPL; }

HRESULT CCDCopyEngine::GetAudioStreams(ULONG, ULONG* count, CopyAudioStream* streams) {
  // The same single stream is reported for whatever title is asked; either pointer may be null
  // when that part is not wanted.
  if (count != nullptr) *count = 1;
  if (streams != nullptr) {
    *streams = CopyAudioStream{};
    streams->words[0] = 1;
    streams->words[1] = 4;
    streams->words[2] = 0;
  }
  return S_OK;
}

HRESULT CCDCopyEngine::GetSubPictureStreams(ULONG, ULONG*, CopySubPictureStream*) { return E_NOTIMPL; }

HRESULT CCDCopyEngine::GetTitleDuration(ULONG title, ULONGLONG* milliseconds) {
  if (!ValidTitle(title)) return E_INVALIDARG;
  if (milliseconds == nullptr) return E_POINTER;
  *milliseconds = m_tracks[title - 1].durationMs;
  return S_OK;
}

HRESULT CCDCopyEngine::GetTitleSize(ULONG title, ULONGLONG* bytes) {
  if (!ValidTitle(title)) return E_INVALIDARG;
  if (bytes == nullptr) return E_POINTER;
  *bytes = m_tracks[title - 1].sectorCount * kRawSectorBytes;
  return S_OK;
}

HRESULT CCDCopyEngine::GetChapterDuration(ULONG, ULONG, ULONGLONG*) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::GetChapterSize(ULONG, ULONG, ULONGLONG*) { return E_NOTIMPL; }

HRESULT CCDCopyEngine::MarkTitle(ULONG title, BOOL state) {
  if (!ValidTitle(title)) return E_INVALIDARG;
  m_tracks[title - 1].excluded = state != FALSE;
  return S_OK;
}

HRESULT CCDCopyEngine::DeleteTitle(ULONG) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::MarkChapter(ULONG, ULONG, BOOL) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::MarkAngle(ULONG, ULONG, BOOL) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::MarkAudioStream(ULONG, ULONG, BOOL) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::MarkSubPictureStream(ULONG, ULONG, BOOL) { return E_NOTIMPL; }

HRESULT CCDCopyEngine::SetOption(ULONG option, BOOL state) {
  if (!state) {
    m_options &= ~option;
    return S_OK;
  }
  // The output kinds exclude each other. With 0x100 set, switching on 0x200 first clears the group
  // and leaves only 0x200. Two kinds at once, such as 0x300, give E_FAIL and leave the options
  // unchanged; bits outside the group are simply added.
  const ULONG group = (option & kOutputGroup) >> 8;
  if (group == 1 || group == 2 || group == 4 || group == 8) {
    m_options &= ~kOutputGroup;
  } else if (group != 0) {
    return E_FAIL;
  }
  m_options |= option;
  return S_OK;
}

HRESULT CCDCopyEngine::GetTitleName(ULONG title, BSTR* name) {
  if (!ValidTitle(title)) return E_INVALIDARG;
  if (name == nullptr) return E_POINTER;
  const CCDTrackRecord& record = m_tracks[title - 1];
  std::string text = TrackTitle(title);
  // The record's indexes are checked against the TOC before use; if they do not fit, or the track
  // has no title text, the numbered name stands.
  if (record.session < m_toc.sessions.size() && record.track < m_toc.sessions[record.session].tracks.size()) {
    const std::string& cdText = m_toc.sessions[record.session].tracks[record.track].title;
    if (!cdText.empty()) text = cdText;
  }
  *name = SysAllocStringFromUtf8(text);
  return S_OK;
}

HRESULT CCDCopyEngine::GetChapterName(ULONG, ULONG, BSTR*) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::SetTitleName(ULONG, BSTR) { return E_NOTIMPL; }

HRESULT CCDCopyEngine::Reset(BOOL state) {
  // Puts the same mark on every track: TRUE excludes them all, FALSE takes them all back in.
  for (CCDTrackRecord& r : m_tracks) r.excluded = state != FALSE;
  return S_OK;
}

HRESULT CCDCopyEngine::Parse() { return E_NOTIMPL; }
HRESULT CCDCopyEngine::GetMenuSize(ULONGLONG*, ULONGLONG*) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::SetTitleQuality(ULONG, ULONG) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::GetTitleQuality(ULONG, ULONG*) { return E_NOTIMPL; }
HRESULT CCDCopyEngine::ResetTitleQuality() { return E_NOTIMPL; }

HRESULT CCDCopyEngine::ResetBitrate() {
  // Changes the default alone; bitrates set for titles and chapters stay.
  m_bitrates.SetRoot(CBitrateTree::kDefaultBitrate);
  return S_OK;
}

HRESULT CCDCopyEngine::SetBitrate(ULONG title, ULONG chapter, ULONG bitrate) {
  // The default can be set again at will. Other entries are added once, need the default to exist,
  // and a chapter needs its title's entry; otherwise the result is E_FAIL.
  if (title == 0 && chapter == 0) {
    m_bitrates.SetRoot(bitrate);
    return S_OK;
  }
  return m_bitrates.Add(title, chapter, bitrate) ? S_OK : E_FAIL;
}

HRESULT CCDCopyEngine::GetBitrate(ULONG title, ULONG chapter, ULONG* bitrate) {
  if (bitrate == nullptr) return E_POINTER;
  const auto found = m_bitrates.Find(title, chapter);
  if (!found) return S_OK;
  *bitrate = *found;
  return S_FALSE;
}

HRESULT CCDCopyEngine::SetPartitionSize(ULONGLONG bytes) {
  m_partitionSize = bytes;
  return S_OK;
}

HRESULT CCDCopyEngine::GetPartitionSize(ULONGLONG* bytes) {
  if (bytes == nullptr) return E_POINTER;
  *bytes = m_partitionSize;
  return S_OK;
}

// `callback` is the address of a DiscLookupCallback; a null one starts
// nothing. The four values go back to it beside the record.
HRESULT CCDCopyEngine::StartDiscLookup(ULONG_PTR callbackAddress, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c,
                                       ULONG_PTR d) {
  const auto callback = reinterpret_cast<DiscLookupCallback>(callbackAddress);
  if (callback == nullptr) return S_OK;
  const ULONG_PTR values[4] = {a, b, c, d};
  // Made on first use and kept for later lookups.
  if (m_lookup == nullptr) m_lookup = std::make_unique<CCddbLookup>();
  m_lookup->Start(LookupFacts(), m_lookupServer, callback, values);
  return S_OK;
}

CddbDiscFacts CCDCopyEngine::LookupFacts() const {
  CddbDiscFacts facts;
  auto msf = [](std::int32_t lsn) {
    const std::int32_t frames = lsn + 150;  // the two-second lead-in
    // A minute has 4500 frames, 60 seconds of 75. Sector 10000 becomes frame 10150, which is 2
    // minutes, 15 seconds and 25 frames.
    return CddbMsf{frames / 4500, frames / 75 % 60, frames % 75};
  };
  for (const CDroskCdxSession& session : m_toc.sessions) {
    // Data tracks are included here, while the titles and durations below cover audio tracks only,
    // so on a mixed disc the lists differ in length and their indexes do not match.
    for (const CDroskCdxTrack& track : session.tracks) facts.tracks.push_back(msf(track.firstSector));
  }
  facts.haveToc = !facts.tracks.empty() && m_toc.leadOut > 0;
  facts.leadOut = msf(m_toc.leadOut);
  if (!m_toc.album.empty()) {
    facts.albumTitle = m_toc.album.front().title;
    facts.albumPerformer = m_toc.album.front().performer;
  }
  for (const CCDTrackRecord& r : m_tracks) {
    facts.trackTitles.push_back(r.title);
    facts.durationsMs.push_back(r.durationMs);
  }
  return facts;
}

std::string CCDCopyEngine::RipName() const {
  std::string name = BstrToUtf8(m_volumeName);
  if (name.empty() && !m_toc.album.empty()) name = m_toc.album.front().title;
  for (char& c : name) {
    // The unsigned value keeps UTF-8 bytes above 0x7F from looking negative and being taken for
    // control characters. Separators and control characters become dashes: "Side A/B" gives "Side
    // A-B".
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '-';
  }
  return name;
}
