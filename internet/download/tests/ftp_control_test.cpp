/*
 * Checks how CFtpControl cuts a byte stream into FTP replies. ReadReplies plays the server over a
 * local socket pair: it writes the whole script, closes its end and then reads until a negative
 * code, so each script ends with the closed connection being reported.
 */
#include "internet/download/ftp_control.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Reply {
  int code;
  std::string text;
};

// Replies read from `bytes`, the peer closing after them.
std::vector<Reply> ReadReplies(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // Sent before anyone reads, so a script must fit the socket's buffer or this call would block.
  EXPECT_EQ(::send(fds[1], bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  ::close(fds[1]);
  CFtpControl control;
  control.Attach(fds[0]);
  std::vector<Reply> replies;
  for (int i = 0; i < 20; ++i) {
    const int code = control.ReadReply(1000);
    replies.push_back({code, control.GetLastReply()});
    if (code < 0) break;
  }
  return replies;
}

TEST(FtpControl, RepliesAreReadWholeByLines) {
  // A line of 3004 characters shows that a reply's text is not cut at a small buffer.
  const std::string longLine = "230-" + std::string(3000, 'w');
  const auto replies = ReadReplies(
      "220-Welcome\r\n220-second\r\n220 ready\r\n"
      "331 password please\r\n"
      "230-first\r\n 230 not the end\r\n230-still not\r\n230 logged in\r\n" +
      longLine + "\r\n230 end\r\n" + "213 42\n");
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(replies[0].code, 220);
  EXPECT_EQ(replies[0].text, "220-Welcome\r\n220-second\r\n220 ready");
  EXPECT_EQ(replies[1].code, 331);
  EXPECT_EQ(replies[2].code, 230);
  EXPECT_EQ(replies[2].text, "230-first\r\n 230 not the end\r\n230-still not\r\n230 logged in");
  EXPECT_EQ(replies[3].code, 230);
  EXPECT_EQ(replies[3].text, longLine + "\r\n230 end");
  EXPECT_EQ(replies[4].code, 213);
  EXPECT_EQ(replies[5].code, -1);  // the peer closed
  EXPECT_EQ(replies[5].text, "");
}

// The opening "220-" needs a closing "220 " line; without it, the lines that did arrive give no
// code.
TEST(FtpControl, AReplyCutByThePeerFails) {
  const auto replies = ReadReplies("220-Welcome\r\n220-more");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].code, -1);
}

}  // namespace
