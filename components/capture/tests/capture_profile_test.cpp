/*
 * Checks how capture profiles get from Key=value text to the lists a caller picks from.
 * ParseCaptureProfile turns text into a CaptureProfileData, CCaptureProfile wraps that data behind
 * getters that return an HRESULT, and CProfileManager loads a folder of files and hands the
 * profiles out by kind. The parser is tested on strings alone, the manager on the shipped folder
 * and on a temporary one with files it has to pass over.
 */
#include "components/capture/capture_profile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;

// WriteTempFile is given a name relative to the test root, so the path must lie below that root,
// as the folders from MakeTempDir do here.
void WriteProfileFile(const std::filesystem::path& path, std::string_view text) {
  corvala::testing::WriteTempFile(path.lexically_relative(corvala::testing::TestRoot()).string(), text);
}

// Mixes the forms the parser has to accept: a comment, blanks around "=", a CRLF line end, an
// empty line and a list with a blank after its comma.
const char kGoodProfileText[] =
    "# comment\n"
    "Name = DVD PAL 640X480\r\n"
    "Kind=2\n"
    "\n"
    "Rate=6000\n"
    "Codec=mpeg2video\n"
    "Width=640\n"
    "Height=480\n"
    "Audio=ac3\n"
    "TVSystems=NTSC, PAL\n";

TEST(CaptureProfileParse, ReadsEveryKey) {
  CaptureProfileData data;
  std::string error;
  ASSERT_TRUE(ParseCaptureProfile(kGoodProfileText, &data, &error)) << error;
  EXPECT_EQ(data.name, "DVD PAL 640X480");
  EXPECT_EQ(data.kind, kProfileKindMpeg);
  EXPECT_EQ(data.rate, 6000u);
  EXPECT_EQ(data.codec, "mpeg2video");
  EXPECT_EQ(data.width, 640);
  EXPECT_EQ(data.height, 480);
  EXPECT_EQ(data.audio, ProfileAudio::kAc3);
  EXPECT_TRUE(data.ntsc);
  EXPECT_TRUE(data.pal);

  CCaptureProfile profile(data);
  // Starts at -1, neither of the two answers, so the first check fails if the getter writes
  // nothing.
  int yes = -1;
  EXPECT_EQ(profile.HasAC3Audio(&yes), S_OK);
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(profile.HasLPCMAudio(&yes), S_OK);
  EXPECT_EQ(yes, 0);
  EXPECT_EQ(profile.HasMpegAudio(&yes), S_OK);
  EXPECT_EQ(yes, 0);
  UINT rate = 0;
  EXPECT_EQ(profile.GetRate(&rate), S_OK);
  EXPECT_EQ(rate, 6000u);
  EXPECT_EQ(profile.GetRate(nullptr), E_POINTER);
  EXPECT_EQ(profile.SupportsPAL(nullptr), E_POINTER);
}

TEST(CaptureProfileParse, RefusesBadText) {
  // Complete and valid by itself, so a case that appends to it can be refused only for what it
  // adds.
  const std::string base = "Name=A\nKind=3\nRate=100\n";
  struct Case {
    const char* what;
    std::string text;
  };
  // The rate 4000000001 still fits in 32 unsigned bits (up to 4294967295), so it tests the
  // parser's own limit, while the 23-digit rate overflows 64 bits as well. The last case appends
  // only "#" characters, which would pass as a comment; the 23 bytes of the base text put it over
  // the size limit.
  const Case cases[] = {
      {"empty", ""},
      {"no name", "Kind=3\nRate=100\n"},
      {"no kind", "Name=A\nRate=100\n"},
      {"no rate", "Name=A\nKind=3\n"},
      {"line without =", base + "Codec\n"},
      {"unknown key", base + "Colour=red\n"},
      {"key twice", base + "Rate=200\n"},
      {"kind out of range", "Name=A\nKind=4\nRate=100\n"},
      {"rate zero", "Name=A\nKind=3\nRate=0\n"},
      {"rate signed", "Name=A\nKind=3\nRate=-5\n"},
      {"rate too large", "Name=A\nKind=3\nRate=4000000001\n"},
      {"rate with text", "Name=A\nKind=3\nRate=100k\n"},
      {"rate huge", "Name=A\nKind=3\nRate=99999999999999999999999\n"},
      {"width too small", base + "Width=8\nHeight=120\n"},
      {"width without height", base + "Width=160\n"},
      {"unknown codec", base + "Codec=h264\n"},
      {"unknown audio", base + "Audio=flac\n"},
      {"unknown tv system", base + "TVSystems=SECAM\n"},
      {"empty tv system", base + "TVSystems=\n"},
      {"name too long", "Name=" + std::string(260, 'x') + "\nKind=3\nRate=100\n"},
      {"file too large", base + std::string(kMaxCaptureProfileFileBytes, '#')},
  };
  for (const Case& c : cases) {
    CaptureProfileData data;
    // A refused text must leave the caller's data as it was, not half filled; the name serves as
    // the marker for that.
    data.name = "untouched";
    std::string error;
    EXPECT_FALSE(ParseCaptureProfile(c.text, &data, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(data.name, "untouched") << c.what;
  }
}

TEST(CaptureProfileManager, LoadsTheShippedSetInFileOrder) {
  CProfileManager manager;
  int count = 0;
  ASSERT_EQ(manager.LoadProfiles(CORVALA_PROFILES_DIR, &count), S_OK);
  // The counts (5 AVI and 12 MPEG make 17) and the names by index mirror the shipped folder, so
  // adding, removing or reordering profiles there means changing them here.
  EXPECT_EQ(count, 17);
  std::vector<std::shared_ptr<CCaptureProfile>> avi, mpeg;
  ASSERT_EQ(manager.GetProfiles(kProfileKindAvi, &avi), S_OK);
  ASSERT_EQ(manager.GetProfiles(kProfileKindMpeg, &mpeg), S_OK);
  ASSERT_EQ(avi.size(), 5u);
  ASSERT_EQ(mpeg.size(), 12u);
  EXPECT_EQ(avi[0]->GetName(), "AVI");
  EXPECT_EQ(avi[1]->GetName(), "DV-AVI");
  EXPECT_EQ(mpeg[0]->GetName(), "VCD PAL");
  EXPECT_EQ(mpeg[1]->GetName(), "SVCD PAL");
  EXPECT_EQ(mpeg[2]->GetName(), "DVD NTSC 160X120");
  EXPECT_EQ(mpeg.back()->GetName(), "DVD PAL 640X480");
  for (const auto& profile : mpeg) {
    int mpegAudio = 0;
    profile->HasMpegAudio(&mpegAudio);
    EXPECT_EQ(mpegAudio, 1) << profile->GetName();
  }
  // Kind 1 is not one that can be asked for.
  EXPECT_EQ(manager.GetProfiles(1, &avi), E_INVALIDARG);
  EXPECT_EQ(manager.GetProfiles(kProfileKindAvi, nullptr), E_POINTER);
  EXPECT_EQ(manager.LoadProfiles(CORVALA_PROFILES_DIR, nullptr), E_POINTER);
}

TEST(CaptureProfileManager, SkipsBadFilesAndOtherNames) {
  auto folder = MakeTempDir("profiles");
  WriteProfileFile(folder / "b.prf", "Name=B\nKind=2\nRate=10\n");
  // This file comes before b.prf by name and its rate does not parse, so loading has to carry on
  // past a bad file. The text in c.txt is valid and is passed over for its extension alone, which
  // leaves a count of 1.
  WriteProfileFile(folder / "a.prf", "Name=A\nKind=2\nRate=oops\n");
  WriteProfileFile(folder / "c.txt", "Name=C\nKind=2\nRate=10\n");
  CProfileManager manager;
  int count = -1;
  ASSERT_EQ(manager.LoadProfiles(folder.string(), &count), S_OK);
  EXPECT_EQ(count, 1);
  std::vector<std::shared_ptr<CCaptureProfile>> mpeg;
  manager.GetProfiles(kProfileKindMpeg, &mpeg);
  ASSERT_EQ(mpeg.size(), 1u);
  EXPECT_EQ(mpeg[0]->GetName(), "B");

  EXPECT_EQ(manager.LoadProfiles((folder / "missing").string(), &count), E_FAIL);
  // A failed load resets the count, which still held 1 from the load before.
  EXPECT_EQ(count, 0);
}

}  // namespace
