// The manifest file, byte for byte: the worked example and the empty
// album against files written by hand, single-case albums against their
// expected album and asset-list lines, and every output read back by
// pugixml and xmllint.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "idl/grenvik.h"
#include "libs/discformats/grenvik/grenvik_impl.h"
#include "libs/discformats/grenvik/manifest_writer.h"
#include "libs/discformats/grenvik/tests/manifest_readback.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace grenvik {
namespace {

using testing::ReadManifest;
using testing::SReadAsset;
using testing::SReadLocation;
using testing::SReadReference;

// Binary mode keeps the CR LF pairs that these tests compare. A file that cannot be opened reads
// as an empty string.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fixtures are kept with plain line feeds; the file has CR LF.
std::string WithCrLf(const std::string& text) {
  // A line feed that already has its CR would get a second one, so the fixtures must stay free of
  // CR for the comparison to hold.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::size_t CrLfLines(const std::string& bytes) {
  std::size_t lines = 0;
  // Writing i + 1 < size() keeps an empty string out of the loop, where size() - 1 would wrap
  // round to a huge number. The comparison result adds 0 or 1, so a lone CR or a lone LF is not
  // counted.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) lines += bytes[i] == '\r' && bytes[i + 1] == '\n';
  return lines;
}

class ManifestFileTest : public ::testing::Test {
 protected:
  // Makes the object through the class directly, without the registry or a loaded module.
  // CloseAlbum is called before there is an album and has to succeed; NewAlbum then gives the test
  // an empty one. SingleCaseAlbums calls this again for each of its cases.
  void SetUp() override {
    ASSERT_EQ(CGrenvikImpl::Create(nullptr, IID_IGrenvikImpl, reinterpret_cast<void**>(&m_writer)), S_OK);
    ASSERT_EQ(m_writer->Init(), S_OK);
    ASSERT_EQ(m_writer->CloseAlbum(), S_OK);
    ASSERT_EQ(m_writer->NewAlbum(), S_OK);
    m_dir = corvala::testing::MakeTempDir("grenvik");
  }

  HRESULT Simple(LONG kind, LONG fs, const char* name) {
    return m_writer->AddSimpleAsset(static_cast<Simple_AssetType>(kind), static_cast<FSType>(fs), CComBSTR(name));
  }
  HRESULT Background(LONG kind, LONG fs, const char* name) {
    return m_writer->SetBackground(static_cast<Simple_AssetType>(kind), static_cast<FSType>(fs), CComBSTR(name));
  }

  // Renders to a new file and returns its bytes.
  std::string Render(const char* name = "Index.pvm") {
    // The checks are EXPECT because the function returns a value. After a failed Render the caller
    // gets an empty string, or the old content if a file of that name was there before.
    const std::filesystem::path target = m_dir / name;
    EXPECT_EQ(m_writer->SetTargetFile(CComBSTR(target.string())), S_OK);
    EXPECT_EQ(m_writer->Render(), S_OK);
    return ReadText(target);
  }

  void ExpectReadableByXmllint(const std::string& bytes) {
    // GTEST_SKIP marks the test as skipped but returns from this helper only. The caller goes on
    // with its next statement, and checks that already failed still count.
    if (!corvala::testing::HaveTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
    const std::filesystem::path file = m_dir / "lint.pvm";
    std::ofstream(file, std::ios::binary) << bytes;
    // With --noout the tool prints nothing for a readable file, and the shell reaches echo only on
    // a zero exit code. So the output is exactly "valid" and a line feed, or the comparison fails.
    EXPECT_EQ(corvala::testing::CommandOutput("xmllint --noout '" + file.string() + "' && echo valid"), "valid\n");
  }

  CComPtr<IGrenvikImpl> m_writer;
  std::filesystem::path m_dir;
};

// Gives the numbers the expectations rely on: IMG_0001.JPG is IDSimpleAsset0, the two members are
// 1 and 2, and the background sound is 3. An ASSERT that fails in here ends this function only,
// not the test that called it.
void BuildWorkedExample(IGrenvikImpl* writer) {
  ASSERT_EQ(writer->AddSimpleAsset(Asset_Still, MPVFS_UDF, CComBSTR("IMG_0001.JPG")), S_OK);
  // Adds a second location to the same asset; it makes no new asset and uses no further slot.
  ASSERT_EQ(writer->SetLastURL(MPVFS_Joliet, CComBSTR("IMG_0001.JPG")), S_OK);
  ASSERT_EQ(writer->PrepareCompositeAsset(Asset_StillWithAudio), S_OK);
  ASSERT_EQ(writer->AddSimpleAsset(Asset_Still, MPVFS_UDF, CComBSTR("IMG_0002.JPG")), S_OK);
  // Has to come before the sound is added: the thumbnail goes to the newest member of the open
  // composite, which is still IMG_0002.JPG here.
  ASSERT_EQ(writer->SetThumbnail(MPVFS_UDF, CComBSTR("THUMB002.JPG")), S_OK);
  ASSERT_EQ(writer->AddSimpleAsset(Asset_Audio, MPVFS_UDF, CComBSTR("SONG.MP3")), S_OK);
  ASSERT_EQ(writer->EndCompositeAssset(), S_OK);
  ASSERT_EQ(writer->SetBackground(Asset_Audio, MPVFS_UDF, CComBSTR("BACKGROUND.MP3")), S_OK);
  ASSERT_EQ(writer->FinishSetBackground(), S_OK);
}

TEST_F(ManifestFileTest, WorkedExampleIsTheHandWrittenFile) {
  BuildWorkedExample(m_writer);
  const std::string bytes = Render();
  EXPECT_EQ(bytes, WithCrLf(ReadText(corvala::testing::FixturePath("worked_example.pvm"))));
  EXPECT_EQ(CrLfLines(bytes), 64u);

  const auto read = ReadManifest(bytes);
  EXPECT_TRUE(read.wellFormed) << read.error;
  // One comment per slot: the top-level still, the composite, its two members, the thumbnail and
  // the background sound make six. The second location of IMG_0001.JPG has none of its own.
  EXPECT_EQ(read.assetComments, 6u);
  // The foreground follows the order of the marks. The members are missing from it because they
  // are reached through their composite, and the background sound has no mark.
  const std::vector<SReadReference> foreground = {{"mpv:StillRef", "IDSimpleAsset0"},
                                                  {"mpv:StillWithAudioRef", "IDComposite0"}};
  EXPECT_EQ(read.foreground, foreground);
  // The file's order is not the order of the calls: the composite comes first, then the
  // background, then the top level, then the members, with a thumbnail right after the still that
  // owns it. That is why IDSimpleAsset3 stands before IDSimpleAsset0.
  const std::vector<SReadAsset> assets = {
      {"mpv:StillWithAudio", "IDComposite0", {}, {{"mpv:StillRef", "IDSimpleAsset1"}, {"mpv:AudioRef", "IDSimpleAsset2"}}},
      {"mpv:Audio", "IDSimpleAsset3", {{"UDF", "BACKGROUND.MP3"}}, {}},
      {"mpv:Still", "IDSimpleAsset0", {{"UDF", "IMG_0001.JPG"}, {"Joliet", "IMG_0001.JPG"}}, {}},
      {"mpv:Still", "IDSimpleAsset1", {{"UDF", "IMG_0002.JPG"}}, {{"mpv:StillRef", "IDThamnail0"}}},
      {"mpv:Still", "IDThamnail0", {{"UDF", "THUMB002.JPG"}}, {}},
      {"mpv:Audio", "IDSimpleAsset2", {{"UDF", "SONG.MP3"}}, {}},
  };
  EXPECT_EQ(read.assets, assets);
  ExpectReadableByXmllint(bytes);
}

TEST_F(ManifestFileTest, EmptyAlbumIsTheHandWrittenFile) {
  const std::string bytes = Render();
  EXPECT_EQ(bytes, WithCrLf(ReadText(corvala::testing::FixturePath("empty_album.pvm"))));
  // The frame alone takes 32 lines; the worked example doubles that to 64.
  EXPECT_EQ(CrLfLines(bytes), 32u);
  EXPECT_TRUE(ReadManifest(bytes).wellFormed);
  ExpectReadableByXmllint(bytes);
}

TEST_F(ManifestFileTest, RenderTwiceAndAfterCloseAlbumWritesTheSameBytes) {
  BuildWorkedExample(m_writer);
  const std::string first = Render("a.pvm");
  EXPECT_EQ(m_writer->CloseAlbum(), S_OK);
  // Equal bytes after a second Render show that writing does not change the album: no identifier
  // or slot is used up, and CloseAlbum keeps the content.
  EXPECT_EQ(Render("b.pvm"), first);
  // Replacing an existing, longer file leaves only the new bytes.
  std::ofstream(m_dir / "c.pvm", std::ios::binary) << std::string(first.size() * 2, 'x');
  EXPECT_EQ(Render("c.pvm"), first);
}

// The lines from "<mpvp:Album>" through "</mpv:AssetList>", line feeds only.
std::string AlbumAndAssetList(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c != '\r') text += c;
  }
  // Both searches include the four-space indentation, so a change of indentation makes the marker
  // disappear.
  const auto begin = text.find("    <mpvp:Album>");
  const auto end = text.find("    </mpv:AssetList>\n");
  // If a marker is missing the whole text is returned, so the failed comparison shows what was
  // written.
  if (begin == std::string::npos || end == std::string::npos) return text;
  // 21 is the length of the end marker: 4 spaces, the 16 characters of "</mpv:AssetList>" and the
  // line feed. The last line is therefore part of the result.
  return text.substr(begin, end + 21 - begin);
}

// A lambda without captures converts to the plain function pointer, so the build steps can use
// only the writer they are given. Their call results are not looked at; a refused call shows up as
// different lines.
struct SSingleCase {
  const char* what;
  void (*build)(IGrenvikImpl*);
  const char* lines;
};

TEST_F(ManifestFileTest, SingleCaseAlbums) {
  const SSingleCase cases[] = {
      {"markup characters in a file name are escaped in text, quotes are not",
       [](IGrenvikImpl* w) { w->AddSimpleAsset(Asset_Still, MPVFS_UDF, CComBSTR("A&B<C>\"D'.JPG")); },
       "    <mpvp:Album>\n"
       "        <mpvp:Foreground>\n"
       "            <mpv:StillRef mpv:idRef=\"IDSimpleAsset0\"/>\n"
       "        </mpvp:Foreground>\n"
       "        <mpvp:Background>\n"
       "        </mpvp:Background>\n"
       "    </mpvp:Album>\n"
       "    <mpv:AssetList>\n"
       "<!-- asset 1 -->\n"
       "        <mpv:Still mpv:id=\"IDSimpleAsset0\">\n"
       "            <mpv:LastURL mpv:filesystem=\"UDF\">A&amp;B&lt;C&gt;\"D'.JPG</mpv:LastURL>\n"
       "        </mpv:Still>\n"
       "    </mpv:AssetList>\n"},
      {"a print asset: an unknown reference and an empty slot",
       [](IGrenvikImpl* w) { w->AddSimpleAsset(Asset_Print, MPVFS_UDF, CComBSTR("P.PDF")); },
       "    <mpvp:Album>\n"
       "        <mpvp:Foreground>\n"
       "            <mpv:UNKNOWN mpv:idRef=\"IDSimpleAsset0\"/>\n"
       "        </mpvp:Foreground>\n"
       "        <mpvp:Background>\n"
       "        </mpvp:Background>\n"
       "    </mpvp:Album>\n"
       "    <mpv:AssetList>\n"
       "<!-- asset 1 -->\n"
       "    </mpv:AssetList>\n"},
      {"a parallel composite: unknown reference, empty slot, its member written",
       [](IGrenvikImpl* w) {
         // The composite and its member each take a slot, hence two comments. Nothing follows the
         // first, because this kind has no element of its own, yet the member is still written
         // under the second.
         w->PrepareCompositeAsset(Asset_Par);
         w->AddSimpleAsset(Asset_Still, MPVFS_Joliet, CComBSTR("M.JPG"));
         w->EndCompositeAssset();
       },
       "    <mpvp:Album>\n"
       "        <mpvp:Foreground>\n"
       "            <mpv:UNKNOWN mpv:idRef=\"IDComposite0\"/>\n"
       "        </mpvp:Foreground>\n"
       "        <mpvp:Background>\n"
       "        </mpvp:Background>\n"
       "    </mpvp:Album>\n"
       "    <mpv:AssetList>\n"
       "<!-- asset 1 -->\n"
       "<!-- asset 2 -->\n"
       "        <mpv:Still mpv:id=\"IDSimpleAsset0\">\n"
       "            <mpv:LastURL mpv:filesystem=\"Joliet\">M.JPG</mpv:LastURL>\n"
       "        </mpv:Still>\n"
       "    </mpv:AssetList>\n"},
      {"a background video: a bare unknown reference and an empty slot",
       [](IGrenvikImpl* w) {
         // Compare the print asset above: an unknown kind in the foreground keeps its idRef, while
         // in the background the reference has no attribute at all.
         w->SetBackground(Asset_Video, MPVFS_UDF, CComBSTR("BG.MPG"));
         w->FinishSetBackground();
       },
       "    <mpvp:Album>\n"
       "        <mpvp:Foreground>\n"
       "        </mpvp:Foreground>\n"
       "        <mpvp:Background>\n"
       "            <mpv:UNKNOWN/>\n"
       "        </mpvp:Background>\n"
       "    </mpvp:Album>\n"
       "    <mpv:AssetList>\n"
       "<!-- asset 1 -->\n"
       "    </mpv:AssetList>\n"},
      {"a background sound with an empty name",
       [](IGrenvikImpl* w) {
         // The null name becomes an empty string and still counts as a location. Its element is
         // written with separate start and end tags, not in the short form.
         w->SetBackground(Asset_Audio, MPVFS_UDF, nullptr);
         w->FinishSetBackground();
       },
       "    <mpvp:Album>\n"
       "        <mpvp:Foreground>\n"
       "        </mpvp:Foreground>\n"
       "        <mpvp:Background>\n"
       "            <mpv:AudioRef mpv:idRef=\"IDSimpleAsset0\"/>\n"
       "        </mpvp:Background>\n"
       "    </mpvp:Album>\n"
       "    <mpv:AssetList>\n"
       "<!-- asset 1 -->\n"
       "        <mpv:Audio mpv:id=\"IDSimpleAsset0\">\n"
       "            <mpv:LastURL mpv:filesystem=\"UDF\"></mpv:LastURL>\n"
       "        </mpv:Audio>\n"
       "    </mpv:AssetList>\n"},
      {"file-system codes 10, 12 and 128 write no filesystem attribute; 0 and 9 their names",
       [](IGrenvikImpl* w) {
         // The five SetLastURL calls add to the one video, so there are six LastURL lines under a
         // single slot, in call order. The code -7 is accepted because it lies outside the refused
         // range of 13 to 127, but it has no name to write.
         w->AddSimpleAsset(Asset_Video, static_cast<FSType>(10), CComBSTR("V.MPG"));
         w->SetLastURL(MPVFS_Unix, CComBSTR("V2.MPG"));
         w->SetLastURL(MPVFS_NONE, CComBSTR("V3.MPG"));
         w->SetLastURL(static_cast<FSType>(-7), CComBSTR("V4.MPG"));
         w->SetLastURL(MPVFS_URI, CComBSTR("http://x/?a=1&b=2"));
         w->SetLastURL(MPVFS_FAT32, CComBSTR("V5.MPG"));
       },
       "    <mpvp:Album>\n"
       "        <mpvp:Foreground>\n"
       "            <mpv:VideoRef mpv:idRef=\"IDSimpleAsset0\"/>\n"
       "        </mpvp:Foreground>\n"
       "        <mpvp:Background>\n"
       "        </mpvp:Background>\n"
       "    </mpvp:Album>\n"
       "    <mpv:AssetList>\n"
       "<!-- asset 1 -->\n"
       "        <mpv:Video mpv:id=\"IDSimpleAsset0\">\n"
       "            <mpv:LastURL>V.MPG</mpv:LastURL>\n"
       "            <mpv:LastURL>V2.MPG</mpv:LastURL>\n"
       "            <mpv:LastURL>V3.MPG</mpv:LastURL>\n"
       "            <mpv:LastURL>V4.MPG</mpv:LastURL>\n"
       "            <mpv:LastURL mpv:filesystem=\"URI\">http://x/?a=1&amp;b=2</mpv:LastURL>\n"
       "            <mpv:LastURL mpv:filesystem=\"FAT32\">V5.MPG</mpv:LastURL>\n"
       "        </mpv:Video>\n"
       "    </mpv:AssetList>\n"},
      {"a still with audio without members has no still reference",
       [](IGrenvikImpl* w) {
         // An empty composite is still marked in the foreground and still has its element; only
         // the lines for members are absent.
         w->PrepareCompositeAsset(Asset_StillWithAudio);
         w->EndCompositeAssset();
       },
       "    <mpvp:Album>\n"
       "        <mpvp:Foreground>\n"
       "            <mpv:StillWithAudioRef mpv:idRef=\"IDComposite0\"/>\n"
       "        </mpvp:Foreground>\n"
       "        <mpvp:Background>\n"
       "        </mpvp:Background>\n"
       "    </mpvp:Album>\n"
       "    <mpv:AssetList>\n"
       "<!-- asset 1 -->\n"
       "        <mpv:StillWithAudio mpv:id=\"IDComposite0\">\n"
       "        </mpv:StillWithAudio>\n"
       "    </mpv:AssetList>\n"},
      {"a top-level thumbnail keeps its slot but is not written",
       [](IGrenvikImpl* w) {
         // The asset and its thumbnail take two slots, so "asset 2" appears with nothing below it,
         // and the text element has no reference to the thumbnail. In the worked example the
         // thumbnail belongs to a member and is written out.
         w->AddSimpleAsset(Asset_Text, MPVFS_UDF, CComBSTR("T.TXT"));
         w->SetThumbnail(MPVFS_UDF, CComBSTR("TT.JPG"));
       },
       "    <mpvp:Album>\n"
       "        <mpvp:Foreground>\n"
       "            <mpv:TextRef mpv:idRef=\"IDSimpleAsset0\"/>\n"
       "        </mpvp:Foreground>\n"
       "        <mpvp:Background>\n"
       "        </mpvp:Background>\n"
       "    </mpvp:Album>\n"
       "    <mpv:AssetList>\n"
       "<!-- asset 1 -->\n"
       "        <mpv:Text mpv:id=\"IDSimpleAsset0\">\n"
       "            <mpv:LastURL mpv:filesystem=\"UDF\">T.TXT</mpv:LastURL>\n"
       "        </mpv:Text>\n"
       "<!-- asset 2 -->\n"
       "    </mpv:AssetList>\n"},
      {"a multishot sequence refers to its stills",
       [](IGrenvikImpl* w) {
         // The composite has slot 1 and the stills 2 and 3. Identifiers count separately from
         // slots, so the still in slot 2 is IDSimpleAsset0.
         w->PrepareCompositeAsset(Asset_StillMultishotSequence);
         w->AddSimpleAsset(Asset_Still, MPVFS_UDF, CComBSTR("1.JPG"));
         w->AddSimpleAsset(Asset_Still, MPVFS_UDF, CComBSTR("2.JPG"));
         w->EndCompositeAssset();
       },
       "    <mpvp:Album>\n"
       "        <mpvp:Foreground>\n"
       "            <mpv:StillMultishotSequenceRef mpv:idRef=\"IDComposite0\"/>\n"
       "        </mpvp:Foreground>\n"
       "        <mpvp:Background>\n"
       "        </mpvp:Background>\n"
       "    </mpvp:Album>\n"
       "    <mpv:AssetList>\n"
       "<!-- asset 1 -->\n"
       "        <mpv:StillMultishotSequence mpv:id=\"IDComposite0\">\n"
       "            <mpv:StillRef mpv:idRef=\"IDSimpleAsset0\"/>\n"
       "            <mpv:StillRef mpv:idRef=\"IDSimpleAsset1\"/>\n"
       "        </mpv:StillMultishotSequence>\n"
       "<!-- asset 2 -->\n"
       "        <mpv:Still mpv:id=\"IDSimpleAsset0\">\n"
       "            <mpv:LastURL mpv:filesystem=\"UDF\">1.JPG</mpv:LastURL>\n"
       "        </mpv:Still>\n"
       "<!-- asset 3 -->\n"
       "        <mpv:Still mpv:id=\"IDSimpleAsset1\">\n"
       "            <mpv:LastURL mpv:filesystem=\"UDF\">2.JPG</mpv:LastURL>\n"
       "        </mpv:Still>\n"
       "    </mpv:AssetList>\n"},
  };
  for (const SSingleCase& c : cases) {
    // A new writer and album for each case; the expected lines start at IDSimpleAsset0,
    // IDComposite0 and "asset 1" and would not match with counters left over from the case before.
    SetUp();
    c.build(m_writer);
    const std::string bytes = Render();
    // EXPECT lets the remaining cases run after a mismatch, and the label says which one it was.
    EXPECT_EQ(AlbumAndAssetList(bytes), c.lines) << c.what;
    const auto read = ReadManifest(bytes);
    EXPECT_TRUE(read.wellFormed) << c.what << ": " << read.error;
    ExpectReadableByXmllint(bytes);
  }
}

// Feeds the serializer a tree made by hand, so it can use generic nodes and attribute values that
// the album tests above do not produce.
TEST(ManifestWriter, AttributesAndGenericNodesAreEscapedAndDeclared) {
  SManifest manifest;
  // The third field is the namespace. This one is written with the prefix mpv, while the empty
  // namespace of the next attribute gives the bare name plain.
  manifest.rootAttributes.push_back({"title", "a&b \"c\" <d>", "http://ns.osta.org/mpv/1.0/"});
  manifest.rootAttributes.push_back({"plain", "x", ""});
  SXmlNode node;
  node.name = "Note";
  node.namespaceUri = "urn:example:notes";
  node.attributes.push_back({"by", "\"me\" & you", ""});
  // The same characters are treated differently by place: in this text < is replaced and the
  // quotes stay, while in the attribute above the quotes are replaced as well.
  node.text = "1 < 2 \"quoted\"";
  SXmlNode child;
  child.name = "Inner";
  // The same namespace as the parent, so the expected output has xmlns on Note only and not again
  // on Inner.
  child.namespaceUri = "urn:example:notes";
  node.children.push_back(child);
  manifest.metadata = node;
  std::string text;
  // CR is dropped so that the expected strings can use plain line feeds. The string returned by
  // SerializeManifest lives until the loop ends.
  for (char c : SerializeManifest(manifest)) {
    if (c != '\r') text += c;
  }
  // The search runs from the line feed before the first attribute to the one after the closing
  // bracket, so it also fixes the order, the three-space indentation and that nothing follows
  // plain.
  EXPECT_NE(text.find("\n   mpv:title=\"a&amp;b &quot;c&quot; &lt;d&gt;\"\n   plain=\"x\"\n>\n"), std::string::npos);
  // The node's text follows its start tag on the same line, and the child comes after it on a line
  // of its own, four spaces deeper. Without text or children, Inner still gets both tags.
  EXPECT_NE(text.find("    <Note xmlns=\"urn:example:notes\" by=\"&quot;me&quot; &amp; you\">1 &lt; 2 \"quoted\"\n"
                      "        <Inner></Inner>\n"
                      "    </Note>\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(testing::ReadManifest(text).wellFormed);
}

}  // namespace
}  // namespace grenvik
