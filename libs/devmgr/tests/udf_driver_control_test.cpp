// The UDF driver control over a recording channel: the requests and their
// GUIDs byte for byte, the status reply's signature and bits, the waits
// asked for, and the enable that cannot reopen the volume.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "libs/devmgr/udf_driver_control.h"
#include "platform/com/guid.h"

namespace {

std::vector<std::uint8_t> GuidBytes(const char* text) {
  const auto bytes = GuidToBytes(*ParseGuid(text));
  return {bytes.begin(), bytes.end()};
}

// These GUIDs are written out again instead of being shared with the implementation, so a changed
// digit there breaks the byte comparisons below.
const auto kRead = GuidBytes("{9336BB06-BCDA-4A64-B7F3-98D31DE72519}");
const auto kWrite = GuidBytes("{AA72C2AE-BCF4-4212-929B-29092CF67D2F}");
const auto kDismount = GuidBytes("{FD3E0CFD-8745-48D1-B9D4-70210CA91885}");
const auto kFirst = GuidBytes("{8E395901-C6BA-4825-A235-DC8E1D0DA1B6}");
const auto kSecond = GuidBytes("{6F679832-0099-44DE-8E6D-5638FB721D9C}");
const auto kSignature = GuidBytes("{21C980A2-5F9C-42FA-95D0-10A9A3E3F9F9}");

// The input is copied because the sender's buffer is a local array that is gone once the call
// returns.
struct Request {
  DWORD code;
  std::vector<std::uint8_t> in;
  DWORD outSize;
};

// Plays the driver: it logs opens and requests and picks its answer by the size of the output
// buffer, 4 bytes for the control word and 128 for the status. A write is logged but does not
// change controlWord, so a later read still returns what the test set.
class CRecordingChannel final : public IUdfDriverChannel {
 public:
  bool Open(int letter) override {
    opens.push_back(letter);
    // Queued answers are used up in order, and with none left an open succeeds. The letter is
    // logged before this, so a refused open appears in opens but not in openCount.
    if (!openAnswers.empty()) {
      const bool answer = openAnswers.front();
      openAnswers.pop_front();
      if (!answer) return false;
    }
    ++openCount;
    return true;
  }
  bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    requests.push_back(Request{code, std::vector<std::uint8_t>(bytes, bytes + inSize), outSize});
    *returned = 0;
    // The request is already logged here, so a refused one still counts in requests. The default
    // failCode of 0 matches none of the control codes in use.
    if (failCode == code) return false;
    if (out && outSize == 4) {
      std::memcpy(out, &controlWord, 4);
      *returned = 4;
    } else if (out && outSize == 128) {
      // A status shorter than 128 bytes gives a short reply with its true length in returned,
      // which is how the 127-byte case works.
      std::memcpy(out, status.data(), std::min<std::size_t>(status.size(), 128));
      *returned = static_cast<DWORD>(std::min<std::size_t>(status.size(), 128));
    }
    return true;
  }
  void Close() override { ++closes; }

  std::deque<bool> openAnswers;
  std::vector<int> opens;
  int openCount = 0;
  int closes = 0;
  std::vector<Request> requests;
  std::uint32_t controlWord = 0;
  std::vector<std::uint8_t> status;
  DWORD failCode = 0;
};

class UdfDriverControlTest : public ::testing::Test {
 protected:
  // Builds a fresh object per call. What must outlast it, such as the channel and the logs, lives
  // in the fixture, so requests add up across calls unless a test clears them.
  CUdfDriverControl Control() {
    CUdfDriverControl::Hooks hooks;
    hooks.channel = &channel;
    hooks.sleep = [this](unsigned ms) { sleeps.push_back(ms); };
    hooks.trace = [this](const char* line) { trace += line; };
    hooks.eject = [this](int letter, int mode) {
      // Letter and mode are packed into one number: 'E' is 69, so mode 1 gives 691 and mode 0
      // gives 690.
      ejects.push_back(letter * 10 + mode);
      return S_OK;
    };
    return CUdfDriverControl(hooks);
  }
  // Appends the value low byte first, so 0x41 becomes 41 00 00 00 after the 16 GUID bytes, 20
  // bytes in all.
  static std::vector<std::uint8_t> WithValue(std::vector<std::uint8_t> guid, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) guid.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return guid;
  }

  CRecordingChannel channel;
  std::vector<unsigned> sleeps;
  std::string trace;
  std::vector<int> ejects;
};

TEST_F(UdfDriverControlTest, DisableWritesTheBitDismountsAndCyclesTheTray) {
  // Bit 0 is clear, so the driver counts as on, while another bit is set. The expected write of
  // 0x41 proves that this other bit is kept, and the trace shows 1 because the whole word is
  // nonzero.
  channel.controlWord = 0x40;
  EXPECT_TRUE(Control().Disable('E'));
  EXPECT_EQ(trace, "ubsDisableQXVUDF nControl=1\n");
  ASSERT_EQ(channel.requests.size(), 3u);
  EXPECT_EQ(channel.requests[0].code, 0x222AF8u);
  EXPECT_EQ(channel.requests[0].in, kRead);
  EXPECT_EQ(channel.requests[0].outSize, 4u);
  EXPECT_EQ(channel.requests[1].code, 0x222AF8u);
  EXPECT_EQ(channel.requests[1].in, WithValue(kWrite, 0x41));
  EXPECT_EQ(channel.requests[2].code, 0x92AD8u);
  EXPECT_EQ(channel.requests[2].in, kDismount);
  EXPECT_EQ(ejects, (std::vector<int>{'E' * 10 + 1, 'E' * 10 + 0}));
  EXPECT_EQ(channel.closes, 1);
}

TEST_F(UdfDriverControlTest, DisableOfADisabledDriveWritesNothing) {
  // With bit 0 already set the read is the sole request, and the result is FALSE although the
  // driver is off.
  channel.controlWord = 1;
  EXPECT_FALSE(Control().Disable('E'));
  EXPECT_EQ(trace, "ubsDisableQXVUDF nControl=1\n");
  EXPECT_EQ(channel.requests.size(), 1u);
  EXPECT_TRUE(ejects.empty());

  // In the second half the write is accepted but the dismount is refused, so the call fails and
  // the tray must not move.
  channel.requests.clear();
  trace.clear();
  channel.controlWord = 0;
  channel.failCode = 0x92AD8;
  EXPECT_FALSE(Control().Disable('E'));
  EXPECT_EQ(trace, "ubsDisableQXVUDF nControl=0\n");
  EXPECT_TRUE(ejects.empty());
}

TEST_F(UdfDriverControlTest, EnableTakesBothStepsWithTheWaits) {
  EXPECT_TRUE(Control().Enable('F'));
  // The first wait falls between the two opens, the second after the reopening.
  EXPECT_EQ(sleeps, (std::vector<unsigned>{1000, 3000}));
  EXPECT_EQ(channel.opens, (std::vector<int>{'F', 'F'}));
  ASSERT_EQ(channel.requests.size(), 4u);
  EXPECT_EQ(channel.requests[0].code, 0x222AF4u);
  EXPECT_EQ(channel.requests[0].in, kFirst);
  EXPECT_EQ(channel.requests[1].in, kRead);
  // The write clears the whole word and does not build on the value read just before.
  EXPECT_EQ(channel.requests[2].in, WithValue(kWrite, 0));
  EXPECT_EQ(channel.requests[3].code, 0x222AF4u);
  EXPECT_EQ(channel.requests[3].in, kSecond);
  EXPECT_EQ(channel.closes, 2);
}

TEST_F(UdfDriverControlTest, EnableThatCannotReopenFails) {
  // The first step goes through and the reopening is refused, so neither the second wait nor a
  // further request may follow.
  channel.openAnswers = {true, false};
  EXPECT_FALSE(Control().Enable('F'));
  EXPECT_EQ(sleeps, std::vector<unsigned>{1000});
  EXPECT_EQ(channel.requests.size(), 1u);
}

TEST_F(UdfDriverControlTest, StatusNeedsTheSignatureAndAWholeReply) {
  struct Case {
    bool signature;
    std::size_t size;
    std::uint8_t byte64;
    std::uint32_t at28, at68;
    int bits;
  };
  // Low bits of 0 in byte 64 are reported as 4. The fourth case sits on both upper limits: 0x03 |
  // 0x08 | 0x10 = 0x1B. The fifth, with 50 and 10, is just past them and adds nothing. A missing
  // signature or a reply one byte short gives 0 whatever the other fields say.
  const Case cases[] = {
      {true, 128, 0x01, 0, 0, 0x01},  {true, 128, 0x02, 0, 0, 0x02},   {true, 128, 0x00, 0, 0, 0x04},
      {true, 128, 0x03, 49, 9, 0x1B}, {true, 128, 0x00, 50, 10, 0x04}, {false, 128, 0x01, 1, 1, 0},
      {true, 127, 0x01, 1, 1, 0},
  };
  for (const Case& c : cases) {
    channel.status.assign(c.size, 0);
    if (c.signature) std::memcpy(channel.status.data(), kSignature.data(), 16);
    channel.status[64] = c.byte64;
    std::memcpy(channel.status.data() + 28, &c.at28, 4);
    std::memcpy(channel.status.data() + 68, &c.at68, 4);
    channel.requests.clear();
    EXPECT_EQ(Control().Status('E'), c.bits) << c.signature << " " << c.size << " " << int(c.byte64);
    ASSERT_EQ(channel.requests.size(), 1u);
    EXPECT_EQ(channel.requests[0].code, 0x92AD4u);
    EXPECT_TRUE(channel.requests[0].in.empty());
  }
}

TEST_F(UdfDriverControlTest, EnabledStateFollowsBitZero) {
  channel.controlWord = 2;
  EXPECT_TRUE(Control().IsEnabled('E'));
  channel.controlWord = 3;
  EXPECT_FALSE(Control().IsEnabled('E'));
  // A drive whose volume can't be opened is reported as not enabled, even though no control word
  // was read.
  channel.openAnswers = {false};
  EXPECT_FALSE(Control().IsEnabled('E'));
}

}  // namespace
