// The AVI finish: files made by ffmpeg (the recorder's own AVI writer is
// the same muxer) are rewritten behind the template and checked byte by
// byte and by decoding every frame; bad inputs keep the recorder's file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storyboard/render/avi_finish.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

// Collects standard output only; a caller that wants error messages has to add 2>&1 to its
// command.
std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// The lowest byte comes first: 10 20 00 00 in hex reads as 0x2010, or 8208. The casts come before
// the shifts so that a top byte of 0x80 or more does not run into the sign of an int. The caller
// keeps at + 4 within the data.
std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The length is given because a chunk id has no terminating zero.
std::string IdAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

std::filesystem::path WriteHeaderBin(const std::filesystem::path& folder) {
  const auto path = folder / "header.bin";
  const auto bytes = MakeAviHeaderTemplate();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// 25 frames of a test pattern with a tone, made by ffmpeg.
std::filesystem::path MakeAvi(const std::filesystem::path& folder, const std::string& name, const std::string& video) {
  const auto path = folder / name;
  // `video` has to carry "-f avi", since the tests name their files .mpg and ffmpeg would
  // otherwise choose the container by that extension.
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                              "sine=frequency=1000:sample_rate=44100:duration=1 " + video +
                              " -c:a mp2 -b:a 64k -ac 2 '" + path.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return path;
}

// The offsets follow from the chunk sizes: the RIFF and first list headers take 12 bytes each,
// which puts avih at 24; its 8 + 56 bytes and the next list header of 12 put the first strh at
// 100, and another 8 + 56 put strf at 164. The movi list begins at 8192 whatever the headers need.
TEST(AviFinishTest, TemplateHasTheFixedLayout) {
  const auto t = MakeAviHeaderTemplate();
  ASSERT_EQ(t.size(), 8208u);
  EXPECT_EQ(IdAt(t, 0), "RIFF");
  EXPECT_EQ(IdAt(t, 8), "AVI ");
  EXPECT_EQ(IdAt(t, 24), "avih");
  EXPECT_EQ(IdAt(t, 100), "strh");
  EXPECT_EQ(IdAt(t, 164), "strf");
  EXPECT_EQ(IdAt(t, 238), "strh");
  EXPECT_EQ(IdAt(t, 302), "strf");
  EXPECT_EQ(IdAt(t, 8192), "LIST");
  EXPECT_EQ(IdAt(t, 8200), "movi");
}

TEST(AviFinishTest, Mpeg4FileIsRewrittenBehindTheTemplate) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
  const auto folder = MakeTempDir("avi");
  const auto header = WriteHeaderBin(folder);
  const auto file = MakeAvi(folder, "movie.mpg", "-c:v mpeg4 -vtag XVID -f avi");
  const auto before = ReadFileBytes(file);
  ASSERT_EQ(FinishAviFile(file.string(), header.string()), 1);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".avi"));
  const auto after = ReadFileBytes(file);
  ASSERT_GT(after.size(), 8208u);
  EXPECT_EQ(IdAt(after, 0), "RIFF");
  // A RIFF size leaves out its own id and size field, hence the 8.
  EXPECT_EQ(Le32At(after, 4), after.size() - 8);
  EXPECT_EQ(IdAt(after, 8), "AVI ");
  EXPECT_EQ(IdAt(after, 8192), "LIST");
  EXPECT_EQ(IdAt(after, 8200), "movi");
  // 172 is the data of the first strf (164 + 8), and 16 bytes into a bitmap header stands the
  // codec's fourcc. In the same way 246 and 108 are the data of the two strh chunks, which start
  // with the stream type.
  EXPECT_EQ(IdAt(after, 172 + 16), "XVID");
  EXPECT_EQ(IdAt(after, 246), "auds");
  EXPECT_EQ(IdAt(after, 108), "vids");
  // The movi list runs to the index.
  const std::uint32_t moviSize = Le32At(after, 8196);
  // The list size counts from the "movi" fourcc at 8200, so a size of 50000 would put the index at
  // 58200.
  const std::size_t idxAt = 8200 + moviSize;
  ASSERT_LT(idxAt + 8, after.size());
  EXPECT_EQ(IdAt(after, idxAt), "idx1");
  const std::uint32_t idxSize = Le32At(after, idxAt + 4);
  // The index has to be the last thing in the file, with nothing behind it.
  EXPECT_EQ(idxAt + 8 + idxSize, after.size());
  // Each entry names the chunk at its offset from the "movi" fourcc.
  int videoChunks = 0;
  // An entry is 16 bytes: id, flags, offset and size, 4 each. An offset of 4 means the chunk right
  // behind the fourcc, at 8204.
  for (std::size_t e = idxAt + 8; e + 16 <= after.size(); e += 16) {
    const std::size_t chunk = 8200 + Le32At(after, e + 8);
    EXPECT_EQ(IdAt(after, chunk), IdAt(after, e));
    EXPECT_EQ(Le32At(after, chunk + 4), Le32At(after, e + 12));
    if (IdAt(after, e) == "00dc") ++videoChunks;
  }
  // One second at 25 frames a second; sound chunks are in the index too but are not counted.
  EXPECT_EQ(videoChunks, 25);
  EXPECT_EQ(std::memcmp(&after[32], &before[32], 8), 0);  // main header from the recorder's file
  // Every frame decodes.
  const std::string errors = RunCapture("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
  // At this log level ffmpeg writes errors only, so empty text means that decoding reported none.
  EXPECT_EQ(errors, "");
  const std::string count = RunCapture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                       "stream=nb_read_frames,codec_name -of csv=p=0 '" + file.string() + "'");
  EXPECT_EQ(count, "mpeg4,25\n");
  EXPECT_NE(RunCapture("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + file.string() + "'")
                .find("Brannock"),
            std::string::npos);
}

// Renames the video chunks of a good file to the id of uncompressed frames and expects the finish
// to turn them back into "00dc", with the frames still decodable.
TEST(AviFinishTest, UncompressedChunksBecomeCompressedIds) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const auto folder = MakeTempDir("raw");
  const auto header = WriteHeaderBin(folder);
  const auto file = MakeAvi(folder, "raw.mpg", "-c:v mpeg4 -f avi");
  // Chunks and index entries named as uncompressed frames.
  auto bytes = ReadFileBytes(file);
  // Going through the whole file changes the chunk headers and the index entries alike, so the two
  // still agree with each other.
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], "00dc", 4) == 0) bytes[i + 3] = 'b';
  }
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(FinishAviFile(file.string(), header.string()), 1);
  const auto after = ReadFileBytes(file);
  const char* db = "00db";
  // The search starts right behind the "movi" fourcc (8200 + 4) and so covers both the chunks and
  // the index.
  EXPECT_EQ(std::search(after.begin() + 8204, after.end(), db, db + 4), after.end());
  const std::string count = RunCapture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                       "stream=nb_read_frames -of csv=p=0 '" + file.string() + "'");
  EXPECT_EQ(count, "25\n");
}

// Covers a header file that is missing, one of only 4 bytes, and a good one with a movie file that
// is RIFF but not AVI; the finish has to answer 0 and leave the file's bytes alone.
TEST(AviFinishTest, BadInputsKeepTheRecorderFile) {
  const auto folder = MakeTempDir("bad");
  const auto header = WriteHeaderBin(folder);
  const auto shortHeader = folder / "short.bin";
  {
    FILE* f = std::fopen(shortHeader.c_str(), "wb");
    std::fwrite("RIFF", 1, 4, f);
    std::fclose(f);
  }
  // The length 16 is given because the text holds zero bytes, at which a plain C string would end.
  const auto notAvi = corvala::testing::WriteTempFile("not.mpg", std::string("RIFF\x10\0\0\0WAVEfmt ", 16));
  const std::vector<std::uint8_t> original = ReadFileBytes(notAvi);
  struct Case {
    std::string header;
    std::filesystem::path file;
  };
  const Case cases[] = {{(folder / "missing.bin").string(), notAvi}, {shortHeader.string(), notAvi},
                        {header.string(), notAvi}};
  // The cases share one file, so a change made by one of them would also show in those after it.
  for (const Case& c : cases) {
    EXPECT_EQ(FinishAviFile(c.file.string(), c.header), 0);
    EXPECT_EQ(ReadFileBytes(c.file), original);
    EXPECT_FALSE(std::filesystem::exists(c.file.string() + ".avi"));
  }
  EXPECT_EQ(FinishAviFile((folder / "absent.mpg").string(), header.string()), 0);
}

// ---- OpenDML files ----------------------------------------------------------------------------

void PutLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  // The reverse of Le32At: 8208 is stored as 10 20 00 00 in hex. It overwrites, so the four bytes
  // have to exist already.
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes only the id and the declared size; the body is the caller's to append. This lets a list
// start with size 0 and be patched once its end is known, or declare bytes that are left as a
// hole.
void AppendChunk(std::vector<std::uint8_t>& b, const char* id, std::uint32_t size) {
  b.insert(b.end(), id, id + 4);
  b.resize(b.size() + 4);
  PutLe32(b, b.size() - 4, size);
}

void AppendId(std::vector<std::uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

// The headers of a one-stream AVI up to its "movi" fourcc, the movi list
// declared `moviSize` bytes long; with `superIndex` the stream list holds
// an "indx" chunk as OpenDML writers put there.
std::vector<std::uint8_t> OdmlAviHead(std::uint32_t moviSize, bool superIndex) {
  std::vector<std::uint8_t> b;
  // The RIFF size stays 0 here, because only the caller knows how long the file becomes; it
  // patches offset 4.
  AppendChunk(b, "RIFF", 0);
  AppendId(b, "AVI ");
  const std::size_t hdrl = b.size();
  AppendChunk(b, "LIST", 0);
  AppendId(b, "hdrl");
  AppendChunk(b, "avih", 56);
  b.resize(b.size() + 56);
  const std::size_t strl = b.size();
  AppendChunk(b, "LIST", 0);
  AppendId(b, "strl");
  AppendChunk(b, "strh", 56);
  AppendId(b, "vids");
  AppendId(b, "FMP4");
  // With the two ids before it this makes up the declared 56 bytes (4 + 4 + 48).
  b.resize(b.size() + 48);
  AppendChunk(b, "strf", 40);
  b.resize(b.size() + 40);
  // A bitmap header starts with its own size, 40.
  PutLe32(b, b.size() - 40, 40);
  if (superIndex) {
    AppendChunk(b, "indx", 24);
    b.resize(b.size() + 24);
  }
  // Both sizes are patched before the movi list is appended, while the end of the data is still
  // the end of both lists. Without "indx" strl gets 4 + 64 + 48 = 116 and hdrl 4 + 64 + 124 = 192,
  // which makes the whole head 224 bytes.
  PutLe32(b, strl + 4, static_cast<std::uint32_t>(b.size() - strl - 8));
  PutLe32(b, hdrl + 4, static_cast<std::uint32_t>(b.size() - hdrl - 8));
  AppendChunk(b, "LIST", moviSize);
  AppendId(b, "movi");
  return b;
}

// Reads just the wanted bytes, so the test need not load a file of over 1 GiB. A failed or short
// read gives an empty vector, which cannot equal the expected bytes.
std::vector<std::uint8_t> ReadRange(const std::filesystem::path& path, std::uint64_t at, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  const bool ok = fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(bytes.data(), 1, count, f) == count;
  std::fclose(f);
  return ok ? bytes : std::vector<std::uint8_t>{};
}

// A recorder file of two RIFFs ("AVI " over 1 GiB, then "AVIX"), written
// sparsely, and a one-RIFF file whose stream has a super index: both are
// finished as they are, without a rewrite or a moved copy.
TEST(AviFinishTest, OpenDmlFilesStayAsWritten) {
  const auto folder = MakeTempDir("odml");
  const auto header = WriteHeaderBin(folder);

  // Two RIFFs: the first's movi list holds a 1 GiB hole.
  const auto big = folder / "big.avi";
  const std::uint32_t hole = 1u << 30;
  // The list size is the "movi" fourcc plus the hole. With a head of 224 bytes the first RIFF ends
  // at 1073742048.
  std::vector<std::uint8_t> head = OdmlAviHead(4 + hole, false);
  const std::uint64_t riffEnd = head.size() + hole;  // the movi list's end
  PutLe32(head, 4, static_cast<std::uint32_t>(riffEnd - 8));
  std::vector<std::uint8_t> tail;
  // 24 is "AVIX" (4), a list header (8) and the list's 12 bytes, which are "movi" and the 8-byte
  // header of an empty chunk.
  AppendChunk(tail, "RIFF", 24);
  AppendId(tail, "AVIX");
  AppendChunk(tail, "LIST", 12);
  AppendId(tail, "movi");
  AppendChunk(tail, "00dc", 0);
  {
    FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), f), head.size());
    // Seeking past the end and writing there leaves the hole to the file system, which reads it
    // back as zeros.
    ASSERT_EQ(fseeko(f, static_cast<off_t>(riffEnd), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), f), tail.size());
    std::fclose(f);
  }
  const std::uint64_t bigSize = riffEnd + tail.size();
  ASSERT_EQ(std::filesystem::file_size(big), bigSize);
  // The answer is 1 although nothing is rewritten: the file counts as finished, unlike the bad
  // inputs above that give 0.
  EXPECT_EQ(FinishAviFile(big.string(), header.string()), 1);
  EXPECT_EQ(std::filesystem::file_size(big), bigSize);
  EXPECT_EQ(ReadRange(big, 0, head.size()), head);
  EXPECT_EQ(ReadRange(big, riffEnd, tail.size()), tail);
  EXPECT_FALSE(std::filesystem::exists(big.string() + ".avi"));
  std::filesystem::remove(big);

  // One RIFF with a super index, a chunk and an idx1 index.
  const auto indexed = folder / "indexed.avi";
  // 16 bytes: the "movi" fourcc, one chunk header and its 4 bytes of data.
  std::vector<std::uint8_t> bytes = OdmlAviHead(4 + 8 + 4, true);
  AppendChunk(bytes, "00dc", 4);
  AppendId(bytes, "abcd");
  AppendChunk(bytes, "idx1", 16);
  AppendId(bytes, "00dc");
  // Adds flags, offset and size. The flags stay 0, the offset 4 points right behind "movi", and
  // the size is that of "abcd".
  bytes.resize(bytes.size() + 12);
  PutLe32(bytes, bytes.size() - 8, 4);
  PutLe32(bytes, bytes.size() - 4, 4);
  PutLe32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
  {
    FILE* f = std::fopen(indexed.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  EXPECT_EQ(FinishAviFile(indexed.string(), header.string()), 1);
  // The file has a single RIFF and a usable idx1, so the super index is what has to keep it from
  // being rewritten.
  EXPECT_EQ(ReadFileBytes(indexed), bytes);
  EXPECT_FALSE(std::filesystem::exists(indexed.string() + ".avi"));
}

}  // namespace
