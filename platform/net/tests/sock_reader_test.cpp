/*
 * Runs SockReader against one end of a Unix socket pair while the test writes the other. Most
 * tests send their whole input first and then read, so one thread plays both sides, and closing
 * the writing end supplies the end of input. Rings smaller than the input force many fills, which
 * must not show in the lines or bytes read.
 */
#include "platform/net/sock_reader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A connected pair: the reader's end and the end the test writes.
struct Pair {
  // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~Pair() {
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  void Send(const std::string& bytes) {
    // Nobody reads while this blocking send runs, so the bytes must fit the socket's buffer or the
    // test would hang here.
    ASSERT_EQ(::send(fds[1], bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  void Close() {
    ::close(fds[1]);
    // Keeps the destructor from closing the number a second time, when it may already belong to
    // another descriptor.
    fds[1] = -1;
  }
  int fds[2];
};

struct Line {
  std::string text;
  int status;
};

// Collects lines until ReadLine fails, checking that a failure also sets the status to -1. `size`
// counts the terminator, so 11 gives at most 10 characters a line. The cap of 100 rounds ends the
// loop even if the reader never fails.
std::vector<Line> ReadLines(SockReader& reader, std::size_t size) {
  std::vector<Line> lines;
  std::vector<char> buffer(size + 1, '?');
  for (int i = 0; i < 100; ++i) {
    // No expectation accepts 7, so a status that ReadLine left unset would show.
    int status = 7;
    const int result = reader.ReadLine(buffer.data(), size, &status, 1000);
    if (result < 0) {
      EXPECT_EQ(status, -1);
      break;
    }
    lines.push_back({buffer.data(), status});
  }
  return lines;
}

// The same input through rings of every size, so fills come whole, in
// single bytes and wrapping round the ring's end.
TEST(SockReader, LinesDropLfAndTheCrBeforeItWhateverTheRingSize) {
  for (std::uint32_t capacity : {1u, 2u, 3u, 7u, 10240u}) {
    SCOPED_TRACE(capacity);
    Pair pair;
    pair.Send("HTTP/1.1 200 OK\r\nA: b\nlone\rcr\r\n\r\nabcdefghij-tail");
    pair.Close();
    auto reader = SockReader::Create(pair.fds[0], capacity);
    const std::vector<Line> lines = ReadLines(*reader, 11);
    // Status 1 marks a line that filled the buffer before its end was found, and the next call
    // continues it: "HTTP/1.1 2", then "00 OK" with status 0. The final "-tail" has no line end,
    // so it is not among the lines.
    const std::vector<std::pair<std::string, int>> expected = {
        {"HTTP/1.1 2", 1}, {"00 OK", 0}, {"A: b", 0}, {"lone\rcr", 0}, {"", 0}, {"abcdefghij", 1}};
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, expected[i].first) << i;
      EXPECT_EQ(lines[i].status, expected[i].second) << i;
    }
  }
}

TEST(SockReader, HeaderAndBodyShareTheRing) {
  for (std::uint32_t capacity : {3u, 16u, 10240u}) {
    SCOPED_TRACE(capacity);
    Pair pair;
    std::string body;
    for (int i = 0; i < 1000; ++i) body.push_back(static_cast<char>('a' + i % 26));
    pair.Send("Length: 1000\r\n\r\n" + body);
    pair.Close();
    auto reader = SockReader::Create(pair.fds[0], capacity);
    char line[64];
    int status = 0;
    ASSERT_EQ(reader->ReadLine(line, sizeof(line), &status, 1000), 0);
    ASSERT_EQ(reader->ReadLine(line, sizeof(line), &status, 1000), 0);
    EXPECT_STREQ(line, "");
    std::string got;
    char block[5];
    // Each read that does not end the loop gives at least one byte, so 1000 bytes need at most
    // 1001 rounds.
    for (int i = 0; i < 2000; ++i) {
      const std::size_t n = reader->Read(block, sizeof(block), 1000);
      if (n == 0) break;
      got.append(block, n);
    }
    EXPECT_EQ(got, body);
  }
}

// A fill that starts part way round the ring stops at its end; the next
// fill continues at its start.
TEST(SockReader, AFillStopsAtTheRingsEnd) {
  Pair pair;
  auto reader = SockReader::Create(pair.fds[0], 8);
  pair.Send("ab");
  EXPECT_EQ(reader->GetByte(1000), 'a');
  EXPECT_EQ(reader->GetByte(1000), 'b');
  const std::string rest = "0123456789abcdefghij";
  pair.Send(rest);
  std::string got;
  for (std::size_t i = 0; i < rest.size(); ++i) got.push_back(static_cast<char>(reader->GetByte(1000)));
  EXPECT_EQ(got, rest);
}

TEST(SockReader, GetByteGives256OnceThePeerClosedAndTheRingIsEmpty) {
  Pair pair;
  // The explicit length keeps the zero byte, at which a plain C string would end.
  pair.Send(std::string("\x00\xff", 2));
  pair.Close();
  auto reader = SockReader::Create(pair.fds[0], 4);
  EXPECT_EQ(reader->GetByte(1000), 0);
  EXPECT_EQ(reader->GetByte(1000), 255);
  EXPECT_EQ(reader->GetByte(1000), 256);
  char buffer[4];
  EXPECT_EQ(reader->Read(buffer, 4, 1000), 0u);
}

TEST(SockReader, ALineThePeerCutIsAFailure) {
  Pair pair;
  pair.Send("no end");
  pair.Close();
  auto reader = SockReader::Create(pair.fds[0], 64);
  char line[64];
  int status = 0;
  EXPECT_EQ(reader->ReadLine(line, sizeof(line), &status, 1000), -1);
  EXPECT_EQ(status, -1);
}

TEST(SockReader, TinyDestinationsGiveEmptyLines) {
  Pair pair;
  auto reader = SockReader::Create(pair.fds[0], 8);
  // Room for the terminator only: the call succeeds although nothing was sent, and overwriting 'x'
  // proves the terminator was written.
  char line[1] = {'x'};
  int status = 0;
  EXPECT_EQ(reader->ReadLine(line, 1, &status, 10), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(line[0], '\0');
}

TEST(SockReader, CreateAndFree) {
  EXPECT_EQ(SockReader::Create(kNoSocket, 16), nullptr);
  Pair pair;
  auto reader = SockReader::Create(pair.fds[0], 16);
  EXPECT_EQ(SockReader::Free(std::move(reader)), pair.fds[0]);
}

}  // namespace
