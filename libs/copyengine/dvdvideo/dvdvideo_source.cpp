// The DVD-Video engine's source: the analysis into the IFO model, the
// information queries, the marks, title names and title deletion.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "libs/copyengine/control/copy_helpers.h"
#include "dvdformat/packs/dvd_packs.h"
#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"
#include "dvdformat/ifo/ifo_bytes.h"
#include "libs/copyengine/util/language_codes.h"

namespace {

// An IFO file is read whole; anything larger is not one.
constexpr ULONGLONG kMaxIfoBytes = 8u << 20;
// The first VOBU of a title is looked at for scrambling up to this size.
constexpr std::uint32_t kScrambleProbeSectors = 64;

// The cast to unsigned char matters because std::tolower is undefined for negative values, which
// plain char can give for bytes above 0x7F.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The path's last component without its extension; empty for a root.
std::string LastComponentName(const std::string& path) {
  // Trailing separators are stepped over first, so "/media/FILM/" gives "FILM". A path made only
  // of separators leaves end at 0 and yields an empty name.
  std::size_t end = path.size();
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  std::string name = path.substr(start, end - start);
  if (name.size() == 2 && name[1] == ':') return {};  // a drive root
  // Only the last extension goes, so "a.b.iso" becomes "a.b". The dot > 0 test keeps a name such
  // as ".disc" whole.
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

CDVDVideoCopyEngine::CDVDVideoCopyEngine() : CDVDVideoCopyEngine(CopyNotifyPoster()) {}

// The poster is tested before it is moved from, so an empty one falls back to the default
// notifier.
CDVDVideoCopyEngine::CDVDVideoCopyEngine(CopyNotifyPoster poster)
    : notifier_(poster ? CCopyNotifier(std::move(poster)) : CCopyNotifier()) {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  // Paths held by the engine end in a separator, because file and folder names are appended to
  // them directly.
  stagingPath_ = WithTrailingSeparator(error ? std::string("/tmp") : temp.string());
  m_stagingPath = stagingPath_;
}

// Stop() has to come first: ReleaseSource() frees the IFO model, the readers and the writers that
// a running copy depends on.
CDVDVideoCopyEngine::~CDVDVideoCopyEngine() {
  Stop();
  ReleaseSource();
}

// Title sets count from 1, so set 1 is element 0. The engine keeps ownership, and the pointer is
// gone after ReleaseSource(). An index out of range gives nullptr.
CVtsIfo* CDVDVideoCopyEngine::TitleSet(int set) const {
  return set >= 1 && set <= TitleSetCount() ? titleSets_[static_cast<std::size_t>(set - 1)].get() : nullptr;
}

// Maps a set's position in the VMG to the number used in its file names. The two can differ only
// for a folder of loose title sets; elsewhere the position is the number.
int CDVDVideoCopyEngine::FileNumberOf(int set) const {
  return titleSetFolder_ ? titleSetFolder_->GetTitleSetNumber(set) : set;
}

// Entry check for the per-title calls: it turns a disc-wide title number into a title set and the
// title's number inside that set. The outputs are written only on success.
bool CDVDVideoCopyEngine::TitleSetOf(ULONG title, int* set, int* titleInSet) const {
  if (!vmg_ || title == 0 || title > 0xFFFF) return false;
  const int s = vmg_->GetTitleSetOfTitle(static_cast<int>(title));
  // The set number comes from the IFO data, so it is checked against both the VMG's count and the
  // loaded sets before a caller dereferences TitleSet().
  if (s < 1 || s > vmg_->GetTitleSetCount() || TitleSet(s) == nullptr) return false;
  *set = s;
  *titleInSet = vmg_->GetTitleInSet(static_cast<int>(title));
  return true;
}

// The table has 99 fixed-size records and titles count from 1, so title 3 starts at 2 *
// kTitleRecordSize. A record whose first byte is zero is unused and gives nullptr.
const std::uint8_t* CDVDVideoCopyEngine::TitleRecord(ULONG title) const {
  if (!vmg_ || title == 0 || title > static_cast<ULONG>(vmg_->GetTitleCount()) || title > 99) return nullptr;
  const std::uint8_t* record = titleInfo_.data() + (title - 1) * kTitleRecordSize;
  return record[0] != 0 ? record : nullptr;
}

// Once the file is open, failures are carried in hr instead of returning early, so the handle is
// closed on each path. The output buffer may already have been resized when the call fails.
HRESULT CDVDVideoCopyEngine::ReadWholeFile(IDiscControl* disc, const std::string& path, std::vector<std::uint8_t>* out) {
  DiscFileHandle handle = 0;
  HRESULT hr = disc->OpenFile(CComBSTR(path), 0x80000000u, 1, 3, 0, &handle);
  if (FAILED(hr)) return hr;
  ULONGLONG size = 0;
  hr = disc->GetFileSize(handle, &size);
  if (SUCCEEDED(hr) && (size == 0 || size > kMaxIfoBytes)) hr = E_FAIL;
  ULONG read = 0;
  if (SUCCEEDED(hr)) {
    out->assign(static_cast<std::size_t>(size), 0);
    hr = disc->ReadFile(handle, out->data(), static_cast<ULONG>(size), &read);
    // A short read counts as a failure, since the rest of the buffer would hold only the zeros
    // from assign().
    if (SUCCEEDED(hr) && read != size) hr = E_FAIL;
  }
  disc->CloseFile(handle);
  return hr;
}

// Loads a source: analyses it, closes the disc, compares a loose folder's VOBs with their IFOs,
// then marks everything as kept. A failed analysis drops the half-built model, so the call can be
// made again.
HRESULT CDVDVideoCopyEngine::SetSource(BSTR path) {
  const std::string given = BstrToUtf8(path);
  if (given.empty()) return E_FAIL;
  m_sourceVolumeName = LastComponentName(given);
  m_volumeName = m_sourceVolumeName;
  // A loaded model is not replaced in place. ReleaseSource() must run first, as DeleteTitle does.
  if (vmg_) return E_FAIL;
  sourcePath_ = IsSeparator(given.back()) ? given : given + "/";
  m_sourcePath = sourcePath_;
  // Both paths have been given a trailing separator, so "/a/x" and "/a/x/" count as the same
  // place. With no target set yet the answer is false, and SetTarget works it out later.
  sameDriveCopy_ = !sourcePath_.empty() && !targetPath_.empty() && CompareNarrow(sourcePath_, targetPath_, false) == 0;

  const HRESULT hr = Analyse();
  // The disc is needed only during the analysis, so it is closed here whether that succeeded or
  // not.
  if (discControl_) {
    discControl_->Close();
    discControl_.Release();
  }
  if (FAILED(hr)) {
    // Analyse() can fail after creating vmg_. Left set, it would make the next SetSource refuse
    // and the queries answer from a partial model.
    vmg_.reset();
    titleSets_.clear();
    titleSetFolder_.reset();
    sourcePath_.clear();
    m_sourcePath = CComBSTR();
    return hr;
  }
  if (titleSetFolder_) {
    for (int set = 1; set <= TitleSetCount(); ++set) {
      // If the IFO describes 1000 title VOB sectors and the folder's files hold 900, the type
      // becomes 5. Sets whose title VOB start is 0 are not compared.
      CVtsIfo* vts = TitleSet(set);
      if (vts->GetTitleVobStart() != 0 &&
          titleSetFolder_->GetTitleVobSectorCount(set) < vts->GetTitleVobSectorCount()) {
        m_discType = 5;  // the folder's VOBs must be parsed before a copy
      }
    }
    // The title records are filled only for a loose folder; TitleRecord() and the title name calls
    // read them.
    titleSetFolder_->GetTitleInfo(titleInfo_.data());
  }
  // FALSE means "not dropped", so each title and stream starts out kept.
  Reset(FALSE);
  return S_OK;
}

// Finds and parses the VMG, loads each title set in order, probes for scrambling, then asks the
// drive for disc information. The disc control is left open on return, and SetSource closes it.
HRESULT CDVDVideoCopyEngine::Analyse() {
  HRESULT hr = discControl_.CoCreateInstance(CLSID_DiscControl, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  hr = discControl_->Open(CComBSTR(sourcePath_), m_aspiMode);
  if (FAILED(hr)) return hr;
  {
    CComBSTR label;
    ULONG unused = 0;
    // A non-empty volume label replaces the name taken from the path; otherwise that name stays.
    if (SUCCEEDED(discControl_->GetVolumeLabel(&label, &unused)) && label.Length() > 0) {
      m_sourceVolumeName = label;
      m_volumeName = label;
    }
  }

  std::vector<std::uint8_t> image;
  HRESULT readResult = E_FAIL;
  hasVideoRm_ = false;
  sourceVideoTsPath_.clear();
  // Two layouts are tried through the disc control: a root holding VIDEO_TS, then a path that is
  // itself such a folder. sourceVideoTsPath_ records which one matched, relative to sourcePath_,
  // and prefixes later file names.
  if (SUCCEEDED(readResult = ReadWholeFile(discControl_, "VIDEO_TS/VIDEO_TS.IFO", &image))) {
    sourceVideoTsPath_ = "VIDEO_TS/";
    DiscFileHandle handle = 0;
    // Only the file's existence matters, so it is opened and closed at once. GetTitlePlaybackType
    // reports the result.
    if (SUCCEEDED(discControl_->OpenFile(CComBSTR("VIDEO_RM/VIDEO_RM.IFO"), 0x80000000u, 1, 3, 0, &handle))) {
      hasVideoRm_ = true;
      discControl_->CloseFile(handle);
    }
  } else if (SUCCEEDED(readResult = ReadWholeFile(discControl_, "VIDEO_TS.IFO", &image))) {
    sourceVideoTsPath_.clear();
  } else {
    // A folder of loose title-set files: the VMG is synthesised from them.
    std::error_code error;
    if (std::filesystem::is_directory(sourcePath_, error)) {
      titleSetFolder_ = std::make_unique<CTitleSetFolder>();
      image.assign(CTitleSetFolder::kVmgBufferSize, 0);
      std::size_t size = titleSetFolder_->BuildVmg(sourcePath_, image.data(), true);
      if (size == 0) {
        // The second attempt uses a new object, so nothing gathered from the first folder carries
        // over.
        titleSetFolder_ = std::make_unique<CTitleSetFolder>();
        size = titleSetFolder_->BuildVmg(sourcePath_ + "VIDEO_TS/", image.data(), true);
        sourceVideoTsPath_ = "VIDEO_TS/";
      }
      if (size == 0) {
        titleSetFolder_.reset();
        sourceVideoTsPath_.clear();
        image.clear();
      } else {
        image.resize(size);
        // readResult still holds the failure of the last disc read and must be cleared, or the
        // check below would reject the synthesised VMG.
        readResult = S_OK;
      }
    }
  }
  if (FAILED(readResult) || image.empty()) return FAILED(readResult) ? readResult : E_FAIL;
  vmg_ = std::make_unique<CVmgIfo>();
  if (!vmg_->Parse(image.data(), image.size())) return E_FAIL;

  const int count = vmg_->GetTitleSetCount();
  titleSets_.clear();
  for (int set = 1; set <= count; ++set) {
    auto vts = std::make_unique<CVtsIfo>();
    char name[32];
    HRESULT last = E_FAIL;
    bool loaded = false;
    for (const char* pattern : {"VTS_%02d_0.IFO", "VTS_%02d_0.BUP"}) {
      std::snprintf(name, sizeof name, pattern, FileNumberOf(set));
      last = ReadWholeFile(discControl_, sourceVideoTsPath_ + name, &image);
      // Files of a loose folder may have lower-case names, so a failed read is tried again that
      // way, for instance as "vts_03_0.ifo".
      if (FAILED(last) && titleSetFolder_) last = ReadWholeFile(discControl_, sourceVideoTsPath_ + Lower(name), &image);
      // A damaged IFO whose backup reads is taken from the backup.
      if (SUCCEEDED(last) && vts->Parse(image.data(), image.size(), titleSetFolder_ != nullptr)) {
        loaded = true;
        break;
      }
      // A file that reads but does not parse leaves a success code in last. It is turned into a
      // failure so that "return last" cannot report success for a set that was not loaded.
      if (SUCCEEDED(last)) last = E_FAIL;
    }
    // One unloadable set fails the whole analysis. Skipping it would shift the later sets away
    // from the numbers the VMG uses for them.
    if (!loaded) return last;
    titleSets_.push_back(std::move(vts));
  }

  // No CSS here: a title whose first VOBU is scrambled is not copied.
  for (int set = 1; set <= count; ++set) {
    CSourceFileReader reader;
    if (reader.Open(discControl_, sourceVideoTsPath_, FileNumberOf(set), false) == 0) continue;
    std::vector<std::uint8_t> first(kScrambleProbeSectors * 2048);
    const std::uint32_t got = reader.Read(0, static_cast<std::uint32_t>(first.size()), first.data());
    // The end in the NAV pack is the offset of the VOBU's last sector, hence the + 1: an end of
    // 249 means 250 sectors. Without a NAV pack only the first sector is looked at.
    std::uint32_t vobu = got >= 2048 && IsNavPack(first.data()) ? NavVobuEnd(first.data()) + 1 : 1;
    // Keeps the loop inside the data actually read. A VOBU of 250 sectors is cut to the 64 of the
    // probe, and an empty read leaves nothing to test.
    vobu = std::min<std::uint32_t>(vobu, got / 2048);
    for (std::uint32_t k = 0; k < vobu; ++k) {
      if (IsScrambledPack(first.data() + k * 2048)) {
        std::fprintf(stderr, "scrambled DVD-Video: not copied\n");
        return E_FAIL;
      }
    }
  }

  sourceDiscInfo_ = DiscInfoRecord{};
  // These defaults stand if the device cannot be created, opened or queried; none of those
  // failures fails the analysis.
  sourceDiscInfo_.words[0] = 1024;
  sourceDiscInfo_.words[5] = 1;
  CComPtr<IDeviceControl> device;
  if (SUCCEEDED(device.CoCreateInstance(CLSID_DeviceControl, nullptr, CLSCTX_INPROC_SERVER))) {
    if (SUCCEEDED(device->Open(m_aspiMode))) {
      DiscInfoRecord info{};
      // The query fills a local record, so a failed call cannot disturb the defaults.
      if (SUCCEEDED(device->GetDiscInfo(CComBSTR(sourcePath_), &info))) sourceDiscInfo_ = info;
      device->Close();
    }
  }
  return S_OK;
}

void CDVDVideoCopyEngine::CloseSourceReaders() {
  // Readers are opened on the disc control, so they go before it is closed.
  sourceReaders_.clear();
  if (discControl_) {
    discControl_->Close();
    discControl_.Release();
  }
  discOneChapters_.Clear();
}

// Each writer is closed even after one has failed, so no file stays open. The result is false if
// any close failed.
bool CDVDVideoCopyEngine::CloseTargetWriters(bool keep) {
  bool ok = true;
  for (auto& writer : partWriters_) {
    if (writer && !writer->Close(keep)) ok = false;
  }
  partWriters_.clear();
  std::error_code error;
  std::filesystem::remove(stagingPath_ + "VIDEO_TS", error);  // only when empty
  return ok;
}

// Unloads the model and discards unfinished output. It leaves sourcePath_ and the title records
// alone, and resetting vmg_ is what lets SetSource accept a source again.
void CDVDVideoCopyEngine::ReleaseSource() {
  CloseSourceReaders();
  CloseTargetWriters(false);
  vmg_.reset();
  titleSets_.clear();
  titleSetFolder_.reset();
  layoutVmgIfoSectors_ = 0;
  layoutSetIfoSectors_.clear();
  keptChapters_.Clear();
  discOneChapters_.Clear();
}

// ---- settings -----------------------------------------------------------------------------------

HRESULT CDVDVideoCopyEngine::SetTarget(BSTR path) {
  const std::string target = BstrToUtf8(path);
  if (target.empty()) return E_FAIL;
  targetPath_ = IsSeparator(target.back()) ? target : target + "/";
  m_targetPath = targetPath_;
  // Worked out here as well as in SetSource, because the two paths can be set in either order.
  sameDriveCopy_ = !sourcePath_.empty() && CompareNarrow(sourcePath_, targetPath_, false) == 0;
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::SetDiscVolumeName(BSTR name) {
  m_volumeName = CComBSTR(BstrToUtf8(name));
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::SetStagingDirectory(BSTR path) {
  const std::string staging = BstrToUtf8(path);
  if (staging.empty()) return E_FAIL;
  stagingPath_ = IsSeparator(staging.back()) ? staging : staging + "/";
  m_stagingPath = stagingPath_;
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::EnablePreview(BOOL enable, HWND window) {
  previewEnabled_ = enable != FALSE;
  previewWindow_ = window;
  return S_OK;
}

// ---- queries ------------------------------------------------------------------------------------

HRESULT CDVDVideoCopyEngine::GetDiscType(ULONG* type) {
  if (!type) return E_POINTER;
  *type = m_discType;
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetDiscVersion(ULONG* version) {
  if (!vmg_) return E_FAIL;
  if (!version) return E_POINTER;
  *version = static_cast<ULONG>(vmg_->GetVersion());
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetReserved9(ULONG*) { return E_NOTIMPL; }
HRESULT CDVDVideoCopyEngine::GetReserved16(ULONG*) { return E_NOTIMPL; }

// This is the source's own name, which SetDiscVolumeName does not change. The caller receives a
// copy to free, or a null BSTR with S_OK when there is no name.
HRESULT CDVDVideoCopyEngine::GetDiscVolumeName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = m_sourceVolumeName.Length() > 0 ? m_sourceVolumeName.Copy() : nullptr;
  return S_OK;
}

// Either pointer may be null when the caller wants only one of the values.
HRESULT CDVDVideoCopyEngine::GetVolumeInfo(ULONG* volumeCount, ULONG* volumeNumber) {
  if (!vmg_) return E_FAIL;
  if (volumeCount) *volumeCount = static_cast<ULONG>(vmg_->GetVolumeCount());
  if (volumeNumber) *volumeNumber = static_cast<ULONG>(vmg_->GetVolumeNumber());
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetDiscLayout(ULONG* value) {
  if (!vmg_) return E_FAIL;
  if (!value) return E_POINTER;
  *value = sourceDiscInfo_.words[5];
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetTitleCount(ULONG* count) {
  if (!vmg_) return E_FAIL;
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(vmg_->GetTitleCount());
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetChapterCount(ULONG title, ULONG* count) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn)) return E_FAIL;
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(vmg_->GetChapterCount(static_cast<int>(title)) & 0xFFFF);
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetAngleCount(ULONG title, ULONG* count) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn) || !count) return E_FAIL;
  *count = 1;
  return S_OK;
}

// Estimates the output in bytes from 2048-byte sectors. With no source loaded, or no chapter kept,
// the result is 0 and the call still succeeds.
HRESULT CDVDVideoCopyEngine::GetTotalSize(ULONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  *bytes = 0;
  if (!vmg_) return S_OK;
  std::uint64_t sectors = 0;
  bool anyKept = false;
  for (int set = 1; set <= TitleSetCount(); ++set) anyKept = anyKept || TitleSet(set)->HasKeptChapter();
  // In this mode only the title VOBs of sets with a kept chapter count, without file system, IFO
  // or menu sectors. Two such sets of 1000 and 500 sectors give 1500 * 2048 = 3072000 bytes.
  if (m_options & 0x08) {
    for (int set = 1; set <= TitleSetCount(); ++set) {
      if (TitleSet(set)->HasKeptChapter()) sectors += TitleSet(set)->GetTitleVobSectorCount();
    }
  } else if (anyKept) {
    // Either of the two option bits leaves the menus out of the sum.
    const bool noMenus = (m_options & 0x44) != 0;
    // IFO sectors are counted twice, once for the IFO and once for its BUP copy. The same holds
    // for each title set below.
    sectors = kFileSystemSectors + 2ull * VmgIfoSectors() + (noMenus ? 0 : vmg_->GetMenuVobSectorCount());
    for (int set = 1; set <= TitleSetCount(); ++set) {
      CVtsIfo* vts = TitleSet(set);
      sectors += 2ull * vts->GetSectorCount(false) + (noMenus ? 0 : vts->GetMenuVobSectorCount()) +
                 vts->GetTitleVobSectorCount();
    }
  }
  *bytes = sectors * 2048;
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetVideoAttributes(ULONG title, CopyVideoAttributes* attributes) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn) || !attributes) return E_FAIL;
  std::uint8_t area[768] = {};
  TitleSet(set)->GetAttributes(area);
  // The fields are bit groups of two bytes, and the word order is not the bit order. A first byte
  // of 0x4C (01 00 11 00) gives words[0] = 1, words[3] = 0 and words[2] = 3.
  attributes->words[0] = (area[256] >> 6) & 3;
  attributes->words[1] = (area[257] >> 3) & 7;
  attributes->words[2] = (area[256] >> 2) & 3;
  attributes->words[3] = (area[256] >> 4) & 3;
  return S_OK;
}

// The caller must supply room for kMaxAudioRecords records. Attributes belong to the whole title
// set, so each record also says whether this particular title has the stream.
HRESULT CDVDVideoCopyEngine::GetAudioStreams(ULONG title, ULONG* count, CopyAudioStream* streams) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn) || !count || !streams) return E_FAIL;
  std::uint8_t area[768] = {};
  TitleSet(set)->GetAttributes(area);
  // The file's count is not trusted to fit the caller's eight records.
  *count = std::min<ULONG>(IfoGet16(area + 258), kMaxAudioRecords);
  for (ULONG i = 1; i <= *count; ++i) {
    // Records are 8 bytes long and start at offset 260, after the 16-bit count at 258, so stream 2
    // is at 268.
    const std::uint8_t* attribute = area + 260 + (i - 1) * 8;
    std::uint32_t langId = 0;
    LanguageCodeToLangId(IfoGet16(attribute + 2), &langId);
    streams[i - 1].words[0] = TitleSet(set)->IsAudioStreamPresent(ttn, static_cast<int>(i)) ? 1 : 0;
    streams[i - 1].words[1] = (attribute[0] >> 5) & 7;
    streams[i - 1].words[2] = langId;
  }
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetSubPictureStreams(ULONG title, ULONG* count, CopySubPictureStream* streams) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn) || !count || !streams) return E_FAIL;
  std::uint8_t area[768] = {};
  TitleSet(set)->GetAttributes(area);
  *count = std::min<ULONG>(IfoGet16(area + 340), kMaxSubPictureRecords);
  for (ULONG i = 1; i <= *count; ++i) {
    // Sub-picture records are 6 bytes long and start at 342, so stream 3 is at 354.
    const std::uint8_t* attribute = area + 342 + (i - 1) * 6;
    std::uint32_t langId = 0;
    LanguageCodeToLangId(IfoGet16(attribute + 2), &langId);
    streams[i - 1].words[0] = TitleSet(set)->IsSubpictureStreamPresent(ttn, static_cast<int>(i)) ? 1 : 0;
    streams[i - 1].words[1] = langId;
  }
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetTitleDuration(ULONG title, ULONGLONG* milliseconds) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn) || !milliseconds) return E_FAIL;
  *milliseconds = TitleSet(set)->GetTitleDuration(ttn);
  return S_OK;
}

// The sector count is widened to 64 bits before the multiplication, because 2097152 sectors
// already make 4 GiB.
HRESULT CDVDVideoCopyEngine::GetTitleSize(ULONG title, ULONGLONG* bytes) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn) || !bytes) return E_FAIL;
  *bytes = std::uint64_t{TitleSet(set)->GetTitleSectorCount(ttn)} * 2048;
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetChapterDuration(ULONG title, ULONG chapter, ULONGLONG* milliseconds) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn) || !milliseconds) return E_FAIL;
  *milliseconds = TitleSet(set)->GetChapterDuration(ttn, static_cast<int>(chapter));
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetChapterSize(ULONG title, ULONG chapter, ULONGLONG* bytes) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn) || !bytes) return E_FAIL;
  *bytes = std::uint64_t{TitleSet(set)->GetChapterSectorCount(ttn, static_cast<int>(chapter))} * 2048;
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetTitlePlaybackType(ULONG title, CopyPlaybackType* record) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn)) return E_FAIL;
  // A null record turns the call into a plain test of whether the title exists.
  if (!record) return S_OK;
  const std::uint8_t type = vmg_->GetTitleType(static_cast<int>(title));
  // Each entry is the bit of the title type that feeds the word at that index; -1 marks the word
  // taken from hasVideoRm_ instead. A type of 0x41 sets words[0] and words[6], and bit 1 goes to
  // words[7] after the loop.
  const int bits[7] = {6, -1, 5, 4, 3, 2, 0};
  for (int i = 0; i < 7; ++i) record->words[i] = bits[i] < 0 ? (hasVideoRm_ ? 1 : 0) : (type >> bits[i]) & 1;
  record->words[7] = (type >> 1) & 1;
  return S_OK;
}

// ---- marks --------------------------------------------------------------------------------------

HRESULT CDVDVideoCopyEngine::MarkTitle(ULONG title, BOOL state) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn)) return E_FAIL;
  // In the mark calls a true state drops the item and a false one keeps it.
  TitleSet(set)->SetTitleDropped(ttn, state != FALSE);
  if (!state) {
    const int chapters = vmg_->GetChapterCount(static_cast<int>(title));
    // Keeping a title records a key for each of its chapters, as separate MarkChapter calls would.
    // The keys stay until Reset() or ReleaseSource() clears them.
    for (int c = 1; c <= chapters; ++c) keptChapters_.Add(MakeChapterKey(title, static_cast<std::uint32_t>(c)));
  }
  ResetTitleQuality();
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::MarkChapter(ULONG title, ULONG chapter, BOOL state) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn)) return E_FAIL;
  TitleSet(set)->SetChapterDropped(ttn, static_cast<int>(chapter), state != FALSE);
  if (!state) keptChapters_.Add(MakeChapterKey(title, chapter));
  ResetTitleQuality();
  return S_OK;
}

// Only the title number is checked; no angle state is stored, in line with the single angle
// GetAngleCount reports.
HRESULT CDVDVideoCopyEngine::MarkAngle(ULONG title, ULONG, BOOL) {
  int set = 0, ttn = 0;
  return TitleSetOf(title, &set, &ttn) ? S_OK : E_FAIL;
}

HRESULT CDVDVideoCopyEngine::MarkAudioStream(ULONG title, ULONG audio, BOOL state) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn)) return E_FAIL;
  TitleSet(set)->SetAudioStreamDropped(ttn, static_cast<int>(audio), state != FALSE);
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::MarkSubPictureStream(ULONG title, ULONG subPicture, BOOL state) {
  int set = 0, ttn = 0;
  if (!TitleSetOf(title, &set, &ttn)) return E_FAIL;
  TitleSet(set)->SetSubpictureStreamDropped(ttn, static_cast<int>(subPicture), state != FALSE);
  return S_OK;
}

// Applies one state to each title and its streams through the public mark calls. Titles that do
// not resolve to a loaded set are passed over, and the result is still S_OK.
HRESULT CDVDVideoCopyEngine::Reset(BOOL state) {
  if (!vmg_) return E_FAIL;
  // Cleared first because MarkTitle only adds keys, so old ones would otherwise survive a reset.
  keptChapters_.Clear();
  for (int t = 1; t <= vmg_->GetTitleCount(); ++t) {
    const ULONG title = static_cast<ULONG>(t);
    MarkTitle(title, state);
    ULONG count = 0;
    if (SUCCEEDED(GetAngleCount(title, &count))) {
      for (ULONG a = 1; a <= count; ++a) MarkAngle(title, a, state);
    }
    // The array size is the same limit GetAudioStreams applies to its count, so the call cannot
    // write past the end.
    CopyAudioStream audio[kMaxAudioRecords];
    if (SUCCEEDED(GetAudioStreams(title, &count, audio))) {
      for (ULONG i = 1; i <= count; ++i) MarkAudioStream(title, i, state);
    }
    CopySubPictureStream subPictures[kMaxSubPictureRecords];
    if (SUCCEEDED(GetSubPictureStreams(title, &count, subPictures))) {
      for (ULONG i = 1; i <= count; ++i) MarkSubPictureStream(title, i, state);
    }
  }
  return S_OK;
}

// ---- title names of an authoring folder ---------------------------------------------------------

HRESULT CDVDVideoCopyEngine::GetTitleName(ULONG title, BSTR* name) {
  if (!name) return E_FAIL;
  *name = nullptr;
  const std::uint8_t* record = TitleRecord(title);
  if (!record) return E_COPY_BAD_INDEX;
  // The name starts at byte 7 of the record. The length is bounded by the record's end in case no
  // terminator is present.
  const char* text = reinterpret_cast<const char*>(record + 7);
  *name = AnsiToBstr(text, strnlen(text, kTitleRecordSize - 7));
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetChapterName(ULONG, ULONG, BSTR*) { return E_COPY_BAD_INDEX; }

HRESULT CDVDVideoCopyEngine::SetTitleName(ULONG title, BSTR name) {
  // Names can be set only for a folder of loose title sets, since they are stored through
  // titleSetFolder_.
  if (!vmg_ || !name || !titleSetFolder_ || !TitleRecord(title)) return E_FAIL;
  std::string text = BstrToUtf8(name);
  // The record holds 127 bytes of name and its terminator: a longer name is
  // cut at a whole UTF-8 character.
  if (text.size() > kTitleRecordSize - 8) {
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a lead byte. If a
    // two-byte character occupies bytes 126 and 127, the cut moves from 127 to 126 and the whole
    // character goes.
    std::size_t cut = kTitleRecordSize - 8;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  std::uint8_t* record = titleInfo_.data() + (title - 1) * kTitleRecordSize;
  // Clearing the field first removes the rest of a longer old name and leaves the new one
  // terminated.
  std::memset(record + 7, 0, kTitleRecordSize - 7);
  std::memcpy(record + 7, text.data(), text.size());
  return titleSetFolder_->SetTitleInfo(titleInfo_.data()) ? S_OK : E_FAIL;
}

// Deletes a title from a loose folder and closes the gap: the records move down, the title's files
// are removed, later sets are renamed onto the preceding numbers, and the folder is loaded again.
// With title 2 of 4 deleted, 3 takes the file names of 2, and 4 those of 3.
HRESULT CDVDVideoCopyEngine::DeleteTitle(ULONG title) {
  if (!vmg_ || !titleSetFolder_) return E_COPY_BAD_INDEX;
  if (!TitleRecord(title)) return E_COPY_BAD_INDEX;
  if (ThreadRunning()) return E_FAIL;
  const int titleCount = vmg_->GetTitleCount();
  std::uint8_t* info = titleInfo_.data();
  // Deleting title 2 moves records 3 to 99 down one place, 97 in all; for title 99 nothing moves.
  // The slot of the former last title is then cleared so it does not remain as a duplicate.
  std::memmove(info + (title - 1) * kTitleRecordSize, info + title * kTitleRecordSize,
               (99 - title) * kTitleRecordSize);
  std::memset(info + (titleCount - 1) * kTitleRecordSize, 0, kTitleRecordSize);

  const std::string folder = sourcePath_ + sourceVideoTsPath_;
  // The loose files carry lower-case names; a file is looked for in both.
  auto existing = [&](const std::string& name) {
    std::error_code error;
    const std::string lower = folder + Lower(name);
    // When neither spelling exists the unchanged name is returned, so callers test for existence
    // again.
    return std::filesystem::exists(lower, error) ? lower : folder + name;
  };
  // Lists the twelve possible file names of a set in a fixed order. The renaming below relies on
  // entry k naming the same kind of file in two lists.
  auto names = [](int number) {
    std::vector<std::string> list;
    char name[32];
    for (const char* pattern : {"VTS_%02d_0.IFO", "VTS_%02d_0.BUP", "VTS_%02d_0.VOB"}) {
      std::snprintf(name, sizeof name, pattern, number);
      list.emplace_back(name);
    }
    for (int part = 1; part <= 9; ++part) {
      std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", number, part);
      list.emplace_back(name);
    }
    return list;
  };
  bool ok = true;
  const int deleted = titleSetFolder_->GetTitleSetNumber(vmg_->GetTitleSetOfTitle(static_cast<int>(title)));
  for (const std::string& name : names(deleted)) {
    std::error_code error;
    const std::string path = existing(name);
    // A file that is not there is no failure, as a set need not have all twelve.
    if (std::filesystem::exists(path, error) && !std::filesystem::remove(path, error)) ok = false;
  }
  // The order must be ascending: each set moves onto names that the deletion or the previous step
  // has just vacated.
  for (int u = static_cast<int>(title) + 1; ok && u <= titleCount; ++u) {
    const int from = titleSetFolder_->GetTitleSetNumber(vmg_->GetTitleSetOfTitle(u));
    const int to = titleSetFolder_->GetTitleSetNumber(vmg_->GetTitleSetOfTitle(u - 1));
    const std::vector<std::string> fromNames = names(from), toNames = names(to);
    for (std::size_t k = 0; ok && k < fromNames.size(); ++k) {
      std::error_code error;
      const std::string source = existing(fromNames[k]);
      if (!std::filesystem::exists(source, error)) continue;
      // The new name keeps the letter case the file already had.
      const bool lower = source == folder + Lower(fromNames[k]);
      std::filesystem::rename(source, folder + (lower ? Lower(toNames[k]) : toNames[k]), error);
      if (error) ok = false;
    }
  }
  // A failed delete or rename stops the shift; the folder is read again as
  // it now stands, and the caller learns of the failure.
  const bool infoWritten = titleSetFolder_->SetTitleInfo(titleInfo_.data());
  // Built before the reload, because SetSource overwrites both members. It includes any VIDEO_TS
  // part, so the folder holding the files becomes the new source path.
  const std::string reload = sourcePath_ + sourceVideoTsPath_;
  // SetSource refuses while a model is loaded. The release also frees titleSetFolder_, so the
  // title records have to be written before it.
  ReleaseSource();
  const HRESULT hr = SetSource(CComBSTR(reload));
  return ok && infoWritten && SUCCEEDED(hr) ? S_OK : E_FAIL;
}
