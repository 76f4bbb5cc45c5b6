/*
 * Checks that the MLSD and LIST parsers reduce server listings to the same entries, and that PWD
 * replies yield the directory path. Each test feeds fixed server text to the parser and compares
 * the full result.
 */
#include "internet/grabber/ftp_listing.h"

#include <gtest/gtest.h>

namespace {

using Kind = FtpListEntry::Kind;

TEST(FtpListingTest, MlsdAndListGiveTheSameEntries) {
  // Only three of these lines count. The entries for the folder itself and its parent, names
  // holding a slash, backslash or CR, a line without facts and an empty name must all be left out.
  const char* mlsd =
      "type=cdir;perm=el; .\r\n"
      "type=pdir;perm=el; ..\r\n"
      "type=file;size=12;modify=20240101000000; a song.mp3\r\n"
      "Type=DIR;modify=20240101000000; pics\r\n"
      "type=OS.unix=slink:/x;size=3; loop\r\n"
      "type=file;size=1; bad/name\r\n"
      "type=file;size=1; bad\\name\r\n"
      "type=file;size=1; cut\rdele x\r\n"
      "no facts here\r\n"
      "type=file;size=1;\r\n";
  // The "total" line, "..", the line cut short after the date, the name with a CR and the device
  // are left out. A bare LF ends a line as well, and " -> /x" is not part of the link's name.
  const char* list =
      "total 12\r\n"
      "-rw-r--r--   1 owner    group          12 Jan 01 00:00 a song.mp3\r\n"
      "drwxr-xr-x   2 owner    group        4096 Jan 01  2024 pics\n"
      "lrwxrwxrwx   1 owner    group           3 Jan 01 00:00 loop -> /x\r\n"
      "drwxr-xr-x   2 owner    group        4096 Jan 01 00:00 ..\r\n"
      "-rw-r--r--   1 owner    group          12 Jan 01\r\n"
      "-rw-r--r--   1 owner    group          12 Jan 01 00:00 cut\rdele x\r\n"
      "crw-r--r--   1 owner    group          12 Jan 01 00:00 device\r\n";
  const std::vector<FtpListEntry> expected = {
      {"a song.mp3", Kind::kFile}, {"pics", Kind::kDirectory}, {"loop", Kind::kLink}};
  EXPECT_EQ(ParseMlsdListing(mlsd), expected);
  EXPECT_EQ(ParseListListing(list), expected);
}

TEST(FtpListingTest, PwdRepliesGiveTheQuotedPath) {
  struct Case {
    const char* reply;
    bool ok;
    const char* path;
  } cases[] = {
      {"257 \"/pub\" is the current directory", true, "/pub"},
      {"257 \"/a \"\"b\"\" c\"", true, "/a \"b\" c"},
      {"  257 \"/\"", true, "/"},
      {"257 \"/open", false, ""},
      {"257 no quotes", false, ""},
      {"550 \"/pub\"", false, ""},
      {"", false, ""},
  };
  // A doubled quote inside the path stands for one quote. The path is compared only for accepted
  // replies.
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(ParsePwdReply(c.reply, &path), c.ok) << c.reply;
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.reply;
    }
  }
}

}  // namespace
