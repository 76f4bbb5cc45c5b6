// The remote's disc-menu key: the reports of its HID collection and the
// desktop's key code.

#include "capture/dvd/dvd_remote_keys.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include <vector>

namespace {

TEST(DvdRemoteKeysTest, TheDiscMenuReport) {
  const struct {
    std::uint16_t page;
    std::uint16_t usage;
    std::vector<std::uint8_t> report;
    bool menu;
  } cases[] = {
      {0xFFBC, 0x88, {0x02, 0x24}, true},
      {0xFFBC, 0x88, {0x02, 0x24, 0x00, 0x00}, true},
      // Another button of the remote.
      {0xFFBC, 0x88, {0x02, 0x25}, false},
      // The code in the first byte is the report id, not a button.
      {0xFFBC, 0x88, {0x24}, false},
      {0xFFBC, 0x88, {}, false},
      // Another collection's report with the same bytes.
      {0xFFBC, 0x89, {0x02, 0x24}, false},
      {0x000C, 0x88, {0x02, 0x24}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDvdDiscMenuReport(c.page, c.usage, c.report.empty() ? nullptr : c.report.data(), c.report.size()),
              c.menu)
        << std::hex << c.page << " " << c.usage << " " << c.report.size();
  }
}

TEST(DvdRemoteKeysTest, TheDiscMenuKey) {
  EXPECT_TRUE(IsDvdDiscMenuKey(Qt::Key_TopMenu));
  for (int key : {static_cast<int>(Qt::Key_Menu), static_cast<int>(Qt::Key_MediaPlay), static_cast<int>(Qt::Key_M),
                  0}) {
    EXPECT_FALSE(IsDvdDiscMenuKey(key)) << key;
  }
}

}  // namespace
