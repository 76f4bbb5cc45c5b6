// The theme list over folders made here: categories are folders, templates
// the ".qmt" files directly inside one; indexes outside the lists leave the
// output alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storyboard/dvd/menu_theme_list.h"
#include "testing/test_support.h"

namespace {

// The names come back sorted, so a test can compare them without relying on the order in which the
// list holds its folders. A failed lookup is recorded without ending the loop, and its empty name
// then spoils the caller's comparison as well.
std::vector<std::string> FolderNames(const CMenuThemeList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetFolderCount(); ++i) {
        std::string name;
        EXPECT_TRUE(list.GetFolderName(i, &name));
        names.push_back(name);
    }
    // Strings sort by character code, so capitals come first: "General" stands before "birthday"
    // in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TemplateNames(const CMenuThemeList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetTemplateCount(); ++i) {
        std::string name;
        EXPECT_TRUE(list.GetTemplateName(i, &name));
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(MenuThemeListTest, CategoriesAreFoldersAndTemplatesAreQmtFilesOnly) {
    const std::filesystem::path root = corvala::testing::MakeTempDir("menu_theme_list");
    std::filesystem::create_directories(root / "birthday" / "inner");
    std::filesystem::create_directories(root / "General");
    // A template directly under the root belongs to no category, so it must show up neither as a
    // folder nor as a template.
    std::ofstream(root / "loose.qmt") << "x";
    // Only b1 and b2 count. "upper.QMT" shows that the extension is matched by case, and
    // "b3.qmt.bak" that it must be the end of the name.
    for (const char* file : {"b1.qmt", "b2.qmt", "notes.txt", "upper.QMT", "b3.qmt.bak"}) {
        std::ofstream(root / "birthday" / file) << "x";
    }
    // One level too deep: the scan of "birthday" must not descend into "inner".
    std::ofstream(root / "birthday" / "inner" / "deep.qmt") << "x";
    // A folder named like a template is not a template.
    std::filesystem::create_directories(root / "birthday" / "folder.qmt");

    CMenuThemeList list;
    list.ScanFolders(root.string());
    EXPECT_EQ(list.GetRoot(), root.string() + "/");
    EXPECT_EQ(FolderNames(list), (std::vector<std::string>{"General", "birthday"}));

    list.ScanTemplates("birthday");
    EXPECT_EQ(list.GetCategory(), "birthday");
    EXPECT_EQ(TemplateNames(list), (std::vector<std::string>{"b1", "b2"}));
    std::string path;
    // Index 0 may be either b1 or b2, as the scan order is left open, so only the parent folder is
    // checked.
    ASSERT_TRUE(list.GetTemplatePath(0, &path));
    EXPECT_EQ(std::filesystem::path(path).parent_path(), root / "birthday");

    // A new scan replaces the earlier result: the two "birthday" templates must be gone, not added
    // to.
    list.ScanTemplates("General");
    EXPECT_EQ(list.GetTemplateCount(), 0);
}

TEST(MenuThemeListTest, MissingRootAndIndexesOutsideTheListsGiveNothing) {
    CMenuThemeList list;
    list.ScanFolders("/nonexistent/theme/root");
    EXPECT_EQ(list.GetFolderCount(), 0);
    list.ScanTemplates("General");
    EXPECT_EQ(list.GetTemplateCount(), 0);

    std::string out = "kept";
    // Both lists are empty, so index 0 is already one past the end; -1 and 3 cover the sides
    // further out.
    EXPECT_FALSE(list.GetFolderPath(0, &out));
    EXPECT_FALSE(list.GetFolderName(-1, &out));
    EXPECT_FALSE(list.GetTemplatePath(0, &out));
    EXPECT_FALSE(list.GetTemplateName(3, &out));
    EXPECT_EQ(out, "kept");
}

TEST(MenuThemeListTest, TheShippedThemesListTheirCategoriesAndTemplates) {
    CMenuThemeList list;
    list.ScanFolders(CORVALA_THEME_DIR);
    EXPECT_EQ(FolderNames(list), (std::vector<std::string>{"Festivities", "General", "birthday"}));
    for (const char* category : {"Festivities", "General", "birthday"}) {
        list.ScanTemplates(category);
        EXPECT_EQ(list.GetTemplateCount(), 2) << category;
    }
}
