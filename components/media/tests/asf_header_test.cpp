// The Windows Media header reader on ffmpeg-made files, a protected copy
// and headers cut or damaged at every object: values, attributes, the PCM
// format its reader delivers (against ffmpeg's own decode), clean refusals
// and each diagnostic line byte for byte, with the real reader and with
// readers that fail at each step.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "components/media/asf_header.h"
#include "components/media/class_table.h"
#include "components/media/tests/asf_test_files.h"
#include "components/media/tests/media_test_files.h"
#include "components/media/wm_header_editor.h"
#include "components/media/wm_reader.h"
#include "platform/com/com_ptr.h"
#include "platform/com/local_object.h"
#include "platform/win/text.h"
#include "testing/test_support.h"

namespace {

using namespace corvala::testing;

// Everything written to the standard output while alive.
class CStdoutCapture {
 public:
  // Redirects descriptor 1 itself, so output written through stdio or straight to the descriptor
  // both end up in the file.
  CStdoutCapture() : m_path(MakeTempDir("stdout") / "out.txt") {
    // Text still in the stdio buffer was meant for the old output; unflushed, it would land in the
    // capture file and break the exact comparisons.
    std::fflush(stdout);
    // A second descriptor for the old output, needed because dup2 below closes what descriptor 1
    // refers to.
    m_saved = ::dup(1);
    const int file = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 1);
    ::close(file);
  }
  ~CStdoutCapture() { Restore(); }
  // Ends the capture before reading, so later output goes to the real standard output again.
  // Calling it twice is harmless: the second Restore returns at once and the file is read again.
  std::string Text() {
    Restore();
    const std::vector<std::uint8_t> bytes = ReadFileBytes(m_path);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  // Runs from both Text and the destructor; m_saved below zero marks the work as done, so the
  // saved descriptor is not closed twice.
  void Restore() {
    if (m_saved < 0) return;
    // Must come while descriptor 1 still points at the file, or the last buffered lines would go
    // to the real output and be missing from Text.
    std::fflush(stdout);
    ::dup2(m_saved, 1);
    ::close(m_saved);
    m_saved = -1;
  }
  std::filesystem::path m_path;
  int m_saved = -1;
};

// The line expected when the header editor itself refuses a file. The cast to unsigned prints the
// code as eight hex digits: E_UNEXPECTED gives "(hr=0x8000ffff)".
std::string EditorLine(const std::string& path, HRESULT hr) {
  char line[600];
  std::snprintf(line, sizeof line, "Editor could not open %s error: (hr=0x%08x)\n", path.c_str(),
                static_cast<unsigned>(hr));
  return line;
}

// The line expected when the editor has read the header but the reader then fails to open the same
// file.
std::string ReaderOpenLine(const std::string& path, HRESULT hr) {
  char line[600];
  std::snprintf(line, sizeof line, "Could not open %s with the Reader. error: (hr=0x%08x)\n", path.c_str(),
                static_cast<unsigned>(hr));
  return line;
}

// The shape shared by the lines that carry no path: "Close failed" and "Could not create Reader".
std::string CodeLine(const char* text, HRESULT hr) {
  char line[200];
  std::snprintf(line, sizeof line, "%s: (hr=0x%08x)\n", text, static_cast<unsigned>(hr));
  return line;
}

// The real reader, counting how many are made.
class CCountedReaders {
 public:
  // Puts a counting factory in place of the registered one for this object's lifetime and passes
  // the request on to the real creation function, so behaviour stays the same and just the count
  // is added.
  CCountedReaders()
      : m_class(CLSID_WMReaderStandIn, [this](REFIID riid, void** out) {
          ++m_made;
          return CreateWMReaderInstance(riid, out);
        }) {}
  int Made() const { return m_made; }

 private:
  // Declared before m_class because the factory writes to it: members are built in this order and
  // destroyed in reverse, so the counter outlives the factory.
  std::atomic<int> m_made{0};
  CScopedMediaClass m_class;
};

// Reads from the highest byte down, shifting as it goes: bytes 22 56 (hex) give 0x56, then 0x5622,
// which is 22050. A range past the end makes at() throw, so a wrong offset fails the test instead
// of reading stray memory. A count above 8 would lose the high bytes.
std::uint64_t AsfLittle(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

// A missing attribute still has to return S_OK and comes back as nullopt. The width is taken from
// the value's own size, so flags and 64-bit durations go through the same path.
std::optional<std::uint64_t> NumberAttribute(const CWMHeaderEditor& editor, std::u16string_view name) {
  std::optional<std::vector<std::uint8_t>> value;
  EXPECT_EQ(editor.GetAttribute(name, &value), S_OK) << Utf16ToUtf8(std::u16string(name));
  if (!value) return std::nullopt;
  return AsfLittle(*value, 0, static_cast<int>(value->size()));
}

// Joins the bytes into little-endian UTF-16 units and requires a terminating zero, which is then
// dropped. "Tune" is ten bytes: five units, of which four are returned. A missing attribute gives
// nullopt.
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
    // The first two stored bytes of the GUID are enough to tell File Properties from the other
    // objects of these test headers.
    if (file[object.offset] == 0xA1 && file[object.offset + 1] == 0xDC) {
      // Skips the object's 16-byte GUID and 8-byte size.
      const std::size_t body = object.offset + 24;
      // The play duration counts 100 ns units and the preroll milliseconds, hence the factor
      // 10000. For example, 61,000,000 less 3100 * 10000 is 30,000,000, or 3 s.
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
  // Before CreateEditor and Open there is no header to ask, and the call says so instead of
  // reporting a missing attribute.
  EXPECT_EQ(editor.GetAttribute(u"Duration", &value), E_UNEXPECTED);
  ASSERT_EQ(editor.CreateEditor(), S_OK);
  // Started right before Open, so the empty text below proves that a successful open prints
  // nothing.
  CStdoutCapture capture;
  ASSERT_EQ(editor.Open(Utf8ToUtf16(path)), S_OK);
  EXPECT_EQ(capture.Text(), "");
  const std::uint64_t duration = ExpectedDuration(ReadFileBytes(path));
  EXPECT_EQ(editor.GetDuration(), duration);
  // Ties the value to the 3 s tone that was asked for, so a misread shared by the helper and the
  // editor would still show.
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
  // Title exists in this file, so the error can come just from the null pointer.
  EXPECT_EQ(editor.GetAttribute(u"Title", nullptr), E_POINTER);

  // The format the reader delivers: PCM of the stream's rate and channels.
  WAVEFORMATEX format{};
  ASSERT_EQ(editor.GetStreamInfo(&format), S_OK);
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(format.wBitsPerSample, 16);
  // Two channels of 16 bits make 4 bytes a frame, and 22050 frames a second make 88200 bytes.
  EXPECT_EQ(format.nBlockAlign, 4);
  EXPECT_EQ(format.nAvgBytesPerSec, 22050u * 4);
  EXPECT_EQ(format.cbSize, 0);
  EXPECT_EQ(editor.GetStreamInfo(nullptr), E_FAIL);

  // Starts at a value that is neither answer, so the 0 below proves that the call wrote it.
  int isProtected = -1;
  // A separate editor, so the answer cannot come from what Open left in the first one.
  CWMHeaderEditor protection;
  protection.CreateEditor();
  EXPECT_EQ(protection.OpenForProtection(&isProtected, Utf8ToUtf16(path)), S_OK);
  EXPECT_EQ(isProtected, 0);
}

// Runs each kind of file through both ways of opening. Open reads the header and then, for an
// unprotected file, goes on to the reader; OpenForProtection stops after the header. The reader
// count shows how far each one went.
TEST(WMHeaderEditorTest, FilesOfEveryKind) {
  const std::string wma = MakeTestWma();
  const std::string protectedWma = MakeTestProtectedWma();
  const std::string wmv = MakeTestSilentWmv();
  ASSERT_FALSE(wma.empty());
  ASSERT_FALSE(protectedWma.empty());
  ASSERT_FALSE(wmv.empty());
  // A whole header the parser takes, followed by bytes that are no data
  // object: the editor reads it, the reader cannot open it.
  std::vector<std::uint8_t> garbage = ReadFileBytes(wma);
  // Cuts right behind the header, so its declared size and object count still hold and just what
  // follows it is wrong.
  garbage.resize(AsfTestHeaderSize(garbage));
  // A fixed pattern (11, 48, 85 and so on, modulo 256) keeps the bytes the same from run to run.
  for (int i = 0; i < 20000; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  const std::string headerAndGarbage = WriteTempFile("asf_garbage.wma", garbage).string();
  // The explicit length 16 is needed because the literal holds zero bytes; without it the string
  // would end after the first five characters.
  const std::string wav = WriteTempFile("asf_not.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(64, '\0')).string();
  // The path is just built, not written, so opening it has to report that the file is not there.
  const std::string missing = (TestRoot() / "asf_missing.wma").string();
  const std::string empty = WriteTempFile("asf_empty.wma", std::string()).string();
  const struct {
    const char* what;
    std::string path;
    // A WMV without sound is refused here although its header is good: Open succeeds on an
    // unprotected file when it finds an audio format to keep.
    HRESULT open;
    int isProtected;
    // Whether GetStreamInfo has a format to give after Open. The protected file opens with S_OK
    // and still has none, because no reader was made for it.
    bool format;
    // True as soon as the header was read, even where the reader failed afterwards.
    bool hasDuration;
    std::string printed;
    int readers;        // readers made by the open
    HRESULT protection;  // OpenForProtection's result
  } cases[] = {
      {"plain WMA", wma, S_OK, 0, true, true, "", 1, S_OK},
      {"protected WMA: duration and flag, no reader", protectedWma, S_OK, 1, false, true, "", 0, S_OK},
      {"WMV without sound", wmv, E_UNEXPECTED, 0, false, true, "", 1, S_OK},
      {"header and garbage", headerAndGarbage, NS_E_INVALID_INPUT_FORMAT, 0, false, true,
       ReaderOpenLine(headerAndGarbage, NS_E_INVALID_INPUT_FORMAT), 1, S_OK},
      {"not ASF", wav, NS_E_INVALID_INPUT_FORMAT, 0, false, false, EditorLine(wav, NS_E_INVALID_INPUT_FORMAT), 0,
       NS_E_INVALID_INPUT_FORMAT},
      {"empty file", empty, NS_E_INVALID_INPUT_FORMAT, 0, false, false, EditorLine(empty, NS_E_INVALID_INPUT_FORMAT),
       0, NS_E_INVALID_INPUT_FORMAT},
      {"missing file", missing, NS_E_FILE_NOT_FOUND, 0, false, false, EditorLine(missing, NS_E_FILE_NOT_FOUND), 0,
       NS_E_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made afresh for each case and before the editor opens anything, so Made counts this case's
    // readers alone.
    CCountedReaders readers;
    CWMHeaderEditor editor;
    editor.CreateEditor();
    CStdoutCapture capture;
    EXPECT_EQ(editor.Open(Utf8ToUtf16(c.path)), c.open);
    EXPECT_EQ(capture.Text(), c.printed);
    EXPECT_EQ(readers.Made(), c.readers);
    EXPECT_EQ(editor.IsProtected(), c.isProtected);
    WAVEFORMATEX format{};
    EXPECT_EQ(editor.GetStreamInfo(&format), c.format ? S_OK : E_FAIL);
    EXPECT_EQ(editor.GetDuration() > 0, c.hasDuration);
    // The protection check is the editor's alone: no reader, and only the
    // editor's line.
    int isProtected = -1;
    CWMHeaderEditor protection;
    protection.CreateEditor();
    // A second capture can start here because capture.Text() above has already put the real output
    // back.
    CStdoutCapture quiet;
    EXPECT_EQ(protection.OpenForProtection(&isProtected, Utf8ToUtf16(c.path)), c.protection);
    EXPECT_EQ(quiet.Text(), SUCCEEDED(c.protection) ? std::string() : EditorLine(c.path, c.protection));
    // On failure the variable has to keep its -1, so a caller cannot take a refused file for an
    // unprotected one.
    EXPECT_EQ(isProtected, SUCCEEDED(c.protection) ? c.isProtected : -1);
    // The count has not moved since Open, which shows that the protection check made no reader.
    EXPECT_EQ(readers.Made(), c.readers);
  }
  // The protected copy keeps the plain file's duration.
  CWMHeaderEditor plain;
  CWMHeaderEditor locked;
  plain.CreateEditor();
  locked.CreateEditor();
  ASSERT_EQ(plain.Open(Utf8ToUtf16(wma)), S_OK);
  ASSERT_EQ(locked.Open(Utf8ToUtf16(protectedWma)), S_OK);
  // The added encryption object changes the header's size and object count but not the File
  // Properties, so both must give the same duration.
  EXPECT_EQ(locked.GetDuration(), plain.GetDuration());
  // An editor that was never made opens nothing.
  CWMHeaderEditor unmade;
  CStdoutCapture capture;
  // Without CreateEditor the file is good but the open still fails, and the failure is printed as
  // an ordinary editor error.
  EXPECT_EQ(unmade.Open(Utf8ToUtf16(wma)), E_UNEXPECTED);
  EXPECT_EQ(capture.Text(), EditorLine(wma, E_UNEXPECTED));
}

// The format of the reader's output is what ffmpeg's own decode to 16-bit
// PCM gives: the fmt chunk of the WAV file it writes.
TEST(WMHeaderEditorTest, TheAudioFormatIsThePcmFfmpegDecodes) {
  const struct {
    const char* name;
    const char* options;
  } cases[] = {
      {"pcm_22050_2", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 2 -c:a wmav2 -b:a 64k"},
      {"pcm_44100_1", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 1 -c:a wmav2 -b:a 32k"},
      {"pcm_32000_2", "-f lavfi -i sine=frequency=440:sample_rate=32000:duration=1 -ac 2 -c:a wmav2 -b:a 48k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wma = MakeTestMedia(std::string(c.name) + ".wma", c.options);
    ASSERT_FALSE(wma.empty());
    const std::string wav = MakeTestMedia(std::string(c.name) + ".wav", "-i '" + wma + "' -c:a pcm_s16le -bitexact");
    ASSERT_FALSE(wav.empty());
    const std::vector<std::uint8_t> decoded = ReadFileBytes(wav);
    // The chunks after "RIFF" size "WAVE".
    std::size_t fmt = 0;
    // Walks the chunks: 4 bytes of name, 4 of size, then the data. A 16-byte fmt chunk at 12 puts
    // the next one at 12 + 8 + 16 = 36. The condition keeps name and size inside the file.
    for (std::size_t at = 12; at + 8 <= decoded.size(); at += 8 + AsfLittle(decoded, at + 4, 4)) {
      if (std::string(decoded.begin() + static_cast<std::ptrdiff_t>(at),
                      decoded.begin() + static_cast<std::ptrdiff_t>(at) + 4) == "fmt ") {
        // Points at the chunk's data. The first possible value is 20, so 0 can stand for "not
        // found" below.
        fmt = at + 8;
        break;
      }
    }
    ASSERT_NE(fmt, 0u);
    CWMHeaderEditor editor;
    editor.CreateEditor();
    ASSERT_EQ(editor.Open(Utf8ToUtf16(wma)), S_OK);
    WAVEFORMATEX format{};
    ASSERT_EQ(editor.GetStreamInfo(&format), S_OK);
    // Field offsets in the fmt chunk: tag 0, channels 2, rate 4, bytes per second 8, block align
    // 12, bits 14.
    EXPECT_EQ(format.wFormatTag, AsfLittle(decoded, fmt, 2));
    EXPECT_EQ(format.nChannels, AsfLittle(decoded, fmt + 2, 2));
    EXPECT_EQ(format.nSamplesPerSec, AsfLittle(decoded, fmt + 4, 4));
    EXPECT_EQ(format.nAvgBytesPerSec, AsfLittle(decoded, fmt + 8, 4));
    EXPECT_EQ(format.nBlockAlign, AsfLittle(decoded, fmt + 12, 2));
    EXPECT_EQ(format.wBitsPerSample, AsfLittle(decoded, fmt + 14, 2));
    // Checked against a constant because a plain PCM fmt chunk ends after the bits per sample and
    // need not hold this field.
    EXPECT_EQ(format.cbSize, 0);
  }
}

// A reader that answers as it is told: the result of each call, what its
// WMT_OPENED and WMT_CLOSED carry (none: it never answers), and its outputs.
struct FakeReaderScript {
  // A failure here ends the open call itself, with no WMT_OPENED. To fail after the call was
  // accepted, set opened instead.
  HRESULT openCall = S_OK;
  std::optional<HRESULT> opened = S_OK;
  std::vector<GUID> outputs;  // major types
  HRESULT closeCall = S_OK;
  std::optional<HRESULT> closed = S_OK;
  int opens = 0;
  int closes = 0;
};

// Marks an output as not audio, which the editor has to pass over when it looks for a format.
constexpr GUID kFakeVideoType = MakeGuid("{73646976-0000-0010-8000-00AA00389B71}");

// Answers from inside the call: OnStatus runs before Open or Close returns, so the caller must be
// ready for the status by then. The script is shared with the test, which sees the counters
// through it.
class CFakeReader final : public CLocalComObject<CFakeReader, IWMReader> {
 public:
  explicit CFakeReader(FakeReaderScript* script) : m_script(script) {}
  HRESULT Open(const WCHAR*, IWMReaderCallback* callback, void*) override {
    ++m_script->opens;
    if (FAILED(m_script->openCall)) return m_script->openCall;
    // Kept just when the call is accepted, so that Close can answer through it later.
    m_callback = callback;
    if (m_script->opened) callback->OnStatus(WMT_OPENED, *m_script->opened, WMT_TYPE_DWORD, nullptr, nullptr);
    return S_OK;
  }
  HRESULT Close() override {
    // Counted before the result is chosen, so a close that fails still counts as one.
    ++m_script->closes;
    if (FAILED(m_script->closeCall)) return m_script->closeCall;
    if (m_script->closed && m_callback) {
      m_callback->OnStatus(WMT_CLOSED, *m_script->closed, WMT_TYPE_DWORD, nullptr, nullptr);
    }
    // Drops the reference after the last status, so reader and callback do not keep each other
    // alive.
    m_callback.Release();
    return S_OK;
  }
  HRESULT GetOutputCount(DWORD* outputs) override {
    *outputs = static_cast<DWORD>(m_script->outputs.size());
    return S_OK;
  }
  HRESULT GetOutputFormat(DWORD output, GUID* major, WAVEFORMATEX* format) override {
    if (output >= m_script->outputs.size()) return E_INVALIDARG;
    *major = m_script->outputs[output];
    *format = WAVEFORMATEX{};
    format->wFormatTag = WAVE_FORMAT_PCM;
    // Output 0 reports one channel, output 1 two and so on, so the kept format tells which output
    // was picked.
    format->nChannels = static_cast<WORD>(output + 1);  // tells the outputs apart
    format->nSamplesPerSec = 8000;
    return S_OK;
  }
  // Reading a format involves no playback, so the playback calls refuse; a test that reached one
  // would see an error.
  HRESULT Start(QWORD, QWORD, float, void*) override { return E_NOTIMPL; }
  HRESULT Stop() override { return E_NOTIMPL; }
  HRESULT Pause() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }

 private:
  // Not owned. The script has to outlive the reader, which may live as long as the editor that
  // holds it.
  FakeReaderScript* m_script;
  CComPtr<IWMReaderCallback> m_callback;
};

// Each case starts from a working reader and changes one or two answers, then checks the result,
// the printed text, the calls made and whether a format was kept. A failing close still leaves the
// format, since it was read before.
TEST(WMHeaderEditorTest, EachReaderStepThatFailsWritesItsLineOnce) {
  const std::string wma = MakeTestWma();
  ASSERT_FALSE(wma.empty());
  // HRESULT_FROM_WIN32 turns 1460 (0x5B4) into 0x800705B4, which is printed as "hr=0x800705b4".
  const HRESULT timedOut = HRESULT_FROM_WIN32(1460);
  // Builds a script with a single audio output and lets the case alter it, so the table shows just
  // what differs from the working reader.
  const auto script = [](auto change) {
    FakeReaderScript s;
    s.outputs = {WMMEDIATYPE_Audio};
    change(s);
    return s;
  };
  const struct {
    const char* what;
    FakeReaderScript script;
    HRESULT result;
    std::string printed;
    int channels;  // of the format kept; 0: none
    // Zero where the open was refused outright or answered with a failure. An open that was never
    // answered may still be under way, so it is closed once.
    int closes;
  } cases[] = {
      {"all well", script([](FakeReaderScript&) {}), S_OK, "", 1, 1},
      {"the first audio output after a video one", script([](FakeReaderScript& s) {
         // Outputs 1 and 2 are both audio. The expected two channels mean output 1 was taken;
         // output 2 would give three.
         s.outputs = {kFakeVideoType, WMMEDIATYPE_Audio, WMMEDIATYPE_Audio};
       }),
       S_OK, "", 2, 1},
      {"no audio output", script([](FakeReaderScript& s) { s.outputs = {kFakeVideoType}; }), E_UNEXPECTED, "", 0, 1},
      {"the open call fails", script([](FakeReaderScript& s) { s.openCall = E_OUTOFMEMORY; }), E_OUTOFMEMORY,
       ReaderOpenLine(wma, E_OUTOFMEMORY), 0, 0},
      {"the open fails", script([](FakeReaderScript& s) { s.opened = NS_E_FILE_READ; }), NS_E_FILE_READ,
       ReaderOpenLine(wma, NS_E_FILE_READ), 0, 0},
      {"the open is never answered", script([](FakeReaderScript& s) { s.opened.reset(); }), timedOut,
       ReaderOpenLine(wma, timedOut), 0, 1},
      {"the close call fails", script([](FakeReaderScript& s) { s.closeCall = NS_E_INVALID_REQUEST; }),
       NS_E_INVALID_REQUEST, CodeLine("Close failed", NS_E_INVALID_REQUEST), 1, 1},
      {"the close fails", script([](FakeReaderScript& s) { s.closed = E_FAIL; }), E_FAIL,
       CodeLine("Close failed", E_FAIL), 1, 1},
      {"the close is never answered", script([](FakeReaderScript& s) { s.closed.reset(); }), timedOut,
       CodeLine("Close failed", timedOut), 1, 1},
      {"no audio output and the close fails", script([](FakeReaderScript& s) {
         // Two failures at once: the missing audio output decides the result, while the close
         // failure still gets its line.
         s.outputs.clear();
         s.closed = E_FAIL;
       }),
       E_UNEXPECTED, CodeLine("Close failed", E_FAIL), 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, since the fake writes its counters and the table is const. It is declared before the
    // factory and the editor, so it is destroyed after both.
    FakeReaderScript state = c.script;
    CScopedMediaClass fake(CLSID_WMReaderStandIn, [&state](REFIID riid, void** out) {
      auto* reader = new CFakeReader(&state);  // owned by its reference count from here on
      // Holds the object through QueryInterface. The Release below then leaves just the reference
      // handed out, or destroys the reader if the interface was refused.
      reader->AddRef();
      const HRESULT hr = reader->QueryInterface(riid, out);
      reader->Release();
      return hr;
    });
    CWMHeaderEditor editor;
    editor.CreateEditor();
    // Has to be set before Open. It limits how long the cases without an answer wait before they
    // end as a timeout.
    editor.SetWaitBound(200);
    CStdoutCapture capture;
    EXPECT_EQ(editor.Open(Utf8ToUtf16(wma)), c.result);
    EXPECT_EQ(capture.Text(), c.printed);
    EXPECT_EQ(state.opens, 1);
    EXPECT_EQ(state.closes, c.closes);
    // The editor's values stand whatever the reader did.
    EXPECT_GT(editor.GetDuration(), 0u);
    WAVEFORMATEX format{};
    EXPECT_EQ(editor.GetStreamInfo(&format), c.channels ? S_OK : E_FAIL);
    // The struct was zeroed, so 0 channels also shows that a refused GetStreamInfo left it
    // untouched.
    EXPECT_EQ(format.nChannels, c.channels);
  }
  // A reader that cannot be made.
  CScopedMediaClass missing(CLSID_WMReaderStandIn, FailingMediaClass(REGDB_E_CLASSNOTREG));
  CWMHeaderEditor editor;
  editor.CreateEditor();
  CStdoutCapture capture;
  EXPECT_EQ(editor.Open(Utf8ToUtf16(wma)), REGDB_E_CLASSNOTREG);
  // Nothing was opened, so neither the open line nor the close line may appear beside this one.
  EXPECT_EQ(capture.Text(), CodeLine("Could not create Reader", REGDB_E_CLASSNOTREG));
  EXPECT_EQ(editor.GetStreamInfo(nullptr), E_FAIL);
}

// Cuts inside and between objects while the header keeps declaring its full size, so the missing
// bytes have to be noticed wherever they begin.
TEST(WMHeaderEditorTest, HeadersCutAtEveryObjectBoundaryFailCleanly) {
  for (const std::string& source : {MakeTestWma(), MakeTestSilentWmv(), MakeTestProtectedWma()}) {
    ASSERT_FALSE(source.empty());
    const std::vector<std::uint8_t> file = ReadFileBytes(source);
    const std::size_t headerSize = AsfTestHeaderSize(file);
    // An empty file, the GUID alone, one byte short of the 30-byte fixed part, and the fixed part
    // without objects.
    std::vector<std::size_t> cuts = {0, 16, 29, 30};
    for (const AsfTestObject& object : AsfTestObjects(file)) {
      // Three cuts for each object: inside its GUID, right after its 24-byte GUID and size, and
      // one byte before its end.
      cuts.push_back(object.offset + 1);
      cuts.push_back(object.offset + 24);
      cuts.push_back(object.offset + object.size - 1);
      // The end of the last object is left out where it is the header's end, because that cut
      // would leave a whole header, which is accepted below.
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
      // Claims the size of the uncut file, so the refusal has to rest on the bytes given and not
      // on the claim.
      EXPECT_EQ(header.Parse(part.data(), part.size(), file.size()), NS_E_INVALID_INPUT_FORMAT);
    }
    // The header alone is a whole header.
    const std::vector<std::uint8_t> header(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headerSize));
    CAsfHeader parsed;
    EXPECT_EQ(parsed.Parse(header.data(), header.size(), header.size()), S_OK);
    // The other way round: the bytes are whole but the claimed file is one byte smaller than the
    // header. The same object has just parsed them with success, so an earlier result must not
    // carry over.
    EXPECT_EQ(parsed.Parse(header.data(), header.size(), header.size() - 1), NS_E_INVALID_INPUT_FORMAT);
  }
}

TEST(WMHeaderEditorTest, OversizedLengthsFailCleanly) {
  const std::string source = MakeTestWma();
  ASSERT_FALSE(source.empty());
  const std::vector<std::uint8_t> file = ReadFileBytes(source);
  const std::size_t headerSize = AsfTestHeaderSize(file);
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> damaged;
  // Damages a fresh copy, so each entry has a single fault. The value is stored low byte first in
  // the given width; at() stops a wrong offset.
  auto with = [&](const std::string& what, std::size_t at, std::uint64_t value, int bytes) {
    std::vector<std::uint8_t> copy = file;
    for (int i = 0; i < bytes; ++i) copy.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    damaged.emplace_back(what, std::move(copy));
  };
  with("header larger than the file", 16, file.size() + 1, 8);
  // The top bit alone: read as a signed number this size would be negative and could slip under an
  // upper limit.
  with("header size of 2^63", 16, 1ull << 63, 8);
  // The fixed fields take 30 bytes, so 29 is the largest size that is too small.
  with("header smaller than its fields", 16, 29, 8);
  with("more objects than the header holds", 24, 1000, 4);
  for (const AsfTestObject& object : AsfTestObjects(file)) {
    const std::string at = " object at " + std::to_string(object.offset);
    // One byte too many: with a header of 500 and an object at 400 the size becomes 101 and the
    // object ends at 501.
    with("past the header:" + at, object.offset + 16, headerSize - object.offset + 1, 8);
    // Offset plus size wraps around: 30 + (2^64 - 1) is 29 in 64 bits, which a check done by plain
    // addition would accept.
    with("2^64 - 1:" + at, object.offset + 16, ~0ull, 8);
    // One less than the 24 bytes of GUID and size. Taken as it stands, it would leave a negative
    // length for the body.
    with("smaller than its own fields:" + at, object.offset + 16, 23, 8);
    // Lengths inside the objects read here.
    const std::size_t body = object.offset + 24;
    if (file[object.offset] == 0x91 && file[object.offset + 1] == 0x07) {  // Stream Properties
      // The whole object's size is more than what is left behind its header and fixed fields, so
      // the data must run past the end.
      with("type-specific data past the object:" + at, body + 40, object.size, 4);
      with("error correction data past the object:" + at, body + 44, object.size, 4);
    }
    if (file[object.offset] == 0x33 && file[object.offset + 1] == 0x26) {  // Content Description
      with("title past the object:" + at, body, object.size, 2);
      // The rating's length is the last of five 16-bit lengths at the start of the body, so the
      // earlier strings have to be added up before this one is seen to run over.
      with("rating past the object:" + at, body + 8, 0xFFFF, 2);
    }
    if (file[object.offset] == 0xA1 && file[object.offset + 1] == 0xDC) {  // File Properties
      // File Properties has 80 bytes of fields after its 24-byte start; 103 in all is one short.
      with("File Properties too short:" + at, object.offset + 16, 24 + 79, 8);
    }
  }
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    const std::string path = WriteTempFile("asf_damaged.wma", bytes).string();
    CWMHeaderEditor editor;
    editor.CreateEditor();
    CStdoutCapture capture;
    // Whatever the damage, the editor has to refuse the file before any reader is involved, so the
    // editor's line is the sole output.
    const HRESULT hr = editor.Open(Utf8ToUtf16(path));
    EXPECT_EQ(hr, NS_E_INVALID_INPUT_FORMAT);
    EXPECT_EQ(capture.Text(), EditorLine(path, NS_E_INVALID_INPUT_FORMAT));
    EXPECT_EQ(editor.GetStreamInfo(nullptr), E_FAIL);
  }
}

}  // namespace
