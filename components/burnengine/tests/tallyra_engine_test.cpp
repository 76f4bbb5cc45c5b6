#include "components/burnengine/tallyra.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "burning/table_burn_services.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"

namespace {

class TallyraEngineTest : public ::testing::Test {
 protected:
    void SetUp() override {
        RegisterTallyraClass();
        TableRecorder dvd = MakeTableRecorder('e', kMediaDvdR | kMediaDvdRw | kMediaDvdPlusR, "Vendorname", "Model");
        dvd.writer = true;
        dvd.disc = DiscInfo{kMediaDvdRw, 100, 2295104, 1, kDiscComplete};
        TableRecorder reader = MakeTableRecorder('F', kMediaCdR, "Reader", "Only");
        reader.writer = false;
        TableRecorder noLetter = MakeTableRecorder(0, kMediaCdR, "No", "Letter");
        noLetter.writer = true;
        TableRecorder longNames =
            MakeTableRecorder('G', kMediaCdRw, std::string(60, 'v'), std::string(40, 'm'));
        longNames.writer = true;
        m_services = std::make_unique<CTableBurnServices>(
            std::vector<TableRecorder>{MakeImageRecorder(), dvd, reader, noLetter, longNames});
        SetTallyraBurnServices(m_services.get());
        ASSERT_EQ(CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(),
                                         reinterpret_cast<void**>(&m_engine)),
                  S_OK);
        ASSERT_NE(m_engine, nullptr);
    }
    void TearDown() override {
        if (m_engine != nullptr) m_engine->Release();
        SetTallyraBurnServices(nullptr);
    }

    std::unique_ptr<CTableBurnServices> m_services;
    ITallyra* m_engine = nullptr;
};

TEST_F(TallyraEngineTest, RecordLayoutHasItsFieldsAtTheirBytes) {
    EXPECT_EQ(offsetof(TallyraRecorderRecord, driveLetter), 0u);
    EXPECT_EQ(offsetof(TallyraRecorderRecord, mediaMask), 4u);
    EXPECT_EQ(offsetof(TallyraRecorderRecord, model), 32u);
    EXPECT_EQ(offsetof(TallyraRecorderRecord, vendor), 49u);
}

TEST_F(TallyraEngineTest, ListsImageRecorderWritersWithLettersAndImageWriter) {
    TallyraRecorderRecord records[kTallyraMaxRecorders];
    int count = kTallyraMaxRecorders;
    EXPECT_EQ(m_engine->EnumRecorders(&count, records), E_UNEXPECTED);  // before Init
    ASSERT_EQ(m_engine->Init(), S_OK);
    ASSERT_EQ(m_engine->EnumRecorders(&count, records), S_OK);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(records[0].driveLetter, 0);
    EXPECT_EQ(records[1].driveLetter, 'E');
    EXPECT_EQ(records[1].mediaMask, kMediaDvdR | kMediaDvdRw | kMediaDvdPlusR);
    EXPECT_STREQ(records[1].vendor, "Vendorname");
    EXPECT_STREQ(records[1].model, "Model");
    // Names are cut to their fields, each ending in a NUL inside the record.
    EXPECT_EQ(records[2].driveLetter, 'G');
    EXPECT_EQ(std::strlen(records[2].model), sizeof(records[2].model) - 1);
    EXPECT_EQ(std::strlen(records[2].vendor), sizeof(records[2].vendor) - 1);
    EXPECT_EQ(records[3].driveLetter, 'A');
    EXPECT_EQ(records[3].mediaMask, kMediaCdR | kMediaCdRw | kMediaDvdPlusR | kMediaDvdPlusRw);
    EXPECT_STREQ(records[3].vendor, "Disc Image");
    EXPECT_STREQ(records[3].model, "Writer");

    // Less room than recorders: only that many are written.
    TallyraRecorderRecord two[2];
    count = 2;
    ASSERT_EQ(m_engine->EnumRecorders(&count, two), S_OK);
    EXPECT_EQ(count, 2);
}

TEST_F(TallyraEngineTest, ImageWriterHoldsBlankMediumOfTheProjectType) {
    ASSERT_EQ(m_engine->Init(), S_OK);
    struct Row {
        int type;
        std::int32_t medium;
    };
    const Row rows[] = {{1, static_cast<std::int32_t>(kMediaDvdPlusR)}, {2, static_cast<std::int32_t>(kMediaDvdPlusR)},
                        {3, static_cast<std::int32_t>(kMediaDvdR)},     {4, static_cast<std::int32_t>(kMediaCdR)},
                        {5, static_cast<std::int32_t>(kMediaCdR)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        ASSERT_EQ(m_engine->SetImageProjectType(row.type), S_OK);
        std::int32_t values[kTallyraDiscValues];
        ASSERT_EQ(m_engine->DiscInfo('A', values), S_OK);
        EXPECT_EQ(values[0], row.medium);
        EXPECT_EQ(values[1], 0);
        EXPECT_EQ(values[2], 0);
        EXPECT_EQ(values[8], 1);
        EXPECT_EQ(m_engine->Open('a'), S_OK);
    }
    EXPECT_EQ(m_engine->SetImageProjectType(6), E_INVALIDARG);
    // An erase of the image writer ends at once.
    ASSERT_EQ(m_engine->Erase('A', kTallyraQuickErase), S_OK);
    TallyraStatus status{};
    ASSERT_EQ(m_engine->GetStatus(&status), S_OK);
    EXPECT_EQ(status.flags, kTallyraFinished);
}

TEST_F(TallyraEngineTest, RecorderDiscComesFromTheServices) {
    ASSERT_EQ(m_engine->Init(), S_OK);
    std::int32_t values[kTallyraDiscValues];
    ASSERT_EQ(m_engine->DiscInfo('E', values), S_OK);
    EXPECT_EQ(values[0], static_cast<std::int32_t>(kMediaDvdRw));
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[2], 1);
    EXPECT_EQ(m_engine->Open('E'), S_OK);
    // G has no disc, Z is no recorder.
    EXPECT_EQ(m_engine->DiscInfo('G', values), E_FAIL);
    EXPECT_EQ(m_engine->Open('G'), E_FAIL);
    EXPECT_EQ(m_engine->Open('Z'), E_INVALIDARG);
    EXPECT_EQ(m_engine->Tray('E', 1), S_OK);
    EXPECT_EQ(m_services->GetEjectCount(), 1);
    EXPECT_EQ(m_services->GetCurrentRecorder(), kImageRecorder);
    // The services cannot erase a recorder's disc.
    EXPECT_LT(m_engine->Erase('E', kTallyraQuickErase), 0);
    TallyraStatus status{};
    ASSERT_EQ(m_engine->GetStatus(&status), S_OK);
    EXPECT_EQ(status.flags, kTallyraFailed);
}

TEST_F(TallyraEngineTest, WithoutServicesOnlyTheImageRecordersAreListed) {
    SetTallyraBurnServices(nullptr);
    ASSERT_EQ(m_engine->Init(), S_OK);
    TallyraRecorderRecord records[kTallyraMaxRecorders];
    int count = kTallyraMaxRecorders;
    ASSERT_EQ(m_engine->EnumRecorders(&count, records), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(records[1].driveLetter, 'A');
}

}  // namespace
