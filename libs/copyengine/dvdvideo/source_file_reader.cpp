/*
 * Presents up to nine VOB parts as one byte range addressed by a 64-bit offset. Open collects a
 * handle and a running end offset for each part, Read uses those offsets to pick the part and the
 * position inside it, and Close gives everything back. The disc pointer marks the reader as open,
 * even when no part could be opened, so Close must come before another Open.
 */
#include "libs/copyengine/dvdvideo/source_file_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

int CSourceFileReader::Open(IDiscControl* discControl, const std::string& folder, int titleSetNumber, bool menu) {
  if (disc_ || discControl == nullptr) return 0;
  disc_ = discControl;
  char name[32];
  const int single = titleSetNumber == 0 || menu;
  for (int part = 1; part <= (single ? 1 : kMaxParts); ++part) {
    if (titleSetNumber == 0) {
      std::snprintf(name, sizeof name, "VIDEO_TS.VOB");
    } else if (menu) {
      std::snprintf(name, sizeof name, "VTS_%02d_0.VOB", titleSetNumber);
    } else {
      std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", titleSetNumber, part);
    }
    DiscFileHandle handle = 0;
    if (FAILED(disc_->OpenFile(CComBSTR(folder + name), 0x80000000u, 1, 3, 0, &handle))) {
      // The authoring tools' loose title-set folders name their files in
      // lower case.
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The parts follow each other: the first one missing ends the set.
      if (FAILED(disc_->OpenFile(CComBSTR(folder + lower), 0x80000000u, 1, 3, 0, &handle))) break;
    }
    ULONGLONG size = 0;
    // A part whose size can't be read counts as empty: it keeps its handle for Close, but Read
    // passes over it.
    if (FAILED(disc_->GetFileSize(handle, &size))) size = 0;
    handles_[static_cast<std::size_t>(parts_)] = handle;
    // Running totals: parts of 1000 and 500 bytes give ends_ 0, 1000, 1500, so part i covers
    // ends_[i] up to, but not including, ends_[i + 1].
    ends_[static_cast<std::size_t>(parts_) + 1] = ends_[static_cast<std::size_t>(parts_)] + size;
    ++parts_;
  }
  return parts_;
}

std::uint32_t CSourceFileReader::Read(std::uint64_t offset, std::uint32_t bytes, std::uint8_t* buffer) {
  if (!disc_ || buffer == nullptr) return 0;
  std::uint32_t done = 0;
  int part = 0;
  while (part < parts_ && ends_[static_cast<std::size_t>(part) + 1] <= offset) ++part;
  while (done < bytes && part < parts_) {
    const std::uint64_t at = offset + done;
    const std::uint64_t partStart = ends_[static_cast<std::size_t>(part)];
    const std::uint64_t partEnd = ends_[static_cast<std::size_t>(part) + 1];
    if (at >= partEnd) {
      ++part;
      continue;
    }
    const std::uint64_t inside = at - partStart;
    const DiscFileHandle handle = handles_[static_cast<std::size_t>(part)];
    if (FAILED(disc_->SeekFile(handle, static_cast<LONG>(inside & 0xFFFFFFFFu), static_cast<LONG>(inside >> 32), 0))) break;
    // One request never crosses a part's end. With parts of 1000 and 500 bytes, 200 bytes from
    // offset 900 become 100 from the first part and 100 from the start of the second.
    const std::uint64_t want64 = std::min<std::uint64_t>(bytes - done, partEnd - at);
    ULONG got = 0;
    // A failure or an empty read ends the loop, and the caller gets the count so far. A short read
    // just goes round again from the new position.
    if (FAILED(disc_->ReadFile(handle, buffer + done, static_cast<ULONG>(want64), &got)) || got == 0) break;
    done += got;
  }
  return done;
}

void CSourceFileReader::Close() {
  if (disc_) {
    // The handles are closed through disc_, so this has to come before its release.
    for (int part = 0; part < parts_; ++part) disc_->CloseFile(handles_[static_cast<std::size_t>(part)]);
  }
  disc_.Release();
  handles_.fill(0);
  ends_.fill(0);
  parts_ = 0;
}
