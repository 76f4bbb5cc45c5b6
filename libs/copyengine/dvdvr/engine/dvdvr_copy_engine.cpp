/*
 * Runs the client's side of a DVD-VR copy: it reads the source's manager once, answers questions
 * about titles from it, records what to keep, and hands the work to a copy thread. SetSource must
 * succeed before Start, because it builds the source manager, the selection and the working
 * manager together. SetTarget may come before or after it. Start opens the disc and its readers
 * for one run and checks medium and size first. Client and thread then meet through copyState_,
 * runEnded_ and the thread's own stop flag; the run closes the source when it ends.
 */
#include "libs/copyengine/dvdvr/engine/dvdvr_copy_engine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "libs/copyengine/control/copy_helpers.h"
#include "libs/copyengine/dvdvr/vr_layout.h"
#include "libs/copyengine/dvdvideo/dvd_copy_records.h"
#include "platform/com/activation.h"

namespace {

// A manager file larger than this is not a manager: it is refused before
// anything is allocated for it.
constexpr std::uint64_t kMaxManagerBytes = 64ull << 20;

// Answers a null pointer when creation fails, so callers test the pointer and see no error code.
template <class Interface>
CComPtr<Interface> Make(REFCLSID clsid) {
  CComPtr<Interface> object;
  if (FAILED(CobindCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_OF<Interface>(),
                                    reinterpret_cast<void**>(&object.p))))
    object.Release();
  return object;
}

// A path with one trailing separator: a drive ("Z:\\") keeps its backslash,
// a folder gets '/' when it has none.
std::string PathArgument(BSTR path) {
  // A null or empty path comes back empty, which the setters refuse. "Z:" becomes "Z:\" and
  // "/tmp/vr" becomes "/tmp/vr/": the separator added is '/' only where the path already holds
  // one.
  std::string text = path ? BstrToUtf8(path) : std::string();
  if (text.empty() || text.back() == '/' || text.back() == '\\') return text;
  text.push_back(text.find('/') == std::string::npos ? '\\' : '/');
  return text;
}

}  // namespace

// The system's temporary folder serves for staging until SetStagingDirectory names another.
CDVDVRCopyEngine::CDVDVRCopyEngine(CopyNotifyPoster poster) : notifier_(std::move(poster)) {
  m_discType = COPY_DISC_DVD_VR;
  staging_ = WithTrailingSeparator(std::filesystem::temp_directory_path().string());
  m_stagingPath = staging_;
}

// The thread is joined first: until it has ended, the run may still be reading through the disc
// and readers that CloseSource lets go.
CDVDVRCopyEngine::~CDVDVRCopyEngine() {
  Stop();
  CloseSource();
}

void CDVDVRCopyEngine::Post(CopyNotifyCode code, std::uint32_t value) const {
  notifier_.Post(m_notifyWindow, code, value);
}

// An idle engine also counts as stopping, since copyState_ rests at kStopRequested before the
// first run and after each one. Start therefore has to set kRunning before the thread begins.
bool CDVDVRCopyEngine::Stopping() const {
  return copyState_.load() == kStopRequested || thread_.StopRequested();
}

// Takes one source per engine: once a manager has been accepted, further calls fail. The manager,
// selection and working copy are stored only after every check has passed, so a failed call leaves
// none of them behind and may be repeated.
HRESULT CDVDVRCopyEngine::SetSource(BSTR path) {
  if (sourceManager_) return E_FAIL;
  source_ = PathArgument(path);
  if (source_.empty()) return E_FAIL;
  m_sourcePath = source_;
  // Both path setters work this out, so their order does not matter. It stays false until both
  // paths are known.
  sameDrive_ = !target_.empty() && CompareNarrow(source_, target_, false) == 0;

  CComPtr<IDiscControl> disc = Make<IDiscControl>(CLSID_DiscControl);
  if (!disc) return E_FAIL;
  if (const HRESULT hr = disc->Open(CComBSTR(source_), m_aspiMode); FAILED(hr)) return hr;
  {
    // The reader lives in its own block so that it is gone before the disc is closed. A source
    // without after-recorded audio counts as 0 bytes.
    CVroReader audio;
    audioBytes_ = audio.Open(disc, VroKind::Audio) ? audio.Size() : 0;
  }
  DiscFileHandle handle = 0;
  if (FAILED(disc->OpenFile(CComBSTR(kVrManagerSourcePath), 0x80000000u, 0, 3, 0, &handle))) {
    disc->Close();
    return E_COPY_NO_SOURCE_FILE;
  }
  ULONGLONG size = 0;
  HRESULT result = disc->GetFileSize(handle, &size);
  // An empty manager, or one too large to be one, is no source.
  if (SUCCEEDED(result) && (size == 0 || size > kMaxManagerBytes)) result = E_FAIL;
  auto manager = std::make_unique<CVrManager>();
  if (SUCCEEDED(result)) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // A read may deliver less than was asked, so the loop goes on from where it stopped. An error
    // or a read of 0 bytes ends it, and the length check below then refuses the incomplete
    // manager.
    while (done < bytes.size()) {
      ULONG read = 0;
      if (FAILED(disc->ReadFile(handle, bytes.data() + done, static_cast<ULONG>(bytes.size() - done), &read)) || read == 0)
        break;
      done += read;
    }
    if (done != bytes.size() || manager->Parse(bytes.data(), bytes.size()) != 1) result = E_FAIL;
  }
  // Success and failure both pass here, so the file handle is closed before the disc on either
  // path.
  disc->CloseFile(handle);
  if (FAILED(result)) {
    disc->Close();
    return result;
  }
  auto selection = std::make_unique<CVrSelection>(*manager);
  // The keep table holds 99 titles of 99 chapters: a larger source is refused.
  if (!selection->Fits()) {
    disc->Close();
    return E_FAIL;
  }
  CComBSTR label;
  ULONG unused = 0;
  // A missing label is not an error. A label that is found also becomes the copy's name, replacing
  // one set earlier, so a client's own name has to be set after the source.
  if (SUCCEEDED(disc->GetVolumeLabel(&label.m_str, &unused))) {
    m_sourceVolumeName = label;
    m_volumeName = label;
  }
  disc->Close();

  std::memset(&sourceInfo_, 0, sizeof sourceInfo_);
  // These values stand when the device control cannot be created or opened; GetDiscLayout then
  // answers 1, from word 5.
  sourceInfo_.words[0] = 1024;
  sourceInfo_.words[5] = 1;
  sourceInfo_.words[8] = 1;
  if (CComPtr<IDeviceControl> control = Make<IDeviceControl>(CLSID_DeviceControl)) {
    if (SUCCEEDED(control->Open(m_aspiMode))) {
      control->GetDiscInfo(CComBSTR(source_), &sourceInfo_);
      control->Close();
    }
  }
  managerBytes_ = size;
  // Moving the pointer leaves the manager at the same address, so a reference the selection took
  // to it stays good.
  sourceManager_ = std::move(manager);
  selection_ = std::move(selection);
  // The run edits this copy only. The source manager must stay as read, because the run compares
  // the two to find which sectors to copy.
  working_ = std::make_unique<CVrManager>();
  working_->CopyFrom(*sourceManager_);
  return S_OK;
}

HRESULT CDVDVRCopyEngine::SetTarget(BSTR path) {
  const std::string target = PathArgument(path);
  if (target.empty()) return E_FAIL;
  target_ = target;
  m_targetPath = target_;
  sameDrive_ = !source_.empty() && CompareNarrow(source_, target_, false) == 0;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::SetDiscVolumeName(BSTR name) {
  // With an empty name the run labels the volume "DVD_VR".
  m_volumeName = name;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::SetStagingDirectory(BSTR path) {
  const std::string staging = PathArgument(path);
  if (staging.empty()) return E_FAIL;
  staging_ = staging;
  m_stagingPath = staging_;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetDiscType(ULONG* type) {
  if (!type) return E_POINTER;
  *type = m_discType;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetDiscVersion(ULONG* version) {
  if (!version) return E_POINTER;
  if (!sourceManager_) return E_FAIL;
  *version = static_cast<ULONG>(sourceManager_->GetFormatVersion());
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetReserved9(ULONG*) { return E_NOTIMPL; }
HRESULT CDVDVRCopyEngine::GetReserved16(ULONG*) { return E_NOTIMPL; }

// Answers the source's own label, even after SetDiscVolumeName has given the copy another.
HRESULT CDVDVRCopyEngine::GetDiscVolumeName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = m_sourceVolumeName.Copy();
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetVolumeInfo(ULONG* volumeCount, ULONG* volumeNumber) {
  if (!volumeCount || !volumeNumber) return E_POINTER;
  *volumeCount = 1;
  *volumeNumber = 1;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetDiscLayout(ULONG* value) {
  if (!value) return E_POINTER;
  *value = sourceInfo_.words[5];
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetTitleCount(ULONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!selection_) return E_FAIL;
  *count = static_cast<ULONG>(selection_->TitleCount());
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetChapterCount(ULONG title, ULONG* count) {
  if (!count) return E_POINTER;
  if (!selection_) return E_FAIL;
  *count = static_cast<ULONG>(selection_->ChapterCount(static_cast<int>(title)));
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetAngleCount(ULONG, ULONG* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

// Asks the drive anew at each call, so the answer follows a change of disc. No target, no device
// and a failed query all give 0.
std::uint32_t CDVDVRCopyEngine::TargetMedium() const {
  if (target_.empty()) return 0;
  CComPtr<IDeviceControl> control = Make<IDeviceControl>(CLSID_DeviceControl);
  if (!control || FAILED(control->Open(m_aspiMode))) return 0;
  DiscInfoRecord info{};
  const HRESULT hr = control->GetDiscInfo(CComBSTR(target_), &info);
  control->Close();
  return SUCCEEDED(hr) ? info.Medium() : 0;
}

// DVD-RW and DVD-RAM are accepted whatever they hold; a DVD-R only while it holds no data.
bool CDVDVRCopyEngine::SuitableTarget(const DiscInfoRecord& info) const {
  return info.Medium() == kVrMediumDvdRw || info.Medium() == kVrMediumDvdRam ||
         (info.Medium() == kVrMediumDvdR && !info.HoldsData());
}

// The size depends on the medium, as a DVD-RW is counted differently. The manager and the
// after-recorded audio go into the sum along with the kept chapters.
std::uint64_t CDVDVRCopyEngine::TotalBytes(std::uint32_t medium) const {
  return selection_ ? selection_->TotalBytes(managerBytes_, medium == kVrMediumDvdRw, audioBytes_) : 0;
}

HRESULT CDVDVRCopyEngine::GetTotalSize(ULONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  if (!selection_) return E_FAIL;
  *bytes = TotalBytes(TargetMedium());
  return S_OK;
}

bool CDVDVRCopyEngine::TitleStreams(ULONG title, VrTitleStreams* streams) const {
  // The count is raised to at least 0 before the cast: a count of -1 would otherwise become
  // 4,294,967,295 and let every title through. The range test comes before the lookup, so the cast
  // to int cannot turn negative.
  return sourceManager_ && title >= 1 && title <= static_cast<ULONG>(std::max(sourceManager_->GetProgramCount(), 0)) &&
         sourceManager_->GetTitleStreams(static_cast<int>(title), streams);
}

// From the video attribute word of the movie VOB of the title's first cell:
// coding mode, resolution, aspect ratio and TV standard. A title that opens
// with a still picture has no movie VOB to answer from.
HRESULT CDVDVRCopyEngine::GetVideoAttributes(ULONG title, CopyVideoAttributes* attributes) {
  VrTitleStreams streams;
  if (!attributes || !TitleStreams(title, &streams) || streams.still) return E_FAIL;
  // For a word of 0x6C10 the four fields come out as 1 (bits 15-14), 2 (bits 5-3), 3 (bits 11-10)
  // and 2 (bits 13-12).
  const auto word = static_cast<std::uint32_t>(streams.videoAttributes);
  attributes->words[0] = (word >> 14) & 3;
  attributes->words[1] = (word >> 3) & 7;
  attributes->words[2] = (word >> 10) & 3;
  attributes->words[3] = (word >> 12) & 3;
  return S_OK;
}

// The title's first cell's audio streams: present, coding mode, and no
// language (the manager records none).
HRESULT CDVDVRCopyEngine::GetAudioStreams(ULONG title, ULONG* count, CopyAudioStream* records) {
  VrTitleStreams streams;
  // The caller's array must have room for every audio stream of the title; its size is not passed
  // in.
  if (!count || !records || !TitleStreams(title, &streams)) return E_FAIL;
  *count = static_cast<ULONG>(streams.audioCount);
  for (int i = 0; i < streams.audioCount; ++i) {
    records[i].words[0] = 1;
    records[i].words[1] = static_cast<std::uint32_t>(streams.audioCoding[i]);
    records[i].words[2] = 0xFFFFFFFFu;
  }
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetSubPictureStreams(ULONG title, ULONG* count, CopySubPictureStream* records) {
  VrTitleStreams streams;
  if (!count || !records || !TitleStreams(title, &streams)) return E_FAIL;
  *count = static_cast<ULONG>(streams.subPictureCount);
  if (streams.subPictureCount != 0) {
    records[0].words[0] = 1;
    records[0].words[1] = 0xFFFFFFFFu;
  }
  return S_OK;
}

// Word 0 the program's kind (0 movie, 1 still, 2 mixed, 3 protected,
// 0xFFFF for no such title), word 1 2, and the record's last word 1 when
// the audio coding differs between the title's cells.
HRESULT CDVDVRCopyEngine::GetTitlePlaybackType(ULONG title, CopyPlaybackType* record) {
  if (!record) return S_FALSE;
  if (!sourceManager_) return E_FAIL;
  std::memset(record, 0, sizeof *record);
  // A title above 99 is never cast or looked up: it gets -1, which becomes 0xFFFF below, and the
  // call still answers S_OK. The same -1 keeps the audio comparison from being asked about it.
  const int kind = title <= static_cast<ULONG>(CVrSelection::kMaxTitles) ? sourceManager_->GetProgramKind(static_cast<int>(title)) : -1;
  record->words[0] = kind < 0 ? 0xFFFFu : static_cast<std::uint32_t>(kind);
  record->words[1] = 2;
  record->words[7] = kind >= 0 && sourceManager_->AudioCodingVaries(static_cast<int>(title)) ? 1 : 0;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetTitleDuration(ULONG title, ULONGLONG* milliseconds) {
  if (!milliseconds) return E_POINTER;
  if (!selection_) return E_FAIL;
  // The value goes through a local, so the caller's variable is left alone when the title is
  // refused. The size and chapter queries below do the same.
  std::uint64_t ms = 0;
  if (!selection_->TitleDuration(static_cast<int>(title), &ms)) return E_FAIL;
  *milliseconds = ms;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetTitleSize(ULONG title, ULONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  if (!selection_) return E_FAIL;
  std::uint64_t size = 0;
  if (!selection_->TitleSize(static_cast<int>(title), &size)) return E_FAIL;
  *bytes = size;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetChapterDuration(ULONG title, ULONG chapter, ULONGLONG* milliseconds) {
  if (!milliseconds) return E_POINTER;
  if (!selection_) return E_FAIL;
  std::uint64_t ms = 0;
  if (!selection_->ChapterDuration(static_cast<int>(title), static_cast<int>(chapter), &ms)) return E_FAIL;
  *milliseconds = ms;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetChapterSize(ULONG title, ULONG chapter, ULONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  if (!selection_) return E_FAIL;
  std::uint64_t size = 0;
  if (!selection_->ChapterSize(static_cast<int>(title), static_cast<int>(chapter), &size)) return E_FAIL;
  *bytes = size;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::MarkTitle(ULONG title, BOOL state) {
  // The limit is tested on the unsigned number, before the cast to int could make a huge one
  // negative. The state is handed on inverted: 0 becomes true, anything else false.
  if (!selection_ || title > static_cast<ULONG>(CVrSelection::kMaxTitles)) return E_FAIL;
  return selection_->MarkTitle(static_cast<int>(title), state == 0) ? S_OK : E_FAIL;
}

HRESULT CDVDVRCopyEngine::MarkChapter(ULONG title, ULONG chapter, BOOL state) {
  if (!selection_ || title > static_cast<ULONG>(CVrSelection::kMaxTitles) ||
      chapter > static_cast<ULONG>(CVrSelection::kMaxChapters))
    return E_FAIL;
  return selection_->MarkChapter(static_cast<int>(title), static_cast<int>(chapter), state == 0) ? S_OK : E_FAIL;
}

HRESULT CDVDVRCopyEngine::MarkAudioStream(ULONG, ULONG audio, BOOL state) {
  // Two marks, 0 and 1, serve the whole disc; the title is ignored.
  if (audio >= audioMarks_.size()) return E_FAIL;
  audioMarks_[audio] = state;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::MarkSubPictureStream(ULONG, ULONG, BOOL state) {
  subPictureMark_ = state;
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetTitleName(ULONG title, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // Title 0 is refused here, since titles count from 1.
  if (!sourceManager_ || title == 0 || title > static_cast<ULONG>(std::max(sourceManager_->GetProgramCount(), 0)))
    return E_FAIL;
  char text[129] = {};
  if (sourceManager_->GetProgramText(static_cast<int>(title), text, sizeof text) != 1) return E_FAIL;
  const std::size_t length = std::strlen(text);
  // The leading blanks are counted and compared with the length: three blanks give 3 of 3, an
  // empty text 0 of 0, and " A" gives 1 of 2 and passes.
  if (std::strspn(text, " ") == length) return E_FAIL;  // empty or only blanks
  *name = AnsiToBstr(text, length);
  return S_OK;
}

HRESULT CDVDVRCopyEngine::GetChapterName(ULONG, ULONG, BSTR*) { return E_NOTIMPL; }

HRESULT CDVDVRCopyEngine::Reset(BOOL state) {
  if (!selection_) return E_FAIL;
  for (int t = 1; t <= selection_->TitleCount(); ++t) {
    MarkTitle(static_cast<ULONG>(t), state);
    MarkAudioStream(static_cast<ULONG>(t), 1, state);
    MarkSubPictureStream(static_cast<ULONG>(t), 1, state);
  }
  return S_OK;
}

// The calls in this group answer one fixed code whatever they are given, and write nothing to
// their output arguments.
HRESULT CDVDVRCopyEngine::DeleteTitle(ULONG) { return E_COPY_BAD_INDEX; }
HRESULT CDVDVRCopyEngine::MarkAngle(ULONG, ULONG, BOOL) { return E_COPY_BAD_INDEX; }
HRESULT CDVDVRCopyEngine::SetTitleName(ULONG, BSTR) { return E_COPY_BAD_INDEX; }
HRESULT CDVDVRCopyEngine::Parse() { return E_COPY_BAD_INDEX; }
HRESULT CDVDVRCopyEngine::GetMenuSize(ULONGLONG*, ULONGLONG*) { return E_COPY_BAD_INDEX; }
HRESULT CDVDVRCopyEngine::SetTitleQuality(ULONG, ULONG) { return E_COPY_BAD_INDEX; }
HRESULT CDVDVRCopyEngine::GetTitleQuality(ULONG, ULONG*) { return E_COPY_BAD_INDEX; }
HRESULT CDVDVRCopyEngine::ResetTitleQuality() { return E_COPY_BAD_INDEX; }
HRESULT CDVDVRCopyEngine::EnablePreview(BOOL, HWND) { return E_COPY_BAD_INDEX; }

void CDVDVRCopyEngine::CloseSource() {
  // The readers go first, as they were opened on the disc. Calling this again does no harm, and an
  // empty disc_ afterwards is what allows the next Start.
  for (auto& reader : readers_) reader.reset();
  if (disc_) {
    disc_->Close();
    disc_.Release();
  }
}

HRESULT CDVDVRCopyEngine::Start() {
  if (thread_.Held()) {
    // The run sets runEnded_ before it posts its final notice, so a client answering that notice
    // may start again although the old thread has not quite returned.
    if (!thread_.Finished() && !runEnded_.load()) return E_FAIL;
    thread_.StopAndJoin();  // the last run ended; its thread returns at once
  }
  if (target_.empty() || m_discType != COPY_DISC_DVD_VR || disc_ || !selection_) return E_FAIL;
  if (source_.empty() && staging_.empty()) return E_FAIL;
  // A staged image must not be written into the folder the copy is read from.
  if (!source_.empty() && source_ == staging_) return E_FAIL;
  // In bytes the two limits are 4,697,620,480 (0x230000 sectors) and 8,547,991,552 (0x3FB000
  // sectors).
  capacity_ = (m_options & kLargeCapacityOption) != 0 ? kLargeCapacitySectors : kCapacitySectors;

  disc_ = Make<IDiscControl>(CLSID_DiscControl);
  if (!disc_) return E_FAIL;
  if (FAILED(disc_->Open(CComBSTR(source_), m_aspiMode))) {
    // The disc never opened, so it is released without the Close that CloseSource would make.
    disc_.Release();
    return E_FAIL;
  }
  for (auto& reader : readers_) reader = std::make_unique<CVroReader>();
  // The places in this array are fixed: the run picks the movie and still readers by their VroKind
  // value and the audio reader as 2. The results are not tested here; a run that needs data it
  // cannot read fails on the short read.
  readers_[0]->Open(disc_, VroKind::Movie);
  readers_[1]->Open(disc_, VroKind::Still);
  // After-recorded audio is opened only for a source that has still pictures.
  if (readers_[1]->Size() != 0) readers_[2]->Open(disc_, VroKind::Audio);

  DiscInfoRecord target{};
  bool known = false;
  // On a single drive the source is still in it at this point, so there is no target disc to
  // examine. Resume checks the blank one when it has been inserted.
  if (!sameDrive_) {
    CComPtr<IDeviceControl> control = Make<IDeviceControl>(CLSID_DeviceControl);
    if (control && SUCCEEDED(control->Open(m_aspiMode))) {
      known = SUCCEEDED(control->GetDiscInfo(CComBSTR(target_), &target));
      control->Close();
    }
    if (!known || !SuitableTarget(target)) {
      CloseSource();
      return E_FAIL;
    }
  }
  // One disc holds the whole selection, or the copy is refused: every disc
  // would otherwise receive all of it.
  const std::uint64_t total = TotalBytes(known ? target.Medium() : 0);
  // The capacity is widened before multiplying, because even the smaller limit in bytes does not
  // fit in 32 bits.
  if (total > std::uint64_t{capacity_} * 2048) {
    CloseSource();
    return E_FAIL;
  }
  // Both flags are set before the thread exists. Set afterwards, they could make the run stop at
  // its first check, or wipe out the end it had already reported.
  copyState_.store(kRunning);
  runEnded_.store(false);
  if (!thread_.Start([this](const std::atomic<bool>&) { Run(); })) {
    copyState_.store(kStopRequested);
    CloseSource();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CDVDVRCopyEngine::StartEx() { return Start(); }

HRESULT CDVDVRCopyEngine::Resume() {
  // Only a run that has written its staged image and is waiting for a disc can be resumed.
  if (!thread_.Held() || runEnded_.load() || copyState_.load() != kWaitingForDisc || target_.empty()) return E_FAIL;
  CComPtr<IDeviceControl> control = Make<IDeviceControl>(CLSID_DeviceControl);
  if (!control) return E_FAIL;
  if (SUCCEEDED(control->Open(m_aspiMode))) {
    DiscInfoRecord info{};
    if (SUCCEEDED(control->GetDiscInfo(CComBSTR(target_), &info)) && SuitableTarget(info)) {
      int waiting = kWaitingForDisc;
      // The state changes only if it is still waiting. A plain store could overwrite a stop
      // request made while the drive was being queried.
      copyState_.compare_exchange_strong(waiting, kRunning);
    }
    control->Close();
  }
  // An unsuitable disc also answers S_OK: the run goes on waiting, and the client may call again
  // after changing the disc.
  return S_OK;
}

HRESULT CDVDVRCopyEngine::Stop() {
  if (thread_.Held()) {
    // The state is set first, which also ends a wait for a disc. The join then blocks until the
    // run reaches its next stop check and has cleaned up. With no thread held, the call does
    // nothing and succeeds.
    copyState_.store(kStopRequested);
    thread_.StopAndJoin();
  }
  return S_OK;
}
