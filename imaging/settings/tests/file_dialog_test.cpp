/*
 * Checks the text formats around the open-file dialog and the dialog call itself. Filters and
 * multi-select results are strings with NULs inside, so the literals carry the s suffix; a plain C
 * string would end at the first NUL. No window is needed: ScopedDialog installs a handler that
 * records the request and plays the user's answer.
 */
#include "imaging/settings/file_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> Paths(const CPathList* list) {
  std::vector<std::string> out;
  if (!list) return out;
  // GetUpper serves as a count here, so the loop stops before it.
  for (int i = 0; i < list->GetUpper(); ++i) {
    if (const std::string* path = list->GetAt(i)) out.push_back(*path);
  }
  return out;
}

// Installs a dialog handler for the life of the object.
class ScopedDialog {
 public:
  // Setting a handler returns the one before it, which the destructor puts back. Nested objects
  // must therefore end in reverse order, as locals do.
  explicit ScopedDialog(OpenFileDialogHandler handler) : previous_(SetOpenFileDialogHandler(std::move(handler))) {}
  ~ScopedDialog() { SetOpenFileDialogHandler(previous_); }

 private:
  OpenFileDialogHandler previous_;
};

TEST(FileDialogFilter, BuildsTheDoubleNulForm) {
  const std::vector<std::string> audio{"mp3", "wav", "wma"};
  // With a title, the first entry joins all patterns, each followed by a semicolon; then comes one
  // entry per extension, and one more NUL closes the list.
  EXPECT_EQ(BuildFileDialogFilter("Audio Files", audio, nullptr),
            "Audio Files\0*.mp3;*.wav;*.wma;\0*.mp3\0*.mp3\0*.wav\0*.wav\0*.wma\0*.wma\0\0"s);
  const std::vector<std::string> descriptions{"MP3 audio", "Wave audio"};
  const std::vector<std::string> two{"mp3", "wav", "", "ignored"};  // an empty entry ends the table
  // Without a title there is no joined entry. The descriptions replace the patterns as visible
  // text, and two are enough because the table ends before "ignored".
  EXPECT_EQ(BuildFileDialogFilter(nullptr, two, &descriptions), "MP3 audio\0*.mp3\0Wave audio\0*.wav\0\0"s);
  EXPECT_EQ(BuildFileDialogFilter(nullptr, {}, nullptr), "\0"s);
  // Many long extensions: the filter simply grows.
  const std::vector<std::string> many(200, std::string(30, 'e'));
  // Each pattern has 32 characters, so the joined entry alone takes 200 * 33 = 6600.
  EXPECT_GT(BuildFileDialogFilter("All", many, nullptr).size(), 2048u);
}

TEST(FileDialogFilter, SplitsIntoEntries) {
  const auto entries = SplitFileDialogFilter(BuildFileDialogFilter("Audio Files", {"mp3", "wav"}, nullptr));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (FileDialogFilterEntry{"Audio Files", {"*.mp3", "*.wav"}}));
  EXPECT_EQ(entries[1], (FileDialogFilterEntry{"*.mp3", {"*.mp3"}}));
  EXPECT_EQ(entries[2], (FileDialogFilterEntry{"*.wav", {"*.wav"}}));

  const struct {
    std::string filter;
    std::size_t entries;
  } odd[] = {
      {""s, 0},
      {"\0\0"s, 0},
      {"Lonely description"s, 0},             // no pattern part, no terminator
      {"A\0*.a\0B"s, 1},                      // the unpaired tail is dropped
      {"A\0;;*.a;;\0\0"s, 1},
  };
  for (const auto& c : odd) EXPECT_EQ(SplitFileDialogFilter(c.filter).size(), c.entries);
  // Empty parts between semicolons are dropped, which leaves one pattern.
  EXPECT_EQ(SplitFileDialogFilter("A\0;;*.a;;\0\0"s)[0].patterns, std::vector<std::string>{"*.a"});
}

TEST(MultiSelectResult, JoinsTheFolderWithEveryName) {
  const struct {
    std::string result;
    std::vector<std::string> paths;
  } cases[] = {
      {"/music\0a.mp3\0b.wav\0\0"s, {"/music/a.mp3", "/music/b.wav"}},
      {"/music/\0a.mp3\0\0"s, {"/music/a.mp3"}},
      {"/music/one.mp3\0\0"s, {"/music/one.mp3"}},
      {"/music/one.mp3"s, {"/music/one.mp3"}},
      {"C:\\Music\0a.mp3\0\0"s, {"C:\\Music/a.mp3"}},
  };
  // A lone string is a full path; with more strings the first is the folder. A slash is added only
  // if the folder lacks one, and a backslash does not count as one, hence "C:\Music/a.mp3".
  for (const auto& c : cases) {
    auto list = SplitMultiSelectResult(c.result);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCapacity() >= 5, true);
    EXPECT_EQ(Paths(list.get()), c.paths);
  }
  // No selection gives a null list, not an empty one, so callers must test the pointer.
  EXPECT_EQ(SplitMultiSelectResult(""), nullptr);
  EXPECT_EQ(SplitMultiSelectResult("\0\0"s), nullptr);

  // More names than the initial capacity.
  std::string many = "/f"s + '\0';
  // The text ends with the last name's own NUL, without the extra one that normally closes the
  // list.
  for (int i = 0; i < 12; ++i) many += "n" + std::to_string(i) + '\0';
  EXPECT_EQ(Paths(SplitMultiSelectResult(many).get()).size(), 12u);
}

TEST(OpenFileDialog, CancelsWithoutAWindowLayer) {
  EXPECT_EQ(ShowOpenFileDialog(nullptr, "/tmp", "Audio Files", {"mp3"}, 10), nullptr);
}

TEST(OpenFileDialog, PassesTheRequestAndSplitsTheAnswer) {
  // Declared before the handler that captures it by reference, so it outlives that handler.
  OpenFileDialogRequest seen;
  ScopedDialog dialog([&](const OpenFileDialogRequest& request, std::string& result) {
    seen = request;
    result = "/music\0a.mp3\0b.wav\0\0"s;
    return true;
  });
  auto list = ShowOpenFileDialog(nullptr, "/music", "Audio Files", {"mp3", "wav"}, 0);
  EXPECT_EQ(Paths(list.get()), (std::vector<std::string>{"/music/a.mp3", "/music/b.wav"}));
  EXPECT_EQ(seen.initialFolder, "/music");
  EXPECT_EQ(seen.flags, 0x81A0Cu);
  // The limit of 0 passed above reaches the handler as 1.
  EXPECT_EQ(seen.maxFiles, 1);
  EXPECT_EQ(seen.filter, BuildFileDialogFilter("Audio Files", {"mp3", "wav"}, nullptr));
  ASSERT_EQ(seen.filters.size(), 3u);
  EXPECT_EQ(seen.filters[0].patterns, (std::vector<std::string>{"*.mp3", "*.wav"}));

  // Replaces the first handler until the test ends. Returning false stands for a cancelled dialog
  // and gives a null list; the null folder and title are accepted.
  ScopedDialog cancelled([](const OpenFileDialogRequest&, std::string&) { return false; });
  EXPECT_EQ(ShowOpenFileDialog(nullptr, nullptr, nullptr, {"mp3"}, 5), nullptr);
}

}  // namespace
