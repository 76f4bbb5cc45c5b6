/*
 * Turns a flat list of group markers and media elements into the bytes of one playlist file. The
 * Add methods append to m_elements and collect the media flags; Build then makes one pass over the
 * list, gathers the elements behind each marker into a group and links the groups by file offsets.
 * File numbers are looked up during Build, so the files must be registered by then and the
 * playlist count must be final. The group counter passes from one playlist to the next, which
 * keeps group numbers running across the disc.
 */
#include "libs/discformats/pellorin/playlist_file.h"

#include <cstdio>

namespace pellorin {
namespace {

// Writes 10 bytes. Build multiplies its picture counts by this size to find the next group, so
// both have to change together.
void PictureBlock(CHmtBytes& b, std::uint32_t number, const SPlaylistElement& e) {
  b.U32(number);
  b.U32(e.duration);
  b.U16(e.transition);
}

// Writes 28 bytes (three 32-bit and two 64-bit fields), the size Build uses for video groups.
void VideoBlock(CHmtBytes& b, std::uint32_t number, const SPlaylistElement& e) {
  b.U32(number);
  b.U32(e.start);
  b.U32(e.end);
  b.U64(e.startOffset);
  b.U64(e.endOffset);
}

void Descriptor(CHmtBytes& b, std::size_t next, std::size_t previous, std::uint32_t group, std::uint8_t kind) {
  b.U32(static_cast<std::uint32_t>(next));
  b.U32(static_cast<std::uint32_t>(previous));
  b.U32(group);
  b.U8(kind);
  b.U8(0);
}

}  // namespace

// Eight digits, ".HMT" and the terminator take 13 of the 16 characters.
std::string CPlaylistFile::FileName() const {
  char name[16];
  std::snprintf(name, sizeof name, "%08X.HMT", static_cast<unsigned>(m_number));
  return name;
}

// The flag bits are 1 for audio, 2 for video and 4 for pictures. They are set on adding, so an
// element that Build later skips still counts in the header.
void CPlaylistFile::AddAudio(std::u16string_view name) {
  SPlaylistElement e;
  e.name = CutUnits(name, kMaxElementNameUnits);
  e.type = kPlAudio;
  m_elements.push_back(std::move(e));
  m_flags |= 1;
}

void CPlaylistFile::AddImage(std::u16string_view name, std::uint32_t duration, std::uint16_t transition) {
  SPlaylistElement e;
  e.name = CutUnits(name, kMaxElementNameUnits);
  e.type = kPlPicture;
  e.duration = duration;
  e.transition = transition;
  m_elements.push_back(std::move(e));
  m_flags |= 4;
}

void CPlaylistFile::AddVideo(std::u16string_view name, std::uint32_t start, std::uint32_t end,
                             std::uint64_t startOffset, std::uint64_t endOffset) {
  SPlaylistElement e;
  e.name = CutUnits(name, kMaxElementNameUnits);
  e.type = kPlVideo;
  e.start = start;
  e.end = end;
  e.startOffset = startOffset;
  e.endOffset = endOffset;
  m_elements.push_back(std::move(e));
  m_flags |= 2;
}

void CPlaylistFile::AddGroup(std::uint32_t type) {
  SPlaylistElement e;
  e.type = type;
  m_elements.push_back(std::move(e));
}

bool CPlaylistFile::SetParallelGroup(std::uint16_t sizeWord) {
  if (m_elements.empty() || m_elements.back().type != kPlParallelGroup) return false;
  m_elements.back().sizeWord = sizeWord;
  return true;
}

// Looking up a path registers its folder, so this can renumber the table's folders, and Build
// cannot be const. A file that is not registered yields one past its kind's last number instead of
// an error.
std::uint32_t CPlaylistFile::FindFile(const SPlaylistElement& element, std::uint32_t kind,
                                      std::uint32_t playlistCount) {
  return playlistCount + m_files.FindFileByPath(element.name, kind);
}

CHmtBytes CPlaylistFile::Build(std::uint32_t playlistCount, std::uint32_t& groupCounter) {
  const std::uint32_t firstGroup = groupCounter;
  CHmtBytes b;
  b.Raw("PLISTHMT");
  b.U16(100);
  b.U32(0);  // 0x0A file size
  b.U8(m_flags);
  b.U8(m_count);
  b.U32(0);
  b.U32(0);  // 0x14 group count
  b.U16(0);

  std::size_t previous = 0;
  std::size_t lastDescriptor = 0;
  bool anyGroup = false;
  const std::size_t count = m_elements.size();
  // Counts the run of elements of `type` from `from` on.
  const auto run = [&](std::size_t from, std::uint32_t type) {
    std::size_t n = 0;
    while (from + n < count && m_elements[from + n].type == type) ++n;
    return n;
  };
  std::size_t i = 0;
  while (i < count) {
    const SPlaylistElement& marker = m_elements[i];
    const std::size_t pos = b.Size();
    switch (marker.type) {
      case kPlParallelGroup: {
        // Pictures must come before the audio: a picture after the first audio element ends both
        // runs and is skipped by the default case.
        const std::size_t n = run(i + 1, kPlPicture);
        const std::size_t m = run(i + 1 + n, kPlAudio);
        // The 28 bytes are the 14-byte descriptor, this offset (4), the size word (2), the picture
        // count (4) and two zero words (4); the pictures follow at 10 bytes each.
        const std::size_t audioList = pos + 28 + 10 * n;
        Descriptor(b, audioList + 4 + 4 * m, previous, groupCounter, 3);
        b.U32(static_cast<std::uint32_t>(audioList));
        b.U16(marker.sizeWord);
        b.U32(static_cast<std::uint32_t>(n));
        b.U16(0);
        b.U16(0);
        for (std::size_t k = 1; k <= n; ++k)
          PictureBlock(b, FindFile(m_elements[i + k], kHmtPicture, playlistCount), m_elements[i + k]);
        b.U32(static_cast<std::uint32_t>(m));
        for (std::size_t k = 1; k <= m; ++k) b.U32(FindFile(m_elements[i + n + k], kHmtAudio, playlistCount));
        i += n + m + 1;
        break;
      }
      case kPlAudioGroup:
      case kPlVideoGroup:
      case kPlPictureGroup: {
        const std::uint32_t member = marker.type == kPlAudioGroup   ? kPlAudio
                                     : marker.type == kPlVideoGroup ? kPlVideo
                                                                    : kPlPicture;
        // The element after the marker belongs to the group whatever its
        // type; a marker that ends the list makes a group of none.
        const std::size_t n = i + 1 < count ? 1 + run(i + 2, member) : 0;
        if (member == kPlAudio) {
          // Descriptor and count take 18 bytes, so three files in a group at 26 put the next one
          // at 26 + 18 + 12 = 56.
          Descriptor(b, pos + 18 + 4 * n, previous, groupCounter, 0);
          b.U32(static_cast<std::uint32_t>(n));
          for (std::size_t k = 1; k <= n; ++k) b.U32(FindFile(m_elements[i + k], kHmtAudio, playlistCount));
        } else if (member == kPlVideo) {
          Descriptor(b, pos + 18 + 28 * n, previous, groupCounter, 1);
          b.U32(static_cast<std::uint32_t>(n));
          for (std::size_t k = 1; k <= n; ++k)
            VideoBlock(b, FindFile(m_elements[i + k], kHmtVideo, playlistCount), m_elements[i + k]);
        } else {
          // Two zero words after the count make the fixed part 22 bytes instead of 18.
          Descriptor(b, pos + 22 + 10 * n, previous, groupCounter, 2);
          b.U32(static_cast<std::uint32_t>(n));
          b.U16(0);
          b.U16(0);
          for (std::size_t k = 1; k <= n; ++k)
            PictureBlock(b, FindFile(m_elements[i + k], kHmtPicture, playlistCount), m_elements[i + k]);
        }
        i += n + 1;
        break;
      }
      default:
        // Media outside a group and unknown types are passed over; continue skips the bookkeeping
        // below, so they use up no group number.
        ++i;
        continue;
    }
    previous = pos;
    lastDescriptor = pos;
    anyGroup = true;
    ++groupCounter;
  }
  // Each descriptor was written with the offset just past its own group. Nothing follows the last
  // one, so its next field, the first in the descriptor, is set to 0 to end the chain.
  if (anyGroup) b.PatchU32(lastDescriptor, 0);
  b.PatchU32(0x0A, static_cast<std::uint32_t>(b.Size()));
  b.PatchU32(0x14, groupCounter - firstGroup);
  return b;
}

bool CPlaylistFile::Write(std::uint32_t playlistCount, std::uint32_t& groupCounter) {
  // Build advances a copy, so after a failed write the next attempt uses the same group numbers.
  std::uint32_t counter = groupCounter;
  const CHmtBytes bytes = Build(playlistCount, counter);
  if (!WriteWholeFile(NativePath(m_folder, FileName()), bytes.Bytes())) return false;
  groupCounter = counter;
  return true;
}

}  // namespace pellorin
