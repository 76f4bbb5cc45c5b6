// VR_MANGR.IFO through the DVD-VR manager model: parsed, every query asked,
// written with its addresses recomputed, then edited (chapters deleted from
// the last to the first, as the copy does) and the deletions applied. Every
// written file must parse again and write to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <algorithm>

#include "libs/copyengine/dvdvr/vr_manager.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void AskEverything(const CVrManager& m) {
  int budget = 20000;
  const int programs = m.GetProgramCount() + std::max(m.GetPlaylistCount(), 0) + 1;
  for (int p = 0; p <= programs && budget > 0; ++p) {
    m.IsValidProgram(p);
    m.GetProgramKind(p);
    m.IsProgramProtected(p);
    char text[65];
    m.GetProgramText(p, text, sizeof text);
    std::int64_t a = 0, b = 0;
    VrTitleStreams streams;
    if (m.GetTitleStreams(p, &streams)) {
      Check(streams.audioCount >= 0 && streams.audioCount <= 2);
      Check(streams.subPictureCount >= 0 && streams.subPictureCount <= 1);
    }
    m.AudioCodingVaries(p);
    m.GetProgramTimes(p, &a, &b);
    m.GetProgramAddresses(p, &a, &b);
    const int cells = m.GetCellCount(p);
    for (int c = 0; c <= cells + 1 && budget > 0; ++c, --budget) {
      VrCellInfo info;
      m.GetCellInfo(p, c, &info);
      m.IsValidCell(p, c);
      m.GetCellAudioCoding(p, c);
      const int entries = m.GetEntryPointCount(p, c);
      for (int e = 0; e <= entries + 1 && budget > 0; ++e, --budget) {
        m.IsValidEntryPoint(p, c, e);
        m.GetEntryPointTimes(p, c, e, &a, &b);
      }
    }
  }
  VrCellInfo cell;
  for (int n = 0; n <= m.GetTotalCellCount() + 1 && n < 4000; ++n) m.GetCellInfoByNumber(n, &cell);
  VrVobInfo vob;
  for (int v = 0; v <= m.GetMovieVobCount() + 1 && v < 2000; ++v) m.GetMovieVobInfo(v, &vob);
  VrGroupInfo group;
  for (int g = 0; g <= m.GetStillGroupCount() + 1 && g < 2000; ++g) m.GetStillGroupInfo(g, &group);
  m.GetFormatVersion();
  m.HasStills();
}

// The written file parses again and writes to the same bytes.
void CheckStable(const CVrManager& written) {
  const VrBytes& image = written.GetFileImage();
  Check(image.size() % 2048 == 0 && image.size() >= written.ComputeFileSize());
  CVrManager again;
  Check(again.Parse(image.data(), image.size()) == 1);
  AskEverything(again);
  again.Serialize();
  Check(again.GetFileImage() == image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CVrManager m;
  m.SetSystemLanguage(kVrJapaneseLanguage);
  m.SetClock([] { return std::time_t{1'800'000'000}; });
  if (!m.Parse(data, size)) return 0;
  AskEverything(m);
  m.Serialize();

  CVrManager copy;
  copy.CopyFrom(m);
  copy.RecomputeAddresses();
  copy.Serialize();
  CheckStable(copy);

  // Delete a pattern of chapters chosen by the input's last byte.
  const unsigned seed = data[size - 1];
  int budget = 5000;
  for (int p = m.GetProgramCount(); p >= 1 && budget > 0; --p)
    for (int c = m.GetCellCount(p); c >= 1 && budget > 0; --c)
      for (int e = std::max(m.GetEntryPointCount(p, c), 1); e >= 1 && budget > 0; --e, --budget)
        if ((seed + 7u * static_cast<unsigned>(p) + 3u * static_cast<unsigned>(c) + static_cast<unsigned>(e)) % 3 != 0)
          m.DeleteChapter(p, c, e, 0);
  if (m.ApplyDeletions(1) == 1) {
    AskEverything(m);
    CheckStable(m);
  }
  return 0;
}
