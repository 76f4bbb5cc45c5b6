// Window tests run with the program's string table, as the program does:
// every test starts with the table installed as the skinned windows' text
// loader (SetSkinTextLoader), so a page that loads a text the table lacks
// shows the gap in the test as it would on screen. A test that wants
// another table, or none, sets its own in its fixture or body; the next
// test starts with the program's table again.
//
// CMake links this object into every test binary that links the skinned
// pages (corvala_finish_targets, cmake/CorvalaTesting.cmake).

#include <gtest/gtest.h>

#include "resources/strings/string_table.h"
#include "skin/pages/skin_resources.h"

namespace {

class ProgramStringTable : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { SetSkinTextLoader(&LoadResStringInto); }
};

// Installed before main: the listener is in place whatever the binary's
// own tests register.
const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramStringTable);
  return true;
}();

}  // namespace
