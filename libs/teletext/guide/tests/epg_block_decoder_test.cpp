// The guide block decoder on pages of page 1DF made by the guide encoder
// (testing/teletext/guide_encoder): block pointers, separators swallowed by
// the block before, streams, row counts, programmes before and after the
// application information, checksums, lengths that overrun; blocks put
// together nibble by nibble by hand; the serialised programme; the small
// operations.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/teletext/core/hamming.h"
#include "libs/teletext/guide/tests/guide_test_support.h"

namespace epg_block_decoder_test {

using guide_test::Arm;
using guide_test::CRecordSink;
using guide_test::FeedBlocks;
using guide_test::FeedPage;
using guide_test::FeedPages;
using Bytes = std::vector<BYTE>;

SEpgApplication SmallApplication() {
  SEpgApplication ai;
  ai.version = 0x2A;
  ai.version2 = 0x15;
  ai.counters = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0xBEEF};
  ai.thisNetwork = 1;
  ai.serviceName = "Guide [Test]";
  SEpgNetwork one;
  one.cni = 0x1DC1;
  one.localTimeOffset = 4;
  one.days = 7;
  one.name = "Erstes";
  one.alphabet = 0x41;
  one.firstBlock = 0x1234;
  one.lastBlock = 0xFEDC;
  one.secondLastBlock = 0x8001;
  one.addInfo = 0x5A5;
  SEpgNetwork two = one;
  two.cni = 0x1DC2;
  two.localTimeOffset = 0xFE;
  two.days = 0x1F;
  two.name = "zweites";
  two.alphabet = 0x7F;
  two.firstBlock = 0xFFFF;
  two.lastBlock = 1;
  two.secondLastBlock = 0x7FFF;
  two.addInfo = 0x7FF;
  ai.networks = {one, two};
  return ai;
}

SEpgProgramme SmallProgramme() {
  SEpgProgramme pi;
  pi.blockNumber = 0xBEEF;
  pi.features = 0x5A6;
  pi.network = 1;
  pi.mjd = 54277;
  pi.startHour = 20;
  pi.startMinute = 15;
  pi.stopHour = 21;
  pi.stopMinute = 45;
  pi.label = 0xABCDE;
  pi.parentalRating = 8;
  pi.editorialRating = 5;
  pi.themes = {0x11, 0x22, 0x33, 0x44, 0x55};
  pi.sortCriteria = {0x66};
  pi.descriptors = 3;
  pi.title = "Die {Ubung} ~";
  pi.shortInfo = "Kurz [und] gut";
  pi.longInfoCoding = 0;
  pi.longInfo = "Lang|er Text";
  pi.titleEscapes = 2;
  return pi;
}

void ExpectApplication(const guide_test::SAIRecord& record, const SEpgApplication& sent) {
  EXPECT_EQ(record.fields.version, sent.version);
  EXPECT_EQ(record.fields.version2, sent.version2);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(record.fields.counters[i], sent.counters[i]);
  EXPECT_EQ(record.fields.networkCount, sent.networks.size());
  EXPECT_EQ(record.fields.thisNetwork, sent.thisNetwork);
  EXPECT_EQ(record.fields.serviceNameLength, sent.serviceName.size());
  EXPECT_EQ(std::string(record.fields.serviceName), sent.serviceName);  // case and brackets kept
  ASSERT_EQ(record.networks.size(), sent.networks.size());
  for (std::size_t i = 0; i < sent.networks.size(); ++i) {
    const tAINetwork& got = record.networks[i];
    const SEpgNetwork& want = sent.networks[i];
    EXPECT_EQ(got.cni, want.cni) << i;
    EXPECT_EQ(got.localTimeOffset, want.localTimeOffset) << i;
    EXPECT_EQ(got.days, want.days) << i;
    EXPECT_EQ(got.nameLength, want.name.size()) << i;
    EXPECT_EQ(got.alphabet, want.alphabet) << i;
    EXPECT_EQ(got.firstBlock, want.firstBlock) << i;
    EXPECT_EQ(got.lastBlock, want.lastBlock) << i;
    EXPECT_EQ(got.secondLastBlock, want.secondLastBlock) << i;
    EXPECT_EQ(got.addInfo, want.addInfo) << i;
    std::string upper = want.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(std::string(got.name), upper) << i;
    EXPECT_EQ(got.text, nullptr);
  }
}

// ---- pages and blocks ------------------------------------------------------------------------------

TEST(EpgBlockDecoderTest, ApplicationAndProgrammeFieldsComeAsSent) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  decoder.SetIdentifier(0x0ABC);
  const SEpgApplication ai = SmallApplication();
  const SEpgProgramme pi = SmallProgramme();
  FeedBlocks(decoder, {ApplicationBlock(ai), ProgrammeBlock(pi)});
  ASSERT_EQ(sink.ais.size(), 1u);
  ExpectApplication(sink.ais[0], ai);
  ASSERT_EQ(sink.pis.size(), 1u);
  const tPI& got = sink.pis[0].fields;
  EXPECT_EQ(got.blockNumber, 0xBEEF);
  EXPECT_EQ(got.featureFlags, 0x5A6);
  EXPECT_EQ(got.network, 1);
  EXPECT_EQ(got.start, PackGuideTime(54277, 0x20, 0x15));
  EXPECT_EQ(got.stop, 0x2145);
  EXPECT_EQ(got.label, 0xABCDEu);
  EXPECT_EQ(got.parentalRating, 8);
  EXPECT_EQ(got.editorialRating, 5);
  EXPECT_EQ(got.themeCount, 5);
  EXPECT_EQ(got.sortCount, 1);
  EXPECT_EQ(got.descriptorCount, 3);
  EXPECT_EQ(got.backgroundReuse, 0);
  const BYTE themes[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::memcmp(got.themes, themes, 4), 0);
  EXPECT_EQ(got.sortCriteria[0], 0x66);
  EXPECT_EQ(got.sortCriteria[1], 0);
  EXPECT_EQ(got.titleLength, pi.title.size());
  EXPECT_EQ(got.shortInfoLength, pi.shortInfo.size());
  EXPECT_EQ(got.longInfoCoding, 0);
  EXPECT_EQ(got.longInfoLength, pi.longInfo.size());
  // The German national characters as code page 1252.
  EXPECT_EQ(sink.pis[0].title, "Die \xE4Ubung\xFC \xDF");
  EXPECT_EQ(sink.pis[0].shortInfo, "Kurz \xC4und\xDC gut");
  EXPECT_EQ(sink.pis[0].longInfo, "Lang\xF6" "er Text");
  // Every record went with the identifier, 0 and 100.
  for (std::size_t i = 0; i < sink.codes.size(); ++i) {
    EXPECT_EQ(sink.identifiers[i], 0x0ABCu);
    EXPECT_EQ(sink.zeros[i], 0u);
    EXPECT_EQ(sink.values[i], kEpgRecordValue);
  }
}

TEST(EpgBlockDecoderTest, BackgroundReuseAndLongCodingsCarryNoFurtherTexts) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  SEpgProgramme reuse = SmallProgramme();
  reuse.backgroundReuse = true;
  reuse.backgroundRef = 0x4321;
  SEpgProgramme noLong = SmallProgramme();
  noLong.longInfoCoding = 3;
  SEpgProgramme tenBit = SmallProgramme();
  tenBit.longInfoCoding = 1;
  FeedBlocks(decoder, {ApplicationBlock(SmallApplication()), ProgrammeBlock(reuse), ProgrammeBlock(noLong),
                       ProgrammeBlock(tenBit)});
  ASSERT_EQ(sink.pis.size(), 3u);
  EXPECT_EQ(sink.pis[0].fields.backgroundReuse, 1);
  EXPECT_EQ(sink.pis[0].fields.backgroundRef, 0x4321);
  EXPECT_EQ(sink.pis[0].shortInfo, "<null>");
  EXPECT_EQ(sink.pis[0].longInfo, "<null>");
  EXPECT_EQ(sink.pis[1].fields.longInfoCoding, 3);
  EXPECT_EQ(sink.pis[1].shortInfo, "Kurz \xC4und\xDC gut");
  EXPECT_EQ(sink.pis[1].longInfo, "<null>");
  EXPECT_EQ(sink.pis[2].fields.longInfoCoding, 1);
  EXPECT_EQ(sink.pis[2].longInfo, "Lang\xF6" "er Text");
}

// The block pointer of the row where the only block starts: 0-12 start a
// block at byte 3p + 1; 13-15 and a pointer with two bit errors start none.
TEST(EpgBlockDecoderTest, BlockPointers) {
  const Bytes block = ApplicationBlock(SmallApplication());
  for (int pointer = 0; pointer <= 12; ++pointer) {
    CRecordSink sink;
    CEPGBlockDecoder decoder;
    Arm(decoder);
    SEpgPageOptions options;
    options.blockGap = pointer;
    const std::vector<SEpgPage> pages = PackGuidePages({block}, options);
    ASSERT_EQ(Hamming84(pages[0].rows[0][0]), pointer);
    ASSERT_EQ(pages[0].rows[0][static_cast<std::size_t>(3 * pointer + 1)], kEpgSeparator);
    FeedPages(decoder, pages);
    EXPECT_EQ(sink.ais.size(), 1u) << "pointer " << pointer;
  }
  const BYTE noStart[] = {static_cast<BYTE>(vbi_ham8(13)), static_cast<BYTE>(vbi_ham8(14)),
                          static_cast<BYTE>(vbi_ham8(15)), static_cast<BYTE>(vbi_ham8(0) ^ 0x05)};
  for (BYTE pointerByte : noStart) {
    CRecordSink sink;
    CEPGBlockDecoder decoder;
    Arm(decoder);
    std::vector<SEpgPage> pages = PackGuidePages({block}, {});
    pages[0].rows[0][0] = pointerByte;
    FeedPages(decoder, pages);
    EXPECT_TRUE(sink.ais.empty()) << std::hex << int{pointerByte};
  }
}

// A block whose size counts one byte too many takes the next block's
// separator as its last byte; the next block is still found.
TEST(EpgBlockDecoderTest, SeparatorTakenByTheBlockBeforeIsFound) {
  SEpgApplication ai = SmallApplication();
  SEpgBlockParts parts = ApplicationParts(ai);
  // A block whose length is a multiple of three ends just before the next
  // block position: no filler lies between it and the next separator.
  while (FinishBlock(parts).size() % 3 != 0) {
    ai.serviceName += "x";
    parts = ApplicationParts(ai);
  }
  const Bytes exact = FinishBlock(parts);
  SEpgFinishOptions longer;
  longer.size = static_cast<unsigned>(exact.size() - 4 + 1);
  const Bytes swallowing = FinishBlock(parts, longer);
  const std::vector<SEpgPage> pages = PackGuidePages({swallowing, ProgrammeBlock(SmallProgramme())}, {});
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  FeedPages(decoder, pages);
  ASSERT_EQ(sink.ais.size(), 1u);
  EXPECT_EQ(std::string(sink.ais[0].fields.serviceName), ai.serviceName);
  ASSERT_EQ(sink.pis.size(), 1u);
  EXPECT_EQ(sink.pis[0].fields.blockNumber, 0xBEEF);
}

// Streams 0 and 1 are assembled apart; a header naming stream 2 or more
// makes every row of its page refused.
TEST(EpgBlockDecoderTest, Streams) {
  const Bytes block = ApplicationBlock(SmallApplication());
  for (int stream : {0, 1, 2, 7}) {
    CRecordSink sink;
    CEPGBlockDecoder decoder;
    Arm(decoder);
    SEpgPageOptions options;
    options.stream = stream;
    const std::vector<SEpgPage> pages = PackGuidePages({block}, options);
    std::vector<HRESULT> results;
    for (const SEpgPage& page : pages) {
      const std::vector<HRESULT> fed = FeedPage(decoder, page);
      results.insert(results.end(), fed.begin(), fed.end());
    }
    FeedPages(decoder, {});
    const bool taken = stream < 2;
    EXPECT_EQ(sink.ais.size(), taken ? 1u : 0u) << "stream " << stream;
    for (HRESULT result : results) EXPECT_EQ(result, taken ? S_OK : E_FAIL) << "stream " << stream;
  }
}

// Pages of the two streams sent in turn, each stream's block running over
// two of its pages: each page is assembled with the stream and row count
// its own header gave, so both blocks arrive.
TEST(EpgBlockDecoderTest, InterleavedStreamsKeepTheirOwnRows) {
  SEpgProgramme first = SmallProgramme();
  first.shortInfo.assign(60, 'a');
  SEpgProgramme second = SmallProgramme();
  second.blockNumber = 0x1234;
  second.shortInfo.assign(70, 'b');
  SEpgPageOptions zero;
  zero.rowsPerPage = 3;
  SEpgPageOptions one = zero;
  one.stream = 1;
  one.rowsPerPage = 4;
  const std::vector<SEpgPage> pagesZero = PackGuidePages({ApplicationBlock(SmallApplication()), ProgrammeBlock(first)}, zero);
  const std::vector<SEpgPage> pagesOne = PackGuidePages({ProgrammeBlock(second)}, one);
  ASSERT_GE(pagesZero.size(), 3u);
  ASSERT_GE(pagesOne.size(), 2u);
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  for (std::size_t i = 0; i < std::max(pagesZero.size(), pagesOne.size()); ++i) {
    if (i < pagesZero.size()) FeedPage(decoder, pagesZero[i]);
    if (i < pagesOne.size()) FeedPage(decoder, pagesOne[i]);
  }
  FeedPages(decoder, {});
  ASSERT_EQ(sink.ais.size(), 1u);
  ASSERT_EQ(sink.pis.size(), 2u);
  EXPECT_EQ(sink.pis[0].shortInfo.size() + sink.pis[1].shortInfo.size(), 130u);
}

// The row count of the header: fewer than 2 rows give nothing, 25-31 are
// taken as 24, rows past 24 are refused.
TEST(EpgBlockDecoderTest, RowCounts) {
  // A bundle inventory fits in one row.
  const Bytes block = BundleInventoryBlock({{1, 0x12}, {2, 0x34}});
  ASSERT_LT(block.size(), 38u);
  struct SCase {
    int announced;
    int blockRow;  // where the block lies
    bool found;
  };
  const SCase cases[] = {{1, 1, false}, {2, 1, true},  {2, 2, true},  {24, 24, true}, {25, 24, true},
                         {31, 24, true}, {31, 25, false}, {3, 4, false}};
  for (const SCase& c : cases) {
    CRecordSink sink;
    CEPGBlockDecoder decoder;
    Arm(decoder);
    const std::vector<SEpgPage> packed = PackGuidePages({block}, {});
    SEpgPage page;
    page.subcode = GuideSubcode(0, c.announced, 0);
    EpgRow empty;
    empty.fill(static_cast<BYTE>(vbi_ham8(3)));
    empty[0] = static_cast<BYTE>(vbi_ham8(13));
    page.rows.assign(static_cast<std::size_t>(std::max(c.announced, c.blockRow)), empty);
    page.rows[static_cast<std::size_t>(c.blockRow - 1)] = packed[0].rows[0];
    const std::vector<HRESULT> results = FeedPage(decoder, page);
    for (std::size_t row = 0; row < results.size(); ++row) {
      EXPECT_EQ(results[row], row <= 24 ? S_OK : E_FAIL) << c.announced << " row " << row;
    }
    // Assembled only once the next header arrives.
    EXPECT_TRUE(sink.bis.empty());
    FeedPages(decoder, {});
    EXPECT_EQ(sink.bis.size(), c.found ? 1u : 0u) << "announced " << c.announced << " block in row " << c.blockRow;
    if (c.found) {
      ASSERT_EQ(sink.bis[0].entries.size(), 2u);
      EXPECT_EQ(sink.bis[0].entries[0], 0x01 | 0x12 << 4);
      EXPECT_EQ(sink.bis[0].entries[1], 0x02 | 0x34 << 4);
    }
  }
}

TEST(EpgBlockDecoderTest, TheFirstHeaderOnlyStartsCollecting) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  const std::vector<SEpgPage> pages = PackGuidePages({BundleInventoryBlock({{1, 1}})}, {});
  FeedPage(decoder, pages[0]);
  EXPECT_TRUE(sink.codes.empty());
  FeedPage(decoder, pages[0]);  // the next header assembles the page before
  EXPECT_EQ(sink.bis.size(), 1u);
}

TEST(EpgBlockDecoderTest, ProgrammesBeforeTheApplicationInformationAreIgnored) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  const Bytes pi = ProgrammeBlock(SmallProgramme());
  FeedBlocks(decoder, {pi, pi});
  EXPECT_TRUE(sink.pis.empty());
  EXPECT_FALSE(decoder.AIReceived());
  FeedBlocks(decoder, {ApplicationBlock(SmallApplication()), pi});
  EXPECT_EQ(sink.pis.size(), 1u);
  FeedBlocks(decoder, {pi});
  EXPECT_EQ(sink.pis.size(), 2u);
}

TEST(EpgBlockDecoderTest, ChecksumMismatch) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  SEpgFinishOptions wrong;
  wrong.checksumDelta = 1;
  FeedBlocks(decoder, {FinishBlock(ApplicationParts(SmallApplication()), wrong),
                       BundleInventoryBlock({{1, 7}}, 1)});
  EXPECT_TRUE(sink.ais.empty());
  // A bundle inventory is told whatever its checksum says.
  EXPECT_EQ(sink.bis.size(), 1u);
  FeedBlocks(decoder, {ApplicationBlock(SmallApplication()), FinishBlock(ProgrammeParts(SmallProgramme()), wrong),
                       ProgrammeBlock(SmallProgramme())});
  EXPECT_EQ(sink.ais.size(), 1u);
  EXPECT_EQ(sink.pis.size(), 1u);
}

TEST(EpgBlockDecoderTest, HammingErrorsInTheControlPart) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  Bytes single = ApplicationBlock(SmallApplication());
  single[30] ^= 0x40;  // one bit: corrected
  Bytes twice = ApplicationBlock(SmallApplication());
  twice[30] ^= 0x41;  // two bits: refused
  FeedBlocks(decoder, {twice, single});
  ASSERT_EQ(sink.ais.size(), 1u);
  ExpectApplication(sink.ais[0], SmallApplication());
}

// Lengths that reach past what was collected: a text past the block's end
// leaves that text empty; control fields past the control part, a block
// length past the block or too short for the checksum byte, networks past
// the block and a service name past the texts refuse the block; names past
// the texts stay empty.
TEST(EpgBlockDecoderTest, OverrunningLengths) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  FeedBlocks(decoder, {ApplicationBlock(SmallApplication())});
  ASSERT_EQ(sink.ais.size(), 1u);

  // The long information one byte longer than sent.
  SEpgProgramme pi = SmallProgramme();
  SEpgBlockParts longText = ProgrammeParts(pi);
  longText.texts.pop_back();
  // A count of escapes past the control part.
  SEpgBlockParts escapes = ProgrammeParts(pi);
  // The title's escape count follows the fixed bytes 5-20, the themes, the
  // sorting criteria and the descriptors.
  escapes.control[16 + pi.themes.size() + pi.sortCriteria.size() + (5 * pi.descriptors + 1) / 2] = 0xF0;
  SEpgFinishOptions pastBlock;
  pastBlock.blockLength = static_cast<unsigned>(5 + longText.control.size() + 200);
  // Block lengths of 0 and 1: a coded part of two or three bytes, the
  // first without the checksum byte (read past the part before).
  SEpgFinishOptions noChecksum;
  noChecksum.blockLength = 0;
  SEpgFinishOptions checksumOnly;
  checksumOnly.blockLength = 1;
  FeedBlocks(decoder, {FinishBlock(longText), FinishBlock(escapes), FinishBlock(ProgrammeParts(pi), pastBlock),
                       FinishBlock(ProgrammeParts(pi), noChecksum), FinishBlock(ProgrammeParts(pi), checksumOnly)});
  ASSERT_EQ(sink.pis.size(), 1u);
  EXPECT_EQ(sink.pis[0].longInfo, "<null>");
  EXPECT_EQ(sink.pis[0].fields.longInfoLength, pi.longInfo.size());
  EXPECT_EQ(sink.pis[0].title, "Die \xE4Ubung\xFC \xDF");

  SEpgApplication ai = SmallApplication();
  SEpgBlockParts moreNetworks = ApplicationParts(ai);
  moreNetworks.control[14] = 9;  // byte 19: the network count
  SEpgBlockParts longService = ApplicationParts(ai);
  longService.texts.resize(ai.serviceName.size() - 1);
  longService.control[16] = static_cast<BYTE>(ai.serviceName.size());  // byte 21 stays: the texts are short
  SEpgBlockParts shortNames = ApplicationParts(ai);
  shortNames.texts.resize(ai.serviceName.size() + ai.networks[0].name.size() + 2);
  FeedBlocks(decoder, {FinishBlock(moreNetworks), FinishBlock(longService), FinishBlock(shortNames)});
  ASSERT_EQ(sink.ais.size(), 2u);
  EXPECT_EQ(std::string(sink.ais[1].networks[0].name), "ERSTES");
  EXPECT_EQ(std::string(sink.ais[1].networks[1].name), "");
}

// ---- blocks put together by hand ----------------------------------------------------------------

// Each entry is one nibble of the block, Hamming coded on the way; text
// characters follow with odd parity.
Bytes HandBlock(const std::vector<BYTE>& nibbles, const std::string& texts) {
  Bytes raw;
  for (BYTE nibble : nibbles) raw.push_back(static_cast<BYTE>(vbi_ham8(nibble)));
  for (char c : texts) raw.push_back(static_cast<BYTE>(vbi_par8(static_cast<unsigned char>(c))));
  return raw;
}

TEST(EpgBlockDecoderTest, HandMadeBlocksGiveTheirWrittenFields) {
  // An application information with one network: 22 control bytes, the
  // network's 25 nibbles and a padding nibble (70 nibbles, 35 bytes), then
  // the texts "TV" (service) and "abc" (network).
  const std::vector<BYTE> ai = {
      // structure header: application 1 (5 bits), size 71 = 0x47 (66
      // nibbles after these four and 5 text bytes; 11 bits):
      // h0 = 1, h1 = app bit 4 (0) | size bits 0-2 (7) << 1 = 0xE,
      // h2 = size bits 3-6 = 8, h3 = size bits 7-10 = 0
      0x1, 0xE, 0x8, 0x0,
      // byte 2: checksum 0x82 (the nibble sum of the rest is 0x7E)
      0x2, 0x8,
      // bytes 3-4: block length 33 (35 coded bytes), type 1 in bits 2-7
      0x1, 0x2, 0x4, 0x0,
      // byte 5: flags 0 and version bits 0-3 = 3; byte 6: version bits 4-5
      // = 0 and second version 2 in bits 2-7
      0x0, 0x3, 0x8, 0x0,
      // bytes 7-18: counters 1, 2, 3, 4, 5, 0x1234, low byte first
      0x1, 0x0, 0x0, 0x0, 0x2, 0x0, 0x0, 0x0, 0x3, 0x0, 0x0, 0x0,
      0x4, 0x0, 0x0, 0x0, 0x5, 0x0, 0x0, 0x0, 0x4, 0x3, 0x2, 0x1,
      // byte 19: one network; byte 20: sending network 0; byte 21: service
      // name length 2
      0x1, 0x0, 0x0, 0x0, 0x2, 0x0,
      // the network, bit 0 first: CNI 0x0D8F (bits 0-15)
      0xF, 0x8, 0xD, 0x0,
      // time offset 2 (bits 16-23)
      0x2, 0x0,
      // days 7 (bits 24-28), name length 3 (bits 29-33): bits 24-27 = 0111,
      // bits 28-31 = 0110
      0x7, 0x6,
      // bits 32-39: name length bits 3-4, alphabet 0 (bits 34-40)
      0x0, 0x0,
      // bits 40-47: first block 0x0010 from bit 41, its bit 4 is bit 45
      0x0, 0x2,
      // bits 48-59: the rest of the first block, last block bits 0-2
      0x0, 0x0, 0x0,
      // bits 60-63: last block 0x0020 from bit 57, its bit 5 is bit 62
      0x4,
      // bits 64-99: second last block 0 (bits 73-88), value 0 (bits 89-99)
      0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0,
      // padding to a whole byte
      0x0,
  };
  ASSERT_EQ(ai.size(), 70u);
  const Bytes aiBlock = HandBlock(ai, "TVabc");

  // A programme information: block number 0x0102, features 0x012,
  // network 0, start 26 June 2007 20:15 (MJD 54277 = 0xD405), stop 21:00,
  // no label, ratings, themes, sorting criteria or descriptors, title "Hi"
  // and no further texts (26 coded bytes, 2 text bytes).
  const std::vector<BYTE> pi = {
      // application 1, size 50 = 0x32 (48 nibbles and 2 text bytes):
      // h1 = (0x32 & 7) << 1 = 4, h2 = 6, h3 = 0
      0x1, 0x4, 0x6, 0x0,
      // byte 2: checksum 0xB9 (the nibble sum of the rest is 0x47)
      0x9, 0xB,
      // bytes 3-4: block length 24, type 2
      0x8, 0x1, 0x8, 0x0,
      // byte 5: flags 0, block number bits 0-3 = 2; byte 6: bits 4-11 = 0x10
      0x0, 0x2, 0x0, 0x1,
      // byte 7: block number bits 12-15 = 0, features bits 0-3 = 2; byte 8:
      // features bits 4-11 = 0x01
      0x0, 0x2, 0x1, 0x0,
      // byte 9: network 0
      0x0, 0x0,
      // bytes 10-13: start minute 0x15, hour 0x20, MJD 0xD405
      0x5, 0x1, 0x0, 0x2, 0x5, 0x0, 0x4, 0xD,
      // bytes 14-15: stop minute 0x00, hour 0x21
      0x0, 0x0, 0x1, 0x2,
      // bytes 16-20: label, ratings, counts: all 0
      0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0,
      // byte 21: no title escapes; byte 22: title length 2
      0x0, 0x0, 0x2, 0x0,
      // byte 23: no short escapes; byte 24: short length 0; byte 25: long
      // coding 2 (no long information)
      0x0, 0x0, 0x0, 0x0, 0x2, 0x0,
  };
  ASSERT_EQ(pi.size(), 52u);
  const Bytes piBlock = HandBlock(pi, "Hi");

  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  FeedBlocks(decoder, {aiBlock, piBlock});
  ASSERT_EQ(sink.ais.size(), 1u);
  const guide_test::SAIRecord& a = sink.ais[0];
  EXPECT_EQ(a.fields.version, 3);
  EXPECT_EQ(a.fields.version2, 2);
  const WORD counters[6] = {1, 2, 3, 4, 5, 0x1234};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.fields.counters[i], counters[i]);
  EXPECT_EQ(a.fields.networkCount, 1);
  EXPECT_EQ(std::string(a.fields.serviceName), "TV");
  ASSERT_EQ(a.networks.size(), 1u);
  EXPECT_EQ(a.networks[0].cni, 0x0D8Fu);
  EXPECT_EQ(a.networks[0].localTimeOffset, 2);
  EXPECT_EQ(a.networks[0].days, 7);
  EXPECT_EQ(a.networks[0].nameLength, 3);
  EXPECT_EQ(a.networks[0].firstBlock, 0x10);
  EXPECT_EQ(a.networks[0].lastBlock, 0x20);
  EXPECT_EQ(std::string(a.networks[0].name), "ABC");
  ASSERT_EQ(sink.pis.size(), 1u);
  const tPI& p = sink.pis[0].fields;
  EXPECT_EQ(p.blockNumber, 0x0102);
  EXPECT_EQ(p.featureFlags, 0x012);
  EXPECT_EQ(p.start, 0xD4052015u);
  EXPECT_EQ(p.stop, 0x2100);
  EXPECT_EQ(p.titleLength, 2);
  EXPECT_EQ(p.longInfoCoding, 2);
  EXPECT_EQ(sink.pis[0].title, "Hi");
}

// ---- the small operations ------------------------------------------------------------------------

TEST(EpgBlockDecoderTest, SendPIWritesTheFlatRecord) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  decoder.SetIdentifier(0x0777);
  char title[] = "Abend";
  char longInfo[] = "Lange";
  tPI pi{};
  pi.blockNumber = 0x0201;
  pi.start = 0xD4052015;
  pi.stop = 0x2100;
  pi.titleLength = 5;
  pi.shortInfoLength = 3;  // announced, not there: "*"
  pi.longInfoLength = 7;   // longer than the text: zeros after it
  pi.title = title;
  pi.longInfo = longInfo;
  ASSERT_EQ(decoder.SendPI(&pi), S_OK);
  ASSERT_EQ(sink.serialised.size(), 1u);
  EXPECT_EQ(sink.codes.back(), kGuideSerialisedPI);
  EXPECT_EQ(sink.identifiers.back(), 0x0777u);
  Bytes expected(88, 0);
  expected[0] = 0x01;
  expected[1] = 0x02;
  expected[8] = 0x15;
  expected[9] = 0x20;
  expected[10] = 0x05;
  expected[11] = 0xD4;
  expected[12] = 0x00;
  expected[13] = 0x21;
  expected[31] = 5;
  expected[35] = 3;
  expected[39] = 7;
  expected[72] = 1;  // title present
  expected[84] = 1;  // long information present
  // Title (5 + 1 bytes), short information ("*" and zeros, 3 + 1), long
  // information (7 + 1, zeros after the text).
  const BYTE texts[] = {'A', 'b', 'e', 'n', 'd', 0, '*', 0, 0, 0, 'L', 'a', 'n', 'g', 'e', 0, 0, 0};
  expected.insert(expected.end(), std::begin(texts), std::end(texts));
  EXPECT_EQ(sink.serialised[0], expected);
  EXPECT_EQ(sink.values.back(), expected.size());
  EXPECT_EQ(decoder.SendPI(nullptr), S_FALSE);
}

TEST(EpgBlockDecoderTest, SmallOperations) {
  CEPGBlockDecoder decoder;
  // Hamming 8/4: the code words, every single bit error corrected, every
  // double error refused.
  const BYTE words[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                          0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};
  for (int value = 0; value < 16; ++value) {
    EXPECT_EQ(decoder.Hamming84(words[value]), value);
    for (int bit = 0; bit < 8; ++bit) {
      EXPECT_EQ(decoder.Hamming84(static_cast<BYTE>(words[value] ^ (1 << bit))), value);
      for (int other = bit + 1; other < 8; ++other) {
        EXPECT_EQ(decoder.Hamming84(static_cast<BYTE>(words[value] ^ (1 << bit) ^ (1 << other))), 0xFF);
      }
    }
  }
  // Texts: parity stripped, national characters mapped; a length past the
  // remaining count leaves the text empty.
  std::unique_ptr<char[]> text;
  const BYTE source[] = {'[', 0x80 | '\\', ']', '{', '|', '}', '~', 'a'};
  EXPECT_EQ(decoder.ConvertText(text, source, 8, 8), S_OK);
  EXPECT_STREQ(text.get(), "\xC4\xD6\xDC\xE4\xF6\xFC\xDF" "a");
  EXPECT_EQ(decoder.ConvertText(text, source, 8, 7), S_FALSE);
  EXPECT_EQ(text, nullptr);
  // The busy flag.
  EXPECT_EQ(decoder.IsBusy(), S_OK);
  EXPECT_EQ(decoder.Lock(1, false), E_FAIL);
  EXPECT_EQ(decoder.IsBusy(), E_FAIL);
  EXPECT_EQ(decoder.Lock(0, true), E_FAIL);
  EXPECT_EQ(decoder.Lock(0, false), S_OK);
  EXPECT_EQ(decoder.IsBusy(), S_OK);
  // Notices: 1 without record or callback.
  const BYTE record[64] = {};
  EXPECT_EQ(decoder.Notify(kGuideStationTime, record), S_FALSE);
  CRecordSink sink;
  sink.answer = 7;
  Arm(decoder);
  EXPECT_EQ(decoder.Notify(kGuideStationTime, nullptr), S_FALSE);
  EXPECT_EQ(decoder.Notify(kGuideStationTime, record), 7);
  // Rows before arming, and after a reset, are refused.
  CEPGBlockDecoder unarmed;
  const EpgRow row = guide_test::HeaderRow();
  EXPECT_EQ(unarmed.PutRow(row.data(), 1, 0xDF, 0, 0), E_FAIL);
  EXPECT_TRUE(unarmed.RowsReceived());
  decoder.Reset();
  EXPECT_EQ(decoder.PutRow(row.data(), 1, 0xDF, 0, 0), E_FAIL);
}

TEST(EpgBlockDecoderTest, SerialisedApplicationAndNetworks) {
  CEPGBlockDecoder decoder;
  tAI ai{};
  ai.networkCount = 1;
  ai.serviceNameLength = 4;
  std::strcpy(ai.serviceName, "Gide");
  tAINetwork network{};
  network.cni = 0x1234;
  network.nameLength = 3;
  std::strcpy(network.name, "ABC");
  char extra[] = "xy";
  network.text = extra;
  network.addInfo = 2;
  ai.networks = &network;
  std::size_t offset = 0;
  EXPECT_EQ(decoder.SerialiseAI(&ai, nullptr, 0, offset), S_OK);
  EXPECT_EQ(decoder.SerialiseNetwork(&network, nullptr, 0, offset), S_OK);
  EXPECT_EQ(offset, 100u + 5 + 84 + 4 + 3);
  Bytes buffer(offset, 0xEE);
  std::size_t at = 0;
  ASSERT_EQ(decoder.SerialiseAI(&ai, buffer.data(), buffer.size(), at), S_OK);
  ASSERT_EQ(decoder.SerialiseNetwork(&network, buffer.data(), buffer.size(), at), S_OK);
  EXPECT_EQ(buffer[22], 1);
  EXPECT_EQ(buffer[32], 1);  // the table is present
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&buffer[100])), "Gide");
  EXPECT_EQ(buffer[105], 0x34);
  EXPECT_EQ(buffer[105 + 80], 1);  // the optional text is present
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&buffer[105 + 84])), "ABC");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&buffer[105 + 88])), "xy");
  std::size_t small = 0;
  EXPECT_EQ(decoder.SerialiseAI(&ai, buffer.data(), 50, small), E_FAIL);
}

}  // namespace epg_block_decoder_test
