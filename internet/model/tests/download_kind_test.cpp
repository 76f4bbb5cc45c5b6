/*
 * Checks a table of file names against their kind text, with mixed letter case, dots in folder
 * names and a bare "MP3" among them, and four names against their numeric kind id.
 */
#include "internet/model/download_kind.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadKind, KindsByExtension) {
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {
      {"photo.jpeg", "Picture"}, {"IMG.JPG", "Picture"},      {"scan.Tif", "Picture"}, {"clip.dvr-ms", ""},
      {"song.mp3", "Music"},     {"movie.qt", "Video"},       {"talk.wav", "Music"},   {"notes.pdf", "Document"},
      {"page.html", ""},         {"tune.mid", ""},            {"archive.tar.gz", ""},  {"MP3", "Music"},
      {"/down/a.b/file", ""},    {"C:\\down\\x.avi", "Video"}, {"noext", ""},          {"trailing.", ""},
  };
  for (const auto& c : cases) {
    // Puts the file name into a failure message, since all cases share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetDownloadKindText(c.name), c.kind);
  }
  EXPECT_EQ(FindDownloadKind("a.gif"), 13010u);
  EXPECT_EQ(FindDownloadKind("a.vob"), 13011u);
  EXPECT_EQ(FindDownloadKind("a.wma"), 13009u);
  EXPECT_EQ(FindDownloadKind("a.txt"), 13013u);
}

}  // namespace
