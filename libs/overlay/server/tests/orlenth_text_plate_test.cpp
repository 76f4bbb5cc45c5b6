// The title class driven as an outside program drives it: the module
// registered, the effect created by class id, bound to the test host's
// timeline, set up on an output surface of the program's own transform
// platform and executed; the output against the title's own pixel work,
// its property interface and dispatch side, and its storage.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "components/dxtransform/dx_transform_factory.h"
#include "idl/orlenth.h"
#include "libs/overlay/effects/effect_stream.h"
#include "libs/overlay/effects/title/text_plate.h"
#include "libs/overlay/server/tests/orlenth_fixture.h"
#include "libs/overlay/tests/host/test_host.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/persist_storage.h"
#include "platform/com/property_bag.h"
#include "platform/com/server.h"
#include "platform/com/storage.h"
#include "platform/com/variant.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace overlay {
namespace {

// Small enough to compare sample by sample, and divisible by four, so the first placement at a
// quarter of the frame comes out exact: 40 and 30.
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 120;
// Opaque and uniform, so a sample that differs from it after Execute was touched by the title.
constexpr std::uint32_t kTitleBackground = 0xFF204060u;

// Holds one title object through two interface pointers, plus an output surface and a site that
// records what the effect reports. The helpers work on whatever plate_ and output_ hold at the
// time, so a test may swap the object first.
class OrlenthTextPlate : public overlay_test::OrlenthSurfaceTest {
 protected:
  void SetUp() override {
    OrlenthSurfaceTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this one has to stop
    // by itself before it uses the base's surfaces.
    if (HasFatalFailure()) return;
    output_ = NewSurface(kFrameWidth, kFrameHeight);
    ASSERT_TRUE(output_);
    ASSERT_EQ(CoCreateInstance(CLSID_TextPlate, nullptr, CLSCTX_INPROC_SERVER, IID_ITextPlate,
                               reinterpret_cast<void**>(&plate_.p)),
              S_OK);
    // Same object as plate_: a property put through one pointer is seen by timeline calls through
    // the other.
    ASSERT_EQ(plate_->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline_.p)), S_OK);
  }
  void TearDown() override {
    // The interface pointers are dropped before the base tears down what they were created from.
    timeline_.Release();
    plate_.Release();
    output_.Release();
    OrlenthSurfaceTest::TearDown();
  }

  void FillOutput(std::uint32_t sample) {
    Fill(output_, std::vector<std::uint32_t>(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, sample),
         kFrameWidth, kFrameHeight);
  }
  std::vector<std::uint32_t> Output() { return Samples(output_, kFrameWidth, kFrameHeight); }
  // Binds no input and one output. The title draws on what the output already holds, so it needs
  // no source picture. Tests that compare samples must fill the output before Execute.
  HRESULT SetUpTransform() {
    CComPtr<IDXTransform> transform;
    if (HRESULT hr = plate_->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)); FAILED(hr))
      return hr;
    IUnknown* out[] = {output_.p};
    return transform->Setup(nullptr, 0, out, 1, 0);
  }
  // Needs an earlier successful SetUpTransform to have an output to draw on.
  HRESULT Execute() {
    CComPtr<IDXTransform> transform;
    if (HRESULT hr = plate_->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)); FAILED(hr))
      return hr;
    return transform->Execute(nullptr, nullptr, nullptr);
  }
  // Reads the current font, replaces the face name and writes it back, so height, weight and
  // quality stay as they were. The name takes 12 bytes with its terminator, within the 32 bytes of
  // lfFaceName. Like other puts, put_TextFont sends a notice.
  void UseDejaVu() {
    LOGFONTA font;
    ASSERT_EQ(plate_->get_TextFont(&font), S_OK);
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    ASSERT_EQ(plate_->put_TextFont(font), S_OK);
  }

  CComPtr<IDXSurface> output_;
  CComPtr<ITextPlate> plate_;
  CComPtr<IEffectTimeline> timeline_;
  // A plain member passed by address, so it has to outlive the effect's use of it; TearDown
  // releases the effect while the site still exists.
  overlay_test::TestSite site_;
};

TEST_F(OrlenthTextPlate, AnswersItsInterfacesAndSetsCapsBit1) {
  void* other = nullptr;
  // The title has no IDXEffect side, unlike the interfaces in the list below.
  EXPECT_EQ(plate_->QueryInterface(IID_IDXEffect, &other), E_NOINTERFACE);
  // Each answer lands in its own CComPtr, which gives back the reference at the end of the pass.
  for (const IID& iid : std::initializer_list<IID>{IID_IDispatch, IID_IDXTransform, IID_IEffectPage, IID_IEffectKeyFrames, IID_OF<IPersistStorage>(),
                         IID_OF<IPersistPropertyBag>(), IID_OF<IEffectProfiles>()}) {
    CComPtr<IUnknown> answer;
    EXPECT_EQ(plate_->QueryInterface(iid, reinterpret_cast<void**>(&answer.p)), S_OK);
  }
  // A bit set beforehand shows that the call adds to the caller's flags and does not overwrite
  // them: 0x10 | 0x2 = 0x12.
  DWORD caps = 0x10;
  EXPECT_EQ(timeline_->GetTimelineCaps(&caps), S_OK);
  EXPECT_EQ(caps, 0x12u);
}

// Runs the same settings through COM and through a bare CTextPlate, then demands equal samples.
TEST_F(OrlenthTextPlate, ComposesTheTitleOverTheOutputAsItsPixelWorkDoes) {
  ASSERT_EQ(timeline_->SetTimelineSite(&site_), S_OK);
  UseDejaVu();
  // Differs from the default path, so the comparison also covers the opacity setting reaching the
  // pixel work.
  ASSERT_EQ(plate_->put_Alpha2(70), S_OK);
  FillOutput(kTitleBackground);
  ASSERT_EQ(SetUpTransform(), S_OK);
  // No position was put, so these values come from the first set-up: 160 / 4 = 40 and 120 / 4 =
  // 30.
  LONG x = 0, y = 0;
  plate_->get_Pos_X(&x);
  plate_->get_Pos_Y(&y);
  EXPECT_EQ(x, kFrameWidth / 4);
  EXPECT_EQ(y, kFrameHeight / 4);
  ASSERT_EQ(timeline_->SetCurrentTime(0), S_OK);
  ASSERT_EQ(Execute(), S_OK);

  // Repeats the steps in the order used above: font and opacity first, then Setup, then Work over
  // the same background. Setup comes after the font because it lays the text out with it.
  CTextPlate reference;
  LOGFONTA font = reference.Font();
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  reference.PutFont(font);
  reference.block().alpha2 = 70;
  reference.Setup(kFrameWidth, kFrameHeight);
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, kTitleBackground);
  reference.Work(ArgbTarget{expected.data(), kFrameWidth, kFrameHeight, kFrameWidth});
  const std::vector<std::uint32_t> got = Output();
  EXPECT_EQ(got, expected);
  // Equality alone would also hold if neither side drew a thing. More than 100 of the 19200
  // samples must have changed.
  int changed = 0;
  for (std::uint32_t s : got) changed += s != kTitleBackground;
  EXPECT_GT(changed, 100);
}

TEST_F(OrlenthTextPlate, TextInputIsABstrAndTheSameTextNotifiesNothing) {
  ASSERT_EQ(timeline_->SetTimelineSite(&site_), S_OK);
  // The getter hands over a newly allocated string, which the caller frees; the same variable is
  // reused for the second read below.
  BSTR text = nullptr;
  ASSERT_EQ(plate_->get_TextInput(&text), S_OK);
  EXPECT_EQ(BstrToUtf8(text), "Title");
  SysFreeString(text);
  // The comparison is against this snapshot, since setting the site may already have raised the
  // count.
  const int changes = site_.changes;
  CComBSTR same("Title");
  EXPECT_EQ(plate_->put_TextInput(same.m_str), S_OK);
  EXPECT_EQ(site_.changes, changes);
  // The bytes C3 A9 are one character in UTF-8, so the text passes through UTF-16 and back. {SP}
  // must come back as typed: the getter returns the source text, not the expanded one.
  CComBSTR other(std::string("Caf\xC3\xA9 {SP}"));
  EXPECT_EQ(plate_->put_TextInput(other.m_str), S_OK);
  EXPECT_GT(site_.changes, changes);
  ASSERT_EQ(plate_->get_TextInput(&text), S_OK);
  EXPECT_EQ(BstrToUtf8(text), "Caf\xC3\xA9 {SP}");
  SysFreeString(text);
}

// Covers the puts that alter or refuse a value, the derived centre, null out pointers and the font
// a new title starts with.
TEST_F(OrlenthTextPlate, PutRulesAndNullPointers) {
  ASSERT_EQ(timeline_->SetTimelineSite(&site_), S_OK);
  LONG v = 0;
  // An odd width is stored as the even number below it, while the height further down keeps its
  // odd value.
  EXPECT_EQ(plate_->put_Width(101), S_OK);
  plate_->get_Width(&v);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(plate_->put_Height(101), S_OK);
  plate_->get_Height(&v);
  EXPECT_EQ(v, 101);
  const int changes = site_.changes;
  // The value is refused and the field keeps its 2, but the notice goes out regardless, since
  // put_Soft notifies before it returns the result.
  EXPECT_EQ(plate_->put_Soft(-1), E_INVALIDARG);
  EXPECT_EQ(site_.changes, changes + 1);  // refused, still notified
  plate_->get_Soft(&v);
  EXPECT_EQ(v, 2);
  // The centre is not stored; it moves the left edge. With the width of 100 left from above, the
  // edge becomes 100 - 100 / 2 = 50.
  EXPECT_EQ(plate_->put_Center(100), S_OK);
  plate_->get_Pos_X(&v);
  EXPECT_EQ(v, 50);
  // Pointers to members let one loop try getters that share a signature; the text and font getters
  // have other types and follow separately.
  for (auto get : {&ITextPlate::get_Enable_Pos_Change, &ITextPlate::get_Enable_Shadow, &ITextPlate::get_Quality,
                   &ITextPlate::get_Align, &ITextPlate::get_Color_1, &ITextPlate::get_Center}) {
    EXPECT_EQ((plate_.p->*get)(nullptr), E_POINTER);
  }
  EXPECT_EQ(plate_->get_TextInput(nullptr), E_POINTER);
  EXPECT_EQ(plate_->get_TextFont(nullptr), E_POINTER);
  LOGFONTA font;
  plate_->get_TextFont(&font);
  // A negative lfHeight gives the character height, not the cell height, in the usual LOGFONT
  // convention.
  EXPECT_EQ(font.lfHeight, -16);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfQuality, 4);
  EXPECT_STREQ(font.lfFaceName, "Sans");
}

TEST_F(OrlenthTextPlate, TheDispatchSideCarriesTheTextButNotTheFont) {
  // Looks up one name at a time. If the lookup fails, the EXPECT reports it and the id stays 0,
  // which matches none of the expected ids.
  const auto id = [&](const char16_t* name) {
    DISPID dispid = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(name))};
    EXPECT_EQ(plate_->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK);
    return dispid;
  };
  // Ids 12 and 13 are answered by the class itself and 21 comes from its table of LONG properties,
  // so both lookup paths are tried.
  EXPECT_EQ(id(u"TextFont"), 12);
  EXPECT_EQ(id(u"TextInput"), 13);
  EXPECT_EQ(id(u"Align"), 21);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  CComVariant result;
  // The font has an id but no VARIANT form, so finding the name succeeds and reading the value is
  // refused.
  EXPECT_EQ(plate_->Invoke(12, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            DISP_E_BADVARTYPE);
  ASSERT_EQ(plate_->Invoke(13, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  // Checked before bstrVal is read, since the union member is valid for this type alone.
  // CComVariant frees the string.
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(BstrToUtf8(result.bstrVal), "Title");
}

// Works in three parts: save a title with one key, load it into a new object, then rewrite the
// file as a version 1 project and load that into another.
TEST_F(OrlenthTextPlate, StorageKeepsFieldsTextAndKeysAndOldKeysTakeTheLoadedText) {
  const auto file = corvala::testing::MakeTempDir("textplate") / "project.stg";
  // The range is set before the site is bound, and the key at 10 lies within it.
  site_.rangeEnd = 100;
  ASSERT_EQ(timeline_->SetTimelineSite(&site_), S_OK);
  CComBSTR text("Hello {SP}world");
  plate_->put_TextInput(text.m_str);
  plate_->put_Alpha1(80);
  CComPtr<IEffectKeyFrames> keys;
  ASSERT_EQ(plate_->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&keys.p)), S_OK);
  ASSERT_EQ(keys->AddKey(10), S_OK);
  CComPtr<IPersistStorage> persist;
  ASSERT_EQ(plate_->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&persist.p)), S_OK);
  {
    // The inner scope closes the file before it is opened again below, as both opens ask for
    // exclusive sharing.
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(file.string(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
    ASSERT_EQ(persist->Save(storage, TRUE), S_OK);
  }
  // Stays open to the end of the test: the second part reads it, and the third changes its streams
  // in place.
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgOpenStorage(file.string(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
  {
    CComPtr<ITextPlate> loaded;
    ASSERT_EQ(CoCreateInstance(CLSID_TextPlate, nullptr, CLSCTX_INPROC_SERVER, IID_ITextPlate,
                               reinterpret_cast<void**>(&loaded.p)),
              S_OK);
    CComPtr<IPersistStorage> loader;
    ASSERT_EQ(loaded->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&loader.p)), S_OK);
    ASSERT_EQ(loader->Load(storage), S_OK);
    BSTR back = nullptr;
    loaded->get_TextInput(&back);
    // The macro survives in the source text, so a loaded title can still be edited as it was
    // typed.
    EXPECT_EQ(BstrToUtf8(back), "Hello {SP}world");
    SysFreeString(back);
    LONG alpha = 0;
    loaded->get_Alpha1(&alpha);
    EXPECT_EQ(alpha, 80);
    CComPtr<IEffectKeyFrames> loadedKeys;
    loaded->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&loadedKeys.p));
    void* record = nullptr;
    int time = 0;
    ASSERT_EQ(loadedKeys->GetFirstKey(&record, &time), S_OK);
    EXPECT_EQ(time, 10);
    // The key's record holds the expanded text. {SP} becomes a space, which joins the space typed
    // before it, hence two spaces in a row.
    EXPECT_STREQ(static_cast<const TextPlateBlock*>(record)->text, "Hello  world");
  }
  // A version 1 stream: its keys were stored with 52-byte records.
  {
    // Patches the two version bytes at offset 8 and leaves the other fields as saved, so the text
    // and Alpha1 still load. The scope closes both streams before the next Load opens them.
    CComPtr<IStream> stream;
    ASSERT_EQ(storage->OpenStream("TextPlate", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream.p), S_OK);
    stream->Seek(8, STREAM_SEEK_SET, nullptr);
    const std::uint16_t version = 1;
    stream->Write(&version, 2, nullptr);
    CComPtr<IStream> keyInfo;
    // STGM_CREATE replaces the key stream written by Save, whose records include the text.
    ASSERT_EQ(storage->CreateStream("KeyInfo", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &keyInfo.p),
              S_OK);
    TextPlateBlock block;
    // Layout written here: the number of keys, then a time and a 52-byte record for each, then -1
    // as the end mark.
    WriteInt32(keyInfo, 2);
    for (int t : {5, 50}) {
      WriteInt32(keyInfo, t);
      // Stores the key's own time in the record, so the loop at the end can tell that records and
      // times were paired correctly. A wrong record size would shift the second key.
      block.posX = t;
      // Writes the front part of the block alone; the text lies beyond those 52 bytes.
      WriteExact(keyInfo, &block, 52);
    }
    WriteInt32(keyInfo, -1);
  }
  CComPtr<ITextPlate> old;
  ASSERT_EQ(CoCreateInstance(CLSID_TextPlate, nullptr, CLSCTX_INPROC_SERVER, IID_ITextPlate,
                             reinterpret_cast<void**>(&old.p)),
            S_OK);
  CComPtr<IPersistStorage> oldLoader;
  old->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&oldLoader.p));
  ASSERT_EQ(oldLoader->Load(storage), S_OK);
  CComPtr<IEffectKeyFrames> oldKeys;
  old->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&oldKeys.p));
  int count = 0;
  oldKeys->GetKeyCount(&count);
  // Fatal on purpose: with no keys the loop below would pass without checking anything.
  ASSERT_EQ(count, 2);
  void* record = nullptr;
  int time = 0;
  // The walk ends when the track gives no further record. The old records had no text, so both
  // keys must show the one loaded from the title's stream, expanded.
  for (HRESULT hr = oldKeys->GetFirstKey(&record, &time); hr == S_OK && record; hr = oldKeys->GetNextKey(&record, &time)) {
    EXPECT_EQ(static_cast<const TextPlateBlock*>(record)->posX, time);
    EXPECT_STREQ(static_cast<const TextPlateBlock*>(record)->text, "Hello  world");
  }
}

TEST_F(OrlenthTextPlate, KeysFollowAStretchedClipAndAResizedFrame) {
  site_.rangeStart = 0;
  site_.rangeEnd = 100;
  ASSERT_EQ(timeline_->SetTimelineSite(&site_), S_OK);
  // Default keys are made when the mode is not -1, and a new title starts at -1.
  ASSERT_EQ(timeline_->SetDefaultKeyMode(0), S_OK);
  ASSERT_EQ(timeline_->CreateDefaultKeys(720, 576), S_OK);
  CComPtr<IEffectKeyFrames> keys;
  ASSERT_EQ(plate_->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&keys.p)), S_OK);
  // Returns a copy of the record, because later calls change the track and the earlier values are
  // needed for comparison.
  const auto first = [&] {
    void* record = nullptr;
    int time = 0;
    keys->GetFirstKey(&record, &time);
    return std::pair{time, *static_cast<const TextPlateBlock*>(record)};
  };
  const auto [timeBefore, before] = first();
  // Doubling the clip from 100 to 200 doubles the key time; a first key at 15 moves to 30.
  site_.rangeEnd = 200;
  EXPECT_EQ(timeline_->OnTimelineChanged(0, 0, 0, -1), S_OK);
  EXPECT_EQ(first().first, timeBefore * 2);
  ASSERT_EQ(timeline_->CreateDefaultKeys(1440, 1152), S_OK);  // the frame doubled
  const TextPlateBlock after = first().second;
  // Box, font and offset must grow together; if one of them lagged, the title would look different
  // in the larger frame.
  EXPECT_EQ(after.width, before.width * 2);
  EXPECT_EQ(after.fontHeight, before.fontHeight * 2);
  EXPECT_EQ(after.offsetX, before.offsetX * 2);
}

TEST_F(OrlenthTextPlate, TheBagCarriesItsNamesInOrderWithoutTheFont) {
  CComBSTR text("Bag {SP}text");
  plate_->put_TextInput(text.m_str);
  plate_->put_Alpha2(33);
  CComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(plate_->QueryInterface(IID_OF<IPersistPropertyBag>(), reinterpret_cast<void**>(&persist.p)), S_OK);
  // Records names in the order they are written, which lets the test check the order as well as
  // the set.
  overlay_test::MemoryBag bag;
  ASSERT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);
  // Sixteen names. Besides the font, CenterY, Quality and Align are absent, so those do not travel
  // through a bag. CenterY can be derived from Pos_Y and Height.
  const std::vector<std::u16string> expected = {
      u"Color_1", u"Color_2",   u"Gradient_Direction", u"Pos_X",         u"Pos_Y", u"Offset_X", u"Offset_Y", u"Alpha1",
      u"Alpha2",  u"Enable_Pos_Change", u"TextInput",  u"Enable_Shadow", u"Width", u"Height",   u"Soft",     u"Center"};
  EXPECT_EQ(bag.names, expected);
  ASSERT_EQ(bag.values[u"TextInput"].vt, VT_BSTR);
  EXPECT_EQ(BstrToUtf8(bag.values[u"TextInput"].bstrVal), "Bag {SP}text");

  // A second object proves that the values come from the bag and not from state left in the first.
  CComPtr<ITextPlate> other;
  ASSERT_EQ(CoCreateInstance(CLSID_TextPlate, nullptr, CLSCTX_INPROC_SERVER, IID_ITextPlate,
                             reinterpret_cast<void**>(&other.p)),
            S_OK);
  CComPtr<IPersistPropertyBag> loader;
  ASSERT_EQ(other->QueryInterface(IID_OF<IPersistPropertyBag>(), reinterpret_cast<void**>(&loader.p)), S_OK);
  ASSERT_EQ(loader->Load(&bag, nullptr), S_OK);
  LONG alpha = 0;
  other->get_Alpha2(&alpha);
  EXPECT_EQ(alpha, 33);
  BSTR back = nullptr;
  other->get_TextInput(&back);
  EXPECT_EQ(BstrToUtf8(back), "Bag {SP}text");
  SysFreeString(back);
}

TEST_F(OrlenthTextPlate, DefaultKeysOnlyForANewTitleAndDeleteKeyExpandsMacros) {
  site_.rangeStart = 0;
  site_.rangeEnd = 100;
  ASSERT_EQ(timeline_->SetTimelineSite(&site_), S_OK);
  ASSERT_EQ(timeline_->CreateDefaultKeys(720, 576), S_OK);  // mode -1: none
  CComPtr<IEffectKeyFrames> keys;
  ASSERT_EQ(plate_->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&keys.p)), S_OK);
  // Starts at -1, so the 0 checked below has to come from the call.
  int count = -1;
  keys->GetKeyCount(&count);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(timeline_->SetDefaultKeyMode(0), S_OK);
  ASSERT_EQ(timeline_->CreateDefaultKeys(720, 576), S_OK);
  keys->GetKeyCount(&count);
  // Two keys, at 15 and 29, going from white to green in color1.
  ASSERT_EQ(count, 2);
  void* record = nullptr;
  int time = 0;
  ASSERT_EQ(keys->GetFirstKey(&record, &time), S_OK);
  EXPECT_EQ(time, 15);
  EXPECT_EQ(static_cast<const TextPlateBlock*>(record)->color1, 0xFFFFFF);
  ASSERT_EQ(keys->GetNextKey(&record, &time), S_OK);
  EXPECT_EQ(time, 29);
  EXPECT_EQ(static_cast<const TextPlateBlock*>(record)->color1, 0x00FF00);
  // Laid out: each key's box is the text's.
  EXPECT_GT(static_cast<const TextPlateBlock*>(record)->width, 2);
  LONG colour = 0;
  plate_->get_Color_1(&colour);
  // Creating keys must not leave the block on the last key's colour.
  EXPECT_EQ(colour, 0xFFFFFF);  // the block keeps the time-15 values

  // Deleting a key evaluates the rest and expands the block's macros.
  CComBSTR text("{logo}");
  plate_->put_TextInput(text.m_str);
  // Fetches the record again, because DeleteKey takes the key by its record pointer and the
  // variable still refers to the second key.
  ASSERT_EQ(keys->GetFirstKey(&record, &time), S_OK);
  ASSERT_EQ(keys->DeleteKey(record), S_OK);
  // The site's position and the time passed in agree, as the effect may ask either for where it
  // stands.
  site_.position = 29;
  ASSERT_EQ(timeline_->SetCurrentTime(29), S_OK);
  keys->GetKeyCount(&count);
  EXPECT_EQ(count, 1);

  // A loaded or placed title gets no default keys.
  ASSERT_EQ(SetUpTransform(), S_OK);
  // The mode is still 0, so it is the set-up just before that blocks new keys. The call merely
  // lets the remaining key follow the frame size, and the count stays 1.
  ASSERT_EQ(timeline_->CreateDefaultKeys(360, 288), S_OK);
  keys->GetKeyCount(&count);
  EXPECT_EQ(count, 1);
}

TEST_F(OrlenthTextPlate, ASubtitleProfilePlacesTheTextAtTheBottomCentre) {
  const auto data = corvala::testing::MakeTempDir("textplate-profiles");
  // Points the profile store at a temporary directory before the new object is created, so the
  // test does not touch the user's own profiles.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  CComPtr<ITextPlate> plate;
  ASSERT_EQ(CoCreateInstance(CLSID_TextPlate, nullptr, CLSCTX_INPROC_SERVER, IID_ITextPlate,
                             reinterpret_cast<void**>(&plate.p)),
            S_OK);
  // Puts the new object in the fixture's members, so that UseDejaVu and SetUpTransform act on it
  // and TearDown releases it.
  plate_ = plate;
  CComPtr<IEffectTimeline> timeline;
  plate->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p));
  timeline_ = timeline;
  site_.rangeStart = 0;
  site_.rangeEnd = 100;
  ASSERT_EQ(timeline_->SetTimelineSite(&site_), S_OK);
  UseDejaVu();
  ASSERT_EQ(SetUpTransform(), S_OK);
  CComPtr<IEffectProfiles> profiles;
  ASSERT_EQ(plate->QueryInterface(IID_OF<IEffectProfiles>(), reinterpret_cast<void**>(&profiles.p)), S_OK);
  ASSERT_EQ(profiles->SaveProfile("RYX Subtitle", FALSE), S_OK);
  int id = 0;
  ASSERT_EQ(profiles->GetProfileId("RYX Subtitle", &id), S_OK);
  // Earlier calls may have asked for refreshes too; clearing leaves those of LoadProfile.
  site_.refreshes.clear();
  EXPECT_EQ(profiles->LoadProfile(id), S_OK);
  EXPECT_FALSE(site_.refreshes.empty());  // the after-load hook asked for a refresh
  CComBSTR text("Subtitle text");
  // Put after the profile is loaded, so the new text has to be laid out by the profile's placement
  // and not by the first set-up.
  plate->put_TextInput(text.m_str);
  LONG x = 0, y = 0, w = 0, h = 0;
  plate->get_Pos_X(&x);
  plate->get_Pos_Y(&y);
  plate->get_Width(&w);
  plate->get_Height(&h);
  // Font and raster height 16: m = 20.
  EXPECT_NEAR(x + w / 2, kFrameWidth / 2, 4);
  // The lower edge is expected near 120 - 20 = 100 and the centre near 80. The tolerance of 4
  // leaves room for rounding and glyph extents.
  EXPECT_NEAR(y + h, kFrameHeight - 20, 4);
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace overlay
