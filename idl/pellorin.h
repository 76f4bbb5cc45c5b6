#pragma once
// The HighMAT structure writer server "pellorin": class, interface, event
// and library ids, and the file information record that AddFile and
// AddMenuImage take by pointer.

#include <cstddef>
#include <cstdint>

#include "platform/com/guid.h"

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
