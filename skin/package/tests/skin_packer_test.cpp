// The skin packer (tools/skin_packer) run as the build runs it: the default
// skin it writes reads back section by section, small sources map onto the
// package as the format says, and broken sources stop it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "skin/package/wui_package.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;
using corvala::testing::RunProcess;

#if defined(CORVALA_SKIN_PACKER) && defined(CORVALA_SKIN_SOURCE_DIR)

// The sources in the order the build passes them: palette first.
std::vector<std::string> DefaultSources() {
  std::vector<std::string> sources;
  for (const auto& entry : fs::directory_iterator(CORVALA_SKIN_SOURCE_DIR)) {
    if (entry.path().extension() == ".skin" && entry.path().filename() != "palette.skin") {
      sources.push_back(entry.path().string());
    }
  }
  std::sort(sources.begin(), sources.end());
  sources.insert(sources.begin(), (fs::path(CORVALA_SKIN_SOURCE_DIR) / "palette.skin").string());
  return sources;
}

int Pack(const fs::path& out, const std::vector<std::string>& sources) {
  std::vector<std::string> args = {"--out", out.string()};
  args.insert(args.end(), sources.begin(), sources.end());
  return RunProcess(CORVALA_SKIN_PACKER, args);
}

std::string WriteSource(const fs::path& folder, const std::string& name, const std::string& text) {
  const fs::path path = folder / name;
  std::ofstream(path) << text;
  return path.string();
}

class SkinPackerTest : public ::testing::Test {
 protected:
  void SetUp() override { FlushWuiPackageCache(); }
  void TearDown() override { FlushWuiPackageCache(); }
};

TEST_F(SkinPackerTest, DefaultSkinReadsBackWithEverySection) {
  const fs::path out = MakeTempDir("ui");
  const std::vector<std::string> sources = DefaultSources();
  ASSERT_EQ(Pack(out, sources), 0);

  // Every "section NAME W H" of the sources is a package of that design size
  // whose groups carry their picture and whose buttons their normal one.
  // A group's elements lie inside it and its controls do not overlap.
  const std::regex sectionLine(R"(^\s*section\s+(\S+)\s+(\d+)\s+(\d+))");
  int sections = 0;
  for (const std::string& source : sources) {
    std::ifstream file(source);
    std::string line;
    while (std::getline(file, line)) {
      std::smatch match;
      if (!std::regex_search(line, match, sectionLine)) continue;
      ++sections;
      SCOPED_TRACE(match[1].str());
      CWuiPackage package(match[1].str());
      ASSERT_EQ(package.OpenPath((out / (match[1].str() + ".WUI")).string()), 1);
      EXPECT_EQ(package.GetDesignWidth(), std::stoi(match[2].str()));
      EXPECT_EQ(package.GetDesignHeight(), std::stoi(match[3].str()));
      int records = 0;
      while (CWuiRecord record = package.NextRecord()) {
        ++records;
        if (record.GetKind() != kWuiKindGroup) continue;
        const WuiPicture picture = record.GetGroupPicture();
        EXPECT_EQ(picture.width, record.GetWidth()) << record.GetName();
        EXPECT_EQ(picture.height, record.GetHeight()) << record.GetName();
        const std::vector<CWuiRecord> children = record.GetChildren();
        for (std::size_t i = 0; i < children.size(); ++i) {
          const CWuiRecord& child = children[i];
          // A group's elements lie inside it (their places are page
          // coordinates), and no two of its controls cover each other.
          EXPECT_GE(child.GetX(), record.GetX()) << child.GetName();
          EXPECT_GE(child.GetY(), record.GetY()) << child.GetName();
          EXPECT_LE(child.GetX() + child.GetWidth(), record.GetX() + record.GetWidth()) << child.GetName();
          EXPECT_LE(child.GetY() + child.GetHeight(), record.GetY() + record.GetHeight()) << child.GetName();
          const auto control = [](const CWuiRecord& r) {
            return r.GetKind() == kWuiKindButton || r.GetKind() == kWuiKindScrollBar;
          };
          for (std::size_t j = i + 1; j < children.size() && control(child); ++j) {
            const CWuiRecord& other = children[j];
            if (!control(other)) continue;
            const bool apart = child.GetX() + child.GetWidth() <= other.GetX() ||
                               other.GetX() + other.GetWidth() <= child.GetX() ||
                               child.GetY() + child.GetHeight() <= other.GetY() ||
                               other.GetY() + other.GetHeight() <= child.GetY();
            EXPECT_TRUE(apart) << child.GetName() << " covers " << other.GetName();
          }
          if (child.GetKind() != kWuiKindButton) continue;
          std::unique_ptr<CImageBuffer> normal = CreateImageFromWuiPicture(child.GetButtonPicture(0));
          ASSERT_TRUE(normal) << child.GetName();
          EXPECT_EQ(normal->GetWidth(), child.GetWidth());
          EXPECT_EQ(normal->GetHeight(), child.GetHeight());
        }
      }
      EXPECT_GT(records, 0);
    }
  }
  EXPECT_GT(sections, 0);

  // Every picture file decodes, and opens in ImageMagick when it is there.
  // ImageMagick reads them all in one run (its start-up dwarfs a picture's
  // read); only a failing run is gone through file by file to name the file.
  std::vector<std::string> identifyArgs;
  int pictures = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if (ext != ".UI" && ext != ".pn") continue;
    ++pictures;
    SCOPED_TRACE(name);
    std::unique_ptr<CImageBuffer> image = ext == ".pn" ? LoadPngAlphaImage(entry.path().c_str())
                                                       : LoadBmpFile(entry.path().c_str(), -1, nullptr);
    ASSERT_TRUE(image);
    EXPECT_GT(image->GetWidth(), 0);
    identifyArgs.push_back((ext == ".pn" ? "png:" : "bmp:") + entry.path().string());
  }
  EXPECT_GT(pictures, 0);
  const auto identify = [](const std::vector<std::string>& files) {
    std::vector<std::string> args = {"-c", "exec identify \"$@\" > /dev/null", "identify"};
    args.insert(args.end(), files.begin(), files.end());
    return RunProcess("/bin/sh", args);
  };
  if (HaveTool("identify") && identify(identifyArgs) != 0) {
    for (const std::string& picture : identifyArgs) EXPECT_EQ(identify({picture}), 0) << picture;
  }
}

TEST_F(SkinPackerTest, SourceMapsOntoThePackage) {
  const fs::path folder = MakeTempDir("src");
  const fs::path out = folder / "UI";
  const std::string source = WriteSource(folder, "sample.skin", R"(
# A sample: one group with a button and a rectangle, a loose rectangle.
colour ground #102030
picture back 40 20
  fill ground
end
picture dot 10 10
  circle 5 5 3 #FF0000   # red, transparent around it
end
states dotted
  normal dot
  checked dot
end
section Sample 40 20 header3=7 header4=8
  group Body 0 0 40 20 picture=back stretch=10 stretch2=30 stretching=down anchor=right+bottom
    button Dot 5 5 10 10 states=dotted anchor=centrex+centrey
    rect Inner 20 2 10 10 value=42
  end
  rect Colour 0 0 5 5 value=#112233
end
file back.UI picture=back
buttonfiles dotted ext=pn
)");
  ASSERT_EQ(Pack(out, {source}), 0);

  CWuiPackage package("Sample");
  ASSERT_EQ(package.OpenPath((out / "Sample.WUI").string()), 1);
  EXPECT_EQ(package.GetDesignWidth(), 40);
  EXPECT_EQ(package.GetHeaderValue(2), 7);
  EXPECT_EQ(package.GetHeaderValue(3), 8);
  const CWuiRecord body = package.NextRecord();
  EXPECT_EQ(body.GetKind(), kWuiKindGroup);
  EXPECT_EQ(body.GetGroupOrientation(), 0);
  EXPECT_EQ(body.GetStretchPos(), 10);
  EXPECT_EQ(body.GetGroupStretch2(), 30);
  EXPECT_EQ(body.GetAnchor(), kWuiAnchorRight | kWuiAnchorBottom);
  EXPECT_EQ(body.FindChild("Inner").GetRectValue(), 42);
  const CWuiRecord dot = body.FindChild("Dot");
  EXPECT_EQ(dot.GetAnchor(), kWuiAnchorCentreX | kWuiAnchorCentreY);

  // The state picture lies over the group's picture at the button's place:
  // blue, green, red bytes of the ground colour around the red dot.
  std::unique_ptr<CImageBuffer> normal = CreateImageFromWuiPicture(dot.GetButtonPicture(0));
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->GetBitsPerPixel(), 24);
  const BYTE* corner = normal->GetBits();
  EXPECT_EQ(corner[0], 0x30);
  EXPECT_EQ(corner[1], 0x20);
  EXPECT_EQ(corner[2], 0x10);
  const BYTE* centre = normal->GetBits() + 5 * normal->GetPitch() + 5 * 3;
  EXPECT_EQ(centre[0], 0x00);
  EXPECT_EQ(centre[2], 0xFF);
  EXPECT_TRUE(dot.GetButtonPicture(1).IsEmpty());
  EXPECT_FALSE(dot.GetButtonPicture(4).IsEmpty());

  // A colour value is stored as a COLORREF (0x00BBGGRR).
  EXPECT_EQ(package.NextRecord().GetRectValue(), 0x00332211);

  EXPECT_TRUE(fs::exists(out / "back.UI"));
  std::unique_ptr<CImageBuffer> png = LoadPngAlphaImage((out / "dotted_normal.pn").c_str());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->GetBits()[3], 0);                                          // transparent corner
  EXPECT_EQ(png->GetBits()[5 * png->GetPitch() + 5 * 4 + 3], 255);         // opaque centre
  EXPECT_FALSE(fs::exists(out / "dotted_highlight.pn"));                    // no picture, no file
}

TEST_F(SkinPackerTest, RepackingRemovesWhatTheSourcesDropped) {
  const fs::path folder = MakeTempDir("repack");
  const fs::path out = folder / "UI";
  const std::string stamp = (folder / "stamp.txt").string();
  const std::string both = WriteSource(folder, "both.skin", "section One 1 1\nend\nsection Two 1 1\nend\n");
  const std::string one = WriteSource(folder, "one.skin", "section One 1 1\nend\n");
  ASSERT_EQ(RunProcess(CORVALA_SKIN_PACKER, {"--out", out.string(), "--stamp", stamp, both}), 0);
  EXPECT_TRUE(fs::exists(out / "Two.WUI"));
  std::ofstream(out / "Other.WUI") << "not the packer's";
  ASSERT_EQ(RunProcess(CORVALA_SKIN_PACKER, {"--out", out.string(), "--stamp", stamp, one}), 0);
  EXPECT_TRUE(fs::exists(out / "One.WUI"));
  EXPECT_FALSE(fs::exists(out / "Two.WUI"));
  EXPECT_TRUE(fs::exists(out / "Other.WUI"));  // never written by the packer: kept
}

TEST_F(SkinPackerTest, BrokenSourcesStopThePacker) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"unknown statement", "colour a #000000\nwidget x\n"},
      {"button outside a group", "section S 10 10\n  button B 0 0 1 1 states=x\nend\n"},
      {"section not closed", "section S 10 10\n  rect R 0 0 1 1\n"},
      {"unknown colour", "picture p 2 2\n  fill nowhere\nend\nfile p.UI picture=p\n"},
      {"name longer than 31 characters", "section S 10 10\n  rect R23456789012345678901234567890123 0 0 1 1\nend\n"},
      {"button and states of different sizes",
       "states s 8 8 look=push\nsection S 10 10\n  group G 0 0 10 10\n    button B 0 0 9 9 states=s\n  end\nend\n"},
      {"unknown picture", "section S 10 10\n  group G 0 0 10 10 picture=none\n  end\nend\n"},
      {"group and picture of different sizes",
       "picture p 4 4\n  fill #000000\nend\nsection S 10 10\n  group G 0 0 10 10 picture=p\n  end\nend\n"},
      {"section twice", "section S 1 1\nend\nsection s 1 1\nend\n"},
      {"size outside 16 bits", "section S 10 10\n  rect R 0 0 70000 1\nend\n"},
      {"bad anchor", "section S 10 10\n  rect R 0 0 1 1 anchor=left\nend\n"},
      {"unknown look", "states s 8 8 look=shiny\nbuttonfiles s\n"},
      {"end without a block", "end\n"},
  };
  const fs::path folder = MakeTempDir("bad");
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const fs::path out = folder / name;
    EXPECT_EQ(Pack(out, {WriteSource(folder, "bad.skin", text)}), 1);
    EXPECT_FALSE(fs::exists(out / "S.WUI"));
  }
  EXPECT_EQ(RunProcess(CORVALA_SKIN_PACKER, {"--out"}), 2);
  EXPECT_EQ(RunProcess(CORVALA_SKIN_PACKER, {"--out", folder.string(), (folder / "missing.skin").string()}), 1);
}

#else

TEST(SkinPackerTest, NeedsThePacker) { GTEST_SKIP() << "built without the skin packer"; }

#endif

}  // namespace
