/*
 * Checks the address rules with tables of inputs and expected results: FTP detection, page and
 * media endings, and the resolving of values found in pages. Each loop prints its input on
 * failure, so a broken row can be told from the others.
 */
#include "internet/grabber/grab_address.h"

#include <gtest/gtest.h>

namespace {

TEST(GrabAddressTest, FtpAddressesAreTrimmedAndLoseTheirScheme) {
  struct Case {
    const char* address;
    bool ftp;
    const char* after;
  } cases[] = {
      {"  ftp://host/pub  ", true, "host/pub"},
      {"FTP:host/pub", true, "host/pub"},
      {"ftp:\\\\host", true, "host"},
      {"ftp:///host/pub", true, "/host/pub"},  // only two are removed
      {"Ftp.example.org/pub", true, "Ftp.example.org/pub"},
      {" http://host/a.jpg ", false, "http://host/a.jpg"},
      {"ftphost/x", false, "ftphost/x"},
      {"   ", false, ""},
  };
  for (const Case& c : cases) {
    // Copied into a string because IsFtpAddress edits its argument; the second check compares that
    // edited text. "ftphost/x" shows that the letters alone are not enough: a ':' or '.' must
    // follow.
    std::string address = c.address;
    EXPECT_EQ(IsFtpAddress(address), c.ftp) << c.address;
    EXPECT_EQ(address, c.after) << c.address;
  }
}

TEST(GrabAddressTest, PagesAndMediaExtensions) {
  struct Case {
    const char* name;
    bool page;
    bool media;
  } cases[] = {
      {"index.HTML", true, false}, {"a.shtml", true, false}, {"x.Asp", true, false}, {"next.php", true, false},
      {"page.aspx", false, true},  {"photo.JPG", false, true}, {"gallery", false, true}, {"", false, false},
  };
  // "page.aspx" is no page, because the text must end in a listed ending and ".asp" is not at its
  // end. "gallery" has no dot, so NameExtension returns the whole name, which counts as media; an
  // empty name is neither.
  for (const Case& c : cases) {
    EXPECT_EQ(IsPageAddress(c.name), c.page) << c.name;
    EXPECT_EQ(IsMediaExtension(NameExtension(c.name)), c.media) << c.name;
  }
}

// Values found in pages, resolved against their page's address; an empty
// result makes no link.
TEST(GrabAddressTest, ValuesResolveByTheRulesOfRelativeReferences) {
  struct Case {
    const char* page;
    const char* value;
    const char* link;
  } cases[] = {
      // A folder address: the value follows it, as before.
      {"http://h/dir/", "pics/a.jpg", "http://h/dir/pics/a.jpg"},
      // A page's own name is not part of the folder.
      {"http://h/dir/index.html", "pics/a.jpg", "http://h/dir/pics/a.jpg"},
      {"http://h/dir/index.html", "/top/b.mp3", "http://h/top/b.mp3"},
      {"http://h/dir/sub/index.html", "../c.mpg", "http://h/dir/c.mpg"},
      {"http://h/dir/index.html", "./d.jpg", "http://h/dir/d.jpg"},
      {"http://h/dir/index.html", "../../../e.jpg", "http://h/e.jpg"},
      {"http://h/dir/index.html", "//other/f.jpg", "http://other/f.jpg"},
      {"http://h/dir/index.html", "//other", ""},
      {"http://h/dir/index.html?x=1", "g.jpg#part", "http://h/dir/g.jpg"},
      {"http://h/dir/index.html", "show.cgi?id=2", "http://h/dir/show.cgi?id=2"},
      {"http://h/dir/", "a.jpg  #top", "http://h/dir/a.jpg"},
      {"http://h", "a.jpg", "http://h/a.jpg"},
      {"h/dir/", "a.jpg", "h/dir/a.jpg"},
      // Absolute values: http only, with a path.
      {"http://h/", "HTTP://Other/Pics/A.JPG", "HTTP://Other/Pics/A.JPG"},
      {"http://h/", "http://other", ""},
      {"http://h/", "https://other/a.jpg", ""},
      {"http://h/", "ftp://other/a.jpg", ""},
      {"http://h/", "mms://other/a.asf", ""},
      {"http://h/", "mailto:someone@h", ""},
      {"http://h/", "javascript:go()", ""},
      // Pages, folders and nothing.
      {"http://h/", "gallery.html", ""},
      {"http://h/", "next.php", ""},
      {"http://h/", "", ""},
      {"http://h/", "   ", ""},
      {"http://h/", "pics/", ""},
      {"http://h/", "#top", ""},
      {"https://h/", "a.jpg", ""},
  };
  // The row with "../../../e.jpg" merges to "/dir/../../../e.jpg"; the first ".." removes "dir",
  // the other two find nothing to remove, and "/e.jpg" remains. "#top" is empty once its fragment
  // is cut, so it makes no link. "h/dir/" has no scheme, and its result has none either.
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveLinkValue(c.page, c.value), c.link) << c.page << " + " << c.value;
  }
}

}  // namespace
