// Filter profiles in real compound files, read back by the store itself
// and by the system's independent python reader.
#include "libs/overlay/contract/filter_profile_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "libs/overlay/effects/effect_stream.h"
#include "platform/com/com_ptr.h"
#include "testing/test_support.h"

namespace overlay {
namespace {

// Two class ids let the tests put two effects into one file and check that each gets a storage of
// its own.
constexpr CLSID kBlurClass = MakeGuid("{7F7D1CE6-C2EB-4122-9BE9-3B4CEBE37C59}");
constexpr CLSID kScaleClass = MakeGuid("{44A4ECDE-8957-473D-B617-1207582E9B98}");

// A one-value effect that persists its value in the stream "Value".
class ValueEffect : public CFilterProfileStore, public IPersistStorage {
 public:
  ValueEffect(const CLSID& clsid, const std::filesystem::path& file) : clsid_(clsid) {
    SetProfileClass(clsid);
    SetProfileFile(file.string());
  }
  // No interface can be queried here; the store gets the persist object through ProfilePersist.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The effects live on the test's stack, so the counts are fixed and Release never deletes.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = clsid_;
    return S_OK;
  }
  // IsDirty and InitNew both report failure, so the saves and loads expected below must not depend
  // on either.
  HRESULT IsDirty() override { return E_FAIL; }
  HRESULT InitNew(IStorage*) override { return E_FAIL; }
  HRESULT Load(IStorage* storage) override {
    CComPtr<IStream> stream;
    // Streams inside a compound file have to be opened with exclusive sharing.
    HRESULT hr = storage->OpenStream("Value", STGM_READ | STGM_SHARE_EXCLUSIVE, &stream.p);
    return FAILED(hr) ? hr : ReadInt32(stream, &value);
  }
  HRESULT Save(IStorage* storage, BOOL) override {
    CComPtr<IStream> stream;
    HRESULT hr = storage->CreateStream("Value", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream.p);
    return FAILED(hr) ? hr : WriteInt32(stream, value);
  }
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }

  std::int32_t value = 0;

 protected:
  // Hands the store this same object, so SaveProfile ends in Save above and LoadProfile in Load.
  IPersistStorage* ProfilePersist() override { return this; }

 private:
  CLSID clsid_;
};

// Opens the file with olefile and returns what the expression prints, without trailing newlines.
// The expression stands inside a double-quoted shell argument and must use single quotes itself.
// Error output is joined to the result, so a failed read shows up in the failing comparison.
std::string Python(const std::filesystem::path& file, const std::string& expression) {
  const std::string command = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); print(" +
                              expression + ")\" '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 512> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class ProfileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the module each Python call would return an error text, so the whole test is
    // skipped.
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
      GTEST_SKIP() << "python3-olefile is not installed";
    // The two folders below the temporary one are not made here; the first save has to create
    // them.
    file = corvala::testing::MakeTempDir("profiles") / "Brannock" / "Orlenth" / "orlenth.PRF";
  }
  // Lists the profiles as (id, name) in the store's order. The walk stops at the first result
  // other than S_OK, so an error looks like the end of the list.
  std::vector<std::pair<int, std::string>> List(CFilterProfileStore& store) {
    std::vector<std::pair<int, std::string>> out;
    int id = 0;
    char name[kProfileNameMax + 1];
    for (HRESULT hr = store.GetFirstProfile(&id, name); hr == S_OK; hr = store.GetNextProfile(&id, name))
      out.emplace_back(id, name);
    return out;
  }
  std::filesystem::path file;
};

TEST_F(ProfileStoreTest, FirstSaveMakesTheFileTheClassStorageAndProfileOne) {
  ValueEffect blur(kBlurClass, file);
  blur.value = 42;
  ASSERT_EQ(blur.SaveProfile("Soft", FALSE), S_OK);
  // This stream is a little-endian number: 1 after the first class is stored, 2 after the second.
  EXPECT_EQ(Python(file, "int.from_bytes(o.openstream('Filter').read(),'little')"), "1");
  EXPECT_EQ(Python(file, "o.getclsid('Filter 1')"), "7F7D1CE6-C2EB-4122-9BE9-3B4CEBE37C59");
  // 42 is 0x2A, written as four bytes with the low byte first.
  EXPECT_EQ(Python(file, "o.openstream('Filter 1/Profile 1/Value').read().hex()"), "2a000000");
  const std::string info = Python(file, "o.openstream('Filter 1/Profile 1/Profile_Info').read().hex()");
  // Two hex digits stand for one byte, so the 348-byte record gives 696 digits and the byte
  // offsets below are doubled.
  ASSERT_EQ(info.size(), 2u * 348);
  EXPECT_EQ(info.substr(0, 16), "01000000536f6674");                         // id 1, "Soft"
  EXPECT_EQ(info.substr(2 * 264, 40), "500072006f00660069006c0065002000310000"
                                      "00");  // "Profile 1" in UTF-16, terminated
  // Sixteen zero bytes, then a 32-bit 1.
  EXPECT_EQ(info.substr(2 * 328, 40), std::string(32, '0') + "01000000");  // reserved, stored

  ValueEffect scale(kScaleClass, file);
  ASSERT_EQ(scale.SaveProfile("Wide", FALSE), S_OK);
  EXPECT_EQ(scale.ClassStorageName(), "Filter 2");
  EXPECT_EQ(Python(file, "o.getclsid('Filter 2')"), "44A4ECDE-8957-473D-B617-1207582E9B98");
  EXPECT_EQ(Python(file, "int.from_bytes(o.openstream('Filter').read(),'little')"), "2");

  // A new object has none of the first one's state, so the count and the value must come from the
  // file.
  ValueEffect again(kBlurClass, file);
  int count = 0;
  ASSERT_EQ(again.GetProfileCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(again.LoadProfile(1), S_OK);
  EXPECT_EQ(again.value, 42);
  EXPECT_EQ(again.LoadProfile(9), E_FAIL);
}

TEST_F(ProfileStoreTest, OverwriteKeepsTheIdAndNamesAreCaseSensitive) {
  ValueEffect blur(kBlurClass, file);
  blur.value = 1;
  ASSERT_EQ(blur.SaveProfile("Soft", FALSE), S_OK);
  // The names differ only in case and are stored as two profiles.
  ASSERT_EQ(blur.SaveProfile("soft", FALSE), S_OK);
  blur.value = 7;
  // Without the overwrite flag a name in use is refused; with it, the profile is replaced and
  // keeps id 1.
  EXPECT_EQ(blur.SaveProfile("Soft", FALSE), E_FAIL);
  ASSERT_EQ(blur.SaveProfile("Soft", TRUE), S_OK);
  EXPECT_EQ(List(blur), (std::vector<std::pair<int, std::string>>{{1, "Soft"}, {2, "soft"}}));
  // Starting from -1 shows that the failed lookup further down really writes 0.
  int id = -1;
  EXPECT_EQ(blur.GetProfileId("soft", &id), S_OK);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(blur.GetProfileId("SOFT", &id), E_FAIL);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(blur.GetProfileId(nullptr, &id), E_INVALIDARG);
  // The value is cleared first, so the 7 can only come from the stored profile.
  blur.value = 0;
  ASSERT_EQ(blur.LoadProfile(1), S_OK);
  EXPECT_EQ(blur.value, 7);
  EXPECT_EQ(blur.DeleteProfile(99), S_OK);  // unknown: nothing changes
  EXPECT_EQ(List(blur).size(), 2u);
  // 255 characters is the longest name accepted.
  EXPECT_EQ(blur.SaveProfile(std::string(256, 'n').c_str(), FALSE), E_INVALIDARG);
  EXPECT_EQ(blur.SaveProfile(std::string(255, 'n').c_str(), FALSE), S_OK);
}

TEST_F(ProfileStoreTest, NewIdsNeverReplaceAStoredProfile) {
  {
    ValueEffect blur(kBlurClass, file);
    for (int i = 1; i <= 10; ++i) {
      blur.value = i;
      ASSERT_EQ(blur.SaveProfile(("p" + std::to_string(i)).c_str(), FALSE), S_OK);
    }
    // Leaves a gap at id 4, which the new profile below must not fill.
    ASSERT_EQ(blur.DeleteProfile(4), S_OK);
    EXPECT_EQ(Python(file, "o.exists('Filter 1/Profile 4')"), "False");
  }
  // A new store lists the profiles in the storage's name order, which ends
  // with "Profile 9", while "Profile 10" exists.
  ValueEffect blur(kBlurClass, file);
  blur.value = 99;
  ASSERT_EQ(blur.SaveProfile("new", FALSE), S_OK);
  int id = 0;
  ASSERT_EQ(blur.GetProfileId("new", &id), S_OK);
  // One more than the highest id. Counting on from the last one listed, 9, would give 10 and
  // overwrite "p10"; the load that follows shows it still holds 10.
  EXPECT_EQ(id, 11);
  ASSERT_EQ(blur.LoadProfile(10), S_OK);
  EXPECT_EQ(blur.value, 10);
}

TEST_F(ProfileStoreTest, AHeldFileGivesTheStorageErrorAndIsNotReplaced) {
  {
    ValueEffect blur(kBlurClass, file);
    ASSERT_EQ(blur.SaveProfile("Soft", FALSE), S_OK);
  }
  CComPtr<IStorage> held;
  // The exclusive open keeps the store from opening the file while `held` lives.
  ASSERT_EQ(StgOpenStorage(file.string(), STGM_READ | STGM_SHARE_EXCLUSIVE, &held.p), S_OK);
  ValueEffect blur(kBlurClass, file);
  int count = 0;
  // The sharing error must come through as it is, not be taken for a missing file.
  EXPECT_EQ(blur.GetProfileCount(&count), STG_E_SHAREVIOLATION);
  held.Release();
  // A fresh store finds the one profile again, which shows the file was not replaced by an empty
  // one.
  ValueEffect later(kBlurClass, file);
  ASSERT_EQ(later.GetProfileCount(&count), S_OK);
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace overlay
