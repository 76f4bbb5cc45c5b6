#pragma once
// The content of an MPV disc project (kind 256): the media files with
// their disc names and descriptive texts, the background music, the player
// page, the folder the manifest "Index.pvm" is generated into and the file
// systems the disc carries. Owns the MPV manifest writer (IGrenvikImpl,
// created by class id) and drives it in GenerateManifest; persists itself
// as the project storage's "MpvNodeProp" stream.
//
// Strings are UTF-8. A disc name must be ASCII (a byte above 128 refuses
// the file). The short name of an item (its ISO 9660 level-1 location) is
// the level-1 legal form of its disc name, unique among the items.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "burning/project/burn_project.h"
#include "burning/project/file_status.h"
#include "burning/project/job_documents.h"
#include "idl/grenvik.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"

struct IStorage;
struct IStream;

// Result codes beyond S_OK and E_FAIL (and BURN_E_BAD_STREAM of burn_node.h).
constexpr HRESULT BURN_E_DUPLICATE_FILE = static_cast<HRESULT>(0x80042337u);
constexpr HRESULT BURN_E_BAD_INDEX = static_cast<HRESULT>(0x8004233Fu);
constexpr HRESULT BURN_E_FILE_MISSING = static_cast<HRESULT>(0x80042340u);

// List kinds of RemoveItem.
constexpr int kMpvListItems = 0;
constexpr int kMpvListComposites = 1;
constexpr int kMpvListNone = 2;
constexpr int kMpvListBackground = 3;

// One media file.
struct CMpvItem {
  std::string sourcePath;
  std::string discName;
  std::string shortName;
  LONG assetType = Asset_Text;
  std::uint32_t id = 0;  // 0 for items read from a stream
  // In the order of the writer's MetaData record; null when unset.
  CComBSTR creator, description, title, format, createdTime, modifiedTime;
  FileStatus status;
  // Audio items: the audio reader's texts and the duration.
  std::string creatorText;
  int durationMs = 0;
  std::string titleText;
  std::string albumText;
};

struct CMpvComposite {
  std::vector<std::unique_ptr<CMpvItem>> members;
  LONG type = Asset_StillWithAudio;
  std::uint32_t id = 0;
};

// The asset type an extension gives (the text after the last dot, or the
// whole name without one, upper-cased).
LONG MpvAssetTypeOfPath(const std::string& path);

class CMpvDocument final : public IMpvJobDocument {
 public:
  explicit CMpvDocument(CBurnProject* owner);
  ~CMpvDocument() override;
  CMpvDocument(const CMpvDocument&) = delete;
  CMpvDocument& operator=(const CMpvDocument&) = delete;

  // Creates the writer (class GrenvikImpl through the activation layer,
  // context 0x17) and calls its Init.
  HRESULT Init();
  HRESULT Load(IStorage* storage);
  HRESULT Save(IStorage* storage);
  // The stream itself, for the storage walk and the fuzz target.
  HRESULT LoadStream(IStream* stream);
  HRESULT SaveStream(IStream* stream) const;

  // IProjectDocument: whole 2,048-byte sectors of every file, in bytes.
  std::uint64_t GetSize() override;
  int GetFileCount() override { return static_cast<int>(m_items.size()); }

  // IMpvJobDocument
  HRESULT SetFileSystems(int flags) override;
  HRESULT GenerateManifest() override;
  std::string GetIndexFilePath() override { return m_indexFile; }
  std::vector<JobDocumentFile> GetItems() override;
  std::vector<JobDocumentFile> GetCompositeMembers() override;
  std::vector<JobDocumentFile> GetBackgroundItems() override;
  JobDocumentFile GetPlayerPage() override { return {m_playerDiscName, m_playerPage}; }

  // requestedType: 0 pictures, 1 music, 2 videos, 5 documents, 3 any file.
  HRESULT AddFile(const std::string& path, LONG requestedType, std::uint32_t* id);
  HRESULT RemoveItem(int listKind, std::uint32_t id);
  // Null outside 0 .. count - 1.
  const CMpvItem* GetItem(std::uint32_t index) const;
  // Takes the six strings (they are left empty) unless the index is bad.
  HRESULT SetItemInfo(int index, CComBSTR& creator, CComBSTR& description, CComBSTR& title, CComBSTR& format,
                      CComBSTR& createdTime, CComBSTR& modifiedTime);
  HRESULT SetBackgroundMusic(LONG requestedType, const std::string& path);
  void SetWorkFolder(const std::string& folder);
  HRESULT SetPlayerFile(const std::string& path);

  const std::string& GetIndexFile() const { return m_indexFile; }
  const std::string& GetPlayerFile() const { return m_playerPage; }
  const std::string& GetPlayerDiscName() const { return m_playerDiscName; }
  // Empty strings for indexes out of range.
  std::string GetItemPath(std::size_t index) const;
  std::string GetItemDiscName(std::size_t index) const;
  std::string GetMemberPath(std::size_t composite, std::size_t member) const;
  std::string GetMemberDiscName(std::size_t composite, std::size_t member) const;
  std::string GetBackgroundPath(std::size_t index) const;
  std::string GetBackgroundDiscName(std::size_t index) const;

  std::size_t GetCompositeCount() const { return m_composites.size(); }
  std::size_t GetBackgroundCount() const { return m_background.size(); }
  const CMpvItem* GetBackgroundItem(std::size_t index) const {
    return index < m_background.size() ? m_background[index].get() : nullptr;
  }
  std::uint32_t GetLastId() const { return m_lastId; }
  IGrenvikImpl* GetWriter() const { return m_writer; }
  // Tests hand in a recording writer.
  void SetWriter(IGrenvikImpl* writer) { m_writer = writer; }

 private:
  // Status, disc name (legal for the owner), short name, type; E_FAIL for
  // an unreadable status, a folder or a non-ASCII disc name.
  HRESULT MakeItem(const std::string& path, LONG type, CMpvItem* item) const;
  void MakeDiscNameUnique(CMpvItem* item) const;
  void MakeShortNameUnique(CMpvItem* item) const;
  void AddAssetCalls(const CMpvItem& item, bool background);

  std::vector<std::unique_ptr<CMpvComposite>> m_composites;
  std::vector<std::unique_ptr<CMpvItem>> m_items;
  std::vector<std::unique_ptr<CMpvItem>> m_background;
  std::string m_indexFile;
  std::uint64_t m_totalSize = 0;
  CComPtr<IGrenvikImpl> m_writer;
  CBurnProject* m_owner;
  int m_iso9660 = 0;
  int m_udf = 0;
  int m_joliet = 0;
  std::string m_playerPage;
  std::string m_playerDiscName;
  std::uint32_t m_lastId = 0;
};

// The ISO 9660 level-1 legal form of a disc name (8.3, d-characters).
std::string ShortNameOf(const std::string& discName);

// The kind-256 maker of the project: a document with its writer made.
std::unique_ptr<IProjectDocument> MakeMpvDocument(CBurnProject* project);
