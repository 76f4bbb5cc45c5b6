/*
 * Lays out and writes a DVD-Video image. Write builds the information files, places each file in
 * sectors counted from zero, sizes the file system, moves the files to just behind it, and only
 * then opens the output. Menu pages and parts are copied in blocks and patched in memory on the
 * way; the information files and file system structures go in last. The output has a temporary
 * name until the final rename, so a failed or stopped copy does not touch the image's own name.
 */
#include "components/authoring/dvd_image_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "components/discdevices/file_system_image.h"
#include "idl/disc_devices.h"
#include "platform/win/unique_fd.h"

namespace {

constexpr std::size_t kSector = 2048;
// Packs per copy step, 1024 * 2048 bytes = 2 MiB. The stop flag is looked at once per step, so a
// larger block also means a slower stop.
constexpr std::size_t kCopyPacks = 1024;

bool WriteAt(int fd, const std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    // A result of zero counts as a failure too, or the loop would never end; a short write just
    // goes round again with the rest.
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

// Reads `size` bytes at `offset`; false when they are not all there.
bool ReadAt(int fd, std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file, reached here before all bytes were read.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// The program end code a part closes with (00 00 01 B9 after its last
// packet) would end the stream in the middle of the title VOB: when a
// padding packet comes just before it, the padding takes its four bytes.
void DropProgramEnd(std::uint8_t* pack) {
  if (pack[2044] != 0 || pack[2045] != 0 || pack[2046] != 1 || pack[2047] != 0xB9) return;
  // The first packet follows the 14-byte pack header and its stuffing, whose length is in the low
  // three bits of byte 13. The walk then goes from packet to packet by their length fields.
  std::size_t pos = 14 + (pack[13] & 7u), last = 0;
  bool padding = false;
  while (pos + 6 <= 2044 && pack[pos] == 0 && pack[pos + 1] == 0 && pack[pos + 2] == 1) {
    last = pos;
    padding = pack[pos + 3] == 0xBE;
    pos += 6 + ((std::size_t{pack[pos + 4]} << 8) | pack[pos + 5]);
  }
  // The last packet must end exactly at the end code and be padding; otherwise the pack is left as
  // it is.
  if (pos != 2044 || !padding) return;
  // The packet grows over the end code: a padding length of 100 becomes 104, and the four freed
  // bytes become padding filler.
  const std::size_t length = ((std::size_t{pack[last + 4]} << 8) | pack[last + 5]) + 4;
  pack[last + 4] = static_cast<std::uint8_t>(length >> 8);
  pack[last + 5] = static_cast<std::uint8_t>(length);
  std::memset(pack + 2044, 0xFF, 4);
}

bool ImageFail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool CDvdImageWriter::Write(const SDvdImageInput& input, const std::atomic<bool>* stop, const ProgressSink& progress,
                            const std::function<void()>& finishing, std::string* error) {
  // Filled again only after the rename, so the list is empty after a failed write.
  m_files.clear();
  const CDvdTitleSet& set = *input.titleSet;
  if (input.partPaths.size() != set.Input().parts.size()) return ImageFail(error, "the parts do not match the plan");

  // The files in disc order, each placed after the one before.
  const std::vector<std::uint8_t> vtsIfo = set.BuildVtsIfo();
  const SDvdManagerMenu* menu = input.menu;
  if (menu != nullptr && input.menuPaths.size() != menu->pages->Input().parts.size()) {
    return ImageFail(error, "the menu pages do not match the plan");
  }
  const std::uint32_t menuSectors = menu != nullptr ? menu->pages->TitleVobSectors() : 0;
  const std::uint32_t vmgIfoSectors = set.VmgIfoSectors(menu);
  // The information file and its backup, with the menu VOB between them: 2 sectors of information
  // and 100 of menu make 104, the sector where the title set's files begin. The size check below
  // keeps this equal to what place() hands out.
  const std::uint32_t vmgSectors = 2 * vmgIfoSectors + menuSectors;
  const std::vector<std::uint8_t> vmgIfo = set.BuildVmgIfo(vmgSectors, vmgSectors, menu);
  if (vmgIfo.size() != vmgIfoSectors * kSector) return ImageFail(error, "the manager's information does not fit");
  const std::uint32_t vobSectors = set.TitleVobSectors();
  std::vector<SPlacedFile> files;
  std::uint32_t at = 0;
  const auto place = [&](const std::string& name, std::uint64_t bytes) {
    files.push_back({name, at, bytes});
    // Rounds up to whole sectors, so 2049 bytes take two.
    at += static_cast<std::uint32_t>((bytes + kSector - 1) / kSector);
  };
  place("VIDEO_TS.IFO", vmgIfo.size());
  // Remembered as an index because the list's length depends on the menu and the number of VOB
  // files. Without a menu this one is not used.
  const std::size_t menuFile = files.size();
  if (menu != nullptr) place("VIDEO_TS.VOB", std::uint64_t{menuSectors} * kSector);
  const std::size_t vmgBackupFile = files.size();
  place("VIDEO_TS.BUP", vmgIfo.size());
  const std::size_t vtsIfoFile = files.size();
  place("VTS_01_0.IFO", vtsIfo.size());
  const std::size_t firstVobFile = files.size();
  // The split only shapes the directory entries. The pieces lie back to back in whole sectors, so
  // the copy below writes across them as one run.
  for (std::uint32_t done = 0, n = 1; done < vobSectors; ++n) {
    const std::uint32_t sectors = std::min(CDvdImageWriter::kVobFileSectors, vobSectors - done);
    char name[16];
    std::snprintf(name, sizeof name, "VTS_01_%u.VOB", n);
    place(name, std::uint64_t{sectors} * kSector);
    done += sectors;
  }
  if (files.size() - firstVobFile > 9) return ImageFail(error, "the title VOB would need more than 9 files");
  place("VTS_01_0.BUP", vtsIfo.size());

  // The file system below the first file: its size found with the files
  // placed far out, then the files moved down to just after it.
  CFileSystemImage fileSystem(CFileSystemImage::Kind::kUdf102Iso, input.label, 0);
  fileSystem.AddDirectory("AUDIO_TS");
  fileSystem.AddDirectory("VIDEO_TS");
  const auto setExtents = [&](std::uint32_t first) {
    for (const SPlacedFile& f : files) {
      const DiscFileExtent extent{first + f.firstSector, static_cast<std::uint32_t>(f.bytes), 0};
      fileSystem.AddFile("VIDEO_TS/" + f.name);
      fileSystem.SetFileExtents("VIDEO_TS/" + f.name, &extent, 1);
    }
  };
  std::uint32_t first = 1024;
  std::vector<std::uint8_t> structures(std::size_t{first} * kSector, 0);
  setExtents(first);
  const std::uint32_t used = fileSystem.Build(structures);
  if (used == 0) return ImageFail(error, "the file system does not fit");
  // If the first build used 300 sectors, the first file moves from sector 1024 to sector 300.
  first = used;
  setExtents(first);
  structures.assign(std::size_t{first} * kSector, 0);
  // The size must come out the same with the new positions, or the structures would run into the
  // first file or leave a gap before it.
  if (fileSystem.Build(structures) != used) return ImageFail(error, "the file system does not fit");
  // Turns the positions into absolute image sectors; `at` remains the length of the files alone.
  for (SPlacedFile& f : files) f.firstSector += first;
  const std::uint64_t totalSectors = std::uint64_t{first} + at;

  const std::string passing = input.imagePath + ".part";
  CUniqueFd out(::open(passing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.Get() < 0) return ImageFail(error, "cannot write " + passing);
  // Closes and removes the temporary file and returns false, so callers can return its result
  // directly. The removal's own error is dropped in favour of the text given.
  const auto failWrite = [&](const std::string& text) {
    out.Close();
    std::error_code ec;
    std::filesystem::remove(passing, ec);
    return ImageFail(error, text);
  };
  // Gives the file its full length at once; bytes that are never written, such as the rest of an
  // information file's last sector, read as zero.
  if (::ftruncate(out.Get(), static_cast<off_t>(totalSectors * kSector)) != 0) {
    return failWrite("cannot make " + passing + " of " + std::to_string(totalSectors) + " sectors");
  }

  // The menu VOB and the title VOB: each part at its place, its NAV packs
  // filled.
  std::vector<std::uint8_t> block(kCopyPacks * kSector);
  const std::uint64_t totalCopy = std::uint64_t{vobSectors} + menuSectors;
  std::uint64_t copied = 0;
  int lastPercent = -1;
  std::vector<std::uint32_t> changed;
  const auto copyParts = [&](const CDvdTitleSet& plan, const std::vector<std::string>& paths,
                             std::uint64_t vobStart) -> bool {
    // Any code other than 3 is written as 2.
    const unsigned aspect = plan.Input().aspectCode == 3 ? 3 : 2;
    for (std::size_t p = 0; p < paths.size(); ++p) {
      const SScannedPart& part = plan.Input().parts[p];
      CUniqueFd in(::open(paths[p].c_str(), O_RDONLY | O_CLOEXEC));
      if (in.Get() < 0) return failWrite("cannot read " + paths[p]);
      std::size_t nextVobu = 0, nextAspect = 0;
      // The changes of pack `s` (ascending from call to call): the
      // sequence headers' aspect ratio to the disc's, the NAV pack filled,
      // the part's closing end code dropped.
      const auto change = [&](std::uint32_t s, std::uint8_t* data) {
        const std::uint64_t first = std::uint64_t{s} * kSector;
        // The cursors only move forward, which is why packs must be passed in ascending order and
        // each only once.
        while (nextAspect < part.aspectBytes.size() && part.aspectBytes[nextAspect] < first + kSector) {
          const std::uint64_t byte = part.aspectBytes[nextAspect++];
          if (byte < first) continue;
          std::uint8_t& value = data[static_cast<std::size_t>(byte - first)];
          // Replaces the upper four bits and keeps the lower four, the frame rate code: with
          // aspect 3, 0x24 becomes 0x34.
          value = static_cast<std::uint8_t>((value & 0x0F) | (aspect << 4));
        }
        while (nextVobu < part.vobus.size() && part.vobus[nextVobu].sector <= s) {
          if (part.vobus[nextVobu].sector == s) plan.FillNavPack(static_cast<int>(p), nextVobu, data);
          ++nextVobu;
        }
        if (s + 1 == part.sectors) DropProgramEnd(data);
      };
      // Cursors of their own, since these run to the end of the block before `change` starts on
      // its first pack.
      std::size_t scanVobu = 0, scanAspect = 0;
      for (std::uint32_t sector = 0; sector < part.sectors;) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return failWrite("stopped");
        const std::uint32_t count = std::min<std::uint32_t>(kCopyPacks, part.sectors - sector);
        const std::uint32_t end = sector + count;
        // The packs of this block that change, ascending.
        changed.clear();
        while (scanVobu < part.vobus.size() && part.vobus[scanVobu].sector < end) {
          changed.push_back(part.vobus[scanVobu++].sector);
        }
        while (scanAspect < part.aspectBytes.size() && part.aspectBytes[scanAspect] / kSector < end) {
          changed.push_back(static_cast<std::uint32_t>(part.aspectBytes[scanAspect++] / kSector));
        }
        // The part's last pack is listed even without other changes, so that its end code gets
        // looked at.
        if (end == part.sectors) changed.push_back(end - 1);
        std::sort(changed.begin(), changed.end());
        // One pack can be listed as a NAV pack, for an aspect byte and as the last one; `change`
        // does all of that in a single call.
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        // Image sector = start of the VOB + the part's place in the plan + the sector inside the
        // part.
        const std::uint64_t target = vobStart + plan.PartFirstSector(static_cast<int>(p)) + sector;
        if (!ReadAt(in.Get(), block.data(), std::size_t{count} * kSector, std::uint64_t{sector} * kSector)) {
          return failWrite("cannot read " + paths[p]);
        }
        for (std::uint32_t s : changed) change(s, block.data() + std::size_t{s - sector} * kSector);
        if (!WriteAt(out.Get(), block.data(), std::size_t{count} * kSector, target * kSector)) {
          return failWrite("cannot write " + passing);
        }
        sector = end;
        copied += count;
        // Counts menu and title sectors together, so the percents run once from 0 to 100 across
        // both calls.
        const int percent = totalCopy > 0 ? static_cast<int>(copied * 100 / totalCopy) : 100;
        if (percent != lastPercent && progress) progress(lastPercent = percent);
      }
    }
    return true;
  };
  // copyParts has already set the error and removed the file when it fails.
  if (menu != nullptr && !copyParts(*menu->pages, input.menuPaths, files[menuFile].firstSector)) return false;
  if (!copyParts(set, input.partPaths, files[firstVobFile].firstSector)) return false;

  // The information files with their backups, and the file system.
  if (finishing) finishing();
  const auto writeFile = [&](std::size_t index, const std::vector<std::uint8_t>& bytes) {
    return WriteAt(out.Get(), bytes.data(), bytes.size(), std::uint64_t{files[index].firstSector} * kSector);
  };
  // Each backup gets the same bytes as its original. The title set's backup was placed last, hence
  // the index size() - 1.
  if (!writeFile(0, vmgIfo) || !writeFile(vmgBackupFile, vmgIfo) || !writeFile(vtsIfoFile, vtsIfo) ||
      !writeFile(files.size() - 1, vtsIfo) || !WriteAt(out.Get(), structures.data(), structures.size(), 0)) {
    return failWrite("cannot write " + passing);
  }
  // A failed close is taken as a failed write, so it must come before the rename.
  if (!out.Close()) return failWrite("cannot write " + passing);
  std::error_code ec;
  std::filesystem::rename(passing, input.imagePath, ec);
  if (ec) return failWrite("cannot name the image " + input.imagePath);
  m_files = std::move(files);
  return true;
}
