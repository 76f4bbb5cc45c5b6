/*
 * Collects audio, picture and video files for a HighMAT disc and has a COM writer object produce
 * the disc's menu and playlist data from them. Init creates the writer and the three default
 * playlists, and must succeed before Generate can. Files are checked and described as they are
 * added, and texts and sizes can be refined afterwards. Generate then refills the default
 * playlists from the item list and replays everything into the writer before rendering. Items are
 * known to callers by a lasting id, while playlist entries hold positions in the list.
 */
#include "burning/project/highmat_document.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "burning/project/disc_name_rules.h"
#include "burning/project/media_info_reader.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"

namespace highmat_document {

constexpr std::uint64_t kSector = 2048;

// Both separators are accepted, so source paths and disc paths work alike; a path ending in a
// separator gives an empty name.
std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The error_code overload keeps a failed lookup from throwing; such a path simply counts as
// absent.
bool Exists(const std::string& path) {
  std::error_code code;
  return !path.empty() && std::filesystem::exists(path, code);
}

// Group types of the default playlists' groups.
constexpr std::uint32_t kPictureGroup = 0x104;
constexpr std::uint32_t kAudioGroup = 0x101;
constexpr std::uint32_t kVideoGroup = 0x102;

}  // namespace highmat_document

// The item keeps this structure as raw bytes, so it is copied out rather than cast, which avoids
// alignment and aliasing trouble. The assertion stops the build if the two sizes drift apart.
SFileInfo ItemFileInfo(const CAudioTrackItem& item) {
  static_assert(sizeof(SFileInfo) == kAudioTrackFileInfoBytes);
  SFileInfo info;
  std::memcpy(&info, item.fileInfo.data(), sizeof info);
  return info;
}

// Overwrites the whole block. To change single fields, read it with ItemFileInfo first, as
// SetSizes does, or the other fields are lost.
void SetItemFileInfo(CAudioTrackItem& item, const SFileInfo& info) {
  std::memcpy(item.fileInfo.data(), &info, sizeof info);
}

std::unique_ptr<IProjectDocument> MakeHighMatDocument(CBurnProject* project) {
  auto document = std::make_unique<CHighMATDocument>(project);
  document->Init();  // the project goes on without a writer; Generate then fails
  return document;
}

// The owner may be null: AddFile then keeps file names as they are and Generate uses an empty disc
// name.
CHighMATDocument::CHighMATDocument(CBurnProject* owner) : m_owner(owner) {}

CHighMATDocument::~CHighMATDocument() = default;

// The order matters: Generate addresses these playlists by position, pictures at 0, audio at 1 and
// video at 2. Names are taken from the folder names at the time of the call, so a later
// SetProperty does not rename a playlist already made.
void CHighMATDocument::DefaultPlaylists() {
  using namespace highmat_document;
  const struct {
    std::uint32_t kind;
    const std::string& name;
    std::uint32_t groupKind;
    const char* groupName;
  } defaults[] = {{4, m_pictureFolder, kPictureGroup, "Image Group"},
                  {1, m_audioFolder, kAudioGroup, "Audio Group"},
                  {2, m_videoFolder, kVideoGroup, "Video Group"}};
  for (const auto& d : defaults) {
    auto playlist = std::make_unique<CHighMATPlaylist>();
    playlist->kind = d.kind;
    playlist->name = d.name;
    auto group = std::make_unique<CHighMATGroup>();
    group->kind = d.groupKind;
    group->name = d.groupName;
    playlist->groups.push_back(std::move(group));
    m_playlists.push_back(std::move(playlist));
  }
}

// Items and playlists are only reset once the writer has been created and initialised; an earlier
// failure leaves both lists as they were.
HRESULT CHighMATDocument::Init() {
  m_writer = nullptr;
  IIPellorin* writer = nullptr;
  const HRESULT made =
      CobindCoCreateInstance(CLSID_IPellorin, nullptr, 0x17, IID_IIPellorin, reinterpret_cast<void**>(&writer));
  // A success code without an object is turned into E_FAIL, so that success always means there is
  // a writer.
  if (FAILED(made) || !writer) return FAILED(made) ? made : E_FAIL;
  // Attach takes over the reference that creation returned, without adding another.
  m_writer.Attach(writer);
  const HRESULT hr = m_writer->Init();
  if (FAILED(hr)) return hr;
  m_items.clear();
  m_playlists.clear();
  DefaultPlaylists();
  return hr;
}

// Any kind other than audio or picture lands on the video counter, so the kind must be checked
// beforehand, as AddFile does. GetCount, in contrast, answers 0 for an unknown kind.
std::uint32_t& CHighMATDocument::Count(int kind) {
  return kind == kHighMatAudio ? m_audioCount : kind == kHighMatPicture ? m_pictureCount : m_videoCount;
}

std::uint32_t CHighMATDocument::GetCount(int kind) const {
  return kind == kHighMatAudio     ? m_audioCount
         : kind == kHighMatPicture ? m_pictureCount
         : kind == kHighMatVideo   ? m_videoCount
                                   : 0;
}

const std::string& CHighMATDocument::GetFolderName(int kind) const {
  return kind == kHighMatAudio ? m_audioFolder : kind == kHighMatPicture ? m_pictureFolder : m_videoFolder;
}

// Call this before the item joins `m_items`; an item already in the list would clash with itself
// for ever. After each renaming the search starts again from the top, because the new name may be
// taken too. A second clash numbers the numbered name, so "a.mp3" can become "a_0.mp3" and then
// "a_0_1.mp3".
void CHighMATDocument::MakeDiscPathUnique(CAudioTrackItem* item) const {
  for (bool clash = true; clash;) {
    clash = false;
    for (const auto& other : m_items) {
      if (EqualsNoCase(other->discPath, item->discPath)) {
        item->discPath = MakeNumberedName(item->discPath);
        clash = true;
        break;
      }
    }
  }
}

// Every check comes before the counter, the id and the list are touched, so a refused file leaves
// the document unchanged and `*id` at 0. The cheap tests on the list run before those that go to
// the file system.
HRESULT CHighMATDocument::AddFile(int kind, const std::string& path, std::uint32_t* id) {
  using namespace highmat_document;
  if (id) *id = 0;
  if (kind != kHighMatAudio && kind != kHighMatPicture && kind != kHighMatVideo) return E_INVALIDARG;
  // Duplicates are found by exact source path; the same file reached by another spelling is a
  // separate item.
  for (const auto& item : m_items) {
    if (item->sourcePath == path) return BURN_E_DUPLICATE_FILE;
  }
  const std::uint32_t limit = kind == kHighMatAudio     ? kHighMatMaxAudio
                              : kind == kHighMatPicture ? kHighMatMaxPictures
                                                        : kHighMatMaxVideos;
  if (GetCount(kind) >= limit) return BURN_E_TOO_MANY_FILES;
  if (!Exists(path)) return BURN_E_FILE_MISSING;
  auto item = std::make_unique<CAudioTrackItem>();
  if (!QueryFileStatus(path, &item->fileStatus) || item->fileStatus.IsFolder()) return E_FAIL;
  item->sourcePath = path;
  const std::string fileName = FileNameOf(path);
  const std::string legal =
      m_owner ? m_owner->MakeDiscNameForPath(fileName, item->fileStatus.attributes) : fileName;
  item->kind = kind;
  // The path is built from the folder name in force now; changing that name later does not move
  // items already added.
  item->discPath = GetFolderName(kind) + "\\" + legal;
  MakeDiscPathUnique(item.get());
  const auto dot = legal.rfind('.');
  const std::string base = dot == std::string::npos ? std::string() : legal.substr(0, dot);
  // Upper-cased with its dot, so ".mp3" and ".Mp3" both match ".MP3" below.
  const std::string extension = dot == std::string::npos ? std::string() : ToUpperAscii(legal.substr(dot));

  SFileInfo info{};
  if (kind == kHighMatPicture) {
    info.sFileType = extension == ".JPG" || extension == ".JPEG" ? 0x800 : 0;
  } else if (kind == kHighMatVideo) {
    info.sFileType = 0x400;
  } else {
    int mode = 0;
    if (extension == ".MP3") {
      info.sFileType = 0;
      mode = CMediaInfoReader::kMp3;
    } else if (extension == ".WMA") {
      info.sFileType = 1;
      mode = CMediaInfoReader::kWma;
    } else {
      return BURN_E_UNSUPPORTED_FORMAT;
    }
    CMediaInfoReader reader;
    MediaInfo media;
    if (FAILED(reader.GetMediaInfo(path, mode, &media))) return BURN_E_UNSUPPORTED_FORMAT;
    // Counted in whole thousands the accepted bit rates run from 64 to 160: 160999 passes and
    // 161000 does not. The sample rate must match exactly.
    if (media.bitrate < 64000 || media.bitrate > 160999 || media.sampleRate != 44100)
      return BURN_E_UNSUPPORTED_FORMAT;
    item->album = media.album;
    item->artist = media.artist;
    item->title = media.title;
    item->genre = media.genre;
    info.bNumOfChannels = static_cast<std::uint8_t>(media.channels);
    // A duration of 2.5 is stored as 2500; whatever fraction remains after the multiplication is
    // dropped.
    info.lDuration = static_cast<std::int32_t>(media.duration * 1000.0);
    info.lAvgBitRate = media.bitrate;
    info.lSampleFreq = media.sampleRate;
  }
  // Pictures and videos always take this path, since only the audio branch reads a title. A name
  // without a dot has an empty `base`, so the title stays empty.
  if (item->title.empty()) item->title = base;
  info.sTrckNum = 0;
  info.sSpecialFlag = 6;
  SetItemFileInfo(*item, info);
  ++Count(kind);
  // Ids start above 0 and are not handed out again after a removal, which leaves 0 free for "no
  // item" here and "last item" in SetSizes.
  item->id = static_cast<int>(++m_lastId);
  if (id) *id = m_lastId;
  m_items.push_back(std::move(item));
  return S_OK;
}

// Only an id that was never given out is an error; one whose item is already gone still returns
// S_OK. Later items move down one position, so playlist entries are stale until Generate rebuilds
// them.
HRESULT CHighMATDocument::RemoveItem(std::uint32_t id) {
  if (id == 0 || id > m_lastId) return BURN_E_BAD_INDEX;
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if (static_cast<std::uint32_t>((*it)->id) == id) {
      // The kind has to be read before the erase, which destroys the item.
      std::uint32_t& count = Count((*it)->kind);
      if (count > 0) --count;
      m_items.erase(it);
      break;
    }
  }
  return S_OK;
}

// Takes a position in the list, not an id. Just the texts are taken from `record`; the item's id,
// kind, paths and file information stay.
HRESULT CHighMATDocument::SetItemTexts(std::size_t index, CAudioTrackItem record) {
  if (index >= m_items.size()) return E_FAIL;
  CAudioTrackItem& item = *m_items[index];
  item.title = std::move(record.title);
  item.artist = std::move(record.artist);
  item.date = std::move(record.date);
  item.album = std::move(record.album);
  item.genre = std::move(record.genre);
  item.note = std::move(record.note);
  item.copyright = std::move(record.copyright);
  item.albumArtist = std::move(record.albumArtist);
  item.extra = std::move(record.extra);
  return S_OK;
}

HRESULT CHighMATDocument::SetPictureSize(std::uint32_t id, std::uint16_t vertical, std::uint16_t horizontal) {
  return SetSizes(id, true, vertical, horizontal, 0, 0);
}

HRESULT CHighMATDocument::SetVideoInfo(std::uint32_t id, std::uint16_t vertical, std::uint16_t horizontal,
                                       std::int32_t frameRate, std::int32_t bitRate) {
  return SetSizes(id, false, vertical, horizontal, frameRate, bitRate);
}

// Id 0 means the last item in the list, which lets a caller add a file and describe it straight
// away. The item must be of the matching kind, otherwise nothing is changed; if the last item is a
// song, id 0 fails for pictures and videos alike.
HRESULT CHighMATDocument::SetSizes(std::uint32_t id, bool picture, std::uint16_t vertical, std::uint16_t horizontal,
                                   std::int32_t frameRate, std::int32_t bitRate) {
  if (m_items.empty()) return E_FAIL;
  CAudioTrackItem* item = nullptr;
  if (id == 0) {
    item = m_items.back().get();
  } else {
    for (const auto& candidate : m_items) {
      if (static_cast<std::uint32_t>(candidate->id) == id) {
        item = candidate.get();
        break;
      }
    }
  }
  if (!item || item->kind != (picture ? kHighMatPicture : kHighMatVideo)) return E_FAIL;
  SFileInfo info = ItemFileInfo(*item);
  info.sVertSize = static_cast<std::int16_t>(vertical);
  info.sHorzSize = static_cast<std::int16_t>(horizontal);
  // For a picture the rate arguments are ignored and the stored values stay as they were.
  if (!picture) {
    info.lFrameRate = frameRate;
    info.lAvgBitRate = bitRate;
  }
  SetItemFileInfo(*item, info);
  return S_OK;
}

// The kinds are those of the default playlists: 1 audio, 2 video, 4 pictures. Other values are
// ignored, and the result is 0 either way.
int CHighMATDocument::SetProperty(int kind, const std::string& text) {
  if (kind == 1) m_audioFolder = text;
  if (kind == 2) m_videoFolder = text;
  if (kind == 4) m_pictureFolder = text;
  return 0;
}

// A missing file leaves the previous image in place.
HRESULT CHighMATDocument::SetBackgroundImage(const std::string& path) {
  if (!highmat_document::Exists(path)) return BURN_E_FILE_MISSING;
  m_backgroundImage = path;
  m_backgroundName = highmat_document::FileNameOf(path);
  return S_OK;
}

// New playlists go to the end, which keeps the three default ones at positions 0 to 2. This one
// has no group yet, and Generate passes over it until its first group has entries.
int CHighMATDocument::AddPlaylist(const std::string& name) {
  auto playlist = std::make_unique<CHighMATPlaylist>();
  playlist->kind = 4;
  playlist->name = name;
  m_playlists.push_back(std::move(playlist));
  return 0;
}

HRESULT CHighMATDocument::AddGroup(std::size_t playlist, std::uint32_t kind, const std::string& name) {
  if (playlist >= m_playlists.size()) return BURN_E_BAD_INDEX;
  auto group = std::make_unique<CHighMATGroup>();
  group->kind = kind;
  group->name = name;
  m_playlists[playlist]->groups.push_back(std::move(group));
  return S_OK;
}

HRESULT CHighMATDocument::SetPlaylistName(std::size_t playlist, const std::string& name) {
  if (playlist >= m_playlists.size()) return E_FAIL;
  m_playlists[playlist]->name = name;
  return S_OK;
}

HRESULT CHighMATDocument::SetGroupName(std::size_t playlist, std::size_t group, const std::string& name) {
  if (playlist >= m_playlists.size() || group >= m_playlists[playlist]->groups.size()) return E_FAIL;
  m_playlists[playlist]->groups[group]->name = name;
  return S_OK;
}

// Each file is rounded up to whole sectors on its own: 1 byte takes 2048, 2049 bytes take 4096 and
// an empty file takes none. Sizes are those recorded by AddFile, not read again.
std::uint64_t CHighMATDocument::GetSize() {
  using highmat_document::kSector;
  std::uint64_t total = 0;
  for (const auto& item : m_items) total += (item->fileStatus.size + kSector - 1) / kSector * kSector;
  m_totalSize = total;
  return total;
}

// Accepts a folder with or without a trailing "*.*" and works through all its subfolders. The
// folders themselves stay, and 1 is returned whatever happened.
int CHighMATDocument::DeleteFilesUnder(const std::string& pattern) {
  std::string folder = pattern;
  for (const char* tail : {"\\*.*", "/*.*"}) {
    if (folder.size() >= 4 && folder.compare(folder.size() - 4, 4, tail) == 0) folder.resize(folder.size() - 4);
  }
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  // Paths are gathered first and removed afterwards, so the iterator never walks a tree that is
  // changing under it. If the walk stops on an error, the files found up to then are still
  // removed.
  std::vector<std::filesystem::path> files;
  std::error_code code;
  for (std::filesystem::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    std::error_code kind;
    if (!it->is_directory(kind)) files.push_back(it->path());
  }
  for (const auto& file : files) std::filesystem::remove(file, code);
  return 1;
}

std::vector<JobDocumentFile> CHighMATDocument::GetItems() {
  std::vector<JobDocumentFile> files;
  files.reserve(m_items.size());
  for (const auto& item : m_items) files.push_back({item->discPath, item->sourcePath});
  return files;
}

HRESULT CHighMATDocument::DeleteGeneratedFile(const std::string& path) {
  std::error_code code;
  // remove() also returns false when there was nothing to delete, so a missing file gives E_FAIL.
  return std::filesystem::remove(path, code) ? S_OK : E_FAIL;
}

// Can be run repeatedly, as the default entries are rebuilt each time. Once the preconditions
// hold, the outcome rests on the writer's Init and Render.
HRESULT CHighMATDocument::Generate() {
  if (!m_writer || m_playlists.size() < 3) return E_FAIL;
  IIPellorin* w = m_writer;
  HRESULT hr = w->Init();
  if (FAILED(hr)) return hr;
  w->SetTargetFolder(CComBSTR(m_workFolder));
  if (!m_backgroundImage.empty()) w->AddMenuImage(CComBSTR(m_backgroundImage), nullptr);
  // Without this clearing, a second run would list every item twice.
  for (std::size_t p = 0; p < 3; ++p) {
    if (!m_playlists[p]->groups.empty()) m_playlists[p]->groups[0]->entries.clear();
  }
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    CAudioTrackItem& item = *m_items[i];
    SFileInfo info = ItemFileInfo(item);
    w->AddFile(CComBSTR(item.discPath), &info, static_cast<ULONG>(item.kind));
    // Maps the kind to the positions set up by DefaultPlaylists.
    const std::size_t playlist = item.kind == kHighMatAudio ? 1 : item.kind == kHighMatPicture ? 0 : 2;
    if (!m_playlists[playlist]->groups.empty())
      m_playlists[playlist]->groups[0]->entries.push_back(static_cast<std::uint32_t>(i));
  }
  // Playlists that are really written; the numbering further down counts these and not
  // `m_playlists`.
  std::vector<const CHighMATPlaylist*> kept;
  for (const auto& playlist : m_playlists) {
    // The first group decides: if it is empty the whole playlist is left out, even when a later
    // group has entries.
    if (playlist->groups.empty() || playlist->groups[0]->entries.empty()) continue;
    kept.push_back(playlist.get());
    w->AddPlaylist(static_cast<BYTE>(playlist->kind), 1);
    for (const auto& group : playlist->groups) {
      w->AddPLGroup(group->kind);
      for (std::uint32_t entry : group->entries) {
        if (entry >= m_items.size()) continue;  // a position no item holds any more
        const CAudioTrackItem& item = *m_items[entry];
        const CComBSTR path(item.discPath);
        if (item.kind == kHighMatAudio)
          w->AddPLAudio(path);
        else if (item.kind == kHighMatPicture)
          w->AddPLImage(path, static_cast<ULONG>(m_slideDuration), m_transition);
        else
          w->AddPLVideo(path, 0, 0, 0, 0);
      }
    }
  }
  for (std::uint32_t lcid : m_locales) w->AddLCID(lcid);
  if (!m_backgroundImage.empty()) w->SetBKImage(CComBSTR(m_backgroundImage));
  const std::string discName = m_owner ? m_owner->GetName() : std::string();
  w->SetMenuTitle(CComBSTR(discName));
  for (const auto& item : m_items) {
    w->SetFileText(CComBSTR(item->discPath), static_cast<ULONG>(item->kind), CComBSTR(item->title),
                   CComBSTR(item->artist), CComBSTR(item->date), CComBSTR(item->album), CComBSTR(item->genre),
                   CComBSTR(item->note), CComBSTR(item->copyright), CComBSTR(item->albumArtist));
  }
  // Numbers start at 1 and follow the order of the AddPlaylist calls above. With no pictures,
  // audio becomes number 1 and video number 2.
  for (std::size_t n = 0; n < kept.size(); ++n) {
    w->AddPListItem(static_cast<ULONG>(n + 1), CComBSTR(kept[n]->name), static_cast<BYTE>(kept[n]->kind), 1, 1,
                    nullptr, nullptr);
  }
  // Group numbers run on across playlists instead of starting again in each, in the same order as
  // the AddPLGroup calls. Two kept playlists with one group each use 1 and 2.
  USHORT g = 0;
  for (const CHighMATPlaylist* playlist : kept) {
    for (const auto& group : playlist->groups) w->SetGroupName(++g, CComBSTR(group->name));
  }
  w->SetDiscName(CComBSTR(discName));
  hr = w->Render();
  // Other success codes are reduced to S_OK.
  return FAILED(hr) ? hr : S_OK;
}
