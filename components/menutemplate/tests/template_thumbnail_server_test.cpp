#include "components/menutemplate/template_thumbnail_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/menutemplate/qmt_builder.h"
#include "platform/com/activation.h"
#include "testing/test_support.h"

namespace {

// A template whose left half is red and right half blue, with a picture
// reaching past the frame at the top (not part of the thumbnail).
std::string WriteHalvesTemplate(const std::filesystem::path& folder, const char* name) {
    QmtTemplate qmt;
    qmt.width = 720;
    qmt.height = 480;
    qmt.objects.push_back(QmtPicture("IMG_BG", 0, 0, 720, 480, DrawnPng(72, 48, [](int x, int) {
                                         return x < 36 ? 0xFF0000FFu : 0xFFFF0000u;
                                     })));
    qmt.objects.push_back(QmtPicture("OVER", 300, -100, 100, 100, SolidPng(2, 2, 0x0000FF00)));
    const std::string path = (folder / name).string();
    std::string error;
    EXPECT_TRUE(WriteQmtFile(path, qmt, error)) << error;
    return path;
}

// Blue, green, red of the pixel (x, y) of a bottom-up 32-bit DIB, y from the top.
std::uint32_t ThumbPixel(const BITMAPINFOHEADER* dib, int x, int y) {
    const auto* rows = reinterpret_cast<const std::uint8_t*>(dib + 1);
    const std::uint8_t* p = rows + static_cast<std::size_t>(dib->biHeight - 1 - y) * dib->biWidth * 4 + x * 4;
    return static_cast<std::uint32_t>(p[2]) | (p[1] << 8) | (p[0] << 16);
}

TEST(TemplateThumbnailServer, DrawsTheFrameAt140By77AndKeepsItByTime) {
    RegisterDvdTemplateThumbnailClass();
    CComPtr<IDvdTemplateThumbnail> server;
    ASSERT_EQ(CobindCoCreateInstance(CLSID_DvdTemplateThumbnail, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_OF<IDvdTemplateThumbnail>(), reinterpret_cast<void**>(&server)),
              S_OK);
    auto* object = static_cast<CDvdTemplateThumbnail*>(server.Get());
    const auto folder = corvala::testing::MakeTempDir("thumbserver");
    const std::string path = WriteHalvesTemplate(folder, "halves.qmt");

    BITMAPINFOHEADER* dib = nullptr;
    ASSERT_EQ(server->GetThumbnail(path.c_str(), &dib), S_OK);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->biWidth, 140);
    EXPECT_EQ(dib->biHeight, 77);
    EXPECT_EQ(dib->biBitCount, 32);
    // Red at the left (the top row included: the picture past the frame is
    // not part of it), blue at the right.
    const std::uint32_t left = ThumbPixel(dib, 65, 1);
    const std::uint32_t right = ThumbPixel(dib, 130, 70);
    EXPECT_GT(left & 0xFF, 240u);
    EXPECT_LT((left >> 8) & 0xFF, 16u);
    EXPECT_GT((right >> 16) & 0xFF, 240u);
    EXPECT_LT(right & 0xFF, 16u);
    EXPECT_EQ(object->GetDrawCount(), 1);

    BITMAPINFOHEADER* again = nullptr;
    ASSERT_EQ(server->GetThumbnail(path.c_str(), &again), S_OK);
    EXPECT_EQ(again, dib);
    EXPECT_EQ(object->GetDrawCount(), 1);

    // A changed file is drawn again.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    ASSERT_EQ(server->GetThumbnail(path.c_str(), &again), S_OK);
    EXPECT_EQ(object->GetDrawCount(), 2);
}

TEST(TemplateThumbnailServer, RefusesMissingAndDamagedTemplates) {
    CDvdTemplateThumbnail server;
    server.AddRef();
    const auto folder = corvala::testing::MakeTempDir("thumbserver_bad");
    const std::string damaged = (folder / "damaged.qmt").string();
    std::ofstream(damaged) << "not a template";
    struct Row {
        const char* path;
        HRESULT result;
    };
    const Row rows[] = {{"", E_INVALIDARG}, {"/nowhere/none.qmt", E_FAIL}, {damaged.c_str(), E_FAIL}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        BITMAPINFOHEADER* dib = reinterpret_cast<BITMAPINFOHEADER*>(&server);
        EXPECT_EQ(server.GetThumbnail(row.path, &dib), row.result);
        EXPECT_EQ(dib, nullptr);
    }
    EXPECT_EQ(server.GetThumbnail("x", nullptr), E_POINTER);
}

}  // namespace
