// Damaged streams: the decoder reports an error, or skips to the next start
// code, and never crashes or reads or writes out of bounds (run under the
// address sanitizer). A table of hand-made faults and a bounded mutation
// loop with a fixed seed over real streams, at every scale and level.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "imaging/core/my_error.h"
#include "mpeg/video/dc_picture_decoder.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/tests/mpeg_video_test_support.h"
#include "testing/test_support.h"

namespace {

using mpegtest::CBitWriter;

// Decodes a whole stream in every way the readers use (planes, DC images,
// display output), bounded in pictures. Returns how it ended: 0 end of data,
// 1 refused (EMyFileFormatError), 2 internal error.
int DecodeEverything(const std::vector<std::uint8_t>& bytes, int shift, int level, bool dcImages) {
  // The decoder is built inside the try block because its constructor already reads the sequence
  // header: a damaged header must count as result 0 or 1 like any later error. An exception of
  // another type leaves the function and fails the test.
  try {
    CMemoryVideoSource source(bytes);
    CMpegVideoDecoder decoder(source, level);
    decoder.SetOutputScale(shift, kOutputRgb32, 0);
    // Sized after SetOutputScale, since outputWidth and outputHeight shrink with shift.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(decoder.outputWidth) * decoder.outputHeight * 4);
    std::vector<std::int16_t> luma(DcLumaEntries(decoder.mbWidth, decoder.mbHeight));
    std::vector<std::int16_t> cb(DcChromaEntries(decoder.mbWidth, decoder.mbHeight));
    std::vector<std::int16_t> cr(cb.size());
    // A sequence end also uses up one of the 64 passes, so the loop is bounded even for a stream
    // that yields no pictures.
    for (int picture = 0; picture < 64; ++picture) {
      if (decoder.NextPicture(0, false) != 1) {
        continue;  // a sequence end: go on to the end of the data
      }
      // A new size read by NextPicture reaches outputWidth only at the next decode, so the buffers
      // change on a pass after that decode.
      if (image.size() != static_cast<std::size_t>(decoder.outputWidth) * decoder.outputHeight * 4) {
        image.assign(static_cast<std::size_t>(decoder.outputWidth) * decoder.outputHeight * 4, 0);
        luma.assign(DcLumaEntries(decoder.mbWidth, decoder.mbHeight), 0);
        cb.assign(DcChromaEntries(decoder.mbWidth, decoder.mbHeight), 0);
        cr.assign(cb.size(), 0);
      }
      // DecodeDcImage refuses P pictures, so only intra pictures take this path and the others
      // still go through the normal decode.
      if (dcImages && decoder.picture_coding_type == 1) {
        decoder.DecodeDcImage(luma.data(), cb.data(), cr.data());
      } else if (picture % 2 == 0) {
        // Even passes use the display path and odd ones the direct path, so a longer stream runs
        // both against the same reference stores.
        decoder.DecodeForDisplay(SOutputTarget{image.data(), decoder.outputWidth * 4}, true);
      } else {
        decoder.DecodeToImage(SOutputTarget{image.data(), decoder.outputWidth * 4});
      }
    }
  } catch (const EMyFileEnd&) {
    return 0;
  } catch (const EMyFileFormatError&) {
    return 1;
  } catch (const EMyInternalError&) {
    return 2;
  }
  // All 64 passes were used without an error, which counts the same as reaching the end of the
  // data.
  return 0;
}

// Wraps the callback's pictures between a sequence header and the sequence end code. That code is
// the last four bytes of the result, which the truncated case relies on.
std::vector<std::uint8_t> PictureStream(const std::function<void(CBitWriter&)>& picture, bool mpeg2,
                                        int width = 32, int height = 32) {
  CBitWriter w;
  mpegtest::WriteSequenceHeader(w, width, height, mpeg2);
  picture(w);
  w.StartCode(0x1B7);
  return w.Bytes();
}

void PictureHeader(CBitWriter& w, int type, bool mpeg2, int structure = 3, int fCode = 1) {
  w.StartCode(0x100);
  w.Put(0, 10);
  w.Put(type, 3);
  w.Put(0xFFFF, 16);
  if (type == 2 || type == 3) {
    w.Put(0, 1);
    w.Put(fCode, 3);
  }
  if (type == 3) {
    w.Put(0, 1);
    w.Put(fCode, 3);
  }
  w.Put(0, 1);
  if (mpeg2) {
    w.StartCode(0x1B5);
    w.Put(8, 4);
    // One value serves both directions and both components, so a bad fCode affects every vector of
    // the picture.
    for (int i = 0; i < 4; ++i) w.Put(fCode, 4);
    w.Put(0, 2);          // intra_dc_precision
    w.Put(structure, 2);  // picture_structure
    w.Put(0, 1);          // top_field_first
    // Must be 0 in a field picture. With 1, frame macroblocks carry no motion type or DCT type
    // bits, and the hand-written codes below count on that.
    w.Put(structure == 3 ? 1 : 0, 1);  // frame_pred_frame_dct
    w.Put(0, 6);
    w.Put(1, 1);          // chroma_420_type
    w.Put(1, 1);          // progressive_frame
    w.Put(0, 1);
  }
}

TEST(MpegVideoCorrupt, TableOfDamagedStreams) {
  struct SCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // row counts from 1, as slice start codes do. The body follows a quantiser code of 8 and a 0 bit
  // that says no extra information follows.
  auto slice = [](CBitWriter& w, int row, const char* body) {
    w.StartCode(0x100 + row);
    w.Put(8, 5);
    w.Put(0, 1);
    w.PutCode(body);
  };
  const SCase cases[] = {
      {"picture_structure 0", PictureStream([&](CBitWriter& w) { PictureHeader(w, 1, true, 0); slice(w, 1, "1 1 100 10"); }, true)},
      {"field picture of an odd macroblock height",
       PictureStream([&](CBitWriter& w) { PictureHeader(w, 1, true, 1); slice(w, 1, "1 1 100 10"); }, true, 32, 16)},
      {"picture type 0", PictureStream([&](CBitWriter& w) { PictureHeader(w, 0, true); slice(w, 1, "1 1"); }, true)},
      {"D picture in MPEG-2", PictureStream([&](CBitWriter& w) { PictureHeader(w, 4, true); slice(w, 1, "1 1"); }, true)},
      {"f_code 0 and 15", PictureStream([&](CBitWriter& w) {
         PictureHeader(w, 1, true);
         // One whole intra macroblock: four luma and two chroma blocks, each a DC size of zero and
         // an end of block. It gives the next pictures something to refer to.
         slice(w, 1, "1 1 100 10 100 10 100 10 100 10 00 10 00 10");
         // The number of residual bits of a vector is f_code - 1, so 0 would give -1 here, and the
         // 15 of the B picture below gives 14.
         PictureHeader(w, 2, true, 3, 0);
         slice(w, 1, "1 1 0000 0011 001 1 0000 0011 001 1 111 11s");
         PictureHeader(w, 3, true, 3, 15);
         slice(w, 1, "1 11 0000 0011 001 1111 0000 0011 001 1111 0000 0011 001 1111 0000 0011 001 1111 111");
       }, true)},
      {"vectors far outside the picture, MPEG-1", PictureStream([&](CBitWriter& w) {
         PictureHeader(w, 1, false);
         slice(w, 1, "1 1 100 10 100 10 100 10 100 10 00 10 00 10");
         PictureHeader(w, 2, false, 3, 7);
         for (int row = 1; row <= 2; ++row) {
           // With f_code 7 the scale is 64. Motion code -16 with residual 63 gives -(15 * 64 + 63
           // + 1) = -1024 half samples, 512 pixels outside a 32-pixel picture. The second
           // macroblock adds -1024 horizontally again, which wraps to 0, while its vertical vector
           // stays at -1024.
           slice(w, row, "1 001 0000 0011 001 111111 0000 0011 001 111111 1 001 0000 0011 001 111111 1");
         }
       }, false)},
      // The caller's image is sized for 32x32: a new size between the two
      // fields must not reach the decode of this frame.
      {"sequence header of a new size between two fields", PictureStream([&](CBitWriter& w) {
         PictureHeader(w, 1, true, 1);
         slice(w, 1, "1 1 100 10");
         mpegtest::WriteSequenceHeader(w, 64, 64, true);
         PictureHeader(w, 1, true, 2);
         slice(w, 1, "1 1 100 10");
         PictureHeader(w, 1, true);
         slice(w, 1, "1 1 100 10");
       }, true)},
      {"slice row beyond the picture", PictureStream([&](CBitWriter& w) { PictureHeader(w, 1, true); slice(w, 0xAF, "1 1 100 10"); }, true)},
      {"increment beyond the picture", PictureStream([&](CBitWriter& w) {
         PictureHeader(w, 1, true);
         // Each of the three escapes adds 33 to the final increment of 1: an address step of 100
         // in a picture of 2x2 macroblocks.
         slice(w, 1, "0000 0001 000 0000 0001 000 0000 0001 000 1 1 100 10");
       }, true)},
      {"coefficient run past 63", PictureStream([&](CBitWriter& w) {
         PictureHeader(w, 1, true);
         // An escape code with run 63 and level 1, twice. After the DC term at 0 the next position
         // is 1, so the first run already lands on 64.
         slice(w, 1, "1 1 100 0000 01 111111 000000000001 0000 01 111111 000000000001");
       }, true)},
      {"truncated in a slice", [] {
         auto bytes = PictureStream([](CBitWriter& w) { PictureHeader(w, 1, true); }, true);
         // Inserted before the sequence end code. The slice has only two bytes of data: the
         // quantiser code 01000, then a 1 where the other cases write 0, so extra information is
         // announced and the start code soon follows.
         bytes.insert(bytes.end() - 4, {0x00, 0x00, 0x01, 0x01, 0x45, 0xFF});
         return bytes;
       }()},
  };
  for (const SCase& c : cases) {
    for (int shift = 0; shift <= 3; ++shift) {
      for (int level = 0; level <= 1; ++level) {
        // Results 0 and 1 are both accepted, as a damaged stream may be refused or decoded in
        // part.
        const int result = DecodeEverything(c.bytes, shift, level, false);
        EXPECT_NE(result, 2) << c.name;
      }
    }
    DecodeEverything(c.bytes, 0, 1, true);
  }
}

TEST(MpegVideoCorrupt, NewSizeBetweenTwoFieldsWaitsForTheNextHeaderSearch) {
  auto slice = [](CBitWriter& w) {
    w.StartCode(0x101);
    w.Put(8, 5);
    w.Put(0, 1);
    w.PutCode("1 1 100 10");
  };
  const auto bytes = PictureStream([&](CBitWriter& w) {
    PictureHeader(w, 1, true, 1);
    slice(w);
    mpegtest::WriteSequenceHeader(w, 64, 64, true);
    PictureHeader(w, 1, true, 2);
    slice(w);
  }, true);
  CMemoryVideoSource source(bytes);
  CMpegVideoDecoder decoder(source, 0);
  decoder.SetOutputScale(0, kOutputRgb32, 0);
  ASSERT_EQ(decoder.NextPicture(0, false), 1);
  ASSERT_EQ(decoder.outputWidth, 32);
  // Exactly 4096 bytes, so a 64x64 picture of 16384 bytes written here would show under the
  // address sanitizer.
  std::vector<std::uint8_t> image(32 * 32 * 4);
  // The first field alone goes into the caller's 32x32 image.
  decoder.DecodeToImage(SOutputTarget{image.data(), 32 * 4});
  EXPECT_EQ(decoder.outputWidth, 32);
  // The header search then reads the new size, and the lone second field;
  // the stores take the new size at the next decode.
  ASSERT_EQ(decoder.NextPicture(0, false), 1);
  // 64 / 16 = 4: the header fields are already new while outputWidth still describes the old
  // stores.
  EXPECT_EQ(decoder.mbWidth, 4);
  EXPECT_EQ(decoder.outputWidth, 32);
  EXPECT_EQ(decoder.picture_structure, 2);
  // The caller's 32x32 rows do not receive the 64x64 picture.
  decoder.DecodeToImage(SOutputTarget{image.data(), 32 * 4});
  EXPECT_EQ(decoder.outputWidth, 64);
}

TEST(MpegVideoCorrupt, MutatedStreamsNeverBreakTheDecoder) {
  if (!corvala::testing::HaveTool("ffmpeg")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const auto dir = corvala::testing::MakeTempDir("mutate");
  struct SStream {
    const char* name;
    std::vector<std::string> args;
  };
  const SStream streams[] = {
      {"mpeg2_interlaced", {"-c:v", "mpeg2video", "-b:v", "600k", "-bf", "2", "-g", "4", "-flags", "+ilme+ildct",
                            "-intra_vlc", "1", "-alternate_scan", "1", "-f", "mpeg2video"}},
      {"mpeg1", {"-c:v", "mpeg1video", "-b:v", "300k", "-bf", "2", "-g", "4", "-f", "mpeg1video"}},
  };
  // The engine's sequence is fixed by the C++ standard, and the plain % below avoids library
  // distributions, whose results are not. Both streams share the engine, so replaying a round
  // needs all the draws before it.
  std::mt19937 random(20240611);
  for (const SStream& s : streams) {
    const auto source = dir / (std::string(s.name) + ".yuv");
    const auto stream = dir / (std::string(s.name) + ".mpv");
    ASSERT_TRUE(mpegtest::MakeSource(source, 64, 64, 6));
    std::vector<std::string> encode = {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "64x64", "-i", source.string()};
    encode.insert(encode.end(), s.args.begin(), s.args.end());
    encode.push_back(stream.string());
    ASSERT_TRUE(mpegtest::RunFfmpeg(encode));
    const auto original = mpegtest::ReadBytes(stream);
    ASSERT_GT(original.size(), 64u);
    for (int round = 0; round < 150; ++round) {
      // Each round starts from the undamaged stream, so damage does not pile up over the rounds.
      std::vector<std::uint8_t> bytes = original;
      const int edits = 1 + static_cast<int>(random() % 8);
      for (int e = 0; e < edits; ++e) {
        // Taken from the current size, because earlier edits may have cut or lengthened the
        // stream.
        const std::size_t at = random() % bytes.size();
        switch (random() % 4) {
          case 0: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
          case 1: bytes[at] = static_cast<std::uint8_t>(random()); break;
          // Cuts the stream at the chosen offset but keeps at least 16 bytes: offset 5 leaves 16.
          // The size therefore never reaches zero, which the % above needs.
          case 2: bytes.resize(std::max<std::size_t>(at, 16)); break;
          // Puts a start code prefix before an existing byte, which then becomes the code: an 0xB3
          // there would announce a sequence header.
          default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), {0x00, 0x00, 0x01}); break;
        }
      }
      const int shift = static_cast<int>(random() % 4);
      const int level = static_cast<int>(random() % 2);
      // Every fifth round, 30 of the 150, decodes intra pictures through the DC path.
      EXPECT_NE(DecodeEverything(bytes, shift, level, round % 5 == 0), 2) << s.name << " round " << round;
    }
  }
}

}  // namespace
