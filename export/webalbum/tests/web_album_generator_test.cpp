// The web album run end to end: golden pages of every layout, the folder
// the run leaves, the pictures, and the run's outcomes.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "components/media/tests/media_test_files.h"
#include "export/webalbum/tests/web_album_test_support.h"
#include "idl/messages.h"
#include "testing/test_support.h"

using namespace webalbum_test;

namespace {

// The golden albums' title and caption hold markup: the pages show them as
// text.
constexpr const char* kGoldenTitle = "My <b>Trip & \"Co\"";
constexpr const char* kGoldenCaption = "a <i>b</i>\n\"c\" & 'd'";

class WebAlbumRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new corvala::testing::CLibraryFolder();
    s_library = s_folder->Make().release();
    ASSERT_NE(s_library, nullptr);
    corvala::testing::CExifJpegSpec big;
    big.width = 1200;
    big.height = 900;
    s_picture = s_folder->Jpeg("big.jpg", big);
    corvala::testing::CExifJpegSpec small;
    small.width = 300;
    small.height = 200;
    s_smallPicture = s_folder->Jpeg("small.jpg", small);
    s_movie = corvala::testing::MakeTestMedia(
        "clip.mov", "-f lavfi -i testsrc=s=160x120:r=10:d=1 -c:v mpeg4 -pix_fmt yuv420p -an");
    s_clip = corvala::testing::MakeTestMedia(
        "clip.avi", "-f lavfi -i testsrc=s=320x240:r=10:d=1 -c:v mpeg4 -pix_fmt yuv420p -an");
    s_library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    const std::pair<std::string*, int*> files[] = {{&s_picture, &s_pictureId},
                                                   {&s_smallPicture, &s_smallId},
                                                   {&s_movie, &s_movieId},
                                                   {&s_clip, &s_clipId}};
    for (const auto& [path, id] : files) {
      if (path->empty()) continue;
      CMediaLibrary::CAddMediaArgs args;
      args.path = *path;
      *id = s_library->AddMedia(args);
    }
    s_library->EndAddBatch();
    s_templates = new fs::path(MakeTemplateFolder());
  }
  static void TearDownTestSuite() {
    delete s_library;
    s_library = nullptr;
    delete s_folder;
    delete s_templates;
  }

  void SetUp() override {
    ASSERT_GE(s_pictureId, 0);
    ASSERT_GE(s_smallId, 0);
    m_output = corvala::testing::MakeTempDir("webout");
  }

  // The three items of the golden albums: a picture with a caption and a
  // ".mov" video on page 0, an empty page 1.
  static AlbumSpec GoldenSpec(int type, const std::string& name, int useStandard) {
    AlbumSpec spec;
    spec.webTemplate.name = name;
    spec.webTemplate.displayName = name;
    spec.webTemplate.type = type;
    spec.webTemplate.useStandard = useStandard;
    spec.webTemplate.back = {500, 10};
    spec.webTemplate.next = {560, 10};
    spec.title = kGoldenTitle;
    spec.items = {
        {ItemSpec::kPicture, 0, RECT{10, 20, 110, 95}, kGoldenCaption, s_picture, s_pictureId},
        {ItemSpec::kVideo, 0, RECT{200, 20, 300, 95}, "", s_movie, s_movieId},
        {ItemSpec::kEmptyPage, 1, RECT{}, "", "", -1},
    };
    return spec;
  }

  static AlbumSpec OneItemSpec(int type) {
    AlbumSpec spec;
    spec.webTemplate.name = "One";
    spec.webTemplate.displayName = "One";
    spec.webTemplate.type = type;
    spec.title = "One";
    spec.pageCount = 1;
    spec.items = {{ItemSpec::kPicture, 0, RECT{10, 20, 110, 95}, "", s_smallPicture, s_smallId}};
    return spec;
  }

  fs::path Album(const std::string& title) const { return m_output / title; }

  // The pages as an HTML parser reads them: only the pages' own scripts
  // and handlers, the golden title and caption as text, no address
  // written with "\\" or naming a missing file.
  static void CheckParsedPages(const fs::path& album, int type) {
    if (!corvala::testing::HaveTool("python3")) {
      ADD_FAILURE() << "python3 is needed to parse the pages";
      return;
    }
    const std::vector<std::string> lines = ParsePages(album);
    ASSERT_FALSE(lines.empty());
    int titles = 0;
    int captions = 0;
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      const std::string kind = line.substr(0, line.find(' '));
      const std::string rest = line.substr(line.find(' ') + 1);
      const std::string text = rest.substr(rest.find(' ') + 1);
      if (kind == "SCRIPT") {
        EXPECT_TRUE(rest == "Resources/StyleThumb.js" || (type == 1 && rest == "inline"));
      } else if (kind == "ON") {
        EXPECT_TRUE(text.starts_with("onclick=return showImage('image") || text == "onload=Start()");
      } else if (kind == "TITLE" || kind == "H1") {
        // Frames picture pages are titled with the picture's name.
        if (text.ends_with(".jpg")) continue;
        EXPECT_EQ(text, kGoldenTitle);
        ++titles;
      } else if (kind == "CAPTION") {
        EXPECT_EQ(text, "a <i>b</i>|\"c\" & 'd'");
        ++captions;
      } else {
        ADD_FAILURE() << "unexpected: " << line;
      }
    }
    EXPECT_GT(titles, 0);
    EXPECT_EQ(captions, type < 2 ? 1 : 0);
  }

  static std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    }
    return names;
  }

  static inline corvala::testing::CLibraryFolder* s_folder = nullptr;
  static inline CMediaLibrary* s_library = nullptr;
  static inline fs::path* s_templates = nullptr;
  static inline std::string s_picture, s_smallPicture, s_movie, s_clip;
  static inline int s_pictureId = -1, s_smallId = -1, s_movieId = -1, s_clipId = -1;
  fs::path m_output;
};

struct GoldenCase {
  const char* golden;
  int type;
  const char* templateName;
  int useStandard;
  int boxWidth, boxHeight;  // the picture box the pictures are fitted into
};

TEST_F(WebAlbumRunTest, GoldenAlbumsOfEveryLayout) {
  // The ".mov" is a library video, so its black picture comes from its kind.
  ASSERT_GE(s_movieId, 0);
  const GoldenCase cases[] = {
      {"popup", 0, "Pop Up", 1, 600, 480},
      {"slide", 1, "Slide Show", 0, 800, 640},
      {"frames", 2, "Film Strip", 1, 800, 640},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.golden);
    m_output = corvala::testing::MakeTempDir("webgolden");
    AlbumSpec spec = GoldenSpec(c.type, c.templateName, c.useStandard);
    AlbumRun run;
    RunAlbum(run, spec, m_output, *s_templates, s_library);
    ASSERT_EQ(run.outcome, kWebAlbumCompleted);
    EXPECT_EQ(run.notices.Notices().size(), 1u);
    EXPECT_EQ(run.notices.Notices()[0].first, WM_WEBALBUM_PROGRESS);
    // One run per generator: starting again after the join does nothing.
    run.generator->Start();
    EXPECT_TRUE(run.generator->Join(1000));
    EXPECT_EQ(run.notices.Notices().size(), 1u);

    const fs::path album = Album(kGoldenTitle);
    const fs::path golden = corvala::testing::FixturePath(std::string("golden/") + c.golden);
    const std::set<std::string> expectedPages = FileNames(golden);
    EXPECT_EQ(FileNames(album), expectedPages);
    for (const std::string& page : expectedPages) {
      SCOPED_TRACE(page);
      EXPECT_EQ(ReadText(album / page), ReadText(golden / page));
    }
    // An HTML parser finds the title and caption as text, no element or
    // script of theirs, and every address names a file of the album.
    CheckParsedPages(album, c.type);
    EXPECT_EQ(run.generator->GetIndexPath(), (album / (c.type >= 2 ? "index.html" : "base0.html")).string());

    // What the pages name is there: the pictures, thumbnails and resources.
    EXPECT_EQ(FileNames(album / "Images"), (std::set<std::string>{"50000.jpg", "50001.jpg", "50002.jpg"}));
    EXPECT_EQ(FileNames(album / "thumbnails"), (std::set<std::string>{"Thumb0.jpg", "Thumb1.jpg"}));
    const std::set<std::string> resources = FileNames(album / "Resources");
    std::vector<std::string> needed = {"Back.jpg", "previous.jpg", "next.jpg", "x.gif"};
    if (c.type < 2) {
      for (const char* name : {"StyleThumb.js", "stop.jpg", "close.jpg"}) needed.emplace_back(name);
    }
    if (c.useStandard == 0) {
      needed.emplace_back("Slide-ShowBack_normal.jpg");
      needed.emplace_back("Slide-ShowNext_normal.jpg");
    }
    for (const std::string& name : needed) EXPECT_TRUE(resources.count(name)) << name;

    // The picture fitted into the box (4:3 into the box's width), the
    // ".mov" and the empty page black at the box's size.
    int width = 0, height = 0;
    EXPECT_GT(MeanLevel(album / "Images/50000.jpg", &width, &height), 20.0);
    EXPECT_EQ(width, c.boxWidth);
    EXPECT_EQ(height, c.boxWidth * 3 / 4);
    for (const char* black : {"Images/50001.jpg", "Images/50002.jpg"}) {
      EXPECT_LT(MeanLevel(album / black, &width, &height), 3.0) << black;
      EXPECT_EQ(width, c.boxWidth);
      EXPECT_EQ(height, c.boxHeight);
    }
    // The white background made without one.
    EXPECT_GT(MeanLevel(album / "Resources/Back.jpg", &width, &height), 250.0);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 640);

    // Progress: the pictures step (1..3 of 3) under "File Processing",
    // then the pages under "Web Page Exporting".
    ASSERT_EQ(run.progress.captions.size(), 2u);
    EXPECT_EQ(run.progress.captions[0], "File Processing");
    EXPECT_EQ(run.progress.captions[1], "Web Page Exporting");
    ASSERT_GE(run.progress.positions.size(), 3u);
    EXPECT_EQ(run.progress.positions[0], std::make_pair(DWORD{1}, DWORD{3}));
    EXPECT_EQ(run.progress.positions[2], std::make_pair(DWORD{3}, DWORD{3}));
  }
}

TEST_F(WebAlbumRunTest, OneItemAlbumsHaveNoNavigation) {
  struct Case {
    int type;
    const char* present;
    std::vector<const char*> absent;
    std::pair<DWORD, DWORD> lastPageProgress;
  };
  const Case cases[] = {
      {0, "<br><br>\n</td>", {"x.gif", "next.jpg", "previous.jpg"}, {0, 1}},
      {1, "window.location=\"image0.html\"", {"Play Control", "next.jpg", "previous.jpg"}, {0, 1}},
      {2, "<h1>", {"x.gif", "next.jpg", "previous.jpg"}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    m_output = corvala::testing::MakeTempDir("webone");
    AlbumRun run;
    RunAlbum(run, OneItemSpec(c.type), m_output, *s_templates, s_library);
    ASSERT_EQ(run.outcome, kWebAlbumCompleted);
    const std::string page = ReadText(Album("One") / "image0.html");
    EXPECT_NE(page.find(c.present), std::string::npos);
    for (const char* text : c.absent) EXPECT_EQ(page.find(text), std::string::npos) << text;
    if (c.type == 1) {
      EXPECT_NE(page.find("Close window"), std::string::npos);
    }
    if (c.type < 2) {
      const std::string base = ReadText(Album("One") / "base0.html");
      EXPECT_EQ(base.find("Previous page"), std::string::npos);
      EXPECT_EQ(base.find("Next page"), std::string::npos);
    }
    // Picture step (1, 1); the page step's last position.
    EXPECT_EQ(run.progress.positions.front(), std::make_pair(DWORD{1}, DWORD{1}));
    EXPECT_EQ(run.progress.positions.back(), c.lastPageProgress);
    // A picture smaller than the box keeps its size.
    int width = 0, height = 0;
    MeanLevel(Album("One") / "Images/50000.jpg", &width, &height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
  }
}

TEST_F(WebAlbumRunTest, VideosOfFramedKindsGiveTheirFrame) {
  ASSERT_GE(s_clipId, 0);
  AlbumSpec spec = OneItemSpec(2);
  spec.items = {{ItemSpec::kVideo, 0, RECT{10, 20, 110, 95}, "", s_clip, s_clipId}};
  AlbumRun run;
  RunAlbum(run, spec, m_output, *s_templates, s_library);
  ASSERT_EQ(run.outcome, kWebAlbumCompleted);
  // The whole picture box, the frame drawn in it (the test pattern is
  // bright, the bands beside a 4:3 frame in the 5:4 box black).
  int width = 0, height = 0;
  EXPECT_GT(MeanLevel(Album("One") / "Images/50000.jpg", &width, &height), 40.0);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 640);
}

TEST_F(WebAlbumRunTest, EmptyTitleNamesTheFolderAfterTheTemplate) {
  for (const char* title : {"", "   "}) {
    m_output = corvala::testing::MakeTempDir("webtitle");
    AlbumSpec spec = OneItemSpec(0);
    spec.title = title;
    spec.webTemplate.displayName = "Holiday Pages";
    AlbumRun run;
    RunAlbum(run, spec, m_output, *s_templates, s_library);
    ASSERT_EQ(run.outcome, kWebAlbumCompleted);
    const std::string base = ReadText(m_output / "Holiday Pages" / "base0.html");
    if (*title == '\0') {
      EXPECT_EQ(base.find("<title>"), std::string::npos);
      EXPECT_NE(base.find("white-space:nowrap\"></h1>\n"), std::string::npos);
    }
  }
}

TEST_F(WebAlbumRunTest, ScreenWidthPlacesTheBackground) {
  // ((W - 800) / 2) / (W / 100) - 1, not below 0; under 100 pixels 0.
  const std::pair<int, const char*> cases[] = {
      {1024, "left:10%;"}, {1600, "left:24%;"}, {800, "left:0%;"}, {99, "left:0%;"}, {0, "left:0%;"}};
  for (const auto& [width, expected] : cases) {
    SCOPED_TRACE(width);
    m_output = corvala::testing::MakeTempDir("webscreen");
    AlbumSpec spec = OneItemSpec(0);
    spec.screenWidth = width;
    AlbumRun run;
    RunAlbum(run, spec, m_output, *s_templates, s_library);
    ASSERT_EQ(run.outcome, kWebAlbumCompleted);
    EXPECT_NE(ReadText(Album("One") / "base0.html").find(std::string("position:absolute;") + expected),
              std::string::npos);
  }
}

TEST_F(WebAlbumRunTest, OutcomesArriveOncePerRun) {
  // No items: failed.
  {
    AlbumSpec spec = OneItemSpec(0);
    spec.items.clear();
    AlbumRun run;
    RunAlbum(run, spec, m_output, *s_templates, s_library);
    EXPECT_EQ(run.outcome, kWebAlbumFailed);
    EXPECT_EQ(run.notices.Notices().size(), 1u);
  }
  // A cancel during the pictures: notice 2, one picture saved, no page.
  for (int type : {0, 2}) {
    m_output = corvala::testing::MakeTempDir("webcancel");
    AlbumRun run;
    run.progress.cancelAfter = 1;
    RunAlbum(run, GoldenSpec(type, "Pop Up", 1), m_output, *s_templates, s_library);
    EXPECT_EQ(run.outcome, kWebAlbumCancelled);
    EXPECT_EQ(run.notices.Notices().size(), 1u);
    EXPECT_EQ(FileNames(Album(kGoldenTitle)), std::set<std::string>{});
    EXPECT_EQ(FileNames(Album(kGoldenTitle) / "Images").size(), 1u);
  }
  // A cancel in the page step: notice 2 after the pages written so far.
  {
    m_output = corvala::testing::MakeTempDir("webcancel2");
    AlbumRun run;
    run.progress.cancelAfter = 4;  // three pictures, then the first page
    RunAlbum(run, GoldenSpec(2, "Film", 1), m_output, *s_templates, s_library);
    EXPECT_EQ(run.outcome, kWebAlbumCancelled);
    EXPECT_EQ(run.notices.Notices().size(), 1u);
    EXPECT_EQ(FileNames(Album(kGoldenTitle)), (std::set<std::string>{"index.html", "thumbnails.html", "image0.html"}));
  }
  // The album folder cannot be made (a file stands in the way): prepare
  // fails, and a run started anyway fails once instead of writing.
  {
    m_output = corvala::testing::MakeTempDir("webblocked");
    WriteText(m_output / "blocker", "x");
    AlbumRun run;
    RunAlbum(run, OneItemSpec(0), m_output / "blocker", *s_templates, s_library);
    EXPECT_FALSE(run.prepared);
    EXPECT_EQ(run.outcome, kWebAlbumFailed);
    EXPECT_EQ(run.notices.Notices().size(), 1u);
  }
}

TEST_F(WebAlbumRunTest, ReExportKeepsTheUsersFiles) {
  AlbumRun first;
  RunAlbum(first, GoldenSpec(0, "Pop Up", 1), m_output, *s_templates, s_library);
  ASSERT_EQ(first.outcome, kWebAlbumCompleted);
  const fs::path album = Album(kGoldenTitle);
  // The user's own pages beside the album, some with "base" or "image" in
  // their names or named as the frames layout's pages, and an old page of
  // ours the new album has no use for.
  for (const char* name : {"mybase.html", "imagery.html", "notes.html", "index.html"}) WriteText(album / name, name);
  WriteText(album / "base7.html", std::string("<html><head>\n<META>\n") + kWebAlbumPageMark + "\n");
  const std::string firstPicture = ReadText(album / "Images/50000.jpg");

  AlbumRun second;
  AlbumSpec spec = GoldenSpec(0, "Pop Up", 1);
  spec.items.pop_back();
  spec.pageCount = 1;
  RunAlbum(second, spec, m_output, *s_templates, s_library);
  ASSERT_EQ(second.outcome, kWebAlbumCompleted);
  EXPECT_EQ(FileNames(album), (std::set<std::string>{"mybase.html", "imagery.html", "notes.html", "index.html",
                                                      "base0.html", "image0.html", "image1.html"}));
  EXPECT_EQ(ReadText(album / "mybase.html"), "mybase.html");
  EXPECT_EQ(ReadText(album / "index.html"), "index.html");
  // The earlier pictures stay; the new ones take names not used yet.
  EXPECT_EQ(ReadText(album / "Images/50000.jpg"), firstPicture);
  EXPECT_EQ(FileNames(album / "Images"),
            (std::set<std::string>{"50000.jpg", "50001.jpg", "50002.jpg", "50003.jpg", "50004.jpg"}));
  EXPECT_NE(ReadText(album / "image0.html").find("Images/50003.jpg"), std::string::npos);
}

TEST_F(WebAlbumRunTest, RepeatedTicksNeverOverwriteAPicture) {
  // A fixed tick and the counter about to wrap: 60 pictures in one run
  // still get 60 names.
  AlbumSpec spec = OneItemSpec(2);
  spec.items.clear();
  for (int i = 0; i < 60; ++i) spec.items.push_back({ItemSpec::kEmptyPage, 0, RECT{}, "", "", -1});
  CImageBuffer smallBack(40, 32, 32);
  FillImageRect(smallBack, 0, 0, 40, 32, 0xFFFFFF);
  spec.background = &smallBack;
  spec.pageCount = 1;
  CWebAlbumGenerator::SetPictureCounter(48);
  AlbumRun run;
  PrepareAlbum(run, spec, m_output, *s_templates, s_library);
  run.generator->Start();
  run.outcome = run.notices.WaitFirst();
  ASSERT_TRUE(run.generator->Join(60000));
  ASSERT_EQ(run.outcome, kWebAlbumCompleted);
  EXPECT_EQ(FileNames(Album("One") / "Images").size(), 60u);
  std::set<std::string> named;
  for (int i = 0; i < run.generator->GetItemCount(); ++i) {
    named.insert(std::string(PathFileName(run.generator->GetItem(i).path)));
  }
  EXPECT_EQ(named.size(), 60u);
}

TEST_F(WebAlbumRunTest, NavigationAssumesAButtonSizeWithoutPreviousJpg) {
  const fs::path bare = corvala::testing::MakeTempDir("webbare");
  fs::create_directories(bare / "style_film");
  AlbumRun run;
  AlbumSpec spec = GoldenSpec(2, "Film", 1);
  RunAlbum(run, spec, m_output, bare, s_library);
  ASSERT_EQ(run.outcome, kWebAlbumCompleted);
  // 97 x 42: base rectangle (800 - 194 - 50, 5, 800 - 97 - 50, 47),
  // picture rectangle (400 - 97, 640 - 47, 400, 635).
  EXPECT_EQ(run.generator->GetBasePageNavRect(), (RECT{556, 5, 653, 47}));
  EXPECT_EQ(run.generator->GetImagePageNavRect(), (RECT{303, 593, 400, 635}));
  EXPECT_NE(ReadText(Album(kGoldenTitle) / "image0.html").find("<img width=97 height=42 "), std::string::npos);
}

TEST_F(WebAlbumRunTest, DestroyingAGeneratorStopsItsRun) {
  AlbumSpec spec = OneItemSpec(0);
  spec.items.assign(40, {ItemSpec::kPicture, 0, RECT{0, 0, 10, 10}, "", s_picture, s_pictureId});
  spec.pageCount = 1;
  AlbumRun run;
  PrepareAlbum(run, spec, m_output, *s_templates, s_library);
  run.generator->Start();
  run.generator.reset();  // cancels and joins
  const auto notices = run.notices.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].second == kWebAlbumCancelled || notices[0].second == kWebAlbumCompleted);
}

}  // namespace

namespace {

TEST_F(WebAlbumRunTest, PagesOfTheUsersOwnAreNeverReplaced) {
  // A page of a name the layout writes that the generator did not write:
  // the run does not start and the page stays as it was.
  struct Case {
    int type;
    const char* page;
  };
  for (const Case& c : {Case{0, "base0.html"}, Case{1, "image4.html"}, Case{2, "index.html"}, Case{2, "image0.html"}}) {
    SCOPED_TRACE(c.page);
    m_output = corvala::testing::MakeTempDir("webforeign");
    WriteText(m_output / "One" / c.page, "mine");
    AlbumRun run;
    RunAlbum(run, OneItemSpec(c.type), m_output, *s_templates, s_library);
    EXPECT_FALSE(run.prepared);
    EXPECT_EQ(run.outcome, kWebAlbumFailed);
    EXPECT_EQ(ReadText(m_output / "One" / c.page), "mine");
    EXPECT_EQ(FileNames(m_output / "One"), std::set<std::string>{c.page});
    EXPECT_FALSE(fs::exists(m_output / "One" / "Images"));
    const std::string failure = run.generator->GetFailure();
    EXPECT_NE(failure.find(c.page), std::string::npos) << failure;
    EXPECT_NE(failure.find((m_output / "One").string()), std::string::npos) << failure;
  }
}

TEST_F(WebAlbumRunTest, ATitleNamesOneFolderInsideTheOutputFolder) {
  // The output folder sits in a folder holding the user's pages; a title
  // that leads out of the output folder, or into a folder below it, is
  // refused before anything is made or removed.
  for (const char* title : {"..", ".", "../x", "a/b", "a\\b", " .. ", "/", "x/..", "../../etc"}) {
    SCOPED_TRACE(title);
    const fs::path parent = corvala::testing::MakeTempDir("webparent");
    const fs::path output = parent / "albums";
    fs::create_directories(output);
    for (const char* page : {"index.html", "base0.html", "image0.html", "thumbnails.html"}) {
      WriteText(parent / page, std::string("<html><head>\n<META>\n") + kWebAlbumPageMark + "\n" + page);
    }
    AlbumSpec spec = OneItemSpec(0);
    spec.title = title;
    AlbumRun run;
    RunAlbum(run, spec, output, *s_templates, s_library);
    EXPECT_FALSE(run.prepared);
    EXPECT_EQ(run.outcome, kWebAlbumFailed);
    EXPECT_EQ(FileNames(parent), (std::set<std::string>{"index.html", "base0.html", "image0.html", "thumbnails.html"}));
    EXPECT_EQ(ReadText(parent / "index.html").substr(0, 6), "<html>");
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(output, error));
    EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 5);
    EXPECT_NE(run.generator->GetFailure().find("cannot name a folder"), std::string::npos) << run.generator->GetFailure();
  }
  // A long title is cut, never the output folder: the album stays inside.
  // The output folder's path is 200 bytes long, the title 100.
  ASSERT_LT(m_output.string().size(), 190u);
  const fs::path deep = m_output / std::string(199 - m_output.string().size(), 'd');
  fs::create_directories(deep);
  AlbumSpec spec = OneItemSpec(0);
  spec.title = std::string(100, 't');
  AlbumRun run;
  RunAlbum(run, spec, deep, *s_templates, s_library);
  ASSERT_EQ(run.outcome, kWebAlbumCompleted);
  const fs::path folder(run.generator->GetOutputFolder());
  EXPECT_EQ(folder.parent_path(), deep);
  EXPECT_EQ(folder.string().size(), 230u);
  EXPECT_TRUE(fs::exists(folder / "base0.html"));
}

TEST_F(WebAlbumRunTest, AFileThatCannotBeWrittenFailsTheRunAndIsNamed) {
  // A file stands where a folder of the album should be, or a folder where
  // a page should be: even a privileged user cannot write there.
  struct Case {
    const char* blocked;  // made a file (or, for a page, a folder)
    bool folder;
    const char* named;    // in the failure
  };
  const Case cases[] = {
      {"Images", false, "big.jpg"},
      {"thumbnails", false, "Thumb0.jpg"},
      {"Resources", false, "Back.jpg"},
      {"base0.html", true, "base0.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    m_output = corvala::testing::MakeTempDir("webfail");
    AlbumSpec spec = OneItemSpec(0);
    spec.items[0] = {ItemSpec::kPicture, 0, RECT{10, 20, 110, 95}, "", s_picture, s_pictureId};
    const Case blocked = c;
    spec.afterPrepare = [blocked](const fs::path& album) {
      fs::remove_all(album / blocked.blocked);
      if (blocked.folder) {
        fs::create_directories(album / blocked.blocked);
      } else {
        WriteText(album / blocked.blocked, "in the way");
      }
    };
    AlbumRun run;
    RunAlbum(run, spec, m_output, *s_templates, s_library);
    EXPECT_EQ(run.outcome, kWebAlbumFailed);
    EXPECT_EQ(run.notices.Notices().size(), 1u);
    const std::string failure = run.generator->GetFailure();
    EXPECT_NE(failure.find(c.named), std::string::npos) << failure;
    EXPECT_EQ(failure.find("%s"), std::string::npos) << failure;
    // No entry page claims an album that is not all there.
    EXPECT_FALSE(fs::is_regular_file(Album("One") / "base0.html"));
  }
}

TEST_F(WebAlbumRunTest, NoPictureComesOutSmallerThanItsThumbnail) {
  // A pop-up album whose one frame covers most of a 600 x 800 background:
  // three quarters of it (450 x 600) would shrink the picture below the
  // 500 x 650 frame its thumbnail fills.
  CImageBuffer back(600, 800, 32);
  FillImageRect(back, 0, 0, 600, 800, 0xFFFFFF);
  AlbumSpec spec = OneItemSpec(0);
  spec.background = &back;
  spec.items[0] = {ItemSpec::kPicture, 0, RECT{50, 100, 550, 750}, "", s_picture, s_pictureId};
  AlbumRun run;
  RunAlbum(run, spec, m_output, *s_templates, s_library);
  ASSERT_EQ(run.outcome, kWebAlbumCompleted);
  int width = 0, height = 0;
  EXPECT_GT(MeanLevel(Album("One") / "Images/50000.jpg", &width, &height), 20.0);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 375);
}

}  // namespace
