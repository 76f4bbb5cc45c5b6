#pragma once
// The HighMAT structure writer server "pellorin": class, interface, event
// and library ids, and the file information record that AddFile and
// AddMenuImage take by pointer.

#include <cstddef>
#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

constexpr CLSID CLSID_IPellorin = MakeGuid("{0BD73B82-2424-414E-A4A4-28E37F1E772D}");
constexpr IID IID_IIPellorin = MakeGuid("{6B189E62-3A85-4F38-8956-EAD1B5212049}");
constexpr IID DIID__IIPellorinEvents = MakeGuid("{36725F15-C24F-4394-8DBB-D0142EAF8CE8}");
constexpr GUID LIBID_PELLORINLib = MakeGuid("{515CC5F3-EB9D-4D66-9038-CDB2909DC3C8}");
constexpr char kPellorinClassName[] = "IPellorin Class";
constexpr char kPellorinProgId[] = "Pellorin.IPellorin.1";
constexpr char kPellorinVersionIndependentProgId[] = "Pellorin.IPellorin";
constexpr char kPellorinLibraryHelp[] = "Pellorin 1.0 Type Library";

// File kinds of AddFile.
constexpr std::uint32_t kHmtAudio = 1;
constexpr std::uint32_t kHmtMenuImage = 2;
constexpr std::uint32_t kHmtPicture = 3;
constexpr std::uint32_t kHmtVideo = 4;

// Natural alignment, 40 bytes; the layout is part of the interface.
struct SFileInfo {
  std::int16_t sFileType;
  std::int16_t sSpecialFlag;
  std::uint8_t bNumOfChannels;
  std::uint8_t bSampleSize;
  std::int32_t lAvgBitRate;
  std::int32_t lFileBitRate;
  std::int32_t lDuration;
  std::int32_t lSampleFreq;
  std::int16_t sTrckNum;
  std::int32_t lVideoAvgBitRate;
  std::int16_t sVertSize;
  std::int16_t sHorzSize;
  std::int32_t lFrameRate;
};
static_assert(sizeof(SFileInfo) == 40);
static_assert(offsetof(SFileInfo, lAvgBitRate) == 8);
static_assert(offsetof(SFileInfo, sTrckNum) == 24);
static_assert(offsetof(SFileInfo, lVideoAvgBitRate) == 28);
static_assert(offsetof(SFileInfo, sHorzSize) == 34);
static_assert(offsetof(SFileInfo, lFrameRate) == 36);

// Dual interface: the slot order after IDispatch, and the DISPIDs 1 to 28
// in the same order, are part of the contract. Every method answers S_OK
// except Render, which answers E_FAIL when a structure file could not be
// created or fully written.
//
// Calling order for a client: Init -> SetTargetFolder -> AddMenuImage for
// each menu picture -> AddFile for every media file -> per playlist
// AddPlaylist and its groups (AddPLGroup, then its elements; a parallel
// group: SetParallelGroup, its pictures, then its audio) -> per language
// AddLCID and its menu and texts -> Render once.
struct IIPellorin : IDispatch {
  virtual HRESULT AddFolder(BSTR bstrPath) = 0;
  virtual HRESULT AddPLAudio(BSTR bstrName) = 0;
  virtual HRESULT AddPlaylist(BYTE bSummaryType, BYTE nCnt) = 0;
  virtual HRESULT SetCurrentPList(ULONG nID) = 0;
  virtual HRESULT AddPLVideo(BSTR bstrName, ULONG dwStar, ULONG dwEnd, LONGLONG llStarOffset,
                             LONGLONG llEndOffset) = 0;
  virtual HRESULT AddPLImage(BSTR bstrName, ULONG dwDuration, USHORT sTrans) = 0;
  virtual HRESULT SetTargetFolder(BSTR bstrFolser) = 0;
  virtual HRESULT Render() = 0;
  virtual HRESULT Init() = 0;
  virtual HRESULT AddFile(BSTR bstrName, SFileInfo* pFileInfo, ULONG dwType) = 0;
  virtual HRESULT AddLCID(ULONG dwLCID) = 0;
  virtual HRESULT SetCurrentLCID(ULONG uID) = 0;
  virtual HRESULT SetMenuTitle(BSTR bstrTitle) = 0;
  virtual HRESULT SetCurrentSubMenu(ULONG uID) = 0;
  virtual HRESULT SetBKImage(BSTR bstrName) = 0;
  virtual HRESULT SetBKColor(BYTE red, BYTE green, BYTE blue) = 0;
  virtual HRESULT SetTextColor(BYTE red, BYTE green, BYTE blue) = 0;
  virtual HRESULT SetSubTitle(BSTR bstrSubTitle) = 0;
  virtual HRESULT AddPListItem(ULONG fileID, BSTR bstrName, BYTE summaryType, ULONG starGroup, ULONG starFile,
                               BSTR nomalImage, BSTR selectedImage) = 0;
  virtual HRESULT AddMenuItem(BSTR bstrName, BYTE summaryType, BSTR nomalImage, BSTR selectedImage) = 0;
  virtual HRESULT AddMenuImage(BSTR bstrName, SFileInfo* pInfo) = 0;
  virtual HRESULT SetGroupName(USHORT groupID, BSTR groupName) = 0;
  virtual HRESULT SetDiscName(BSTR bstrName) = 0;
  virtual HRESULT SetParallelGroup(BSTR bstrGroupName, USHORT maxSize) = 0;
  virtual HRESULT SetPListName(USHORT fileID, BSTR bstrName) = 0;
  virtual HRESULT SetFileText(BSTR path, ULONG type, BSTR title, BSTR artist, BSTR date, BSTR album, BSTR genre,
                              BSTR note, BSTR copyright, BSTR albumArtist) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT AddPLGroup(ULONG dwType) = 0;
};
CORVALA_DECLARE_IID(IIPellorin, IID_IIPellorin);
