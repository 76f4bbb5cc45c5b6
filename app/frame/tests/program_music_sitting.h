#pragma once
// The whole-program sitting's folder import and Music module walk: the
// folder the import dialog takes (music, one piece with cover art, and
// documents in sub-folders, with a file of no kind the library takes) and
// the checks of what the driver's probes printed (program_import_probe.h,
// program_music_probe.h).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace music_sitting {

// The import folder's files.
struct ImportFolder {
  std::filesystem::path folder;
  std::filesystem::path cover;  // music whose cover art is a JPEG of kCoverColour
  std::vector<std::filesystem::path> music;
  std::vector<std::filesystem::path> documents;
  std::filesystem::path leftOut;  // of no kind the library takes
  int Records() const { return static_cast<int>(music.size() + documents.size()); }
};

// The cover art's colour (0xRRGGBB as ffmpeg's colour source takes it).
constexpr int kCoverRed = 0x1E, kCoverGreen = 0x28, kCoverBlue = 0xDC;

inline bool RunFfmpeg(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"-nostdin", "-loglevel", "error", "-y"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return corvala::testing::RunProcess("/usr/bin/ffmpeg", all) == 0;
}

// Two pieces of 4 s (one with a JPEG attached by ffmpeg as its cover art)
// in "music", a text and a PDF document in "documents", and a notes file
// of another program at the top.
inline bool WriteImportFolder(const std::filesystem::path& folder, ImportFolder* made) {
  namespace fs = std::filesystem;
  made->folder = folder;
  fs::create_directories(folder / "music");
  fs::create_directories(folder / "documents");
  const fs::path picture = folder.parent_path() / "cover_art.jpg";
  const fs::path tone = folder.parent_path() / "cover_tone.mp3";
  char colour[32];
  std::snprintf(colour, sizeof colour, "color=c=0x%02X%02X%02X:s=160x120", kCoverRed, kCoverGreen, kCoverBlue);
  made->cover = folder / "music" / "cover.mp3";
  made->music = {made->cover, folder / "music" / "plain.mp3"};
  if (!RunFfmpeg({"-f", "lavfi", "-i", colour, "-frames:v", "1", picture.string()}) ||
      !RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=660:duration=4", "-ac", "2", "-c:a", "libmp3lame", tone.string()}) ||
      !RunFfmpeg({"-i", tone.string(), "-i", picture.string(), "-map", "0", "-map", "1", "-c", "copy", "-disposition:v",
                  "attached_pic", "-id3v2_version", "3", made->cover.string()}) ||
      !RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=770:duration=4", "-ac", "2", "-c:a", "libmp3lame",
                  made->music[1].string()})) {
    return false;
  }
  made->documents = {folder / "documents" / "letter.txt", folder / "documents" / "report.pdf"};
  std::ofstream(made->documents[0]) << "Dear reader,\nthe music is in the other folder.\n";
  std::ofstream(made->documents[1]) << "%PDF-1.1\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                       "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                                       "trailer << /Root 1 0 R >>\n%%EOF\n";
  made->leftOut = folder / "notes.odt";
  std::ofstream(made->leftOut) << "notes of another program";
  return true;
}

inline std::string LineAfter(const std::string& output, const std::string& prefix) {
  const std::size_t at = output.find(prefix);
  if (at == std::string::npos) return {};
  const std::size_t end = output.find('\n', at);
  return output.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

// The folder import: the dialog took the folder and the library its music
// and documents, while the scan progress showed; the library holds every
// kind; the box named the file it could not import; the Music root shows
// every music record.
inline void ExpectFolderImport(const std::string& output, const ImportFolder& imported) {
  char expected[160];
  std::snprintf(expected, sizeof expected, "1 taken 1 pictures 0 videos 0 music %zu documents %zu progress 1",
                imported.music.size(), imported.documents.size());
  EXPECT_EQ(LineAfter(output, "import folder dialog "), expected) << output;
  int pictures = 0, videos = 0, music = 0, documents = 0;
  ASSERT_EQ(std::sscanf(LineAfter(output, "import library ").c_str(), "pictures %d videos %d music %d documents %d",
                        &pictures, &videos, &music, &documents),
            4)
      << output;
  EXPECT_GT(pictures, 0) << output;
  EXPECT_GT(videos, 0) << output;
  EXPECT_GE(music, static_cast<int>(imported.music.size())) << output;
  EXPECT_EQ(documents, static_cast<int>(imported.documents.size())) << output;
  EXPECT_EQ(LineAfter(output, "import music root items "), std::to_string(music) + " of " + std::to_string(music))
      << output;
  EXPECT_NE(output.find("The following files cannot be opened:\n\n" + imported.leftOut.string() + "\n"),
            std::string::npos)
      << output;
}

// The Music module's walk: after a search in the Photo module its root shows
// every music record; every cell shows the music picture, apart from the
// piece with cover art, which shows its cover (never the grey missing-file
// picture); the seek slider of the wide bar, paused after 2 s of the piece,
// is filled as far along the track the user sees as the piece has played
// (with a sound server, through which the bar plays).
inline void ExpectMusicRoad(const std::string& output, const ImportFolder& imported, bool sound) {
  int source = -1, found = -1;
  ASSERT_EQ(std::sscanf(LineAfter(output, "music road photo search ").c_str(), "source %d items %d", &source, &found),
            2)
      << output;
  EXPECT_EQ(source, 1) << output;
  EXPECT_GE(found, 1) << output;
  int selected = 0, items = -1, records = -2, cells = 0;
  ASSERT_EQ(std::sscanf(LineAfter(output, "music road root ").c_str(), "selected %d items %d of %d cells %d", &selected,
                        &items, &records, &cells),
            4)
      << output;
  EXPECT_EQ(selected, 1) << output;
  EXPECT_EQ(items, records) << output;
  EXPECT_GE(records, static_cast<int>(imported.music.size())) << output;
  EXPECT_GE(cells, 2) << output;
  std::istringstream lines(output);
  std::string line;
  bool coverSeen = false;
  int musicCells = 0;
  while (std::getline(lines, line)) {
    char name[256] = {};
    int matching = 0, missing = 0;
    unsigned colour = 0;
    if (std::sscanf(line.c_str(), "music road cell %255s music %d missing %d colour %x", name, &matching, &missing,
                    &colour) != 4) {
      continue;
    }
    EXPECT_LE(missing, 5) << line;
    if (name == imported.cover.filename().string()) {
      coverSeen = true;
      EXPECT_LE(matching, 20) << line;
      EXPECT_NEAR(static_cast<int>(colour >> 16), kCoverRed, 24) << line;
      EXPECT_NEAR(static_cast<int>((colour >> 8) & 0xFF), kCoverGreen, 24) << line;
      EXPECT_NEAR(static_cast<int>(colour & 0xFF), kCoverBlue, 24) << line;
    } else {
      ++musicCells;
      EXPECT_GE(matching, 60) << line;
    }
  }
  EXPECT_TRUE(coverSeen) << output;
  EXPECT_GE(musicCells, 1) << output;
  if (!sound) return;
  int width = 0, first = -1, last = -1, split = -1, length = 0, step = 0, steps = 0;
  unsigned position = 0;
  ASSERT_EQ(std::sscanf(LineAfter(output, "music road seek bar width ").c_str(),
                        "%d track %d-%d filled to %d position %u length %d step %d of %d", &width, &first, &last,
                        &split, &position, &length, &step, &steps),
            8)
      << output;
  EXPECT_GE(width, 1000) << output;
  EXPECT_LE(first, 12) << output;
  EXPECT_GE(last, width - 12) << output;
  ASSERT_GT(length, 0) << output;
  ASSERT_GT(last, first) << output;
  EXPECT_GE(position, 2000u) << output;
  EXPECT_NEAR(static_cast<double>(split - first) / (last - first), static_cast<double>(position) / length, 0.03)
      << output;
}

}  // namespace music_sitting
