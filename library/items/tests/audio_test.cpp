// The frame grabber and the audio item on files made with ffmpeg (cover art
// included), and the tag readers on tags built byte by byte.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "library/items/audio_item.h"
#include "library/items/frame_grabber.h"
#include "imaging/model/base_image.h"
#include "components/media/tests/media_test_files.h"
#include "testing/test_support.h"

using corvala::testing::MakeTone;
using corvala::testing::WriteTempFile;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stream-buffer iterators copy raw bytes, so blanks and line ends inside the media data are kept.
// A file that can't be opened gives an empty vector, not an error.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The string is built from a pair of iterators, so zero bytes inside the data don't end it. The
// tag and damaged-file tests depend on that.
std::string AsString(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// A plain MP3 without tags.
const Bytes& PlainMp3() {
  // The encoder runs on the first call, and later calls share the same bytes. The reference stays
  // valid for the rest of the program, which lets Mp3With take begin() and end() from two separate
  // calls.
  static const Bytes bytes =
      ReadBytes(MakeTone("plain.mp3", 1.0, "-c:a libmp3lame -b:a 32k -id3v2_version 0 -write_xing 0"));
  return bytes;
}

// Appends v with the highest byte first. In synchsafe form a byte carries 7 bits and its top bit
// stays 0. For 161 (0xA1) the plain form is 00 00 00 A1, and the synchsafe form is 00 00 01 21,
// since 161 = 1 * 128 + 33.
void Put32(Bytes& out, std::uint32_t v, bool synchsafe) {
  if (synchsafe)
    for (int shift : {21, 14, 7, 0}) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
  else
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Builds one text frame: a four-character id, the size, two zero flag bytes, the encoding byte,
// the text and then pad zero bytes. The id must have at least four characters, because four are
// copied without a check.
Bytes Frame(const char* id, const std::string& text, int version, int encoding = 0, std::size_t pad = 0) {
  Bytes out(id, id + 4);
  // The size counts the encoding byte, the text and the padding but not the ten header bytes.
  // Version 4 stores it synchsafe and version 3 as a plain number, so a reader that mixes them up
  // goes wrong from 128 bytes on.
  Put32(out, static_cast<std::uint32_t>(1 + text.size() + pad), version == 4);
  out.push_back(0);
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(encoding));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), pad, 0);
  return out;
}

// Joins the frames, adds zero padding and puts the ten-byte tag header in front.
Bytes Id3v2(int version, const std::vector<Bytes>& frames, std::size_t padding = 16) {
  Bytes body;
  for (const Bytes& f : frames) body.insert(body.end(), f.begin(), f.end());
  body.insert(body.end(), padding, 0);
  Bytes out = {'I', 'D', '3', static_cast<std::uint8_t>(version), 0, 0};
  // The tag size is synchsafe in both versions, unlike the frame size, and leaves out the ten
  // header bytes. One frame of 12 bytes with 16 bytes of padding gives 28.
  Put32(out, static_cast<std::uint32_t>(body.size()), true);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Fills the fixed 128-byte layout: title at 3, artist at 33, album at 63, year at 93, comment at
// 97 and genre at 127. Fields not filled stay zero. comment30 must not exceed 30 bytes, or it
// would run into the genre byte and then past the tag.
Bytes Id3v1(const std::string& title, const Bytes& comment30, int genre) {
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAG", 3);
  std::memcpy(tag.data() + 3, title.data(), std::min<std::size_t>(30, title.size()));
  // The three trailing blanks are deliberate input: the fallback test expects "Artist One" without
  // them.
  std::memcpy(tag.data() + 33, "Artist One   ", 13);
  std::memcpy(tag.data() + 63, "Album", 5);
  std::memcpy(tag.data() + 93, "1999", 4);
  std::copy(comment30.begin(), comment30.end(), tag.begin() + 97);
  tag[127] = static_cast<std::uint8_t>(genre);
  return tag;
}

// Puts front before the sound and back after it, and returns the path of the new file. An ID3v1
// tag belongs in back, since it has to be the last 128 bytes of the file.
std::string Mp3With(const std::string& name, const Bytes& front, const Bytes& back) {
  Bytes file = front;
  file.insert(file.end(), PlainMp3().begin(), PlainMp3().end());
  file.insert(file.end(), back.begin(), back.end());
  return WriteTempFile(name, AsString(file)).string();
}

// A missing caption and an empty one both come out as "", so a test that expects "" accepts
// either.
std::string Caption(const CMediaFileInfo& info) { return info.m_caption.value_or(""); }
std::string Description(const CMediaFileInfo& info) { return info.m_description.value_or(""); }

}  // namespace

TEST(FrameGrabber, DeliversPcmOfWavAndMp3UntilTheEnd) {
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {{"grab.wav", "-c:a pcm_s16le"}, {"grab.MP3", "-c:a libmp3lame -b:a 64k"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second name ends in capital ".MP3", so this also covers an extension that isn't in lower
    // case.
    const std::string path = MakeTone(c.name, 1.5, c.options);
    ASSERT_FALSE(path.empty());
    CFrameGrabber grabber(path);
    ASSERT_EQ(grabber.GetState(), 1);
    ASSERT_EQ(grabber.Prepare(4096), S_OK);
    // Durations are in milliseconds. The margin of 60 leaves room for MP3, which is coded in whole
    // frames and can come out a little longer than the tone.
    EXPECT_NEAR(grabber.GetDuration(), 1500, 60);
    WAVEFORMATEX format;
    ASSERT_EQ(grabber.GetInfo(&format), S_OK);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(grabber.GetInfo(nullptr), E_FAIL);
    std::vector<std::uint8_t> block(4096);
    std::int64_t total = 0;
    int bytes = 0;
    int calls = 0;
    // The grabber is asked first and the call counted after, so the limit of 10000 ends the loop
    // even if the end of the sound is never reported.
    while (grabber.GetFrame(block.data(), &bytes) == S_OK && ++calls < 10000) {
      ASSERT_GT(bytes, 0);
      ASSERT_LE(bytes, 4096);
      total += bytes;
    }
    // One sample takes 4 bytes (2 channels of 16 bits), so 1.5 s are 264600 bytes. The allowed
    // difference is 8820 bytes, or 50 ms.
    EXPECT_NEAR(static_cast<double>(total), 1.5 * 44100 * 4, 0.05 * 44100 * 4);
    EXPECT_EQ(grabber.GetFrame(block.data(), &bytes), E_FAIL);
    // Two reads in a row must agree: asking for the position doesn't move it.
    EXPECT_EQ(grabber.GetPosition(), grabber.GetPosition());

    // Seeking must also work after the end was reached. From 1000 ms about half a second is left,
    // or 88200 bytes. The call counter runs on from the first loop, which is why the next limit is
    // higher.
    ASSERT_EQ(grabber.Seek(1000), S_OK);
    total = 0;
    while (grabber.GetFrame(block.data(), &bytes) == S_OK && ++calls < 20000) total += bytes;
    EXPECT_NEAR(static_cast<double>(total), 0.5 * 44100 * 4, 0.05 * 44100 * 4);
    grabber.Close();
    // A second Close must do no harm, and a closed grabber answers GetFrame with E_FAIL instead of
    // touching the block.
    grabber.Close();
    EXPECT_EQ(grabber.GetFrame(block.data(), &bytes), E_FAIL);
  }
}

TEST(FrameGrabber, BadFilesFailToOpenAndNeverHang) {
  const std::string mp3 = MakeTone("cut.mp3", 2.0, "-c:a libmp3lame -b:a 64k");
  Bytes cut = ReadBytes(mp3);
  cut.resize(cut.size() / 2);
  // Because cut was already halved, the damage falls in the last quarter of the original file. The
  // beginning stays intact, so opening still succeeds and the broken data is met while decoding.
  for (std::size_t i = cut.size() / 2; i < cut.size(); i += 7) cut[i] ^= 0x5A;  // damage the second half
  struct Case {
    const char* name;
    std::string path;
    // The expected result of opening. The long path is 1 + 256 + 4 = 261 characters and is refused
    // with the same code as a missing file.
    HRESULT open;
  } cases[] = {
      {"empty", WriteTempFile("empty.wav", std::string()).string(), E_INVALIDARG},
      {"261 characters", "/" + std::string(256, 'a') + ".wav", E_INVALIDARG},
      {"missing", "/nonexistent/a.wav", E_INVALIDARG},
      {"junk", WriteTempFile("junk.mp3", std::string(3000, '\x11')).string(), E_INVALIDARG},
      {"cut and damaged", WriteTempFile("damaged.mp3", AsString(cut)).string(), S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameGrabber grabber(c.path);
    EXPECT_EQ(grabber.GetOpenResult(), c.open);
    std::vector<std::uint8_t> block(2048);
    int bytes = 0;
    // After a failed open the object still exists but refuses work: its state is -1 and the calls
    // below return E_FAIL. The rest of the loop body needs an open file, hence the continue.
    if (c.open != S_OK) {
      EXPECT_EQ(grabber.GetState(), -1);
      EXPECT_EQ(grabber.Prepare(2048), E_FAIL);
      EXPECT_EQ(grabber.GetFrame(block.data(), &bytes), E_FAIL);
      EXPECT_EQ(grabber.SetRunState(0), E_FAIL);
      continue;
    }
    ASSERT_EQ(grabber.Prepare(2048), S_OK);
    // How much sound survives the damage isn't fixed, so the test asks just that decoding comes to
    // an end within 100000 blocks and leaves a position that isn't negative.
    int calls = 0;
    while (grabber.GetFrame(block.data(), &bytes) == S_OK) ASSERT_LT(++calls, 100000);
    EXPECT_EQ(grabber.GetPosition() >= 0, true);
  }
  // The file itself is good here, so the failure comes from the block size of 0 alone.
  CFrameGrabber ok(MakeTone("size0.wav", 0.5, "-c:a pcm_s16le"));
  EXPECT_EQ(ok.Prepare(0), E_FAIL);
}

TEST(AudioItem, TypeCodesAndFormatsByExtension) {
  struct Case {
    const char* path;
    int type;
    int format;
  } cases[] = {{"a.wav", 512, 6}, {"a.MP3", 513, 4}, {"a.Wma", 514, 5}, {"a.ogg", 0xFFFF, 0}};
  // The test creates none of these files, so the codes must come from the extension, whatever its
  // case. An extension the item doesn't know gives type 0xFFFF and format 0.
  for (const Case& c : cases) {
    CAudioItem item(c.path);
    EXPECT_EQ(item.GetKind(), kMediaKindAudio);
    EXPECT_EQ(item.GetTypeCode(), c.type) << c.path;
    EXPECT_EQ(item.m_info.m_audioFormat, c.format) << c.path;
  }
  // An item of unknown type can be used without a crash: making a thumbnail gives 0, rendering
  // gives -1 and seeking gives 0.
  CAudioItem other("a.ogg");
  EXPECT_EQ(other.MakeThumbnail(96, 96, 0, 0, 0, 0), 0);
  EXPECT_EQ(other.GetClassCode(), 3);
  EXPECT_EQ(other.RenderNextFrame(0, nullptr), -1);
  EXPECT_EQ(other.Seek(10), 0);
}

TEST(AudioItem, MeasuresDurationsAndRejectsShortFiles) {
  struct Case {
    const char* name;
    double seconds;
    const char* options;
    // The shortest accepted length in seconds, passed as the last argument of MakeThumbnail. The 9
    // s tone fails with 10 and passes with 8; 0 sets no limit.
    int minimum;
    int result;
  } cases[] = {
      {"nine.mp3", 9.0, "-c:a libmp3lame -b:a 32k", 10, 0},
      {"nine_ok.mp3", 9.0, "-c:a libmp3lame -b:a 32k", 8, 1},
      {"two.wav", 2.0, "-c:a pcm_s16le -ar 22050", 0, 1},
      {"three.wma", 3.0, "-c:a wmav2 -b:a 64k", 0, 1},
      {"three_short.wma", 3.0, "-c:a wmav2 -b:a 64k", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeTone(c.name, c.seconds, c.options);
    ASSERT_FALSE(path.empty());
    CAudioItem item(path);
    EXPECT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, c.minimum), c.result);
    // A tone has no cover art, so there is no thumbnail even when the result is 1. Success here
    // means that the file was measured and accepted.
    EXPECT_EQ(item.GetThumbnail(), nullptr);
    if (c.result == 1) {
      // The item keeps milliseconds while the table holds seconds, hence the factor 1000.
      EXPECT_NEAR(item.m_info.m_duration, c.seconds * 1000, 150);
      EXPECT_EQ(item.m_info.m_length, item.m_info.m_duration);
      EXPECT_EQ(item.GetDuration(), item.m_info.m_duration);
      EXPECT_EQ(item.m_info.m_channels, 2);
      EXPECT_GT(item.m_info.m_sampleRate, 0);
      EXPECT_GT(item.m_info.m_bitsPerSample, 0);
    }
  }
}

// The colour (R, G, B) at the middle of a 24- or 32-bit picture.
std::array<int, 3> MiddleColour(CBaseImage& image) {
  // The lock has to live as long as the pointer taken from it below. Without pixels the result is
  // -1 in all channels, which misses each colour used here by more than the tolerance.
  CImageLock lock(image);
  if (lock.Bits() == nullptr) return {-1, -1, -1};
  const int bytes = image.GetBitsPerPixel() / 8;
  // Rows are stepped by the pitch, which may include padding, and not by width times bytes. In a
  // 120 x 80 picture of 24 bits this is row 40, byte 180.
  const BYTE* p = lock.Bits() + (image.GetHeight() / 2) * image.GetPitch() + (image.GetWidth() / 2) * bytes;
  // The bytes lie in memory as blue, green, red, so they are turned round to match the R, G, B
  // order of the tables.
  return {p[2], p[1], p[0]};
}

// The margin of 16 per channel absorbs the loss of JPEG coding and scaling, yet the colours of the
// table remain far enough apart to be told from one another.
void ExpectColour(CBaseImage& image, std::array<int, 3> wanted) {
  const std::array<int, 3> shown = MiddleColour(image);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(shown[i], wanted[i], 16) << "channel " << i;
}

// An MP3 with a picture of the colour (0xRRGGBB) and size attached by
// ffmpeg as its cover art, in the picture format the extension names.
std::string CoverMp3(const std::string& name, const std::string& colour, const std::string& size,
                     const std::string& pictureExtension) {
  const std::string tone = MakeTone(name + "_tone.mp3", 1.0, "-c:a libmp3lame -b:a 64k");
  const std::string picture = corvala::testing::MakeTestMedia(
      name + "_cover" + pictureExtension, "-f lavfi -i color=c=" + colour + ":s=" + size + " -frames:v 1");
  // An empty path reports that one of the sources couldn't be made; the test stops on it before an
  // item is built.
  if (tone.empty() || picture.empty()) return {};
  // Both streams are copied without recoding, so the picture stays a JPEG or PNG inside the tag
  // and both decoders get tested.
  return corvala::testing::MakeTestMedia(name + ".mp3", "-i '" + tone + "' -i '" + picture +
                                                            "' -map 0 -map 1 -c copy -disposition:v attached_pic "
                                                            "-id3v2_version 3");
}

// Music whose file carries cover art (a JPEG and a PNG picture attached by
// ffmpeg) has the picture as thumbnail, fitted into the box and never
// enlarged, and as its picture at the size asked; music without cover art
// has no thumbnail and the music picture.
TEST(AudioItem, CoverArtIsTheThumbnailAndThePictureElseTheMusicPicture) {
  const std::string musicPicture =
      corvala::testing::MakeTestMedia("music_picture.jpg", "-f lavfi -i color=c=0xE0C040:s=96x96 -frames:v 1");
  ASSERT_FALSE(musicPicture.empty());
  // The music picture is a setting outside the items, so the old path is kept here and put back at
  // the end for the tests that follow.
  const std::string shownBefore = GetMusicThumbnailPath();
  SetMusicThumbnailPath(musicPicture.c_str());
  struct Case {
    std::string path;
    std::array<int, 3> colour;
    // The larger side is brought to 96 and the other follows: 120 x 80 times 0.8 gives 96 x 64,
    // and 64 x 100 times 0.96 gives 61.44 x 96, stored as 61 x 96.
    SIZE thumbnail;  // in a 96 x 96 box; 0 x 0 for none
    // Each source is smaller than 320 x 240, so it keeps its own size; the music picture stays 96
    // x 96.
    SIZE picture;    // asked for 320 x 240
  } cases[] = {
      {CoverMp3("blue_cover", "0x1E28DC", "120x80", ".jpg"), {0x1E, 0x28, 0xDC}, {96, 64}, {120, 80}},
      {CoverMp3("green_cover", "0x1EC828", "64x100", ".png"), {0x1E, 0xC8, 0x28}, {61, 96}, {64, 100}},
      {MakeTone("no_cover.mp3", 1.0, "-c:a libmp3lame -b:a 64k"), {0xE0, 0xC0, 0x40}, {0, 0}, {96, 96}},
      {MakeTone("no_cover.wav", 1.0, "-c:a pcm_s16le"), {0xE0, 0xC0, 0x40}, {0, 0}, {96, 96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_FALSE(c.path.empty());
    CAudioItem item(c.path);
    ASSERT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
    if (c.thumbnail.cx == 0) {
      EXPECT_EQ(item.GetThumbnail(), nullptr);
    } else {
      ASSERT_NE(item.GetThumbnail(), nullptr);
      EXPECT_EQ(item.GetThumbnail()->GetWidth(), c.thumbnail.cx);
      EXPECT_EQ(item.GetThumbnail()->GetHeight(), c.thumbnail.cy);
      ExpectColour(*item.GetThumbnail(), c.colour);
    }
    std::unique_ptr<CBaseImage> picture = item.GetImage(320, 240, 32, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), c.picture.cx);
    EXPECT_EQ(picture->GetHeight(), c.picture.cy);
    ExpectColour(*picture, c.colour);
  }
  SetMusicThumbnailPath(shownBefore.c_str());
}

TEST(AudioItem, Id3v2TagsOfVersions3And4) {
  // A frame of more than 127 bytes has a synchsafe size that differs from
  // its plain big-endian size.
  const Bytes v4 = Id3v2(4, {Frame("TIT2", "Title Four", 4, 0, 150), Frame("TPE1", "Band", 4),
                             Frame("TCON", "(17)", 4), Frame("TYER", "2004xx", 4), Frame("TENC", "Enc", 4)});
  // The last frame has encoding 1, which marks UTF-16, although its bytes are plain letters. The
  // reader must go by the encoding byte and skip it.
  const Bytes v3 = Id3v2(3, {Frame("TIT2", "Title Three", 3, 0, 150), Frame("TALB", "Record", 3),
                             Frame("TCON", "(200)", 3), Frame("TPE1", "Wide", 3, 1)});
  CAudioItem four(Mp3With("v4.mp3", v4, {}));
  // A box of 0 x 0 still reads the tags and returns 1.
  ASSERT_EQ(four.MakeThumbnail(0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(Caption(four.m_info), "Title Four");
  EXPECT_EQ(four.GetArtist(), "Band");
  // The number in brackets is looked up in the genre table: "(17)" becomes "Rock". In the version
  // 3 tag "(200)" lies outside the table, and the text is kept as it stands.
  EXPECT_EQ(four.GetGenre(), "Rock");
  // The frame holds "2004xx"; just the first four characters are taken as the year.
  EXPECT_EQ(four.GetYear(), "2004");
  EXPECT_EQ(Description(four.m_info), "Enc");

  CAudioItem three(Mp3With("v3.mp3", v3, {}));
  ASSERT_EQ(three.MakeThumbnail(0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(Caption(three.m_info), "Title Three");
  EXPECT_EQ(three.GetAlbum(), "Record");
  EXPECT_EQ(three.GetGenre(), "(200)");
  EXPECT_EQ(three.GetArtist(), "");  // UTF-16 text is not taken
}

TEST(AudioItem, Id3v22FallsBackToId3v1) {
  // In version 2.2 a frame has a three-letter id and a three-byte size: 6 header bytes plus 4 of
  // content make the tag size of 10. The tag is well formed, but its title "abc" must not show up,
  // and the ID3v1 tag at the end supplies the values.
  const Bytes v22 = {'I', 'D', '3', 2, 0, 0, 0, 0, 0, 10, 'T', 'T', '2', 0, 0, 4, 0, 'a', 'b', 'c'};
  Bytes comment(30, ' ');
  std::memcpy(comment.data(), "A comment that is long enough", 29);
  comment[28] = 0;  // byte 125: ID3v1.1
  comment[29] = 7;  // byte 126: track 7
  CAudioItem item(Mp3With("v22.mp3", v22, Id3v1("Old Title", comment, 17)));
  ASSERT_EQ(item.MakeThumbnail(0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(Caption(item.m_info), "Old Title");
  EXPECT_EQ(item.GetArtist(), "Artist One");
  EXPECT_EQ(item.GetAlbum(), "Album");
  EXPECT_EQ(item.GetYear(), "1999");
  EXPECT_EQ(item.GetGenre(), "Rock");
  EXPECT_EQ(Description(item.m_info), "A comment that is long enoug");  // 28 bytes

  // The byte at 125 is not zero this time, so there is no track number and all 30 bytes belong to
  // the comment.
  Bytes full(30, 'c');
  CAudioItem v10(Mp3With("v10.mp3", {}, Id3v1("T", full, 200)));
  ASSERT_TRUE(v10.ReadId3v1());
  EXPECT_EQ(Description(v10.m_info), std::string(30, 'c'));
  EXPECT_EQ(v10.GetGenre(), "");  // genre 200 is left as it was
}

TEST(AudioItem, DamagedId3v2TagsAreRefused) {
  struct Case {
    const char* name;
    Bytes tag;
  } cases[] = {
      {"frame larger than the tag", [] {
         Bytes t = Id3v2(4, {Frame("TIT2", "x", 4)}, 0);
         // The frame size fills bytes 14 to 17, after the ten header bytes and the four of the id.
         // It was 2 and becomes 127, while the whole tag body has 12 bytes.
         t[17] = 0x7F;  // frame size far beyond the tag
         return t;
       }()},
      {"tag larger than the file", {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}},
      {"extended header past the tag", {'I', 'D', '3', 4, 0, 0x40, 0, 0, 0, 8, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0, 0, 0}},
      {"short header", {'I', 'D', '3', 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file name uses the index of the case, found as the distance of c from the start of the
    // array, so the cases don't share a file.
    CAudioItem item(WriteTempFile(std::string("bad_") + std::to_string(&c - cases) + ".mp3", AsString(c.tag)).string());
    // The reader is called directly, since its own result is wanted. After a refusal no caption
    // may be left behind either.
    EXPECT_FALSE(item.ReadId3v2());
    EXPECT_EQ(Caption(item.m_info), "");
  }
}

TEST(AudioItem, GenreNames) {
  EXPECT_STREQ(GetGenreName(0), "Blues");
  EXPECT_STREQ(GetGenreName(17), "Rock");
  EXPECT_STREQ(GetGenreName(147), "Synthpop");
  // Number 148 is the last one with a name, and from 149 on the result is null. Callers have to
  // check for null before using the text.
  EXPECT_STREQ(GetGenreName(148), "Unknown");
  EXPECT_EQ(GetGenreName(149), nullptr);
}

TEST(AudioItem, WmaTagsFromFfmpeg) {
  const std::string path = MakeTone("tagged.wma", 1.0,
                                    "-c:a wmav2 -b:a 64k -metadata title=Song -metadata author=Singer "
                                    "-metadata comment=Notes -metadata genre=Jazz -metadata album=Disc "
                                    "-metadata date=2001");
  ASSERT_FALSE(path.empty());
  CAudioItem item(path);
  // ffmpeg stores the date as "date", not "WM/Year": the reader reports the
  // scan incomplete but keeps what it found.
  ASSERT_EQ(item.MakeThumbnail(0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(Caption(item.m_info), "Song");
  EXPECT_EQ(item.GetArtist(), "Singer");
  EXPECT_EQ(item.GetGenre(), "Jazz");
  EXPECT_EQ(item.GetAlbum(), "Disc");
}

namespace {

// Writes each character as two bytes, low byte first, and ends with a two-byte zero. It suits
// plain ASCII text; "Pop" becomes 8 bytes.
Bytes Utf16z(const std::string& text) {
  Bytes out;
  for (char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

Bytes ExtendedDescription(const std::vector<std::pair<std::string, std::string>>& entries) {
  Bytes out = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
  // The size is left at zero, and the first case below still succeeds, so the reader finds its
  // entries by their count and lengths and not by this field.
  out.insert(out.end(), 8, 0);  // object size
  out.push_back(static_cast<std::uint8_t>(entries.size()));
  out.push_back(0);
  for (const auto& [name, value] : entries) {
    const Bytes n = Utf16z(name), v = Utf16z(value);
    // Lengths are counted in bytes with the terminator and must fit the one byte written here.
    // Names and values may therefore have at most 126 characters: (126 + 1) * 2 = 254.
    out.push_back(static_cast<std::uint8_t>(n.size()));
    out.push_back(0);
    out.insert(out.end(), n.begin(), n.end());
    out.push_back(0);
    out.push_back(0);  // value type: text
    out.push_back(static_cast<std::uint8_t>(v.size()));
    out.push_back(0);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

}  // namespace

TEST(AudioItem, AsfExtendedDescriptionsWithinTheFirst8176Bytes) {
  // The object is 134 bytes long: 26 of header, then entries of 32, 44 and 32 bytes. Placed at
  // 8100, Genre ends at 8158, Album runs from there to 8202, and Year begins at 8202.
  const Bytes ext = ExtendedDescription({{"WM/Genre", "Pop"}, {"WM/AlbumTitle", "Hits"}, {"WM/Year", "1987"}});
  struct Case {
    std::size_t offset;
    bool result;
    const char* genre;
  } cases[] = {
      {100, true, "Pop"},
      {8100, false, "Pop"},  // the Year descriptor lies past the scanned bytes
      {8176, false, ""},     // the object starts too late
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The file goes on past the latest object, which ends at 8310, so the limit under test is that
    // of the scan and not the end of the file.
    Bytes file(8192 + 200, 0);
    std::copy(ext.begin(), ext.end(), file.begin() + static_cast<std::ptrdiff_t>(c.offset));
    CAudioItem item(WriteTempFile("asf" + std::to_string(c.offset) + ".wma", AsString(file)).string());
    EXPECT_EQ(item.ReadAsfTags(), c.result);
    // Genre is checked even when the result is false: values read before the scan broke off are
    // kept.
    EXPECT_EQ(item.GetGenre(), c.genre);
    if (c.result) {
      EXPECT_EQ(item.GetAlbum(), "Hits");
      EXPECT_EQ(item.GetYear(), "1987");
    }
  }
  CAudioItem shortFile(WriteTempFile("short.wma", std::string(100, 0)).string());
  EXPECT_FALSE(shortFile.ReadAsfTags());
  // A value without its terminator inside the first 8,192 bytes.
  Bytes file(8192, 0);
  // The value starts 50 bytes into the object. The 60 bytes copied below hold just its first 10
  // bytes, or five letters, and then the file ends.
  Bytes open = ExtendedDescription({{"WM/Genre", std::string(100, 'g')}});
  std::copy(open.begin(), open.begin() + 60, file.end() - 60);
  file[8100] = 'x';
  CAudioItem cut(WriteTempFile("cut.wma", AsString(file)).string());
  EXPECT_FALSE(cut.ReadAsfTags());
}
