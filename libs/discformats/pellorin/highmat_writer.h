#pragma once
// The HighMAT structure writer object (class IPellorin): IIPellorin with
// its dispatch side (DISPIDs 1 to 28), ISupportErrorInfo and an
// IConnectionPointContainer that holds no point. It keeps the disc file
// table, the playlists and the menu languages described since Init and
// writes them all under the target folder in Render.
//
// A method that needs a current playlist, language or submenu that does
// not exist, or gets an index past its list, changes nothing and leaves a
// line on standard error. Group numbers come from one module-wide counter
// that Init resets: two objects must not render at the same time.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "idl/pellorin.h"
#include "libs/discformats/pellorin/contents_file.h"
#include "libs/discformats/pellorin/hmt_file_system.h"
#include "libs/discformats/pellorin/hmt_language.h"
#include "libs/discformats/pellorin/playlist_file.h"
#include "platform/com/automation_object.h"
#include "platform/com/server.h"

namespace pellorin {

class CHighMATWriter final : public CAutomationObject<CHighMATWriter, IIPellorin> {
 public:
  explicit CHighMATWriter(IUnknown* outer);
  ~CHighMATWriter();

  // The dispatch side's member table.
  static std::span<const SDispatchEntry> DispatchMembers();

  // IIPellorin
  HRESULT AddFolder(BSTR bstrPath) override;
  HRESULT AddPLAudio(BSTR bstrName) override;
  HRESULT AddPlaylist(BYTE bSummaryType, BYTE nCnt) override;
  HRESULT SetCurrentPList(ULONG nID) override;
  HRESULT AddPLVideo(BSTR bstrName, ULONG dwStar, ULONG dwEnd, LONGLONG llStarOffset, LONGLONG llEndOffset) override;
  HRESULT AddPLImage(BSTR bstrName, ULONG dwDuration, USHORT sTrans) override;
  HRESULT SetTargetFolder(BSTR bstrFolser) override;
  HRESULT Render() override;
  HRESULT Init() override;
  HRESULT AddFile(BSTR bstrName, SFileInfo* pFileInfo, ULONG dwType) override;
  HRESULT AddLCID(ULONG dwLCID) override;
  HRESULT SetCurrentLCID(ULONG uID) override;
  HRESULT SetMenuTitle(BSTR bstrTitle) override;
  HRESULT SetCurrentSubMenu(ULONG uID) override;
  HRESULT SetBKImage(BSTR bstrName) override;
  HRESULT SetBKColor(BYTE red, BYTE green, BYTE blue) override;
  HRESULT SetTextColor(BYTE red, BYTE green, BYTE blue) override;
  HRESULT SetSubTitle(BSTR bstrSubTitle) override;
  HRESULT AddPListItem(ULONG fileID, BSTR bstrName, BYTE summaryType, ULONG starGroup, ULONG starFile,
                       BSTR nomalImage, BSTR selectedImage) override;
  HRESULT AddMenuItem(BSTR bstrName, BYTE summaryType, BSTR nomalImage, BSTR selectedImage) override;
  HRESULT AddMenuImage(BSTR bstrName, SFileInfo* pInfo) override;
  HRESULT SetGroupName(USHORT groupID, BSTR groupName) override;
  HRESULT SetDiscName(BSTR bstrName) override;
  HRESULT SetParallelGroup(BSTR bstrGroupName, USHORT maxSize) override;
  HRESULT SetPListName(USHORT fileID, BSTR bstrName) override;
  HRESULT SetFileText(BSTR path, ULONG type, BSTR title, BSTR artist, BSTR date, BSTR album, BSTR genre, BSTR note,
                      BSTR copyright, BSTR albumArtist) override;
  HRESULT Abort() override;
  HRESULT AddPLGroup(ULONG dwType) override;

  // For tests: the table and the target as they stand.
  const CHmtFileSystem& Files() const { return m_files; }
  const std::string& Target() const { return m_target; }
 private:
  CPlaylistFile* CurrentPlaylist(const char* method);
  CHmtLanguage* CurrentLanguage(const char* method);
  // target + "/" + the disc path with "/" separators.
  std::string OnDisk(std::string_view discPath) const;

  std::string m_target;  // UTF-8, no trailing separator
  std::uint32_t m_currentPlaylist = 0;
  std::uint32_t m_currentLanguage = 0;
  CHmtFileSystem m_files;
  std::vector<std::unique_ptr<CPlaylistFile>> m_playlists;
  std::vector<std::unique_ptr<CHmtLanguage>> m_languages;
  CContentsFile m_contents{m_files};
};

class CPellorinClassFactory final : public CComObjectBase<CPellorinClassFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    return CHighMATWriter::Create(outer, riid, out);
  }
  HRESULT LockServer(BOOL lock) override { return ModuleLockServer(lock); }
};

// The module-wide group counter.
std::uint32_t& ModuleGroupCounter();

// The class's registry keys.
SComClassKeys PellorinClassKeys();

}  // namespace pellorin
