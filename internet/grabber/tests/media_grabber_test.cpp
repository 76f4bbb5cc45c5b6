#include "internet/grabber/media_grabber.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internet/download/tests/loopback_servers.h"
#include "internet/grabber/html_page.h"
#include "internet/model/web_grabber.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CFtpServer;
using corvala::testing::CLighttpd;
using corvala::testing::MakeTempDir;
using corvala::testing::WriteWholeFile;

struct Link {
  std::string name;
  std::string url;
  std::string host;
  bool operator==(const Link&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Link& link) {
  return out << "{" << link.name << ", " << link.url << ", " << link.host << "}";
}

std::vector<Link> Links(CWebGrabber& model) {
  std::vector<Link> links;
  for (int i = 0; i < model.GetLinkList()->GetCount(); ++i) {
    const CGrabbedLink& link = model.GetLinkList()->GetAt(i);
    links.push_back({link.Name, link.Url, link.Host});
  }
  return links;
}

// A page whose values cover the harvest's rules: tags in table order and
// document order within a tag, tags and attributes in any case, a tag
// split over lines, duplicates, other schemes, pages and folders.
constexpr char kGalleryPage[] =
    "<html><head><title>Gallery</title></head><body>\n"
    "<IMG SRC=\"pics/one.jpg\"><a href=\"gallery.html\">next</a>\n"
    "<a\nhref=\"songs/tune.mp3\">tune</a>\n"
    "<A HREF=\"/top/clip.mpg\">clip</A>\n"
    "<a href=\"pics/one.jpg\">same picture</a>\n"
    "<a href=\"https://secure/a.jpg\"></a><a href=\"ftp://site/b.jpg\"></a><a href=\"mms://s/c.asf\"></a>\n"
    "<a href=\"HTTP://Other/Pics/Big.JPG\"></a><a href=\"http://other\"></a><a href=\"pics/\"></a>\n"
    "<a href=\"\"></a><a href=\"next.php\"></a><a name=\"anchor\"></a>\n"
    "<embed src=\"../media/movie.avi\"><img src=\"pics/two.png\">\n"
    "<map><area href=\"pics/area.jpg\"></map><bgsound src=\"sounds/bg.wav\">\n"
    "</body></html>\n";

class MediaGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grabber.SetTimeout(5000);
    root = MakeTempDir("grab");
  }
  void StartWeb() {
    std::string why;
    if (!web.Start(root / "web", {{"^/folder/$", "http://127.0.0.1:PORT/dir/index.html"},
                                  {"^/loop.html$", "http://127.0.0.1:PORT/loop.html"}},
                   &why)) {
      GTEST_SKIP() << why;
    }
    WriteWholeFile(web.DocRoot() / "dir/index.html", kGalleryPage);
    WriteWholeFile(web.DocRoot() / "empty.html", "<html><body><p>nothing</p></body></html>");
  }
  void StartFtp(bool refuseMlsd = false) {
    std::string why;
    if (!ftp.Start(root / (refuseMlsd ? "ftp-list" : "ftp"), false, &why, 0, "", refuseMlsd)) GTEST_SKIP() << why;
    const fs::path home = ftp.Home();
    WriteWholeFile(home / "top.mp3", "t");
    WriteWholeFile(home / "pub/b.jpg", "b");
    WriteWholeFile(home / "pub/music/c.mp3", "c");
    WriteWholeFile(home / "pub/music/d e.wav", "d");
    fs::create_directories(home / "pub/empty");
    WriteWholeFile(home / "only_sub/inner/x.jpg", "x");
  }
  std::string FtpHost() const { return "127.0.0.1:" + std::to_string(ftp.GetPort()); }

  fs::path root;
  CLighttpd web;
  CFtpServer ftp;
  CWebGrabber model;
  CMediaGrabber grabber{model};
};

TEST_F(MediaGrabberTest, PagesGiveTheirFilesInTableAndDocumentOrder) {
  StartWeb();
  // The gallery's links when its values resolve against `folder`: A
  // values first, then embed, then img, each address once.
  const auto gallery = [&](const std::string& folder) {
    return std::vector<Link>{
        {"tune.mp3", folder + "songs/tune.mp3", ""},   {"clip.mpg", web.Url("/top/clip.mpg"), ""},
        {"one.jpg", folder + "pics/one.jpg", ""},      {"Big.JPG", "HTTP://Other/Pics/Big.JPG", ""},
        {"movie.avi", web.Url("/media/movie.avi"), ""}, {"two.png", folder + "pics/two.png", ""},
    };
  };
  struct Case {
    std::string address;
    HRESULT result;
    std::vector<Link> links;
  } cases[] = {
      {"  " + web.Url("/dir/index.html") + " ", S_OK, gallery(web.Url("/dir/"))},
      // A folder address, redirected by the server to its page: the
      // values resolve against the folder the user gave.
      {web.Url("/folder/"), S_OK, gallery(web.Url("/folder/"))},
      {web.Url("/empty.html"), S_OK, {}},
      {web.Url("/missing.html"), E_FAIL, {}},
      {web.Url("/loop.html"), E_FAIL, {}},  // redirected past the bound
      {"https://127.0.0.1/dir/index.html", E_FAIL, {}},
      {"   ", E_FAIL, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grabber.Grab(c.address, "", "", (root / "down").string()), c.result) << c.address;
    EXPECT_EQ(Links(model), c.links) << c.address;
  }
  EXPECT_EQ(model.GetDownloadFolder(), (root / "down").string() + "/");
}

TEST_F(MediaGrabberTest, SingleFilesAreTakenWithoutLoading) {
  // No server runs: nothing may be fetched.
  struct Case {
    const char* address;
    Link link;
    const char* address_after;
  } cases[] = {
      {" http://host/pics/photo.jpg ", {"photo.jpg", "http://host/pics/photo.jpg", ""}, "http://host/pics/photo.jpg"},
      {"http://host/gallery", {"gallery", "http://host/gallery", ""}, "http://host/gallery"},
      {"http://host/page.aspx", {"page.aspx", "http://host/page.aspx", ""}, "http://host/page.aspx"},
      {"MMS://host/media/clip.asf", {"clip.asf", "host/media/clip.asf", ""}, "host/media/clip.asf"},
      {"mms:\\host/a.asf", {"a.asf", "\\host/a.asf", ""}, "\\host/a.asf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grabber.Grab(c.address, "", "", ""), S_OK) << c.address;
    EXPECT_EQ(Links(model), std::vector<Link>{c.link}) << c.address;
    EXPECT_EQ(grabber.GetAddress(), c.address_after) << c.address;
  }
  // An empty address leaves the list as it was.
  EXPECT_EQ(grabber.Grab("", "", "", ""), E_FAIL);
  EXPECT_EQ(model.GetLinkList()->GetCount(), 1);
}

TEST_F(MediaGrabberTest, TheShownDocumentServesOnlyTheGrabOfItsOwnAddress) {
  StartWeb();
  const std::string page = web.Url("/dir/index.html");
  // The document as the browser shows it: a script added an image, and the
  // live table also reads areas and background sounds.
  const std::string live = std::string(kGalleryPage) + "<img src=\"pics/added.jpg\">";
  CComPtr<IHtmlDocument> document = CHtmlPage::Parse(live, page);
  grabber.SetDocument(document);
  ASSERT_EQ(grabber.Grab(page, "", "", ""), S_OK);
  std::vector<std::string> names;
  for (const Link& link : Links(model)) names.push_back(link.name);
  EXPECT_EQ(names, (std::vector<std::string>{"tune.mp3", "clip.mpg", "one.jpg", "Big.JPG", "movie.avi", "two.png",
                                             "added.jpg", "area.jpg", "bg.wav"}));
  // Another page is loaded, not answered from the kept document.
  ASSERT_EQ(grabber.Grab(web.Url("/empty.html"), "", "", ""), S_OK);
  EXPECT_TRUE(Links(model).empty());
}

TEST_F(MediaGrabberTest, FtpSitesAreWalkedWithEitherListing) {
  for (bool refuseMlsd : {false, true}) {
    SCOPED_TRACE(refuseMlsd ? "LIST" : "MLSD");
    ftp.Stop();
    StartFtp(refuseMlsd);
    if (IsSkipped()) return;
    const std::string host = FtpHost();
    const std::vector<Link> pub = {{"b.jpg", "/pub/b.jpg", host},
                                   {"c.mp3", "/pub/music/c.mp3", host},
                                   {"d e.wav", "/pub/music/d e.wav", host}};
    struct Case {
      std::string address;
      std::string user;
      std::string password;
      HRESULT result;
      std::vector<Link> links;
    } cases[] = {
        {"ftp://" + host + "/pub", "", "", S_OK, pub},
        {"FTP:" + host + "/pub/", "user", "secret", S_OK, pub},
        // A file's address lists its folder.
        {"ftp://" + host + "/pub/b.jpg", "", "", S_OK, pub},
        // Files only below the start: listed, but the grab found none there.
        {"ftp://" + host + "/only_sub", "", "", E_FAIL, {{"x.jpg", "/only_sub/inner/x.jpg", host}}},
        {"ftp://" + host + "/pub/empty", "", "", E_FAIL, {}},
        {"ftp://" + host + "/pub", "user", "wrong", E_FAIL, {}},
        {"ftp:///" + host + "/pub", "", "", E_FAIL, {}},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(grabber.Grab(c.address, c.user, c.password, ""), c.result) << c.address;
      EXPECT_EQ(Links(model), c.links) << c.address;
    }
    // The whole site from its root, without a path.
    ASSERT_EQ(grabber.Grab("ftp://" + host, "", "", ""), S_OK);
    EXPECT_EQ(model.GetLinkList()->GetCount(), 5);
    EXPECT_EQ(grabber.GetAddress(), host);
  }
}

TEST_F(MediaGrabberTest, FtpWalksStopAtTheirDepthAndLeaveLoops) {
  StartFtp();
  if (IsSkipped()) return;
  // Twenty nested folders with a file each, and a link back to an ancestor.
  fs::path deep = ftp.Home() / "deep";
  for (int level = 1; level <= 20; ++level) {
    deep /= "l" + std::to_string(level);
    WriteWholeFile(deep / "f.jpg", "f");
  }
  WriteWholeFile(ftp.Home() / "loop/f.jpg", "f");
  fs::create_directory_symlink(".", ftp.Home() / "loop/back");
  ASSERT_EQ(grabber.Grab("ftp://" + FtpHost() + "/deep/l1", "", "", ""), S_OK);
  // The start folder and 15 levels below it.
  EXPECT_EQ(model.GetLinkList()->GetCount(), 16);
  ASSERT_EQ(grabber.Grab("ftp://" + FtpHost() + "/loop", "", "", ""), S_OK);
  // /loop/f.jpg, /loop/back/f.jpg ... down to the depth bound.
  EXPECT_EQ(model.GetLinkList()->GetCount(), 16);
  EXPECT_TRUE(model.GetLinkList()->Contains("/loop/f.jpg"));
  EXPECT_TRUE(model.GetLinkList()->Contains("/loop/back/f.jpg"));
}

}  // namespace
