// The download list offscreen: rows of a grab, the notice table (status,
// counts, saved path, library, the Download button), downloads of real
// files from lighttpd, pruning after a navigation and the column sort.

#include "internet/panes/download_file_list.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <filesystem>

#include "internet/download/download_notify.h"
#include "internet/download/download_task.h"
#include "internet/download/tests/loopback_servers.h"
#include "internet/grabber/media_grabber.h"
#include "internet/model/web_grabber.h"
#include "platform/ui/controls/list_view_types.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CLighttpd;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadWholeFile;
using corvala::testing::TestPattern;
using corvala::testing::WriteWholeFile;

// A task that starts and waits; the test sends its notices.
class CIdleTask : public CDownloadTask {
 public:
  int SetUrl(const std::string& url, const std::string&, int) override {
    m_url = url;
    m_target = m_folder + "saved-" + url.substr(url.rfind('/') + 1);
    return 0;
  }
  // Reports a successful start but transfers nothing, so a row's status moves only when the test
  // sends a notice.
  int Start() override { return 0; }

 protected:
  void RunStart() override {}
  void RunSegment(SegmentJob) override {}
};

// Lets a test click a column header without mouse events, by handing the list the notification
// that a header click would cause.
class CTestList : public CDownLoadFileList {
 public:
  using CDownLoadFileList::CDownLoadFileList;
  void ClickColumn(int column) {
    NMLISTVIEW click;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iSubItem = column;
    LRESULT result = -1;
    // hdr is the first member of NMLISTVIEW, so the handler can cast the NMHDR pointer back to
    // read iSubItem.
    OnNotifyReflect(&click.hdr, &result);
  }
};

// Joins a model and a list as the pane does: the model posts its notices to the list's window, and
// the list reports saved files and button changes through callbacks recorded in library and
// button. Tests put links into the model, turn them into rows with AddLinkRows, tick rows and call
// Download.
class DownloadFileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.Init();
    folder = MakeTempDir("downloads");
    model.SetDownloadFolder(folder.string());
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 300}));
    // The list needs a parent window, and the steps after this one need the list's own window:
    // columns are inserted into it and its handle becomes the notice target.
    ASSERT_TRUE(list.Create(&parent, WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 800, 300}, kDownloadListId));
    list.InitColumns();
    list.SetLibraryAdder([this](const std::string& path) { library.push_back(path); });
    list.SetDownloadButton([this](bool enable) { button.push_back(enable); });
    // From here on the model's download notices reach the list as window messages, so a test has
    // to pump the event loop to see a real download progress.
    model.SetNotifyTarget(list.GetSafeHwnd(), WM_DOWNLOAD_NOTIFY);
  }
  // Runs before the fixture's members are destroyed, so the callbacks into library and button
  // still have their targets while the windows close.
  void TearDown() override { parent.DestroyWindow(); }

  void AddLinks(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      CGrabbedLink link;
      link.Name = name;
      link.Url = "http://h/" + name;
      model.GetLinkList()->Add(link);
    }
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < list.GetItemCount(); ++row) texts.push_back(list.GetItemText(row, column));
    return texts;
  }
  // Looks the id up by name because the test does not choose ids itself. Gives the first match, or
  // -1 when no link has the name.
  int LinkId(const std::string& name) {
    for (int i = 0; i < model.GetLinkList()->GetCount(); ++i) {
      if (model.GetLinkList()->GetAt(i).Name == name) return model.GetLinkList()->GetAt(i).Id;
    }
    return -1;
  }
  void Notice(int id, int code, LPARAM lParam = 0) {
    // The high word carries the low 16 bits of the id and the low word the notice code. For id
    // 0x2FFFE the high word is 0xFFFE, so the receiver has to match ids by their low 16 bits.
    list.SendMessage(WM_DOWNLOAD_NOTIFY, (static_cast<WPARAM>(id & 0xFFFF) << 16) | static_cast<WPARAM>(code), lParam);
  }

  // Declared before list, which is constructed from it, so the model is built first and destroyed
  // after the list.
  CWebGrabber model;
  fs::path folder;
  CWindow parent;
  CTestList list{model};
  std::vector<std::string> library;
  std::vector<bool> button;
};

TEST_F(DownloadFileListTest, GrabsAddKnownKindsOnTopOnceEach) {
  EXPECT_EQ(list.GetColumnCount(), 5);
  EXPECT_EQ(list.GetColumnText(0), "File Name");
  EXPECT_EQ(list.GetColumnText(4), "Saved Path");
  EXPECT_EQ(list.GetColumnWidth(1), 120);
  // The mask lets the control carry further style bits; the test asks only that the bits of 0x25
  // are all set.
  EXPECT_EQ(list.GetExtendedStyle() & 0x25u, 0x25u);
  AddLinks({"a.jpg.png", "page.cgi", "photo.JPG", "tune.mp3"});
  list.AddLinkRows();
  // "page.cgi" gets no row because its ending names no known kind. "photo.JPG" shows that the
  // ending is matched without regard to case.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"a.jpg.png", "photo.JPG", "tune.mp3"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Picture", "Picture", "Music"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"http://h/a.jpg.png", "http://h/photo.JPG", "http://h/tune.mp3"}));
  // A second grab: new rows go on top; a name a row starts with is left out.
  model.GetLinkList()->RemoveAll();
  // "a.jpg" is dropped because the row "a.jpg.png" begins with it, though the addresses differ,
  // and "photo.JPG" because it is listed already. The two new names keep their own order above the
  // old rows.
  AddLinks({"clip.avi", "a.jpg", "photo.JPG", "notes.pdf"});
  list.AddLinkRows();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"clip.avi", "notes.pdf", "a.jpg.png", "photo.JPG", "tune.mp3"}));
}

TEST_F(DownloadFileListTest, NoticesShowTheirStatusAndCountTheEnds) {
  // Has to be in place before Download creates the tasks. Idle tasks keep real notices from mixing
  // with the ones sent below.
  model.SetTaskFactory([](const CDownloadEntry&) { return std::make_unique<CIdleTask>(); });
  // Eight consecutive ids from 0x2FFFE cross 0x30000, so their low words run 0xFFFE, 0xFFFF, 0, 1
  // and on. A lookup by the full id would miss them.
  SetNextDownloadEntryId(0x2FFFE);  // ids past 16 bits: notices carry the low ones
  const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.mp3", "d.avi", "e.png", "f.wav", "g.pdf", "h.doc"};
  AddLinks(names);
  list.AddLinkRows();
  for (int row = 0; row < list.GetItemCount(); ++row) list.SetCheck(row, TRUE);
  ASSERT_EQ(list.Download(), 8);
  EXPECT_EQ(list.GetExpectedCount(), 8);
  // Off once a task started.
  ASSERT_FALSE(button.empty());
  // The last value reported counts, since the callback may have been called more than once.
  EXPECT_FALSE(button.back());
  EXPECT_EQ(model.GetQueue()->GetCount(), 8);

  // `finished` is the running total after the notice, not a value of the row, so the order of the
  // cases matters. Connecting, length and progress leave it alone, and so does the unknown code
  // 99, which also blanks the status. A "Duplicate" counts as an end with a saved file.
  struct Case {
    const char* name;
    int code;
    LPARAM lParam;
    const char* status;
    int finished;
    bool saved;
  } cases[] = {
      {"a.jpg", kNoticeConnecting, 0, "Connecting...", 0, false},
      {"a.jpg", kNoticeLength, 1234, "Size 1234", 0, false},
      {"a.jpg", kNoticeProgress, 42, "42%", 0, false},
      {"a.jpg", kNoticeDone, 0, "Success", 1, true},
      {"b.jpg", kNoticeComplete, 0, "Duplicate", 2, true},
      {"c.mp3", kNoticeNoSize, 0, "failed", 3, false},
      {"d.avi", kNoticeRefused, 0, "Fail to connect", 4, false},
      {"e.png", kNoticeBadUrl, 0, "Wrong URL", 5, false},
      {"f.wav", kNoticeStopped, 0, "Stopped", 6, false},
      {"g.pdf", 99, 0, "", 6, false},
      {"g.pdf", kNoticeFailed, 0, "failed", 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    const int id = LinkId(c.name);
    ASSERT_NE(id, -1);
    Notice(id, c.code, c.lParam);
    // One grab into an empty list keeps the link order, so the index in names is also the row.
    const int row = std::find(names.begin(), names.end(), c.name) - names.begin();
    EXPECT_EQ(list.GetItemText(row, CDownLoadFileList::kColumnStatus), c.status);
    EXPECT_EQ(list.GetFinishedCount(), c.finished);
    // The saved path stays empty until a notice says that the file is there; failed and stopped
    // downloads never fill it.
    EXPECT_EQ(list.GetItemText(row, CDownLoadFileList::kColumnSavedPath),
              c.saved ? (folder / ("saved-" + std::string(c.name))).string() : "");
  }
  // Every saved file went to the library; ended entries left the queue.
  EXPECT_EQ(library, (std::vector<std::string>{(folder / "saved-a.jpg").string(), (folder / "saved-b.jpg").string()}));
  // Seven of the eight entries have ended; h.doc is the one left.
  EXPECT_EQ(model.GetQueue()->GetCount(), 1);
  // A notice of no marked link changes nothing and is not counted.
  Notice(0x7777, kNoticeDone);
  // The stray notice carries a code that would otherwise add a file to the library and raise the
  // count to 8, which would end the batch too early.
  EXPECT_EQ(library.size(), 2u);
  EXPECT_EQ(list.GetFinishedCount(), 7);
  EXPECT_FALSE(button.back());
  // The last end brings the Download button back.
  Notice(LinkId("h.doc"), kNoticeDone);
  // With the eighth end the batch is over: the expected count goes to -1 and the finished count to
  // 0, ready for the next Download. The tests with real servers wait for that -1.
  EXPECT_TRUE(button.back());
  EXPECT_EQ(list.GetExpectedCount(), -1);
  EXPECT_EQ(list.GetFinishedCount(), 0);
}

TEST_F(DownloadFileListTest, TickedFilesAreDownloadedFromTheServerIntoTheLibrary) {
  CLighttpd web;
  std::string why;
  // Without a usable lighttpd the test is skipped with the reason, not failed.
  if (!web.Start(MakeTempDir("web"), {}, &why)) GTEST_SKIP() << why;
  // Each file has its own size and pattern, so contents saved under the wrong name would show.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"pics/photo.jpg", TestPattern(150000, 1)}, {"song.mp3", TestPattern(90000, 2)}, {"clip.mpeg", TestPattern(300000, 3)}};
  for (const auto& [path, bytes] : files) WriteWholeFile(web.DocRoot() / path, bytes);
  WriteWholeFile(web.DocRoot() / "page.html",
                 "<html><body><img src=\"pics/photo.jpg\"><a href=\"song.mp3\">song</a>"
                 "<embed src=\"clip.mpeg\"><a href=\"other.html\">next</a></body></html>");
  CMediaGrabber grabber(model);
  ASSERT_EQ(grabber.Grab(web.Url("/page.html"), "", "", folder.string()), S_OK);
  list.AddLinkRows();
  // The rows do not follow the page, which has the picture first: here the link comes first, then
  // the embedded clip, then the picture.
  ASSERT_EQ(Column(0), (std::vector<std::string>{"song.mp3", "clip.mpeg", "photo.jpg"}));
  list.SetCheck(0, TRUE);
  list.SetCheck(1, TRUE);
  list.SetCheck(2, TRUE);
  ASSERT_EQ(list.Download(), 3);
  // Pumps messages while it waits, because the notices that end the batch arrive at the list's
  // window. Gives up after 30 seconds.
  ASSERT_TRUE(PumpUntil([&] { return list.GetExpectedCount() == -1; }, 30000));
  EXPECT_EQ(Column(CDownLoadFileList::kColumnStatus), (std::vector<std::string>(3, "Success")));
  for (int row = 0; row < 3; ++row) {
    const std::string saved = list.GetItemText(row, CDownLoadFileList::kColumnSavedPath);
    // A web page's folders are not rebuilt: pics/photo.jpg is saved directly in the download
    // folder.
    EXPECT_EQ(fs::path(saved).parent_path(), folder);
    // Matches by file name, since the rows stand in another order than files and the "pics/" part
    // is gone from the saved path.
    const auto served = std::find_if(files.begin(), files.end(), [&](const auto& file) {
      return fs::path(file.first).filename() == fs::path(saved).filename();
    });
    // Has to stop the test here, as the next line dereferences the iterator.
    ASSERT_NE(served, files.end()) << saved;
    EXPECT_EQ(ReadWholeFile(saved), served->second) << saved;
  }
  EXPECT_EQ(library.size(), 3u);
  EXPECT_TRUE(button.back());
  // A second grab of the page adds no rows; a navigation prunes the
  // finished ones.
  ASSERT_EQ(grabber.Grab(web.Url("/page.html"), "", "", folder.string()), S_OK);
  list.AddLinkRows();
  EXPECT_EQ(list.GetItemCount(), 3);
  list.Prune();
  // All three downloads have ended, so no row has a reason to stay.
  EXPECT_EQ(list.GetItemCount(), 0);
}

// What the user sees for odd downloads: a name the address encodes is
// listed and saved decoded; a second file of a name already saved (from
// the next page) is saved beside it, not over it; a missing file says why.
TEST_F(DownloadFileListTest, NamesAndFailuresShowWhatHappened) {
  CLighttpd web;
  std::string why;
  if (!web.Start(MakeTempDir("web"), {}, &why)) GTEST_SKIP() << why;
  const std::string first = TestPattern(40000, 1);
  const std::string second = TestPattern(30000, 2);
  const std::string accented = TestPattern(20000, 3);
  WriteWholeFile(web.DocRoot() / "a/image.jpg", first);
  WriteWholeFile(web.DocRoot() / "b/image.jpg", second);
  WriteWholeFile(web.DocRoot() / "café été.jpg", accented);
  // In the second picture's address %C3%A9 is the UTF-8 form of "é" and %20 a space, which gives
  // "café été.jpg". "gone.jpg" is never written, so the server answers 404 for it.
  WriteWholeFile(web.DocRoot() / "one.html",
                 "<html><body><img src=\"a/image.jpg\"><img src=\"caf%C3%A9%20%C3%A9t%C3%A9.jpg\">"
                 "<img src=\"gone.jpg\"></body></html>");
  WriteWholeFile(web.DocRoot() / "two.html", "<html><body><img src=\"b/image.jpg\"></body></html>");
  CMediaGrabber grabber(model);
  ASSERT_EQ(grabber.Grab(web.Url("/one.html"), "", "", folder.string()), S_OK);
  list.AddLinkRows();
  // The missing picture is listed like the others; its absence shows only when it is downloaded.
  ASSERT_EQ(Column(0), (std::vector<std::string>{"image.jpg", "café été.jpg", "gone.jpg"}));
  for (int row = 0; row < 3; ++row) list.SetCheck(row, TRUE);
  ASSERT_EQ(list.Download(), 3);
  ASSERT_TRUE(PumpUntil([&] { return list.GetExpectedCount() == -1; }, 30000));
  EXPECT_EQ(Column(CDownLoadFileList::kColumnStatus),
            (std::vector<std::string>{"Success", "Success", "failed: the server answered 404"}));
  EXPECT_EQ(Column(CDownLoadFileList::kColumnSavedPath),
            (std::vector<std::string>{(folder / "image.jpg").string(), (folder / "café été.jpg").string(), ""}));
  EXPECT_EQ(ReadWholeFile(folder / "café été.jpg"), accented);
  // Clears the first page's rows. Otherwise the second "image.jpg" would be left out as a name
  // already listed, and row 0 below would be the wrong one.
  list.Prune();
  ASSERT_EQ(grabber.Grab(web.Url("/two.html"), "", "", folder.string()), S_OK);
  list.AddLinkRows();
  list.SetCheck(0, TRUE);
  ASSERT_EQ(list.Download(), 1);
  ASSERT_TRUE(PumpUntil([&] { return list.GetExpectedCount() == -1; }, 30000));
  // The name is taken on disk, so the new file gets "_1" before its ending; the next two checks
  // prove that neither file has the other's bytes.
  EXPECT_EQ(list.GetItemText(0, CDownLoadFileList::kColumnSavedPath), (folder / "image_1.jpg").string());
  EXPECT_EQ(ReadWholeFile(folder / "image.jpg"), first);
  EXPECT_EQ(ReadWholeFile(folder / "image_1.jpg"), second);
  // Files enter the library as their downloads end, which is no fixed order, so the paths are
  // sorted before the comparison.
  std::sort(library.begin(), library.end());
  EXPECT_EQ(library, (std::vector<std::string>{(folder / "café été.jpg").string(), (folder / "image.jpg").string(),
                                               (folder / "image_1.jpg").string()}));
  // Nothing else is left in the folder: no part file of the failed one.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 3);
}

// A ticked row shows a check mark in a white box, not a filled square.
TEST_F(DownloadFileListTest, ATickedRowShowsACheckMark) {
  AddLinks({"photo.jpg"});
  list.AddLinkRows();
  // Renders the list and counts near-black pixels (each channel below 0x40) in the leftmost 24
  // columns, where the tick box is drawn. The comparison adds 0 or 1 per pixel.
  const auto darkPixels = [&] {
    const QImage image = list.GetWidget()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < 24 && x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        dark += c.red() < 0x40 && c.green() < 0x40 && c.blue() < 0x40;
      }
    }
    return dark;
  };
  // The dark pixels the tick adds (the header's text is there either way).
  const int before = darkPixels();
  list.SetCheck(0, TRUE);
  const int mark = darkPixels() - before;
  // The lower bound fails when no mark is drawn or only a trace of it, the upper one when the box
  // is filled.
  EXPECT_GE(mark, 15);
  EXPECT_LE(mark, 25);  // a filled 7 x 7 square would be 49
}

TEST_F(DownloadFileListTest, PruningKeepsOnlyTickedRowsStillDownloading) {
  corvala::testing::CFtpServer ftp;
  std::string why;
  // The last argument throttles the server to 20000 bytes a second, so slow.jpg is still on its
  // way when the list is pruned.
  if (!ftp.Start(MakeTempDir("slow-ftp"), false, &why, 20000)) GTEST_SKIP() << why;
  WriteWholeFile(ftp.Home() / "slow.jpg", TestPattern(2000000, 4));  // 100 s at the throttle
  WriteWholeFile(ftp.Home() / "other.jpg", "x");
  WriteWholeFile(ftp.Home() / "unticked.png", "y");
  CMediaGrabber grabber(model);
  ASSERT_EQ(grabber.Grab("ftp://127.0.0.1:" + std::to_string(ftp.GetPort()) + "/", "", "", folder.string()), S_OK);
  list.AddLinkRows();
  ASSERT_EQ(list.GetItemCount(), 3);
  // Finds the row by name, so the test does not depend on the order of the server's listing. The
  // -1 for a missing row is caught by the assertion before it is used as an index.
  const int slow = [&] {
    for (int row = 0; row < 3; ++row) {
      if (list.GetItemText(row, 0) == "slow.jpg") return row;
    }
    return -1;
  }();
  ASSERT_GE(slow, 0);
  list.SetCheck(slow, TRUE);
  ASSERT_EQ(list.Download(), 1);
  // Busy once its transfer runs.
  ASSERT_TRUE(PumpUntil(
      [&] { return list.GetItemText(slow, CDownLoadFileList::kColumnStatus).find('%') != std::string::npos; }, 20000));
  // Both other rows go because they were never ticked or started; the slow one stays as its
  // download is running.
  list.Prune();
  EXPECT_EQ(Column(0), std::vector<std::string>{"slow.jpg"});
  // Pruning touches the rows only: the running transfer is still queued.
  EXPECT_EQ(model.GetQueue()->GetCount(), 1);
}

// An FTP folder's files keep the server's folders below the download
// folder.
TEST_F(DownloadFileListTest, AnFtpFolderKeepsItsTree) {
  corvala::testing::CFtpServer ftp;
  std::string why;
  if (!ftp.Start(MakeTempDir("tree-ftp"), false, &why)) GTEST_SKIP() << why;
  const std::string morning = TestPattern(3000, 5);
  const std::string evening = TestPattern(4000, 6);
  const std::string top = TestPattern(5000, 7);
  WriteWholeFile(ftp.Home() / "pub/day1/morning.jpg", morning);
  WriteWholeFile(ftp.Home() / "pub/day2/late/evening.jpg", evening);
  WriteWholeFile(ftp.Home() / "pub/top.jpg", top);
  CMediaGrabber grabber(model);
  ASSERT_EQ(grabber.Grab("ftp://127.0.0.1:" + std::to_string(ftp.GetPort()) + "/pub/", "", "", folder.string()),
            S_OK);
  list.AddLinkRows();
  ASSERT_EQ(list.GetItemCount(), 3);
  for (int row = 0; row < 3; ++row) list.SetCheck(row, TRUE);
  ASSERT_EQ(list.Download(), 3);
  ASSERT_TRUE(PumpUntil([&] { return list.GetExpectedCount() == -1; }, 30000));
  EXPECT_EQ(Column(CDownLoadFileList::kColumnStatus), (std::vector<std::string>(3, "Success")));
  // Paths are kept relative to the folder that was grabbed: /pub/day1/morning.jpg is saved as
  // day1/morning.jpg, without "pub". Missing folders are created, also nested ones such as
  // day2/late.
  EXPECT_EQ(ReadWholeFile(folder / "day1/morning.jpg"), morning);
  EXPECT_EQ(ReadWholeFile(folder / "day2/late/evening.jpg"), evening);
  EXPECT_EQ(ReadWholeFile(folder / "top.jpg"), top);
  std::vector<std::string> saved = Column(CDownLoadFileList::kColumnSavedPath);
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (std::vector<std::string>{(folder / "day1/morning.jpg").string(),
                                             (folder / "day2/late/evening.jpg").string(),
                                             (folder / "top.jpg").string()}));
}

TEST_F(DownloadFileListTest, TheFirstClickSortsHighToLowThenLowToHigh) {
  AddLinks({"b.jpg", "a.jpg", "c.jpg"});
  list.AddLinkRows();
  list.ClickColumn(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
  // The direction flips with each click, whichever column is hit: this first click on column 3
  // sorts low to high because the click before it sorted high to low. The addresses sort as the
  // names do, so column 0 shows the result.
  list.ClickColumn(3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  list.ClickColumn(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
  EXPECT_EQ(list.GetSortState(), 0x10000u);
  // Rows keep their addresses through the sort.
  EXPECT_EQ(list.GetRowUrl(0), "http://h/c.jpg");
}

}  // namespace
