/*
 * Implements an automation object that collects playlists, languages with their menus and texts,
 * and file records, and writes them to disk in Render. Calls by name come in through a table whose
 * entries unpack the arguments and forward them to the typed methods. Several of those act on a
 * current playlist or language, set by the latest Add call or by index. A refused call prints a
 * line to stderr and still returns S_OK; Render alone reports failure. SetTargetFolder has to come
 * before AddPlaylist, AddLCID and AddMenuImage, which work out their native paths when called.
 */
#include "libs/discformats/pellorin/highmat_writer.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "platform/com/bstr.h"

namespace pellorin {

namespace {

// By COM convention a null BSTR means an empty string, so null gives an empty view. SysStringLen
// keeps embedded null characters. The view borrows the caller's memory and must not be kept beyond
// the call.
std::u16string_view Text(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : u""; }

// The pointer has to be an IIPellorin pointer. It is cast back to that type first because the
// interface may lie at another address than the whole object, and a direct cast from void* would
// skip the adjustment.
CHighMATWriter* Self(void* o) { return static_cast<CHighMATWriter*>(static_cast<IIPellorin*>(o)); }
// Keeps the low 8 bits without a range check: 300 arrives as 44.
BYTE Byte(LONG value) { return static_cast<BYTE>(value); }
// Negative values wrap to large ones, so -1 given to SetCurrentPList is refused as past the end.
ULONG Ulong(LONG value) { return static_cast<ULONG>(value); }
// Keeps the low 16 bits: 65537 arrives as 1.
USHORT Ushort(LONG value) { return static_cast<USHORT>(value); }

HRESULT CallAddFolder(void* o, const SDispatchArgs& a) { return Self(o)->AddFolder(a.strings[0]); }
HRESULT CallAddPLAudio(void* o, const SDispatchArgs& a) { return Self(o)->AddPLAudio(a.strings[0]); }
HRESULT CallAddPlaylist(void* o, const SDispatchArgs& a) {
  return Self(o)->AddPlaylist(Byte(a.longs[0]), Byte(a.longs[1]));
}
HRESULT CallSetCurrentPList(void* o, const SDispatchArgs& a) { return Self(o)->SetCurrentPList(Ulong(a.longs[0])); }
// Arguments are indexed by their position in the call, not counted per type: the name is
// strings[0] and the first number is longs[1].
HRESULT CallAddPLVideo(void* o, const SDispatchArgs& a) {
  return Self(o)->AddPLVideo(a.strings[0], Ulong(a.longs[1]), Ulong(a.longs[2]), a.longs[3], a.longs[4]);
}
HRESULT CallAddPLImage(void* o, const SDispatchArgs& a) {
  return Self(o)->AddPLImage(a.strings[0], Ulong(a.longs[1]), Ushort(a.longs[2]));
}
HRESULT CallSetTargetFolder(void* o, const SDispatchArgs& a) { return Self(o)->SetTargetFolder(a.strings[0]); }
HRESULT CallRender(void* o, const SDispatchArgs&) { return Self(o)->Render(); }
HRESULT CallInit(void* o, const SDispatchArgs&) { return Self(o)->Init(); }
// The file information record is a structure no variant carries.
HRESULT CallUnsupported(void*, const SDispatchArgs&) { return DISP_E_TYPEMISMATCH; }
HRESULT CallAddLCID(void* o, const SDispatchArgs& a) { return Self(o)->AddLCID(Ulong(a.longs[0])); }
HRESULT CallSetCurrentLCID(void* o, const SDispatchArgs& a) { return Self(o)->SetCurrentLCID(Ulong(a.longs[0])); }
HRESULT CallSetMenuTitle(void* o, const SDispatchArgs& a) { return Self(o)->SetMenuTitle(a.strings[0]); }
HRESULT CallSetCurrentSubMenu(void* o, const SDispatchArgs& a) {
  return Self(o)->SetCurrentSubMenu(Ulong(a.longs[0]));
}
HRESULT CallSetBKImage(void* o, const SDispatchArgs& a) { return Self(o)->SetBKImage(a.strings[0]); }
HRESULT CallSetBKColor(void* o, const SDispatchArgs& a) {
  return Self(o)->SetBKColor(Byte(a.longs[0]), Byte(a.longs[1]), Byte(a.longs[2]));
}
HRESULT CallSetTextColor(void* o, const SDispatchArgs& a) {
  return Self(o)->SetTextColor(Byte(a.longs[0]), Byte(a.longs[1]), Byte(a.longs[2]));
}
HRESULT CallSetSubTitle(void* o, const SDispatchArgs& a) { return Self(o)->SetSubTitle(a.strings[0]); }
HRESULT CallAddPListItem(void* o, const SDispatchArgs& a) {
  return Self(o)->AddPListItem(Ulong(a.longs[0]), a.strings[1], Byte(a.longs[2]), Ulong(a.longs[3]),
                               Ulong(a.longs[4]), a.strings[5], a.strings[6]);
}
HRESULT CallAddMenuItem(void* o, const SDispatchArgs& a) {
  return Self(o)->AddMenuItem(a.strings[0], Byte(a.longs[1]), a.strings[2], a.strings[3]);
}
HRESULT CallSetGroupName(void* o, const SDispatchArgs& a) {
  return Self(o)->SetGroupName(Ushort(a.longs[0]), a.strings[1]);
}
HRESULT CallSetDiscName(void* o, const SDispatchArgs& a) { return Self(o)->SetDiscName(a.strings[0]); }
HRESULT CallSetParallelGroup(void* o, const SDispatchArgs& a) {
  return Self(o)->SetParallelGroup(a.strings[0], Ushort(a.longs[1]));
}
HRESULT CallSetPListName(void* o, const SDispatchArgs& a) {
  return Self(o)->SetPListName(Ushort(a.longs[0]), a.strings[1]);
}
HRESULT CallSetFileText(void* o, const SDispatchArgs& a) {
  return Self(o)->SetFileText(a.strings[0], Ulong(a.longs[1]), a.strings[2], a.strings[3], a.strings[4],
                              a.strings[5], a.strings[6], a.strings[7], a.strings[8], a.strings[9]);
}
HRESULT CallAbort(void* o, const SDispatchArgs&) { return Self(o)->Abort(); }
HRESULT CallAddPLGroup(void* o, const SDispatchArgs& a) { return Self(o)->AddPLGroup(Ulong(a.longs[0])); }

using A = EDispatchArg;
constexpr A L = A::Long;
constexpr A S = A::String;
// Each row gives the name, the member number, the parameter count, the parameter types in order
// and the function to call. The types must agree with the positions that function reads:
// AddPListItem declares strings at 1, 5 and 6, and CallAddPListItem takes them from there. Members
// with an Unsupported parameter all lead to CallUnsupported.
const SDispatchEntry kMembers[] = {
    {"AddFolder", 1, 1, {S}, CallAddFolder},
    {"AddPLAudio", 2, 1, {S}, CallAddPLAudio},
    {"AddPlaylist", 3, 2, {L, L}, CallAddPlaylist},
    {"SetCurrentPList", 4, 1, {L}, CallSetCurrentPList},
    {"AddPLVideo", 5, 5, {S, L, L, L, L}, CallAddPLVideo},
    {"AddPLImage", 6, 3, {S, L, L}, CallAddPLImage},
    {"SetTargetFolder", 7, 1, {S}, CallSetTargetFolder},
    {"Render", 8, 0, {}, CallRender},
    {"Init", 9, 0, {}, CallInit},
    {"AddFile", 10, 3, {S, A::Unsupported, L}, CallUnsupported},
    {"AddLCID", 11, 1, {L}, CallAddLCID},
    {"SetCurrentLCID", 12, 1, {L}, CallSetCurrentLCID},
    {"SetMenuTitle", 13, 1, {S}, CallSetMenuTitle},
    {"SetCurrentSubMenu", 14, 1, {L}, CallSetCurrentSubMenu},
    {"SetBKImage", 15, 1, {S}, CallSetBKImage},
    {"SetBKColor", 16, 3, {L, L, L}, CallSetBKColor},
    {"SetTextColor", 17, 3, {L, L, L}, CallSetTextColor},
    {"SetSubTitle", 18, 1, {S}, CallSetSubTitle},
    {"AddPListItem", 19, 7, {L, S, L, L, L, S, S}, CallAddPListItem},
    {"AddMenuItem", 20, 4, {S, L, S, S}, CallAddMenuItem},
    {"AddMenuImage", 21, 2, {S, A::Unsupported}, CallUnsupported},
    {"SetGroupName", 22, 2, {L, S}, CallSetGroupName},
    {"SetDiscName", 23, 1, {S}, CallSetDiscName},
    {"SetParallelGroup", 24, 2, {S, L}, CallSetParallelGroup},
    {"SetPListName", 25, 2, {L, S}, CallSetPListName},
    {"SetFileText", 26, 10, {S, L, S, S, S, S, S, S, S, S}, CallSetFileText},
    {"Abort", 27, 0, {}, CallAbort},
    {"AddPLGroup", 28, 1, {L}, CallAddPLGroup},
};

// Tells on stderr why a call had no effect, since the caller only sees S_OK.
void Refused(const char* method, const char* reason) {
  std::fprintf(stderr, "pellorin: %s changed nothing: %s\n", method, reason);
}

// The result is not looked at, so a folder that already exists is no obstacle. mkdir makes one
// level only: callers create parents first, and the target itself must exist. The mode is still
// reduced by the process umask.
void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0777); }

}  // namespace

std::span<const SDispatchEntry> CHighMATWriter::DispatchMembers() { return kMembers; }

// The next group number, shared by all writers in the process. It is handed out by reference so
// that Init can set it back to 1 and Render can let the playlists move it on.
std::uint32_t& ModuleGroupCounter() {
  static std::uint32_t counter = 1;
  return counter;
}

SComClassKeys PellorinClassKeys() {
  SComClassKeys keys;
  keys.clsid = CLSID_IPellorin;
  keys.name = kPellorinClassName;
  keys.progId = kPellorinProgId;
  keys.versionIndependentProgId = kPellorinVersionIndependentProgId;
  // In the COM apartment model an object is called on the thread of its own apartment. The
  // writer's methods take no locks and depend on that.
  keys.threadingModel = "Apartment";
  keys.typeLib = LIBID_PELLORINLib;
  keys.programmable = true;
  return keys;
}

CHighMATWriter::CHighMATWriter(IUnknown* outer) : CAutomationObject(outer) {}

CHighMATWriter::~CHighMATWriter() = default;

// Uses the target as it is at this moment; a path handed out earlier does not follow a later
// SetTargetFolder.
std::string CHighMATWriter::OnDisk(std::string_view discPath) const { return NativePath(m_target, discPath); }

// Comparing with the size also covers the empty list: with no playlists, index 0 is already out of
// range. The pointer stays owned by m_playlists and is good until Init clears the list. The method
// name is used only in the message.
CPlaylistFile* CHighMATWriter::CurrentPlaylist(const char* method) {
  if (m_currentPlaylist >= m_playlists.size()) {
    Refused(method, "no current playlist");
    return nullptr;
  }
  return m_playlists[m_currentPlaylist].get();
}

// Follows the same rule as CurrentPlaylist, for the languages.
CHmtLanguage* CHighMATWriter::CurrentLanguage(const char* method) {
  if (m_currentLanguage >= m_languages.size()) {
    Refused(method, "no current language");
    return nullptr;
  }
  return m_languages[m_currentLanguage].get();
}

// Drops everything collected for a disc but keeps the target folder and the folder of the contents
// file, so SetTargetFolder need not be repeated. Playlists and languages were built on m_files and
// go before it is reset.
HRESULT CHighMATWriter::Init() {
  m_currentPlaylist = 0;
  m_playlists.clear();
  m_currentLanguage = 0;
  m_languages.clear();
  ModuleGroupCounter() = 1;
  m_files.Reset();
  // Registered straight after the reset, parent first, so these three come ahead of any folder
  // that AddFile or AddLCID brings in.
  m_files.AddFolderPath(u"HIGHMAT");
  m_files.AddFolderPath(u"HIGHMAT\\PLAYLIST");
  m_files.AddFolderPath(u"HIGHMAT\\IMAGES");
  m_contents.Reset();
  return S_OK;
}

// Takes off one trailing separator, so "/out/" becomes "/out". The folders are made at once,
// HIGHMAT before the two inside it.
HRESULT CHighMATWriter::SetTargetFolder(BSTR bstrFolser) {
  m_target = Utf16ToUtf8(Text(bstrFolser));
  if (!m_target.empty() && (m_target.back() == '\\' || m_target.back() == '/')) m_target.pop_back();
  MakeDirectory(OnDisk("HIGHMAT"));
  MakeDirectory(OnDisk("HIGHMAT\\PLAYLIST"));
  MakeDirectory(OnDisk("HIGHMAT\\IMAGES"));
  m_contents.SetFolder(OnDisk("HIGHMAT"));
  return S_OK;
}

// Accepted without effect; folders are registered from the paths given to AddFile and by AddLCID.
HRESULT CHighMATWriter::AddFolder(BSTR) { return S_OK; }

// Render finishes its work before it returns, so there is no pending job to stop.
HRESULT CHighMATWriter::Abort() { return S_OK; }

// Playlist numbers start at 1 while the index for SetCurrentPList starts at 0: the first playlist
// has number 1 and index 0. The new playlist becomes the current one.
HRESULT CHighMATWriter::AddPlaylist(BYTE bSummaryType, BYTE nCnt) {
  auto playlist = std::make_unique<CPlaylistFile>(m_files);
  playlist->SetFolder(OnDisk("HIGHMAT\\PLAYLIST"));
  playlist->SetNumber(static_cast<std::uint32_t>(m_playlists.size() + 1));
  playlist->SetCount(nCnt);
  m_playlists.push_back(std::move(playlist));
  m_currentPlaylist = static_cast<std::uint32_t>(m_playlists.size() - 1);
  // Exactly one type per playlist, in the same order. Render passes the number of playlists to the
  // contents file, but the rows of its playlist table come from this list, so the two must stay
  // equal.
  m_contents.AddPlaylistType(bSummaryType);
  return S_OK;
}

// A refused index leaves the earlier choice in force.
HRESULT CHighMATWriter::SetCurrentPList(ULONG nID) {
  if (nID >= m_playlists.size())
    Refused("SetCurrentPList", "index past the playlists");
  else
    m_currentPlaylist = nID;
  return S_OK;
}

HRESULT CHighMATWriter::AddPLAudio(BSTR bstrName) {
  if (CPlaylistFile* playlist = CurrentPlaylist("AddPLAudio")) playlist->AddAudio(Text(bstrName));
  return S_OK;
}

HRESULT CHighMATWriter::AddPLVideo(BSTR bstrName, ULONG dwStar, ULONG dwEnd, LONGLONG llStarOffset,
                                   LONGLONG llEndOffset) {
  if (CPlaylistFile* playlist = CurrentPlaylist("AddPLVideo"))
    playlist->AddVideo(Text(bstrName), dwStar, dwEnd, static_cast<std::uint64_t>(llStarOffset),
                       static_cast<std::uint64_t>(llEndOffset));
  return S_OK;
}

HRESULT CHighMATWriter::AddPLImage(BSTR bstrName, ULONG dwDuration, USHORT sTrans) {
  if (CPlaylistFile* playlist = CurrentPlaylist("AddPLImage")) playlist->AddImage(Text(bstrName), dwDuration, sTrans);
  return S_OK;
}

HRESULT CHighMATWriter::AddPLGroup(ULONG dwType) {
  if (CPlaylistFile* playlist = CurrentPlaylist("AddPLGroup")) playlist->AddGroup(dwType);
  return S_OK;
}

// The string is not used. The size applies to the last element of the current playlist, so the
// call belongs right after the AddPLGroup that made the parallel group.
HRESULT CHighMATWriter::SetParallelGroup(BSTR, USHORT maxSize) {
  if (CPlaylistFile* playlist = CurrentPlaylist("SetParallelGroup")) {
    if (!playlist->SetParallelGroup(maxSize)) Refused("SetParallelGroup", "the last element is no parallel group");
  }
  return S_OK;
}

HRESULT CHighMATWriter::AddFile(BSTR bstrName, SFileInfo* pFileInfo, ULONG dwType) {
  // Types outside the audio to video range are passed over without a message.
  if (dwType < kHmtAudio || dwType > kHmtVideo) return S_OK;
  const std::u16string_view path = Text(bstrName);
  std::u16string_view folder;
  std::u16string_view name;
  SplitDiscPath(path, folder, name);
  // A bare name is filed under folder number 1 without a lookup; otherwise the folder is found or
  // registered. Only a backslash counts as a separator, so "a/b.mp3" is a bare name.
  const std::uint32_t number = path.find(u'\\') == std::u16string_view::npos ? 1 : m_files.AddFolderPath(folder);
  m_files.AddFileEntry(name, number, pFileInfo, dwType);
  return S_OK;
}

// The name is the path of the source picture. The copy goes into the target's IMAGES folder and is
// recorded under that folder's number; a failed copy gives only the message.
HRESULT CHighMATWriter::AddMenuImage(BSTR bstrName, SFileInfo* pInfo) {
  const std::uint32_t images = m_files.AddFolderPath(u"HIGHMAT\\IMAGES");
  if (!m_files.CopyMenuImage(Utf16ToUtf8(Text(bstrName)), OnDisk("HIGHMAT\\IMAGES"), images, pInfo))
    Refused("AddMenuImage", "the picture could not be copied");
  return S_OK;
}

// The first language lives directly in HIGHMAT, each later one in a subfolder named by its decimal
// id: after 1033, adding 1031 uses HIGHMAT\1031. CContentsFile::Build applies the same rule when
// it writes the language table, so both must change together or the index would point to the wrong
// folder.
HRESULT CHighMATWriter::AddLCID(ULONG dwLCID) {
  auto language = std::make_unique<CHmtLanguage>(m_files, dwLCID);
  if (m_languages.empty()) {
    language->SetFolder(OnDisk("HIGHMAT"));
  } else {
    const std::string folder = "HIGHMAT\\" + std::to_string(dwLCID);
    MakeDirectory(OnDisk(folder));
    m_files.AddFolderPath(Utf8ToUtf16(folder));
    language->SetFolder(OnDisk(folder));
  }
  m_languages.push_back(std::move(language));
  m_currentLanguage = static_cast<std::uint32_t>(m_languages.size() - 1);
  // Added once per language and in the same order, because Build treats the first entry as the one
  // in HIGHMAT.
  m_contents.AddLCID(dwLCID);
  return S_OK;
}

HRESULT CHighMATWriter::SetCurrentLCID(ULONG uID) {
  if (uID >= m_languages.size())
    Refused("SetCurrentLCID", "index past the languages");
  else
    m_currentLanguage = uID;
  return S_OK;
}

HRESULT CHighMATWriter::SetMenuTitle(BSTR bstrTitle) {
  if (CHmtLanguage* language = CurrentLanguage("SetMenuTitle")) language->Menu().SetTitle(Text(bstrTitle));
  return S_OK;
}

// The index applies to the current language's menu, so SetCurrentLCID has to come first.
HRESULT CHighMATWriter::SetCurrentSubMenu(ULONG uID) {
  if (CHmtLanguage* language = CurrentLanguage("SetCurrentSubMenu")) {
    if (!language->Menu().SetCurrentSubMenu(uID)) Refused("SetCurrentSubMenu", "index past the submenus");
  }
  return S_OK;
}

// Null leaves the background as it is and returns before the language is looked up, so no message
// appears. An empty string that is not null is passed on.
HRESULT CHighMATWriter::SetBKImage(BSTR bstrName) {
  if (!bstrName) return S_OK;
  if (CHmtLanguage* language = CurrentLanguage("SetBKImage")) language->Menu().SetBackgroundImage(Text(bstrName));
  return S_OK;
}

HRESULT CHighMATWriter::SetBKColor(BYTE red, BYTE green, BYTE blue) {
  if (CHmtLanguage* language = CurrentLanguage("SetBKColor")) language->Menu().SetBackgroundColor(red, green, blue);
  return S_OK;
}

HRESULT CHighMATWriter::SetTextColor(BYTE red, BYTE green, BYTE blue) {
  if (CHmtLanguage* language = CurrentLanguage("SetTextColor")) language->Menu().SetTextColor(red, green, blue);
  return S_OK;
}

HRESULT CHighMATWriter::SetSubTitle(BSTR bstrSubTitle) {
  if (CHmtLanguage* language = CurrentLanguage("SetSubTitle")) language->Menu().SetSubtitle(Text(bstrSubTitle));
  return S_OK;
}

// Adds the item to the current language's menu and records the same name in its texts under
// fileID. For the images null and empty differ: null goes on as a null pointer, an empty string as
// a pointer to an empty name. The two local strings keep those pointers valid during the call.
HRESULT CHighMATWriter::AddPListItem(ULONG fileID, BSTR bstrName, BYTE summaryType, ULONG starGroup, ULONG starFile,
                                     BSTR nomalImage, BSTR selectedImage) {
  CHmtLanguage* language = CurrentLanguage("AddPListItem");
  if (!language) return S_OK;
  const std::u16string normal(Text(nomalImage));
  const std::u16string selected(Text(selectedImage));
  language->Menu().AddPlaylistItem(summaryType, nomalImage ? &normal : nullptr,
                                   selectedImage ? &selected : nullptr, fileID, starGroup, starFile, Text(bstrName));
  language->Text().SetPlaylistName(fileID, Text(bstrName));
  return S_OK;
}

// Treats null images as AddPListItem does, but records no playlist name.
HRESULT CHighMATWriter::AddMenuItem(BSTR bstrName, BYTE summaryType, BSTR nomalImage, BSTR selectedImage) {
  CHmtLanguage* language = CurrentLanguage("AddMenuItem");
  if (!language) return S_OK;
  const std::u16string normal(Text(nomalImage));
  const std::u16string selected(Text(selectedImage));
  language->Menu().AddMenuItem(summaryType, nomalImage ? &normal : nullptr, selectedImage ? &selected : nullptr,
                               Text(bstrName));
  return S_OK;
}

HRESULT CHighMATWriter::SetGroupName(USHORT groupID, BSTR groupName) {
  if (CHmtLanguage* language = CurrentLanguage("SetGroupName")) language->Text().SetGroupName(groupID, Text(groupName));
  return S_OK;
}

HRESULT CHighMATWriter::SetDiscName(BSTR bstrName) {
  if (CHmtLanguage* language = CurrentLanguage("SetDiscName")) language->Text().SetDiscName(Text(bstrName));
  return S_OK;
}

// Sets the name through the same SetPlaylistName as AddPListItem, without adding a menu item.
HRESULT CHighMATWriter::SetPListName(USHORT fileID, BSTR bstrName) {
  if (CHmtLanguage* language = CurrentLanguage("SetPListName")) language->Text().SetPlaylistName(fileID, Text(bstrName));
  return S_OK;
}

// Null strings become empty fields. The texts go to the current language only, so a file that
// needs them in several languages takes one call for each, with SetCurrentLCID in between.
HRESULT CHighMATWriter::SetFileText(BSTR path, ULONG type, BSTR title, BSTR artist, BSTR date, BSTR album,
                                    BSTR genre, BSTR note, BSTR copyright, BSTR albumArtist) {
  CHmtLanguage* language = CurrentLanguage("SetFileText");
  if (!language) return S_OK;
  SFileText text;
  text.type = type;
  text.path = Text(path);
  text.title = Text(title);
  text.artist = Text(artist);
  text.date = Text(date);
  text.album = Text(album);
  text.genre = Text(genre);
  text.note = Text(note);
  text.copyright = Text(copyright);
  text.albumArtist = Text(albumArtist);
  language->Text().AddFileText(std::move(text));
  return S_OK;
}

// Playlists are written first because they share the group counter by reference, and the languages
// then receive counter - 1: if the playlists leave it at 6, the languages get 5. Each Write stands
// before "&& good", so one failure does not keep the remaining files from being written; the
// result is E_FAIL if any of them failed.
HRESULT CHighMATWriter::Render() {
  const auto playlists = static_cast<std::uint32_t>(m_playlists.size());
  bool good = true;
  std::uint32_t& counter = ModuleGroupCounter();
  for (const auto& playlist : m_playlists) good = playlist->Write(playlists, counter) && good;
  for (const auto& language : m_languages) good = language->Write(counter - 1, playlists) && good;
  good = m_contents.Write(playlists) && good;
  return good ? S_OK : E_FAIL;
}

}  // namespace pellorin
