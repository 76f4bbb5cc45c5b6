// The check before media leave the library: a media of a watched folder is
// refused unless its file goes too; scene ids and ids without a record name
// no file and never refuse; the search runs under one wait cursor.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/tree/library_delete_check.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "library/scenes/scene_id.h"
#include "platform/win/tests/message_box_recorder.h"

namespace {

class WatchingHost : public browser_test::FakeHost {
 public:
  bool IsFolderWatched(const std::string& folder) const override { return folder == watched; }
  void ShowWaitCursor(bool wait) override { log.push_back(wait ? "wait" : "arrow"); }
  std::string watched;
};

TEST(LibraryDeleteCheckTest, RefusesAWatchedFoldersMediaOnlyWhileItsFileStays) {
  browser_test::UseDefaultSkin();
  browser_test::TreeLibrary library;
  ASSERT_NE(library.Get(), nullptr);
  const std::vector<int> media = library.Add({
      {"Watched", "w.jpg", false, browser_test::DateTime(2005, 3, 7)},
      {"Other", "o.jpg", false, browser_test::DateTime(2005, 3, 8)},
      {"Watched", "v.mpg", true, browser_test::DateTime(2005, 3, 9)},
  });
  WatchingHost host;
  host.library = library.Get();
  host.watched = std::filesystem::path(*library.Get()->GetMediaPath(media[0])).parent_path().string();
  const std::int32_t watched = media[0];
  const std::int32_t other = media[1];
  const std::int32_t scene = MakeSceneId(media[2], 1);
  const std::int32_t noRecord = 4000;

  struct Case {
    const char* what;
    std::vector<std::int32_t> ids;
    bool deleteFiles;
    std::int32_t found;
    bool refused;
  };
  const Case cases[] = {
      {"watched media, files kept", {other, watched}, false, watched, true},
      {"watched media with its files", {other, watched}, true, watched, false},
      {"other folder only", {other}, false, -1, false},
      {"a scene of a watched video", {scene}, false, -1, false},
      {"no record", {noRecord, other}, false, -1, false},
      {"nothing", {}, false, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindWatchedMedia(host, c.ids), c.found);
    std::vector<std::string> messages;
    CMessageBoxRecorder recorder(messages);
    host.log.clear();
    EXPECT_EQ(RefuseLibraryOnlyDelete(host, nullptr, c.ids, c.deleteFiles), c.refused);
    const std::vector<std::string> told =
        c.refused ? std::vector<std::string>{LoadResString(12127)} : std::vector<std::string>{};
    EXPECT_EQ(messages, told);
    // Searched under one wait cursor, unless the files go too or there is
    // nothing to look at.
    const bool searched = !c.deleteFiles && !c.ids.empty();
    const std::vector<std::string> cursors = searched ? std::vector<std::string>{"wait", "arrow"}
                                                      : std::vector<std::string>{};
    EXPECT_EQ(host.log, cursors);
  }
}

}  // namespace
