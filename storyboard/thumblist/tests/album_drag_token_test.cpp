// The album drag's token: it names the items of the drag running in this
// process and nothing else.

#include <gtest/gtest.h>

#include <unistd.h>

#include "storyboard/model/thumb_item_list.h"
#include "storyboard/thumblist/album_drag_token.h"

namespace {

TEST(AlbumDragToken, ResolvesOnlyTheRunningDragOfThisProcess) {
    CThumbListItem a;
    CThumbListItem b;
    CAlbumDragRegistry registry;
    const std::vector<std::uint8_t> first = registry.Begin({&a, &b});
    ASSERT_EQ(first.size(), kAlbumDragTokenBytes);
    // The process id comes first, little-endian.
    const auto pid = static_cast<std::uint32_t>(getpid());
    EXPECT_EQ(first[0], pid & 0xFF);
    EXPECT_EQ(first[1], (pid >> 8) & 0xFF);
    EXPECT_EQ(registry.Resolve(first), (std::vector<CThumbListItem*>{&a, &b}));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> token;
    };
    std::vector<std::uint8_t> otherProcess = first;
    otherProcess[0] ^= 0xFF;
    std::vector<std::uint8_t> otherSerial = first;
    otherSerial[4] ^= 0x01;
    std::vector<std::uint8_t> longer = first;
    longer.push_back(0);
    // Eight bytes that might have been a pointer.
    const std::vector<std::uint8_t> pointerLike(8, 0x41);
    const Case cases[] = {{"another process", otherProcess}, {"another drag", otherSerial}, {"too long", longer},
                          {"pointer bytes", pointerLike}, {"empty", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(registry.Resolve(c.token).empty());
    }
    // A new drag replaces the old one; the old token names nothing.
    const std::vector<std::uint8_t> second = registry.Begin({&b});
    EXPECT_TRUE(registry.Resolve(first).empty());
    EXPECT_EQ(registry.Resolve(second), std::vector<CThumbListItem*>{&b});
    registry.End(first);
    EXPECT_EQ(registry.Resolve(second), std::vector<CThumbListItem*>{&b});
    registry.End(second);
    EXPECT_TRUE(registry.Resolve(second).empty());
}

}  // namespace
