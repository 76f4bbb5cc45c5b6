/*
 * Checks how a path or address becomes the address handed to the desktop's default handler, and
 * that the opener receives exactly that. The conversion is tested as a plain function over a
 * table, while opening goes through a recording opener put in place of the usual one. The last
 * test reads the help page from the program's folder and looks for its title.
 */
#include "platform/session/default_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(DefaultHandlerTest, PathsBecomeFileAddressesAndAddressesStay) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"/opt/corvala/Corvala.html", "file:///opt/corvala/Corvala.html"},
      {"/home/u/My Photos/a b.jpg", "file:///home/u/My%20Photos/a%20b.jpg"},
      {"https://example.org/help?x=1", "https://example.org/help?x=1"},
      {"file:///tmp/x.html", "file:///tmp/x.html"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultHandlerAddress(c.in), c.out) << c.in;
}

TEST(DefaultHandlerTest, TheOpenerGetsTheAddress) {
  std::vector<std::string> opened;
  // The opener captures `opened` by reference, so the previous one has to be put back before this
  // test returns. Its answer becomes the result of OpenWithDefaultHandler, hence the failure for
  // the "refused" path.
  DefaultHandlerOpener previous = SetDefaultHandlerOpener([&](const std::string& address) {
    opened.push_back(address);
    return address.find("refused") == std::string::npos;
  });
  EXPECT_TRUE(OpenWithDefaultHandler("/opt/corvala/Corvala.html"));
  EXPECT_FALSE(OpenWithDefaultHandler("/refused.pdf"));
  // An empty path fails before the opener is reached: three calls are made, but `opened` ends with
  // two addresses.
  EXPECT_FALSE(OpenWithDefaultHandler(""));
  SetDefaultHandlerOpener(std::move(previous));
  EXPECT_EQ(opened, (std::vector<std::string>{"file:///opt/corvala/Corvala.html", "file:///refused.pdf"}));
}

TEST(DefaultHandlerTest, HelpPageLiesBesideTheProgram) {
  const std::filesystem::path page = std::filesystem::path(CORVALA_PROGRAM_DIR) / "Corvala.html";
  ASSERT_TRUE(std::filesystem::exists(page)) << page;
  std::ifstream in(page);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("<title>Tervel RodEdu Reriro Help</title>"), std::string::npos);
}

}  // namespace
