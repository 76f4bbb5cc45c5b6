#pragma once
// The content of a HighMAT disc project (kind 257): the audio files,
// pictures and videos with their file information and texts, the
// playlists with their groups, the slide-show timing, the menu background
// picture, the menu languages and the work folder the "HIGHMAT" structure
// is generated into. Owns the HighMAT writer (IIPellorin, created by class
// id) and drives it in Generate; persists itself as the project storage's
// "HighMATNodeProp" stream.
//
// Items are CAudioTrackItem records; their file information bytes hold an
// SFileInfo in the writer's layout. Strings are UTF-8.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "burning/project/audio_track_item.h"
#include "burning/project/burn_project.h"
#include "burning/project/job_documents.h"
#include "burning/project/mpv_document.h"
#include "idl/pellorin.h"
#include "platform/com/com_ptr.h"

struct IStorage;
struct IStream;

constexpr HRESULT BURN_E_TOO_MANY_FILES = static_cast<HRESULT>(0x80042341u);
constexpr HRESULT BURN_E_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0x80042342u);

// Item kinds.
constexpr int kHighMatAudio = 1;
constexpr int kHighMatPicture = 3;
constexpr int kHighMatVideo = 4;

// Limits per kind.
constexpr std::uint32_t kHighMatMaxAudio = 450;
constexpr std::uint32_t kHighMatMaxPictures = 999;
constexpr std::uint32_t kHighMatMaxVideos = 200;

struct CHighMATGroup {
  std::uint32_t kind = 0;  // the writer's group type (0x101 audio, 0x102 video, 0x104 picture, ...)
  std::string name;
  std::vector<std::uint32_t> entries;  // positions in the item list
};

struct CHighMATPlaylist {
  std::uint32_t kind = 4;  // summary type: 4 pictures, 1 audio, 2 video
  std::string name;
  std::vector<std::unique_ptr<CHighMATGroup>> groups;
};

// The SFileInfo held in an item's file information bytes.
SFileInfo ItemFileInfo(const CAudioTrackItem& item);
void SetItemFileInfo(CAudioTrackItem& item, const SFileInfo& info);

class CHighMATDocument final : public IHighMatJobDocument {
 public:
  explicit CHighMATDocument(CBurnProject* owner);
  ~CHighMATDocument() override;
  CHighMATDocument(const CHighMATDocument&) = delete;
  CHighMATDocument& operator=(const CHighMATDocument&) = delete;

  // Creates the writer (class IPellorin through the activation layer,
  // context 0x17), calls its Init and sets up the three default playlists.
  HRESULT Init();
  HRESULT Load(IStorage* storage);
  HRESULT Save(IStorage* storage);
  HRESULT LoadStream(IStream* stream);
  HRESULT SaveStream(IStream* stream) const;

  // IProjectDocument: whole 2,048-byte sectors of every file, in bytes.
  std::uint64_t GetSize() override;
  int GetFileCount() override { return static_cast<int>(m_items.size()); }

  // IHighMatJobDocument
  HRESULT Generate() override;
  std::vector<JobDocumentFile> GetItems() override;
  HRESULT DeleteGeneratedFile(const std::string& path) override;

  // kind 1 audio, 3 picture, 4 video; id = the new item's id (0 on failure).
  HRESULT AddFile(int kind, const std::string& path, std::uint32_t* id);
  HRESULT RemoveItem(std::uint32_t id);
  const CAudioTrackItem* GetFile(std::size_t index) const {
    return index < m_items.size() ? m_items[index].get() : nullptr;
  }
  HRESULT SetItemTexts(std::size_t index, CAudioTrackItem record);
  // id 0: the last item.
  HRESULT SetPictureSize(std::uint32_t id, std::uint16_t vertical, std::uint16_t horizontal);
  HRESULT SetVideoInfo(std::uint32_t id, std::uint16_t vertical, std::uint16_t horizontal, std::int32_t frameRate,
                       std::int32_t bitRate);
  // 1 audio folder, 2 video folder, 4 picture folder.
  int SetProperty(int kind, const std::string& text);
  int SetSlideDuration(std::int32_t seconds) {
    m_slideDuration = seconds;
    return 0;
  }
  int SetTransition(std::uint16_t transition) {
    m_transition = transition;
    return 0;
  }
  HRESULT SetBackgroundImage(const std::string& path);
  void SetWorkFolder(const std::string& folder) { m_workFolder = folder; }
  int SetLocale(std::uint32_t lcid) {
    m_locales.assign(1, lcid);
    return 0;
  }
  std::size_t GetPlaylistCount() const { return m_playlists.size(); }
  const CHighMATPlaylist* GetPlaylist(std::size_t index) const {
    return index < m_playlists.size() ? m_playlists[index].get() : nullptr;
  }
  int GetGroupCount(std::size_t playlist) const {
    return playlist < m_playlists.size() ? static_cast<int>(m_playlists[playlist]->groups.size()) : -1;
  }
  int AddPlaylist(const std::string& name);
  HRESULT AddGroup(std::size_t playlist, std::uint32_t kind, const std::string& name);
  HRESULT SetPlaylistName(std::size_t playlist, const std::string& name);
  HRESULT SetGroupName(std::size_t playlist, std::size_t group, const std::string& name);
  // Deletes every file below the folder of "<folder>\*.*" (or "<folder>/*.*"),
  // keeping the folders. Always 1.
  int DeleteFilesUnder(const std::string& pattern);

  const std::string& GetWorkFolder() const { return m_workFolder; }
  const std::vector<std::uint32_t>& GetLocales() const { return m_locales; }
  std::int32_t GetSlideDuration() const { return m_slideDuration; }
  std::uint16_t GetTransition() const { return m_transition; }
  const std::string& GetBackgroundImage() const { return m_backgroundImage; }
  const std::string& GetBackgroundImageName() const { return m_backgroundName; }
  std::uint32_t GetCount(int kind) const;
  std::uint32_t GetLastId() const { return m_lastId; }
  const std::string& GetFolderName(int kind) const;
  IIPellorin* GetWriter() const { return m_writer; }
  // Tests hand in a recording writer.
  void SetWriter(IIPellorin* writer) { m_writer = writer; }

 private:
  std::uint32_t& Count(int kind);
  HRESULT SetSizes(std::uint32_t id, bool picture, std::uint16_t vertical, std::uint16_t horizontal,
                   std::int32_t frameRate, std::int32_t bitRate);
  void MakeDiscPathUnique(CAudioTrackItem* item) const;
  void DefaultPlaylists();

  CBurnProject* m_owner;
  CComPtr<IIPellorin> m_writer;
  std::string m_workFolder;
  std::vector<std::unique_ptr<CAudioTrackItem>> m_items;
  std::vector<std::unique_ptr<CHighMATPlaylist>> m_playlists;
  std::vector<std::uint32_t> m_locales;
  std::int32_t m_slideDuration = 3;
  std::uint16_t m_transition = 255;
  std::string m_backgroundImage;
  std::string m_backgroundName;
  std::uint32_t m_pictureCount = 0;
  std::uint32_t m_audioCount = 0;
  std::uint32_t m_videoCount = 0;
  std::uint64_t m_totalSize = 0;
  std::string m_pictureFolder = "Image";
  std::string m_audioFolder = "Audio";
  std::string m_videoFolder = "Video";
  std::uint32_t m_lastId = 0;
};

// The kind-257 maker of the project: a document with its writer made.
std::unique_ptr<IProjectDocument> MakeHighMatDocument(CBurnProject* project);
