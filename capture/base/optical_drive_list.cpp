/*
 * Fills two lists of optical drives, each rebuilt from empty on Refresh and limited to
 * kMaxListedDrives. The first asks the burn engine for its recorders, opens each drive, reads its
 * track table and keeps discs whose tracks are all audio, or audio with one data track at either
 * end. The second asks the DVD player control for drive names and disc types. A drive that fails a
 * step is left out and the walk goes on.
 */
#include "capture/base/optical_drive_list.h"

namespace {

std::uint32_t DriveListU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string DriveRootOfLetter(int letter) {
  std::string root(1, static_cast<char>(letter));
  return root + ":\\";
}

}  // namespace

COpticalDriveList::COpticalDriveList(EngineFactory factory, VolumeLabelSource labels)
    : m_factory(std::move(factory)), m_labels(std::move(labels)) {
  MakeEngine();
}

void COpticalDriveList::MakeEngine() {
  if (m_factory) m_engine = m_factory();
  // An engine whose Init fails is dropped, so the next Refresh tries to make a fresh one.
  if (m_engine && FAILED(m_engine->Init())) m_engine.reset();
}

HRESULT COpticalDriveList::Refresh() {
  m_entries.clear();
  m_current = 0;
  m_driveCount = 0;
  if (!m_engine) MakeEngine();
  if (!m_engine) return E_FAIL;
  std::vector<std::uint8_t> records(kMaxListedDrives * kRecorderRecordBytes);
  int count = 0;
  const HRESULT hr = m_engine->EnumRecorders(records.data(), kMaxListedDrives, &count);
  if (FAILED(hr) || count < 2) return E_FAIL;
  // The count may exceed the buffer, which holds 24 records; with the first one passed over, at
  // most 23 drives are tried.
  if (count > kMaxListedDrives) count = kMaxListedDrives;
  // The first record is the image recorder, not a drive.
  m_driveCount = count - 1;
  for (int i = 1; i < count; ++i) {
    AddDrive(static_cast<int>(DriveListU32(records.data() + static_cast<std::size_t>(i) * kRecorderRecordBytes)));
  }
  return hr;
}

bool COpticalDriveList::AddDrive(int letter) {
  if (!m_engine || letter < 'A' || letter > 'Z' || m_entries.size() >= kMaxListedDrives) return false;
  if (FAILED(m_engine->Open(letter))) return false;
  std::uint8_t info[kDiscInfoBytes] = {};
  if (FAILED(m_engine->DiscInfo(letter, info))) return false;
  const std::uint32_t tracks = DriveListU32(info + kDiscInfoTrackCountOffset);
  // Checked while still unsigned, so a huge count cannot turn negative in the casts below.
  if (tracks == 0 || tracks > kMaxDiscTracks) return false;
  if (ClassifyDisc(letter, static_cast<int>(tracks)) == kDiscUnlisted) return false;
  const std::string root = DriveRootOfLetter(letter);
  m_entries.push_back(Entry{letter, root + (m_labels ? m_labels(root) : std::string()), static_cast<int>(tracks)});
  return true;
}

int COpticalDriveList::ClassifyDisc(int letter, int trackCount) {
  if (!m_engine || trackCount <= 0 || trackCount > kMaxDiscTracks) return kDiscUnlisted;
  std::vector<std::uint8_t> records(static_cast<std::size_t>(trackCount) * kTrackRecordBytes);
  if (FAILED(m_engine->Tracks(letter, trackCount, records.data()))) return kDiscUnlisted;
  int audio = 0;
  auto isData = [&records](int i) {
    return DriveListU32(records.data() + static_cast<std::size_t>(i) * kTrackRecordBytes + kTrackRecordTypeOffset) != 0;
  };
  for (int i = 0; i < trackCount; ++i) audio += isData(i) ? 0 : 1;
  const bool firstData = isData(0);
  const bool lastData = trackCount > 1 && isData(trackCount - 1);
  if (audio == trackCount) return kDiscAudio;
  // Of 12 tracks with 11 audio, a data track in first place gives 5, in last place 6, in the
  // middle 0xFFFF. A lone data track leaves audio at 0 and stays unlisted.
  if (audio == trackCount - 1 && audio >= 1) {
    if (firstData) return kDiscDataFirst;
    if (lastData) return kDiscDataLast;
  }
  return kDiscUnlisted;
}

// Stores the drive letter's code, not the index; an index outside the list keeps the former
// choice.
void COpticalDriveList::SetCurrent(int index) {
  if (index >= 0 && index < static_cast<int>(m_entries.size())) {
    m_current = m_entries[static_cast<std::size_t>(index)].letter;
  }
}

int CDVDDriveList::Refresh() {
  m_entries.clear();
  if (!m_player) return 0;
  const int count = m_player->GetDriveCount();
  for (int i = 0; i < count && m_entries.size() < kMaxListedDrives; ++i) AddDrive(i);
  return 1;
}

bool CDVDDriveList::AddDrive(int index) {
  const std::string name = m_player->GetDriveName(index);
  if (name.size() < 2 || name[1] != ':' || name == "Default") return false;
  const int type = m_player->GetDiscType(name);
  if (type != 0 && type != 1 && type != 6 && type != 7 && type != 12) return false;
  const std::string drive = name.substr(0, 2);
  const std::string root = drive + "\\";
  m_entries.push_back(Entry{drive, root + (m_labels ? m_labels(root) : std::string())});
  return true;
}

// The text includes the volume label, so a disc with another label in the same drive is not found.
// The pointer is good only until the next Refresh.
const CDVDDriveList::Entry* CDVDDriveList::FindCurrent() const {
  for (const Entry& entry : m_entries) {
    if (entry.text == m_currentText) return &entry;
  }
  return nullptr;
}
