/*
 * Checks the clipboard format numbers the program registers, the class given to a file name, and a
 * few globals with fixed values. The format numbers are compared twice: within this process, and
 * with those a helper program prints from a process of its own. Two processes can exchange
 * clipboard data only when both know a format by the same number.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "app/global_tables.h"
#include "imaging/core/windows_version.h"
#include "testing/build_paths.h"

namespace {

using namespace corvala::globals;

TEST(GlobalTables, ClipboardFormatsAreRegisteredOnce) {
  const CLIPFORMAT formats[] = {CorvalaCollectionFormat, QuillonStoryFormat, QuillonAlbumFormat};
  const std::set<CLIPFORMAT> distinct(std::begin(formats), std::end(formats));
  EXPECT_EQ(distinct.size(), 3u);
  for (const CLIPFORMAT format : formats) {
    // 0xC000 to 0xFFFF is the range Windows keeps for registered formats.
    EXPECT_GE(format, 0xC000);
    EXPECT_LE(format, 0xFFFF);
  }
  // Registering a name again, in any case, gives the number it has.
  EXPECT_EQ(RegisterClipboardFormat("CorvalaCollection"), CorvalaCollectionFormat);
  EXPECT_EQ(RegisterClipboardFormat("quillonstory"), QuillonStoryFormat);
  EXPECT_EQ(RegisterClipboardFormat("QUILLONALBUM"), QuillonAlbumFormat);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}

TEST(GlobalTables, AnotherProcessGetsTheSameFormatNumbers) {
  // Names registered here first must not move the other process's numbers.
  RegisterClipboardFormat("SomethingElse");
  // The single quotes keep a helper path with blanks in one piece for the shell that popen starts.
  const std::string command = std::string("'") + CORVALA_CLIPFORMAT_HELPER + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  unsigned numbers[3] = {};
  const int read = std::fscanf(pipe, "%u %u %u", &numbers[0], &numbers[1], &numbers[2]);
  // The pipe is closed before the count is asserted, so a short read cannot leave it open.
  EXPECT_EQ(pclose(pipe), 0);
  ASSERT_EQ(read, 3);
  EXPECT_EQ(numbers[0], CorvalaCollectionFormat);
  EXPECT_EQ(numbers[1], QuillonStoryFormat);
  EXPECT_EQ(numbers[2], QuillonAlbumFormat);
}

TEST(GlobalTables, MpvClasses) {
  // Only an extension of the last path part counts: "dir/a.b.wav" is 1 by its .wav, while
  // "/x.jpg/y" gets 3 like "noext".
  const struct {
    const char* name;
    int kindClass;
  } cases[] = {
      {"song.MID", 1},  {"page.html", 3}, {"photo.jpg", 0},  {"a.PCX", 0},    {"clip.dvr-ms", 2}, {"a.aiff", 1},
      {"a.au", 1},      {"a.QT", 2},      {"a.xls", 5},      {"a.mp2", 1},    {"noext", 3},       {"MP3", 3},
      {"/x.jpg/y", 3},  {"dir/a.b.wav", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetMpvKindClass(c.name), c.kindClass);
  }
}

TEST(GlobalTables, FixedValues) {
  EXPECT_TRUE(SelectedSpeedText.empty());
  EXPECT_EQ(corvala::globals::WindowsVersionKind, GetWindowsVersionKind());
  EXPECT_EQ(corvala::globals::WindowsVersionKind, 6);
  for (const CCpuInfo& info : CpuInfoObjects) EXPECT_EQ(info.GetLevel(), CpuInfoObjects[0].GetLevel());
  EXPECT_LE(CpuDetectionCount(), 1);
}

}  // namespace
