// The recent-projects list over a store, and the media host over a real
// library in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "library/helpers/media_links.h"
#include "library/storage/tag_table.h"
#include "library/tests/add_test_support.h"
#include "storyboard/model/recent_projects.h"
#include "storyboard/model/story_media_host.h"

namespace fs = std::filesystem;

namespace {

// Exercises a recent-projects list against an in-memory store and a media host against a library
// made in a temporary folder. The list sees string reads and writes only, and these land in a map
// keyed "section/entry" that a test can seed, inspect or close to writing. The host tests share a
// fixture that makes the library first and the host over it, then add records and use the returned
// indexes as media ids.
class MemoryRecentStore : public IRecentProjectStore {
 public:
    std::string Read(const char* section, const char* entry) override {
        const auto found = values.find(std::string(section) + "/" + entry);
        return found != values.end() ? found->second : std::string();
    }
    bool Write(const char* section, const char* entry, const std::string& text) override {
        ++writes;
        if (refuse) return false;
        values[std::string(section) + "/" + entry] = text;
        return true;
    }
    // Goes through Read, so an absent slot gives an empty string and the result has four elements
    // to compare with a step's row.
    std::vector<std::string> Entries() {
        std::vector<std::string> entries;
        for (int i = 1; i <= 4; ++i) entries.push_back(Read("Recent File List", ("File" + std::to_string(i)).c_str()));
        return entries;
    }
    std::map<std::string, std::string> values;
    int writes = 0;
    bool refuse = false;
};

}  // namespace

TEST(RecentProjects, NewestFirstFourKeptRepeatsMovedUp) {
    struct Step {
        const char* add;
        std::vector<std::string> entries;
    };
    // The rows build on each other, each being the store after its add. Adding a.mws again moves
    // it to the front instead of listing it twice, e.mws as the fifth path pushes out b.mws, and
    // the empty path changes nothing.
    const std::vector<Step> steps = {
        {"/p/a.mws", {"/p/a.mws", "", "", ""}},
        {"/p/b.mws", {"/p/b.mws", "/p/a.mws", "", ""}},
        {"/p/a.mws", {"/p/a.mws", "/p/b.mws", "", ""}},
        {"/p/c.mws", {"/p/c.mws", "/p/a.mws", "/p/b.mws", ""}},
        {"/p/d.mws", {"/p/d.mws", "/p/c.mws", "/p/a.mws", "/p/b.mws"}},
        {"/p/e.mws", {"/p/e.mws", "/p/d.mws", "/p/c.mws", "/p/a.mws"}},
        // Paths compare byte for byte: another letter case is another file.
        {"/p/E.mws", {"/p/E.mws", "/p/e.mws", "/p/d.mws", "/p/c.mws"}},
        {"", {"/p/E.mws", "/p/e.mws", "/p/d.mws", "/p/c.mws"}},
    };
    MemoryRecentStore store;
    CRecentProjectList list(store);
    EXPECT_TRUE(list.GetPaths().empty());
    for (const Step& step : steps) {
        list.Add(step.add);
        EXPECT_EQ(store.Entries(), step.entries) << step.add;
    }
    // A new list reads what was written.
    CRecentProjectList again(store);
    EXPECT_EQ(again.GetPaths(), (std::vector<std::string>{"/p/E.mws", "/p/e.mws", "/p/d.mws", "/p/c.mws"}));
}

TEST(RecentProjects, ReadingSkipsGapsAndRepeats) {
    MemoryRecentStore store;
    // File2 is a gap and File4 repeats File1. The File2 of the other section must not fill the
    // gap.
    store.values["Recent File List/File1"] = "/p/a.mws";
    store.values["Recent File List/File3"] = "/p/b.mws";
    store.values["Recent File List/File4"] = "/p/a.mws";
    store.values["Other/File2"] = "/p/other.mws";
    CRecentProjectList list(store);
    EXPECT_EQ(list.GetPaths(), (std::vector<std::string>{"/p/a.mws", "/p/b.mws"}));
    // Refusal starts after the list has been read; the failed write then shows in IsWritten.
    store.refuse = true;
    list.Add("/p/c.mws");
    EXPECT_FALSE(list.IsWritten());
}

class StoryHostTest : public ::testing::Test {
 protected:
    void SetUp() override {
        library_ = folder_.Make();
        // Returns from SetUp on null, so the next line does not dereference it.
        ASSERT_NE(library_, nullptr);
        host_ = std::make_unique<CStoryLibraryHost>(*library_);
    }

    // A media record of a file that exists (written now) or not.
    int AddMedia(const std::string& name, bool onDisk) {
        const std::string path = folder_.Media(name);
        // The temporary stream closes at the end of the statement, so the five bytes are on disk
        // before the record is made.
        if (onDisk) std::ofstream(path, std::ios::binary) << "bytes";
        CMediaFileInfo info(path);
        info.m_size = 5;
        const int index = library_->GetMediaTable()->AddRecord(0, info, nullptr);
        library_->SetModified();
        return index;
    }

    // Members are destroyed in reverse order: the host, then the library it refers to, then the
    // folder.
    corvala::testing::CLibraryFolder folder_;
    std::unique_ptr<CMediaLibrary> library_;
    std::unique_ptr<CStoryLibraryHost> host_;
};

TEST_F(StoryHostTest, PathsDescriptionsAndFilesFromTheLibrary) {
    const int here = AddMedia("here.jpg", true);
    const int gone = AddMedia("gone.jpg", false);
    ASSERT_GE(here, 0);
    ASSERT_GE(gone, 0);
    library_->SetFieldValue(here, kFieldDescription, 0, "At the lake");

    // The answer comes from the records, not the disk: gone.jpg has a record but no file and is
    // still found.
    EXPECT_TRUE(host_->HasMediaPath(folder_.Media("here.jpg")));
    EXPECT_TRUE(host_->HasMediaPath(folder_.Media("gone.jpg")));
    EXPECT_FALSE(host_->HasMediaPath(folder_.Media("never.jpg")));
    EXPECT_FALSE(host_->HasMediaPath(""));

    EXPECT_EQ(host_->GetDescription(here), "At the lake");
    EXPECT_EQ(host_->GetDescription(gone), "");
    EXPECT_EQ(host_->GetDescription(9999), "");

    EXPECT_TRUE(host_->CheckMediaFile(here));
    // The record starts as normal though its file was never written, so the missing state below
    // comes from CheckMediaFile.
    EXPECT_EQ(library_->GetLinkState(gone), kLinkNormal);
    // A gone file is recorded missing by the check.
    EXPECT_FALSE(host_->CheckMediaFile(gone));
    EXPECT_EQ(library_->GetLinkState(gone), kLinkMissing);
    EXPECT_FALSE(host_->CheckMediaFile(9999));
    // A file removed after the first check is found missing the next time.
    fs::remove(folder_.Media("here.jpg"));
    EXPECT_FALSE(host_->CheckMediaFile(here));
}
