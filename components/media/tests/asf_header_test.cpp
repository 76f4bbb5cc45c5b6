// The Windows Media header reader on ffmpeg-made files, a protected copy
// and headers cut or damaged at every object: values, attributes, clean
// refusals and the diagnostic line byte for byte.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "components/media/asf_header.h"
#include "components/media/tests/asf_test_files.h"
#include "components/media/wm_header_editor.h"
#include "platform/win/text.h"
#include "testing/test_support.h"

namespace {

using namespace corvala::testing;

// Everything written to the standard output while alive.
class CStdoutCapture {
 public:
  CStdoutCapture() : m_path(MakeTempDir("stdout") / "out.txt") {
    std::fflush(stdout);
    m_saved = ::dup(1);
    const int file = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 1);
    ::close(file);
  }
  ~CStdoutCapture() { Restore(); }
  std::string Text() {
    Restore();
    const std::vector<std::uint8_t> bytes = ReadFileBytes(m_path);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  void Restore() {
    if (m_saved < 0) return;
    std::fflush(stdout);
    ::dup2(m_saved, 1);
    ::close(m_saved);
    m_saved = -1;
  }
  std::filesystem::path m_path;
  int m_saved = -1;
};

std::string EditorLine(const std::string& path, HRESULT hr) {
  char line[600];
  std::snprintf(line, sizeof line, "Editor could not open %s error: (hr=0x%08x)\n", path.c_str(),
                static_cast<unsigned>(hr));
  return line;
}

std::uint64_t AsfLittle(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

std::optional<std::uint64_t> NumberAttribute(const CWMHeaderEditor& editor, std::u16string_view name) {
  std::optional<std::vector<std::uint8_t>> value;
  EXPECT_EQ(editor.GetAttribute(name, &value), S_OK) << Utf16ToUtf8(std::u16string(name));
  if (!value) return std::nullopt;
  return AsfLittle(*value, 0, static_cast<int>(value->size()));
}

std::optional<std::u16string> TextAttribute(const CWMHeaderEditor& editor, std::u16string_view name) {
  std::optional<std::vector<std::uint8_t>> value;
  EXPECT_EQ(editor.GetAttribute(name, &value), S_OK);
  if (!value) return std::nullopt;
  std::u16string text;
  for (std::size_t i = 0; i + 1 < value->size(); i += 2) {
    text.push_back(static_cast<char16_t>((*value)[i] | ((*value)[i + 1] << 8)));
  }
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), u'\0');
  text.pop_back();
  return text;
}

// Play duration less preroll, read from the File Properties bytes.
std::uint64_t ExpectedDuration(const std::vector<std::uint8_t>& file) {
  for (const AsfTestObject& object : AsfTestObjects(file)) {
    if (file[object.offset] == 0xA1 && file[object.offset + 1] == 0xDC) {
      const std::size_t body = object.offset + 24;
      return AsfLittle(file, body + 40, 8) - AsfLittle(file, body + 56, 8) * 10000;
    }
  }
  ADD_FAILURE() << "no File Properties";
  return 0;
}

TEST(WMHeaderEditorTest, ReadsTheValuesOfAnFfmpegMadeWma) {
  const std::string path = MakeTestWma();
  ASSERT_FALSE(path.empty());
  CWMHeaderEditor editor;
  std::optional<std::vector<std::uint8_t>> value;
  EXPECT_EQ(editor.GetAttribute(u"Duration", &value), E_UNEXPECTED);
  ASSERT_EQ(editor.CreateEditor(), S_OK);
  CStdoutCapture capture;
  ASSERT_EQ(editor.Open(Utf8ToUtf16(path)), S_OK);
  EXPECT_EQ(capture.Text(), "");
  const std::uint64_t duration = ExpectedDuration(ReadFileBytes(path));
  EXPECT_EQ(editor.GetDuration(), duration);
  EXPECT_NEAR(static_cast<double>(duration) / 1e7, 3.0, 0.1);
  EXPECT_EQ(editor.IsProtected(), 0);
  EXPECT_EQ(NumberAttribute(editor, u"Duration"), duration);
  EXPECT_EQ(NumberAttribute(editor, u"Seekable"), 1u);
  EXPECT_EQ(NumberAttribute(editor, u"Broadcast"), 0u);
  EXPECT_EQ(NumberAttribute(editor, u"Is_Protected"), 0u);
  EXPECT_EQ(TextAttribute(editor, u"Title"), u"Tune");
  EXPECT_EQ(TextAttribute(editor, u"Author"), u"Someone");
  // Missing attributes: no value, success.
  EXPECT_EQ(TextAttribute(editor, u"Copyright"), std::nullopt);
  EXPECT_EQ(NumberAttribute(editor, u"WM/NoSuchThing"), std::nullopt);
  EXPECT_EQ(editor.GetAttribute(u"Title", nullptr), E_POINTER);

  WAVEFORMATEX format{};
  ASSERT_EQ(editor.GetStreamInfo(&format), S_OK);
  EXPECT_EQ(format.wFormatTag, 0x161);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(format.nAvgBytesPerSec, 8000u);
  EXPECT_GT(format.nBlockAlign, 0);
  EXPECT_EQ(editor.GetStreamInfo(nullptr), E_FAIL);

  int isProtected = -1;
  CWMHeaderEditor protection;
  protection.CreateEditor();
  EXPECT_EQ(protection.OpenForProtection(&isProtected, Utf8ToUtf16(path)), S_OK);
  EXPECT_EQ(isProtected, 0);
}

TEST(WMHeaderEditorTest, FilesOfEveryKind) {
  const std::string wma = MakeTestWma();
  const std::string protectedWma = MakeTestProtectedWma();
  const std::string wmv = MakeTestSilentWmv();
  ASSERT_FALSE(wma.empty());
  ASSERT_FALSE(protectedWma.empty());
  ASSERT_FALSE(wmv.empty());
  const std::string wav = WriteTempFile("asf_not.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(64, '\0')).string();
  const std::string missing = (TestRoot() / "asf_missing.wma").string();
  const std::string empty = WriteTempFile("asf_empty.wma", std::string()).string();
  const struct {
    const char* what;
    std::string path;
    HRESULT open;
    int isProtected;
    bool format;
    bool hasDuration;
    HRESULT printed;  // S_OK: nothing printed
  } cases[] = {
      {"plain WMA", wma, S_OK, 0, true, true, S_OK},
      {"protected WMA: duration and flag, no format", protectedWma, S_OK, 1, false, true, S_OK},
      {"WMV without sound", wmv, E_UNEXPECTED, 0, false, true, S_OK},
      {"not ASF", wav, NS_E_INVALID_INPUT_FORMAT, 0, false, false, NS_E_INVALID_INPUT_FORMAT},
      {"empty file", empty, NS_E_INVALID_INPUT_FORMAT, 0, false, false, NS_E_INVALID_INPUT_FORMAT},
      {"missing file", missing, NS_E_FILE_NOT_FOUND, 0, false, false, NS_E_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CWMHeaderEditor editor;
    editor.CreateEditor();
    CStdoutCapture capture;
    EXPECT_EQ(editor.Open(Utf8ToUtf16(c.path)), c.open);
    EXPECT_EQ(capture.Text(), c.printed == S_OK ? std::string() : EditorLine(c.path, c.printed));
    EXPECT_EQ(editor.IsProtected(), c.isProtected);
    WAVEFORMATEX format{};
    EXPECT_EQ(editor.GetStreamInfo(&format), c.format ? S_OK : E_FAIL);
    EXPECT_EQ(editor.GetDuration() > 0, c.hasDuration);
    int isProtected = -1;
    CWMHeaderEditor protection;
    protection.CreateEditor();
    CStdoutCapture quiet;
    EXPECT_EQ(protection.OpenForProtection(&isProtected, Utf8ToUtf16(c.path)), SUCCEEDED(c.printed) ? S_OK : c.printed);
    EXPECT_EQ(isProtected, SUCCEEDED(c.printed) ? c.isProtected : -1);
  }
  // The protected copy keeps the plain file's duration.
  CWMHeaderEditor plain;
  CWMHeaderEditor locked;
  plain.CreateEditor();
  locked.CreateEditor();
  ASSERT_EQ(plain.Open(Utf8ToUtf16(wma)), S_OK);
  ASSERT_EQ(locked.Open(Utf8ToUtf16(protectedWma)), S_OK);
  EXPECT_EQ(locked.GetDuration(), plain.GetDuration());
  // An editor that was never made opens nothing.
  CWMHeaderEditor unmade;
  CStdoutCapture capture;
  EXPECT_EQ(unmade.Open(Utf8ToUtf16(wma)), E_UNEXPECTED);
  EXPECT_EQ(capture.Text(), EditorLine(wma, E_UNEXPECTED));
}

TEST(WMHeaderEditorTest, HeadersCutAtEveryObjectBoundaryFailCleanly) {
  for (const std::string& source : {MakeTestWma(), MakeTestSilentWmv(), MakeTestProtectedWma()}) {
    ASSERT_FALSE(source.empty());
    const std::vector<std::uint8_t> file = ReadFileBytes(source);
    const std::size_t headerSize = AsfTestHeaderSize(file);
    std::vector<std::size_t> cuts = {0, 16, 29, 30};
    for (const AsfTestObject& object : AsfTestObjects(file)) {
      cuts.push_back(object.offset + 1);
      cuts.push_back(object.offset + 24);
      cuts.push_back(object.offset + object.size - 1);
      if (object.offset + object.size < headerSize) cuts.push_back(object.offset + object.size);
    }
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE(source + " cut at " + std::to_string(cut));
      const std::vector<std::uint8_t> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      const std::string path = WriteTempFile("asf_cut.wma", part).string();
      CWMHeaderEditor editor;
      editor.CreateEditor();
      CStdoutCapture capture;
      EXPECT_EQ(editor.Open(Utf8ToUtf16(path)), NS_E_INVALID_INPUT_FORMAT);
      EXPECT_EQ(capture.Text(), EditorLine(path, NS_E_INVALID_INPUT_FORMAT));
      EXPECT_EQ(editor.GetDuration(), 0u);
      EXPECT_EQ(editor.GetStreamInfo(nullptr), E_FAIL);
      // The same bytes in memory, whatever file size is claimed.
      CAsfHeader header;
      EXPECT_EQ(header.Parse(part.data(), part.size(), file.size()), NS_E_INVALID_INPUT_FORMAT);
    }
    // The header alone is a whole header.
    const std::vector<std::uint8_t> header(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headerSize));
    CAsfHeader parsed;
    EXPECT_EQ(parsed.Parse(header.data(), header.size(), header.size()), S_OK);
    EXPECT_EQ(parsed.Parse(header.data(), header.size(), header.size() - 1), NS_E_INVALID_INPUT_FORMAT);
  }
}

TEST(WMHeaderEditorTest, OversizedLengthsFailCleanly) {
  const std::string source = MakeTestWma();
  ASSERT_FALSE(source.empty());
  const std::vector<std::uint8_t> file = ReadFileBytes(source);
  const std::size_t headerSize = AsfTestHeaderSize(file);
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> damaged;
  auto with = [&](const std::string& what, std::size_t at, std::uint64_t value, int bytes) {
    std::vector<std::uint8_t> copy = file;
    for (int i = 0; i < bytes; ++i) copy.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    damaged.emplace_back(what, std::move(copy));
  };
  with("header larger than the file", 16, file.size() + 1, 8);
  with("header size of 2^63", 16, 1ull << 63, 8);
  with("header smaller than its fields", 16, 29, 8);
  with("more objects than the header holds", 24, 1000, 4);
  for (const AsfTestObject& object : AsfTestObjects(file)) {
    const std::string at = " object at " + std::to_string(object.offset);
    with("past the header:" + at, object.offset + 16, headerSize - object.offset + 1, 8);
    with("2^64 - 1:" + at, object.offset + 16, ~0ull, 8);
    with("smaller than its own fields:" + at, object.offset + 16, 23, 8);
    // Lengths inside the objects read here.
    const std::size_t body = object.offset + 24;
    if (file[object.offset] == 0x91 && file[object.offset + 1] == 0x07) {  // Stream Properties
      with("type-specific data past the object:" + at, body + 40, object.size, 4);
      with("error correction data past the object:" + at, body + 44, object.size, 4);
    }
    if (file[object.offset] == 0x33 && file[object.offset + 1] == 0x26) {  // Content Description
      with("title past the object:" + at, body, object.size, 2);
      with("rating past the object:" + at, body + 8, 0xFFFF, 2);
    }
    if (file[object.offset] == 0xA1 && file[object.offset + 1] == 0xDC) {  // File Properties
      with("File Properties too short:" + at, object.offset + 16, 24 + 79, 8);
    }
  }
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    const std::string path = WriteTempFile("asf_damaged.wma", bytes).string();
    CWMHeaderEditor editor;
    editor.CreateEditor();
    CStdoutCapture capture;
    const HRESULT hr = editor.Open(Utf8ToUtf16(path));
    EXPECT_EQ(hr, NS_E_INVALID_INPUT_FORMAT);
    EXPECT_EQ(capture.Text(), EditorLine(path, NS_E_INVALID_INPUT_FORMAT));
    EXPECT_EQ(editor.GetStreamInfo(nullptr), E_FAIL);
  }
}

}  // namespace
