// SG_IO on nodes that are no optical drive: refused cleanly.
#include <gtest/gtest.h>

#include "libs/devmgr/sg_io_transport.h"
#include "testing/test_support.h"

namespace {

TEST(SgIoTransportTest, RegularFilesAndMissingNodesAreRefused) {
  const auto file = corvala::testing::WriteTempFile("not-a-drive.bin", std::string(4096, 'x'));
  EXPECT_EQ(CSgIoTransport::Open(file.string()), nullptr);
  EXPECT_EQ(CSgIoTransport::Open((corvala::testing::TestRoot() / "no-such-node").string()), nullptr);
  EXPECT_EQ(CSgIoTransport::Open("/dev/null"), nullptr);
}

}  // namespace
