#pragma once
// A raw disc image written sector by sector: a bin of 2,352-byte sectors
// and, on Close, the cue sheet beside it naming each track's mode and
// indexes (the layout of the disc it copies).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "components/drosk/drosk_cd_reader.h"

class CDroskCdxRawImage {
 public:
  CDroskCdxRawImage() = default;
  ~CDroskCdxRawImage();
  CDroskCdxRawImage(const CDroskCdxRawImage&) = delete;
  CDroskCdxRawImage& operator=(const CDroskCdxRawImage&) = delete;

  // Creates `binPath` (its cue sheet, when `cuePath` is not empty, is
  // written on Close).
  bool Open(const std::string& binPath, const std::string& cuePath);
  bool Write(const std::uint8_t* sectors, int count);
  // CD-Text and the catalogue number the cue sheet carries (TITLE,
  // PERFORMER and CATALOG lines); per track by its position in Close's list.
  struct CueText {
    std::string catalogue;
    std::string title, performer;
    std::vector<std::string> trackTitles, trackPerformers;
  };
  void SetCueText(CueText text) { m_text = std::move(text); }
  // Flushes and closes the bin and writes the cue sheet of `tracks`.
  bool Close(const std::vector<CDroskCdxCDReader::RawTrack>& tracks);

 private:
  std::FILE* m_bin = nullptr;
  std::string m_binPath, m_cuePath;
  bool m_failed = false;
  CueText m_text;
};

// The first "discN<extension>" (N from 1) not yet in `folder`.
std::string DroskNextDiscPath(const std::string& folder, const char* extension);
