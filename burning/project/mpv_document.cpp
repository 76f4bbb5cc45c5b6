/*
 * Collects the media files of a disc project, gives each its names on the disc and finally feeds
 * them to the manifest writer. AddFile classifies a path by its extension, builds the item through
 * MakeItem, makes both names unique and reads the audio texts before the item joins m_items. The
 * setters for music, player page, work folder and file systems only store state, which
 * GenerateManifest later replays to m_writer. A writer and the work folder must therefore be set
 * before it runs. The lists own their items, so a pointer from GetItem dies when its item is
 * removed.
 */
#include "burning/project/mpv_document.h"

#include <ctime>
#include <filesystem>

#include "burning/project/audio_duration_reader.h"
#include "burning/project/disc_name_rules.h"
#include "platform/com/activation.h"

namespace mpv_document {

constexpr std::uint64_t kSector = 2048;

// UDF, ISO 9660 and Joliet, in the order their locations are written.
constexpr int kFlagUdf = 1;
constexpr int kFlagIso9660 = 2;
constexpr int kFlagJoliet = 4;

// Both kinds of slash end a folder part, so "a\b/c.jpg" gives "c.jpg". A path that ends in a slash
// gives an empty name.
std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The loop variable is unsigned because a plain char may be signed: byte 0xC3 would then read as
// -61 and slip through. The value 128 itself is not reported, but in valid UTF-8 it only follows a
// lead byte of 194 or more, which is.
bool HasByteAbove128(const std::string& text) {
  for (unsigned char c : text) {
    if (c > 128) return true;
  }
  return false;
}

// A time that localtime_r cannot convert gives an empty string, as does a text that strftime
// cannot fit into the buffer.
std::string LocalTimeText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (!localtime_r(&time, &parts)) return std::string();
  char text[32] = {};
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts) ? std::string(text) : std::string();
}

std::vector<JobDocumentFile> Files(const std::vector<std::unique_ptr<CMpvItem>>& items) {
  std::vector<JobDocumentFile> files;
  files.reserve(items.size());
  for (const auto& item : items) files.push_back({item->discName, item->sourcePath});
  return files;
}

struct SExtensionType {
  const char* extension;
  LONG type;
};
// The lookup compares exactly against an upper-cased extension, so an entry must be in capitals
// and without its dot. TXT counts as a document here; Asset_Text is what a name gets when no entry
// matches.
constexpr SExtensionType kExtensionTypes[] = {
    {"JPG", Asset_Still},    {"JPEG", Asset_Still},   {"BMP", Asset_Still},    {"TIFF", Asset_Still},
    {"TIF", Asset_Still},    {"GIF", Asset_Still},    {"PNG", Asset_Still},    {"TGA", Asset_Still},
    {"PCX", Asset_Still},    {"MP1", Asset_Audio},    {"MP2", Asset_Audio},    {"MP3", Asset_Audio},
    {"WMA", Asset_Audio},    {"WAV", Asset_Audio},    {"AU", Asset_Audio},     {"SND", Asset_Audio},
    {"MID", Asset_Audio},    {"MIDI", Asset_Audio},   {"AIF", Asset_Audio},    {"AIFF", Asset_Audio},
    {"MPG", Asset_Video},    {"MPEG", Asset_Video},   {"DAT", Asset_Video},    {"VOB", Asset_Video},
    {"AVI", Asset_Video},    {"WMV", Asset_Video},    {"ASF", Asset_Video},    {"MOV", Asset_Video},
    {"QT", Asset_Video},     {"DVR-MS", Asset_Video}, {"DOC", Asset_Document}, {"XLS", Asset_Document},
    {"PPT", Asset_Document}, {"MDB", Asset_Document}, {"MPP", Asset_Document}, {"VSD", Asset_Document},
    {"TXT", Asset_Document}, {"PDF", Asset_Document},
};

}  // namespace mpv_document


LONG MpvAssetTypeOfPath(const std::string& path) {
  const std::string name = mpv_document::FileNameOf(path);
  const auto dot = name.rfind('.');
  const std::string extension = ToUpperAscii(dot == std::string::npos ? name : name.substr(dot + 1));
  for (const mpv_document::SExtensionType& entry : mpv_document::kExtensionTypes) {
    if (extension == entry.extension) return entry.type;
  }
  return Asset_Text;
}

std::unique_ptr<IProjectDocument> MakeMpvDocument(CBurnProject* project) {
  auto document = std::make_unique<CMpvDocument>(project);
  document->Init();  // the project goes on without a writer; GenerateManifest then fails
  // The flags are copied once, so a later change in the project reaches the document only through
  // another SetFileSystems call.
  document->SetFileSystems(project ? project->GetFileSystemFlags() : 0);
  return document;
}

CMpvDocument::CMpvDocument(CBurnProject* owner) : m_owner(owner) {}

CMpvDocument::~CMpvDocument() = default;

HRESULT CMpvDocument::Init() {
  // Dropping the former writer first means that a failed creation leaves m_writer null, which
  // GenerateManifest checks for.
  m_writer = nullptr;
  IGrenvikImpl* writer = nullptr;
  const HRESULT hr =
      CobindCoCreateInstance(CLSID_GrenvikImpl, nullptr, 0x17, IID_IGrenvikImpl, reinterpret_cast<void**>(&writer));
  if (FAILED(hr) || !writer) return FAILED(hr) ? hr : E_FAIL;
  // The creation call already counted this reference, so Attach takes it over without counting it
  // again.
  m_writer.Attach(writer);
  return m_writer->Init();
}

HRESULT CMpvDocument::SetFileSystems(int flags) {
  // The fields keep the masked bit and not 0 or 1. Flags of 6 give m_udf 0, m_iso9660 2 and
  // m_joliet 4, so test them for nonzero only.
  m_udf = flags & mpv_document::kFlagUdf;
  m_iso9660 = flags & mpv_document::kFlagIso9660;
  m_joliet = flags & mpv_document::kFlagJoliet;
  return S_OK;
}

std::uint64_t CMpvDocument::GetSize() {
  std::uint64_t total = 0;
  // Adding 2047 before the division rounds up to whole sectors: 2049 bytes become 4096 / 2048 = 2
  // sectors, or 4096 bytes, while 2048 stays 2048 and an empty file adds nothing.
  auto add = [&total](const CMpvItem& item) { total += (item.status.size + mpv_document::kSector - 1) / mpv_document::kSector * mpv_document::kSector; };
  for (const auto& item : m_items) add(*item);
  for (const auto& composite : m_composites) {
    for (const auto& member : composite->members) add(*member);
  }
  for (const auto& item : m_background) add(*item);
  m_totalSize = total;
  return total;
}

// The short name is left to the callers, because AddFile may still renumber the disc name it is
// derived from. A failure can leave the item half filled, so callers throw it away.
HRESULT CMpvDocument::MakeItem(const std::string& path, LONG type, CMpvItem* item) const {
  if (!QueryFileStatus(path, &item->status) || item->status.IsFolder()) return E_FAIL;
  item->sourcePath = path;
  const std::string name = mpv_document::FileNameOf(path);
  item->discName = m_owner ? m_owner->MakeDiscNameForPath(name, item->status.attributes) : name;
  item->assetType = type;
  // The check applies to the disc name, not the source path, so an accented path passes if the
  // owner turned its name into plain characters.
  if (mpv_document::HasByteAbove128(item->discName)) return E_FAIL;
  return S_OK;
}

// Each renaming restarts the scan from the first item, since the new name may clash with one that
// was already passed. The loop ends only after a full pass without a clash. Case is ignored, so
// "A.JPG" and "a.jpg" clash.
void CMpvDocument::MakeDiscNameUnique(CMpvItem* item) const {
  for (bool clash = true; clash;) {
    clash = false;
    for (const auto& other : m_items) {
      if (EqualsNoCase(other->discName, item->discName)) {
        item->discName = MakeNumberedName(item->discName);
        clash = true;
        break;
      }
    }
  }
}

// The last dot splits the name, and both halves are legalised separately. If nothing is left of
// the extension, the dot is dropped too.
std::string ShortNameOf(const std::string& discName) {
  const auto dot = discName.rfind('.');
  const std::string base =
      LegaliseName(dot == std::string::npos ? discName : discName.substr(0, dot), kNameModeIso, kNameKindBase);
  const std::string extension = dot == std::string::npos
                                    ? std::string()
                                    : LegaliseName(discName.substr(dot + 1), kNameModeIso, kNameKindExtension);
  return extension.empty() ? base : base + "." + extension;
}

// Requires the final disc name. A clash is solved by a numbered tail that is cut into the eight
// characters of the base: "HOLIDAYS.JPG" becomes "HOLIDA_1.JPG", while "IMG.JPG" has room and
// becomes "IMG_1.JPG". Each try starts again from the original base, so tails do not pile up.
void CMpvDocument::MakeShortNameUnique(CMpvItem* item) const {
  item->shortName = ShortNameOf(item->discName);
  const auto dot = item->shortName.find('.');
  const std::string base = item->shortName.substr(0, dot);
  const std::string suffix = dot == std::string::npos ? std::string() : item->shortName.substr(dot);
  for (unsigned number = 1;; ++number) {
    bool clash = false;
    for (const auto& other : m_items) clash = clash || EqualsNoCase(other->shortName, item->shortName);
    if (!clash) return;
    const std::string tail = "_" + std::to_string(number);
    item->shortName = base.substr(0, base.size() + tail.size() > 8 ? 8 - tail.size() : base.size()) + tail + suffix;
  }
}

// The item is appended as the last step, so a refusal at any point leaves the list and the id
// counter as they were, with *id at 0.
HRESULT CMpvDocument::AddFile(const std::string& path, LONG requestedType, std::uint32_t* id) {
  if (id) *id = 0;
  for (const auto& item : m_items) {
    if (item->sourcePath == path) return BURN_E_DUPLICATE_FILE;
  }
  const LONG classified = MpvAssetTypeOfPath(path);
  LONG type = classified;
  // Asset_Text as the request accepts any extension but also becomes the stored type. An MP3 added
  // this way is kept as text, and the audio branch below is skipped for it.
  if (requestedType == Asset_Text) {
    type = Asset_Text;
  } else if (requestedType != classified) {
    return E_FAIL;
  }
  // The status (a folder or an unreadable file is refused) comes before
  // the search for the file, as the disc name needs its attributes.
  auto item = std::make_unique<CMpvItem>();
  if (FAILED(MakeItem(path, type, item.get()))) return E_FAIL;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return BURN_E_FILE_MISSING;
  // The disc name must be settled first, because the short name is built from it.
  MakeDiscNameUnique(item.get());
  MakeShortNameUnique(item.get());
  if (type == Asset_Audio) {
    CAudioDurationReader reader;
    // A file whose duration cannot be read is refused altogether, not added without one.
    if (!reader.GetAudioDuration(path)) return E_FAIL;
    item->durationMs = reader.GetDurationMs();
    item->titleText = reader.GetTitle();
    item->creatorText = reader.GetArtist();
    item->albumText = reader.GetAlbum();
    const std::string when = mpv_document::LocalTimeText(item->status.written);
    item->creator = item->creatorText;
    item->description = reader.GetComment();
    item->title = item->titleText;
    item->format = "";
    item->createdTime = when;
    item->modifiedTime = when;
  }
  // Counting up before use makes the first id 1, which keeps 0 for items that came from a stream.
  // Ids of removed items are not handed out again.
  item->id = ++m_lastId;
  if (id) *id = item->id;
  m_items.push_back(std::move(item));
  return S_OK;
}

// Success does not prove that something was removed: an id up to m_lastId that is not in the
// chosen list still gives S_OK.
HRESULT CMpvDocument::RemoveItem(int listKind, std::uint32_t id) {
  if (id > m_lastId) return E_FAIL;
  // The parameter is generic because composites and items are different element types. Returning
  // right after the erase matters, as the iterator is no longer valid.
  auto removeFirst = [id](auto& list) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)->id == id) {
        list.erase(it);
        return;
      }
    }
  };
  switch (listKind) {
    case kMpvListItems: removeFirst(m_items); break;
    case kMpvListComposites: removeFirst(m_composites); break;
    case kMpvListNone: break;
    case kMpvListBackground: removeFirst(m_background); break;
    default: return E_FAIL;
  }
  return S_OK;
}

const CMpvItem* CMpvDocument::GetItem(std::uint32_t index) const {
  return index < m_items.size() ? m_items[index].get() : nullptr;
}

HRESULT CMpvDocument::SetItemInfo(int index, CComBSTR& creator, CComBSTR& description, CComBSTR& title,
                                  CComBSTR& format, CComBSTR& createdTime, CComBSTR& modifiedTime) {
  // The index is a position in m_items, not an item id. The negative test must precede the cast to
  // an unsigned type.
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return BURN_E_BAD_INDEX;
  CMpvItem& item = *m_items[static_cast<std::size_t>(index)];
  item.creator = std::move(creator);
  item.description = std::move(description);
  item.title = std::move(title);
  item.format = std::move(format);
  item.createdTime = std::move(createdTime);
  item.modifiedTime = std::move(modifiedTime);
  return S_OK;
}

HRESULT CMpvDocument::SetBackgroundMusic(LONG requestedType, const std::string& path) {
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return BURN_E_FILE_MISSING;
  // Beyond this test the requested type has no effect; the stored type comes from the extension.
  if (requestedType == Asset_Unknown) return E_FAIL;
  auto item = std::make_unique<CMpvItem>();
  // A refused file leaves the music the document had.
  if (FAILED(MakeItem(path, MpvAssetTypeOfPath(path), item.get()))) return E_FAIL;
  // The list is emptied only now, so it holds one entry after a successful call. That entry keeps
  // id 0, which is the id RemoveItem finds it under.
  m_background.clear();
  item->shortName = ShortNameOf(item->discName);
  m_background.push_back(std::move(item));
  return S_OK;
}

// A separator is added only where the folder lacks one: "/tmp/out" and "/tmp/out/" both give
// "/tmp/out/Index.pvm".
void CMpvDocument::SetWorkFolder(const std::string& folder) {
  const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
  m_indexFile = folder + (separated ? "" : "/") + "Index.pvm";
}

// The old page is cleared before any check, so a refused path leaves the document without a player
// page, unlike SetBackgroundMusic. An empty path clears it as well, but returns E_FAIL.
HRESULT CMpvDocument::SetPlayerFile(const std::string& path) {
  m_playerPage.clear();
  m_playerDiscName.clear();
  std::error_code error;
  if (!path.empty() && !std::filesystem::exists(path, error)) return BURN_E_FILE_MISSING;
  FileStatus status;
  if (path.empty() || !QueryFileStatus(path, &status)) return E_FAIL;
  m_playerPage = path;
  const std::string name = mpv_document::FileNameOf(path);
  m_playerDiscName = m_owner ? m_owner->MakeDiscNameForPath(name, status.attributes) : name;
  return S_OK;
}

std::vector<JobDocumentFile> CMpvDocument::GetItems() { return mpv_document::Files(m_items); }

// Members of all composites go into one flat list in stored order; the borders between composites
// are not kept.
std::vector<JobDocumentFile> CMpvDocument::GetCompositeMembers() {
  std::vector<JobDocumentFile> files;
  for (const auto& composite : m_composites) {
    for (const auto& member : composite->members) files.push_back({member->discName, member->sourcePath});
  }
  return files;
}

std::vector<JobDocumentFile> CMpvDocument::GetBackgroundItems() { return mpv_document::Files(m_background); }

std::string CMpvDocument::GetItemPath(std::size_t index) const {
  return index < m_items.size() ? m_items[index]->sourcePath : std::string();
}
std::string CMpvDocument::GetItemDiscName(std::size_t index) const {
  return index < m_items.size() ? m_items[index]->discName : std::string();
}
std::string CMpvDocument::GetMemberPath(std::size_t composite, std::size_t member) const {
  // The composite index is tested first, so the member test never indexes past the end of
  // m_composites.
  if (composite >= m_composites.size() || member >= m_composites[composite]->members.size()) return std::string();
  return m_composites[composite]->members[member]->sourcePath;
}
std::string CMpvDocument::GetMemberDiscName(std::size_t composite, std::size_t member) const {
  if (composite >= m_composites.size() || member >= m_composites[composite]->members.size()) return std::string();
  return m_composites[composite]->members[member]->discName;
}
std::string CMpvDocument::GetBackgroundPath(std::size_t index) const {
  return index < m_background.size() ? m_background[index]->sourcePath : std::string();
}
std::string CMpvDocument::GetBackgroundDiscName(std::size_t index) const {
  return index < m_background.size() ? m_background[index]->discName : std::string();
}

// One item is one asset with a location per file system. The first enabled file system creates the
// asset and the others attach to it through SetLastURL, so the calls for one item must not be
// mixed with another's. With UDF and ISO 9660 set, the disc name creates it and the short name
// follows. With no file system set, no call is made.
void CMpvDocument::AddAssetCalls(const CMpvItem& item, bool background) {
  bool first = true;
  auto add = [&](LONG fileSystem, const std::string& name) {
    const CComBSTR text(name);
    if (first) {
      if (background) {
        m_writer->SetBackground(static_cast<Simple_AssetType>(item.assetType), static_cast<FSType>(fileSystem), text);
      } else {
        m_writer->AddSimpleAsset(static_cast<Simple_AssetType>(item.assetType), static_cast<FSType>(fileSystem),
                                 text);
      }
      first = false;
    } else {
      m_writer->SetLastURL(static_cast<FSType>(fileSystem), text);
    }
  };
  if (m_udf) add(MPVFS_UDF, item.discName);
  if (m_iso9660) add(MPVFS_ISO9660_1, item.shortName);
  if (m_joliet) add(MPVFS_Joliet, item.discName);
}

HRESULT CMpvDocument::GenerateManifest() {
  if (!m_writer) return E_FAIL;
  // Any album still open from an earlier run is closed before the new one starts, which lets the
  // manifest be generated repeatedly.
  m_writer->CloseAlbum();
  const HRESULT created = m_writer->NewAlbum();
  if (FAILED(created)) return created;
  for (const auto& item : m_items) AddAssetCalls(*item, false);
  for (const auto& composite : m_composites) {
    // The members must be added between this call and EndCompositeAssset, which brackets them as
    // one composite.
    m_writer->PrepareCompositeAsset(static_cast<Composite_AssetType>(composite->type));
    for (const auto& member : composite->members) AddAssetCalls(*member, false);
    m_writer->EndCompositeAssset();
  }
  // Without music a blank audio item stands in, so the background calls are still made for each
  // enabled file system.
  if (m_background.empty()) {
    CMpvItem silence;
    silence.assetType = Asset_Audio;
    AddAssetCalls(silence, true);
  } else {
    for (const auto& item : m_background) AddAssetCalls(*item, true);
  }
  m_writer->FinishSetBackground();
  // The target must be set before Render, which is the call whose result decides the outcome.
  m_writer->SetTargetFile(CComBSTR(m_indexFile));
  const HRESULT rendered = m_writer->Render();
  return FAILED(rendered) ? rendered : S_OK;
}
