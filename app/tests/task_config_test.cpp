/*
 * Checks how the module list and the task list are read from one XML configuration, each list
 * taking its own part of the same document. Most tests build a document as a string, load it into
 * both lists and compare the records, the module order and the answers to queries by mask or id.
 * Others load real files, where a missing file or a folder must fail. The fixture catches message
 * boxes, so a test can demand exactly one message for each failed load, and none when records are
 * merely skipped.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "app/task_config.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;
using corvala::testing::WriteTempFile;
using Ids = std::vector<std::int32_t>;

// Records every message box instead of showing it.
class TaskConfigTest : public ::testing::Test {
 protected:
  // The handler captures the fixture, so it must be removed before the fixture is destroyed. It
  // answers IDOK at once, so that a failing load doesn't wait for a user.
  void SetUp() override {
    m_previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
      m_messages.push_back(caption + ": " + text);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxHandler(m_previous); }

  std::vector<std::string> m_messages;
  MessageBoxHandler m_previous;
};

// Caption and text are joined here in the same way as in the handler, so one comparison covers
// both.
constexpr const char* kLoadFailedMessage = "Tervel RodEdu Reriro: \"Load Xml File Unsuccess!\"";

// The fragments are inserted without escaping, which lets a test pass comments, character
// references or faulty markup.
std::string Document(const std::string& modules, const std::string& tasks) {
  return "<?xml version=\"1.0\"?>\n<Config>\n<QuibSupportFunction>" + modules + "</QuibSupportFunction>\n<Quibtask>" +
         tasks + "</Quibtask>\n</Config>\n";
}

TEST_F(TaskConfigTest, ShippedFileOffersEveryModuleAndTask) {
  SupportFunctionList modules;
  TaskList tasks;
  ASSERT_TRUE(modules.Load(CORVALA_DEFAULT_TASK_CONFIG)) << modules.GetLoadError();
  ASSERT_TRUE(tasks.Load(CORVALA_DEFAULT_TASK_CONFIG)) << tasks.GetLoadError();
  EXPECT_TRUE(m_messages.empty());

  const std::array<std::int32_t, kModuleSlotCount> order{1, 4, 2, 8, 16, 32, 64};
  EXPECT_EQ(modules.GetModuleOrder(), order);
  EXPECT_EQ(modules.GetRefusedCount(), 0u);

  // Every task the task area knows, each once, in groups.
  Ids all = tasks.QueryByMainType(0x7F);
  // The mask 0x7F has the seven low bits set, so the query returns each task whose MainType has at
  // least one of them.
  const Ids known{33, 34, 35, 36, 37, 64, 160, 224, 193, 194, 195, 196, 197, 198, 199, 128, 97, 98, 99, 100, 101, 102};
  EXPECT_EQ(all, known);
  EXPECT_EQ(tasks.QueryByMainType(32), Ids{128});
  EXPECT_EQ(tasks.QueryByMainType(2), (Ids{33, 34, 35, 37, 193, 194, 195, 196, 199, 97, 98, 99, 100, 101, 102}));
  // Ids 97 to 102 are left out of this loop, so nothing is asserted about their types.
  for (const std::int32_t id : {33, 34, 35, 36, 37, 64, 160, 224, 193, 194, 195, 196, 197, 198, 199, 128}) {
    SCOPED_TRACE(id);
    EXPECT_NE(tasks.FindTypeById(id), 0);  // a running task leaves some module usable
  }
}

TEST_F(TaskConfigTest, RecordsAreReadByAttributeName) {
  struct Case {
    const char* what;
    std::string modules;
    std::string tasks;
    Ids moduleIds;                                 // records kept, in order
    // Index is a position counted from one, and slots without a record hold 0. Ids 4 and 1 with
    // Index 2 and 1 are kept as {4, 1} but ordered as {1, 4, 0, 0, 0, 0, 0}.
    std::array<std::int32_t, kModuleSlotCount> order;
    Ids taskIds;                                   // all tasks, in order
  };
  // The limit for an Index is the number of records, not of slots: with two records, Index 3 is
  // not placed although slot 3 is free. Such a record still stays in the list, and so does the
  // later one of two with the same Index.
  const Case cases[] = {
      {"no module children", "", "<T Id=\"33\" Type=\"2\" MainType=\"2\"/>", {}, {}, {33}},
      {"element names are free, other nodes are skipped",
       "<!-- first -->text<A Id=\"4\" Index=\"2\"/><B Index=\"1\" Id=\"1\"></B>", "<X Id=\"64\" Type=\"1\" MainType=\"1\">t</X>",
       {4, 1}, {1, 4}, {64}},
      {"MainType alone does not satisfy Type", "",
       "<T Id=\"33\" MainType=\"2\"/><T Id=\"34\" Type=\"2\" MainType=\"2\"/>", {}, {}, {34}},
      {"names are exact and case-sensitive",
       "<M Id=\"1\" XIndex=\"1\"/><M id=\"2\" Index=\"1\"/><M Id=\"8\" Index=\"1\">Id Index</M>",
       "<T Id=\"33\" Type=\"2\" Main=\"2\" SubMainType=\"2\"/><T ID=\"34\" Type=\"2\" MainType=\"2\"/>"
       "<T Id=\"35\" type=\"2\" MainType=\"2\"/><T Id=\"36\" Type=\"2\" MainType=\"2\"/>",
       {8}, {8}, {36}},
      {"an Index past the record count is never placed", "<M Id=\"1\" Index=\"1\"/><M Id=\"2\" Index=\"3\"/>", "",
       {1, 2}, {1, 0}, {}},
      {"the first record of an Index wins", "<M Id=\"2\" Index=\"1\"/><M Id=\"4\" Index=\"1\"/>", "", {2, 4}, {2, 0}, {}},
      {"more module records than slots: the rest are refused",
       "<M Id=\"1\" Index=\"1\"/><M Id=\"2\" Index=\"2\"/><M Id=\"4\" Index=\"3\"/><M Id=\"8\" Index=\"4\"/>"
       "<M Id=\"16\" Index=\"5\"/><M Id=\"32\" Index=\"6\"/><M Id=\"64\" Index=\"7\"/><M Id=\"128\" Index=\"8\"/>"
       "<M Id=\"256\" Index=\"9\"/>",
       "", {1, 2, 4, 8, 16, 32, 64}, {1, 2, 4, 8, 16, 32, 64}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SupportFunctionList modules;
    TaskList tasks;
    const std::string xml = Document(c.modules, c.tasks);
    ASSERT_TRUE(modules.LoadXml(xml)) << modules.GetLoadError();
    ASSERT_TRUE(tasks.LoadXml(xml)) << tasks.GetLoadError();
    Ids moduleIds;
    for (const SupportFunctionRecord& record : modules.GetRecords()) moduleIds.push_back(record.Id);
    EXPECT_EQ(moduleIds, c.moduleIds);
    EXPECT_EQ(modules.GetModuleOrder(), c.order);
    // All bits of -1 are set, so this lists every task whose MainType isn't zero.
    EXPECT_EQ(tasks.QueryByMainType(-1), c.taskIds);
  }
  // A record that lacks an attribute or finds no slot is passed over quietly; only a failed load
  // shows a message.
  EXPECT_TRUE(m_messages.empty());

  SupportFunctionList modules;
  // The row is picked by position, so a row inserted before it would shift the index. It has nine
  // records for seven slots, which leaves Ids 128 and 256 refused.
  ASSERT_TRUE(modules.LoadXml(Document(cases[6].modules, "")));
  EXPECT_EQ(modules.GetCount(), kModuleSlotCount);
  EXPECT_EQ(modules.GetRefusedCount(), 2u);
}

TEST_F(TaskConfigTest, DocumentOrderAcrossElements) {
  // Only the first module element counts; tasks come from every task
  // element in document order, nested ones included.
  const std::string xml =
      "<Root><Group><QuibSupportFunction><M Id=\"64\" Index=\"1\"/></QuibSupportFunction></Group>"
      "<QuibSupportFunction><M Id=\"1\" Index=\"1\"/><M Id=\"2\" Index=\"2\"/></QuibSupportFunction>"
      "<Quibtask><T Id=\"33\" Type=\"2\" MainType=\"3\"/>"
      "<Quibtask Id=\"34\" Type=\"4\" MainType=\"1\"><T Id=\"35\" Type=\"8\" MainType=\"2\"/></Quibtask>"
      "<T Id=\"33\" Type=\"16\" MainType=\"1\"/></Quibtask>"
      "<Other><Quibtask><T Id=\"64\" Type=\"1\" MainType=\"64\"/></Quibtask></Other></Root>";
  SupportFunctionList modules;
  TaskList tasks;
  ASSERT_TRUE(modules.LoadXml(xml));
  ASSERT_TRUE(tasks.LoadXml(xml));
  // The first module element in document order wins even though it lies deeper, inside Group, than
  // the second one.
  ASSERT_EQ(modules.GetCount(), 1);
  EXPECT_EQ(modules.GetRecords()[0].Id, 64);

  // Outer element: 33, the nested task element itself (it has the three
  // attributes), 33 again; then the nested element's child 35, then 64.
  EXPECT_EQ(tasks.QueryByMainType(-1), (Ids{33, 34, 33, 35, 64}));
  // MainType is matched bit by bit: the first task 33 has MainType 3, which contains bit 1, while
  // task 35 with MainType 2 is left out. A mask of 0 therefore matches nothing.
  EXPECT_EQ(tasks.QueryByMainType(1), (Ids{33, 34, 33}));
  EXPECT_EQ(tasks.QueryByMainType(64), Ids{64});
  EXPECT_EQ(tasks.QueryByMainType(0), Ids{});
  EXPECT_EQ(tasks.FindTypeById(33), 2);  // the first of the two
  EXPECT_EQ(tasks.FindTypeById(35), 8);
  // An unknown id gives 0, so a caller can't tell it from a task whose stored Type is 0.
  EXPECT_EQ(tasks.FindTypeById(99), 0);
}

// Leading blanks and one sign are accepted, then digits up to the first other character. So "0x10"
// stops at the x and gives 0, and "- 5" gives 0 because a blank follows the sign. Values out of
// range are held at the nearest 32-bit limit, a case the C standard leaves undefined for atoi
// itself.
TEST_F(TaskConfigTest, NumbersReadAsAtoi) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"12", 12},         {" \t12abc", 12},     {"+7", 7},      {"-3", -3},  {"abc", 0},
      {"", 0},            {"0x10", 0},          {"- 5", 0},     {"007", 7},  {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN}, {"-99999999999999999999", INT32_MIN},
      {"99999999999999999999999", INT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TaskConfigNumber(c.text), c.value);
  }
  TaskList tasks;
  // An attribute has to be present but not numeric: Type "x" reads as 0 and the record is kept.
  // The reference &#52; is the character 4, resolved by the XML parser before the number is read.
  ASSERT_TRUE(tasks.LoadXml(Document("", "<T Id=\" 36 \" Type=\"x\" MainType=\"&#52;\"/>")));
  ASSERT_EQ(tasks.GetCount(), 1);
  EXPECT_EQ(tasks.GetRecords()[0].Id, 36);
  EXPECT_EQ(tasks.GetRecords()[0].Type, 0);
  EXPECT_EQ(tasks.GetRecords()[0].MainType, 4);
}

TEST_F(TaskConfigTest, CorruptDocumentsFailWithTheMessage) {
  const std::string good = Document("<M Id=\"1\" Index=\"1\"/>", "<T Id=\"33\" Type=\"2\" MainType=\"2\"/>");
  // Some rows depend on exact lengths. The cut keeps 8 characters from "Index=", that is Index="1
  // without its closing quote. The binary row passes its length of 6 because the embedded zero
  // bytes would otherwise end the string. The oversized row adds only blanks after a valid
  // document, so its size alone makes it fail.
  const struct {
    const char* what;
    std::string xml;
  } cases[] = {
      {"empty", ""},
      {"blank", " \n\t "},
      {"declaration only", "<?xml version=\"1.0\"?>"},
      {"comment only", "<!-- nothing -->"},
      {"unclosed root", "<Config><QuibSupportFunction><M Id=\"1\" Index=\"1\"/></QuibSupportFunction>"},
      {"mismatched tags", "<Config><Quibtask></Config></Quibtask>"},
      {"cut inside an attribute", good.substr(0, good.find("Index=") + 8)},
      {"unquoted attribute", "<Config><QuibSupportFunction><M Id=1 Index=1/></QuibSupportFunction></Config>"},
      {"attribute given twice", Document("<M Id=\"1\" Index=\"1\" Id=\"2\"/>", "")},
      {"two roots", good + "<Config/>"},
      {"text before the root", "junk" + good},
      {"text after the root", good + "junk"},
      {"binary", std::string("\x00\x01\x02\xFF<\x00", 6)},
      {"comment never closed", "<Config><!-- never closed</Config>"},
      {"broken attribute", "<Config><Quibtask><T Id=\"1\"<</Quibtask></Config>"},
      {"too large", good + std::string(kMaxTaskConfigBytes, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass expects exactly two messages, one from each list, so those of the previous pass
    // must go first.
    m_messages.clear();
    SupportFunctionList modules;
    TaskList tasks;
    // Both lists reject the document even when the fault lies in the part that only the other one
    // uses.
    EXPECT_FALSE(modules.LoadXml(c.xml));
    EXPECT_FALSE(tasks.LoadXml(c.xml));
    EXPECT_EQ(modules.GetCount(), 0);
    EXPECT_EQ(tasks.GetCount(), 0);
    EXPECT_FALSE(modules.GetLoadError().empty());
    EXPECT_FALSE(tasks.GetLoadError().empty());
    EXPECT_EQ(m_messages, (std::vector<std::string>{kLoadFailedMessage, kLoadFailedMessage}));
  }
}

TEST_F(TaskConfigTest, UnreadableFilesFailWithTheMessage) {
  const std::filesystem::path folder = MakeTempDir("taskconfig");
  const std::string missing = (folder / "Quibtask.xml").string();
  SupportFunctionList modules;
  EXPECT_FALSE(modules.Load(missing));
  // The file name is found in the load error only; the message box text stays the same for every
  // failure.
  EXPECT_NE(modules.GetLoadError().find("Quibtask.xml"), std::string::npos);
  TaskList tasks;
  EXPECT_FALSE(tasks.Load(folder.string()));  // a folder, not a file
  EXPECT_EQ(m_messages, (std::vector<std::string>{kLoadFailedMessage, kLoadFailedMessage}));

  // A good file loads; a later failed load keeps what was read.
  const std::string path =
      WriteTempFile("Quibtask.xml", Document("<M Id=\"2\" Index=\"1\"/>", "<T Id=\"33\" Type=\"2\" MainType=\"2\"/>"))
          .string();
  // These are the same objects whose loads failed above, so a failure doesn't prevent a later
  // load.
  ASSERT_TRUE(modules.Load(path));
  ASSERT_TRUE(tasks.Load(path));
  EXPECT_EQ(modules.GetCount(), 1);
  EXPECT_EQ(tasks.GetCount(), 1);
  // The error left by the missing file is cleared by the successful load.
  EXPECT_TRUE(modules.GetLoadError().empty());
  EXPECT_FALSE(tasks.LoadXml("<broken"));
  // The broken text leaves the record from the good file in place, and an explicit Clear is needed
  // to drop it.
  EXPECT_EQ(tasks.GetCount(), 1);
  tasks.Clear();
  EXPECT_EQ(tasks.GetCount(), 0);
}

// Only the path is compared, so the file itself need not exist; no message box is involved, and
// the test does without the fixture.
TEST(TaskConfigPath, BesideTheProgram) {
  const std::string path = GetTaskConfigPath();
  EXPECT_EQ(std::filesystem::path(path).filename(), "Quibtask.xml");
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(GetProgramFolder()));
}

}  // namespace
