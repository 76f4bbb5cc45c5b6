// The effect contract on a test effect with one keyed value and a second,
// unkeyed field, driven by the test host's site and undo manager.
#include "libs/overlay/contract/overlay_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "libs/overlay/effects/effect_stream.h"
#include "libs/overlay/effects/tests/stream_bytes.h"
#include "libs/overlay/tests/host/test_host.h"
#include "platform/com/com_ptr.h"
#include "testing/test_support.h"

namespace overlay {
namespace {

// Drives COverlayEffect through a small concrete effect whose block has a keyed level and an
// unkeyed second field. The effect supplies the hooks the base calls: its own interface, stream
// name, field load and save, property names and page refresh. Property access goes through Invoke,
// timing through the base's timing_ member, and keys through a track that points straight at the
// level. Later tests attach a host site, whose position decides where keys are evaluated and
// changed. Persistence is checked by saving to a file and loading into fresh effects, with whole,
// short and missing streams.
constexpr CLSID kTestClass = MakeGuid("{7F7D1CE6-C2EB-4122-9BE9-3B4CEBE37C59}");

class TestEffect : public COverlayEffect, public IDXEffect {
 public:
  struct Block {
    std::int32_t level = 50;  // keyed
    std::int32_t other = 3;
  };
  // Bases are constructed before members, so COverlayEffect receives track_ before it exists. The
  // base constructor may bind to the track but must not call into it.
  explicit TestEffect(const EffectInterfaces& row) : COverlayEffect(kTestClass, row, track_) {
    timing_.put_Duration(4.0f);
  }

  // Both bases declare the IUnknown methods. Forwarding them to COverlayEffect gives one reference
  // count and one set of interface answers, whichever base pointer the caller holds.
  HRESULT QueryInterface(REFIID riid, void** object) override { return COverlayEffect::QueryInterface(riid, object); }
  ULONG AddRef() override { return COverlayEffect::AddRef(); }
  ULONG Release() override { return COverlayEffect::Release(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Two properties, "Level" (1, 0 to 100) and "Other" (2).
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    const std::u16string name = names[0];
    *ids = name == u"Level" ? 1 : name == u"Other" ? 2 : DISPID_UNKNOWN;
    return *ids == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    std::int32_t* field = id == 1 ? &block.level : id == 2 ? &block.other : nullptr;
    if (!field) return DISP_E_MEMBERNOTFOUND;
    // Flags other than exactly DISPATCH_PROPERTYGET are handled as a put below.
    if (flags == DISPATCH_PROPERTYGET) {
      result->vt = VT_I4;
      result->lVal = *field;
      return S_OK;
    }
    if (params->cArgs != 1 || params->rgvarg[0].vt != VT_I4) return DISP_E_TYPEMISMATCH;
    // The range is checked before the store, so a refused level leaves the block as it was. The
    // property bag test relies on this with 101.
    if (id == 1 && (params->rgvarg[0].lVal < 0 || params->rgvarg[0].lVal > 100)) return E_INVALIDARG;
    *field = params->rgvarg[0].lVal;
    return S_OK;
  }
  HRESULT get_Capabilities(LONG* v) override { return timing_.get_Capabilities(v); }
  HRESULT get_Progress(float* v) override { return timing_.get_Progress(v); }
  HRESULT put_Progress(float v) override { return timing_.put_Progress(v); }
  HRESULT get_StepResolution(float* v) override { return timing_.get_StepResolution(v); }
  HRESULT get_Duration(float* v) override { return timing_.get_Duration(v); }
  HRESULT put_Duration(float v) override { return timing_.put_Duration(v); }

  Block block;
  int refreshes = 0;

 protected:
  // The cast must happen before the pointer becomes void*, because the IDXEffect part lies at its
  // own place in the object. IDispatch is answered with the same pointer, as IDXEffect derives
  // from it.
  void* QueryOwnInterface(REFIID riid) override {
    if (riid == IID_IDXEffect || riid == IID_IDispatch) return static_cast<IDXEffect*>(this);
    return nullptr;
  }
  const char* StreamName() const override { return "Test"; }
  // Reads straight into the block and stops at the first failure, so fields already read keep
  // their new values. The order must match SaveFields, since the stream carries no field names.
  HRESULT LoadFields(IStream* stream) override {
    HRESULT hr = ReadInt32(stream, &block.level);
    return FAILED(hr) ? hr : ReadInt32(stream, &block.other);
  }
  HRESULT SaveFields(IStream* stream) override {
    HRESULT hr = WriteInt32(stream, block.level);
    return FAILED(hr) ? hr : WriteInt32(stream, block.other);
  }
  std::string TrackName() override { return "Test Effect"; }
  std::vector<const char*> BagNames() const override { return {"Level", "Other"}; }
  // Only counts the calls, so a test can see that an evaluation reached the page.
  void RefreshPageFromBlock() override { ++refreshes; }

 private:
  // The track holds the address of level, so evaluating keys writes into the block directly and
  // leaves other alone.
  CValueKeyTrack track_{&block.level};
};

// Owns one reference to a new effect.
struct Made {
  // As the checks below show, the first flag of the row turns on IDXEffect, the second the
  // property bag, and the third the timeline and key frame interfaces.
  explicit Made(EffectInterfaces row = {true, true, true, false}) : effect(new TestEffect(row)) { effect->AddRef(); }
  ~Made() { effect->Release(); }
  TestEffect* effect;
};

TEST(OverlayEffect, TimingAcceptsOnlyItsRanges) {
  Made made;
  IDXEffect* dx = made.effect;
  LONG caps = 0;
  float value = -1;
  EXPECT_EQ(dx->get_Capabilities(&caps), S_OK);
  EXPECT_EQ(caps, 1);
  EXPECT_EQ(dx->get_StepResolution(&value), S_OK);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(dx->get_Duration(&value), S_OK);
  EXPECT_EQ(value, 4.0f);
  struct Case {
    float v;
    HRESULT progress, duration;
  } const cases[] = {{-0.01f, E_INVALIDARG, E_INVALIDARG}, {0.0f, S_OK, E_INVALIDARG}, {0.5f, S_OK, S_OK},
                     {1.0f, S_OK, S_OK}, {1.01f, E_INVALIDARG, S_OK}, {NAN, E_INVALIDARG, E_INVALIDARG}};
  // One effect runs through all cases, so refused values must leave the last accepted one.
  // Progress takes 0 to 1 inclusive and ends at 1.0; duration must be above 0 and ends at 1.01, as
  // NAN is refused by both.
  for (const Case& c : cases) {
    EXPECT_EQ(dx->put_Progress(c.v), c.progress) << c.v;
    EXPECT_EQ(dx->put_Duration(c.v), c.duration) << c.v;
  }
  dx->get_Progress(&value);
  EXPECT_EQ(value, 1.0f);
  dx->get_Duration(&value);
  EXPECT_EQ(value, 1.01f);
}

TEST(OverlayEffect, AnswersTheInterfacesOfItsRow) {
  struct Case {
    EffectInterfaces row;
    IID iid;
    bool answered;
  } const cases[] = {
      {{true, false, true, false}, IID_IDXEffect, true},       {{false, false, true, false}, IID_IDXEffect, false},
      {{false, false, true, false}, IID_IDispatch, true},      {{true, false, true, false}, IID_IEffectTimeline, true},
      {{true, false, false, false}, IID_IEffectTimeline, false}, {{true, false, false, false}, IID_IEffectKeyFrames, false},
      {{true, false, true, false}, IID_IEffectKeyFrames, true}, {{true, false, false, false}, IID_IObjectSafety, true},
      {{true, false, false, false}, IID_OF<IPersistStorage>(), true}, {{true, true, true, true}, IID_IClassFactory, false},
  };
  for (const Case& c : cases) {
    Made made(c.row);
    void* out = nullptr;
    EXPECT_EQ(made.effect->QueryInterface(c.iid, &out), c.answered ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(out != nullptr, c.answered);
    // A successful QueryInterface added a reference. It is given back through the effect, because
    // out is an untyped pointer.
    if (out) made.effect->Release();
  }
}

TEST(OverlayEffect, ObjectSafetyOnItsFourInterfaces) {
  Made made;
  IObjectSafety* safety = made.effect;
  struct Case {
    IID iid;
    HRESULT expected;
  } const cases[] = {{IID_IDispatch, S_OK}, {IID_IPersistPropertyBag, S_OK}, {IID_OF<IPersistStorage>(), S_OK},
                     {IID_IPersistStream, S_OK}, {IID_IDXEffect, E_NOINTERFACE}, {IID_IUnknown, E_NOINTERFACE}};
  for (const Case& c : cases) {
    // The starting 9 makes sure the getter really writes. Mask 1 with options 3 gives 3 & 1 = 1.
    DWORD supported = 0, enabled = 9;
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(c.iid, INTERFACESAFE_FOR_UNTRUSTED_CALLER, 3), c.expected);
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(c.iid, &supported, &enabled), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(supported, INTERFACESAFE_FOR_UNTRUSTED_CALLER);
      EXPECT_EQ(enabled, INTERFACESAFE_FOR_UNTRUSTED_CALLER);  // masked by the caller's mask
    }
  }
}

// A container's bag: names to values.
class TestBag : public IPropertyBag {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The bag lives on the test's stack, so the counts are fixed and Release deletes nothing.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    const auto found = values.find(name);
    // A missing name is an error here, not an empty value.
    if (found == values.end()) return E_INVALIDARG;
    return VariantCopy(value, &found->second);
  }
  HRESULT Write(LPCOLESTR name, VARIANT* value) override { return values[name].Copy(value); }
  std::map<std::u16string, CComVariant> values;
};

TEST(OverlayEffect, PropertyBagGoesThroughTheEffectsDispatch) {
  Made made;
  made.effect->block = {64, 9};
  TestBag bag;
  IPersistPropertyBag* persist = made.effect;
  ASSERT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);
  ASSERT_EQ(bag.values.size(), 2u);
  EXPECT_EQ(bag.values[u"Level"].lVal, 64);
  EXPECT_EQ(bag.values[u"Other"].lVal, 9);
  bag.values[u"Level"] = CComVariant(12);
  ASSERT_EQ(persist->Load(&bag, nullptr), S_OK);
  EXPECT_EQ(made.effect->block.level, 12);
  bag.values[u"Level"] = CComVariant(101);  // refused by the property's own range
  // The error is the one Invoke returns for the level, passed on unchanged by Load.
  EXPECT_EQ(persist->Load(&bag, nullptr), E_INVALIDARG);
  EXPECT_EQ(made.effect->block.level, 12);
  EXPECT_EQ(persist->InitNew(), S_OK);

  Made without({true, false, true, false});
  void* out = nullptr;
  EXPECT_EQ(without.effect->QueryInterface(IID_OF<IPersistPropertyBag>(), &out), E_NOINTERFACE);
  EXPECT_EQ(made.effect->QueryInterface(IID_OF<IPersistPropertyBag>(), &out), S_OK);
  made.effect->Release();
}

// Members are destroyed in reverse order: the effect goes first, while the site and the undo
// manager it may still refer to are alive.
class EffectWithHost : public ::testing::Test {
 protected:
  void SetUp() override { site.manager = &manager; }
  overlay_test::TestUndoManager manager;
  overlay_test::TestSite site;
  Made made;
};

TEST_F(EffectWithHost, SiteCallsBeforeTheSiteFail) {
  TestEffect& e = *made.effect;
  EXPECT_EQ(e.PropertiesUpdated(), E_FAIL);
  EXPECT_EQ(e.SetCurrentTime(0), E_FAIL);
  EXPECT_EQ(e.OnTimelineChanged(0, 0, 0, 1), E_FAIL);
  // Unlike the three calls above, setting the frame info does not need a site.
  EXPECT_EQ(e.SetFrameInfo(1, 2), S_OK);
}

TEST_F(EffectWithHost, DefaultKeysOnlyAfterADefaultKeyMode) {
  TestEffect& e = *made.effect;
  site.rangeStart = 10;
  site.rangeEnd = 60;
  e.SetTimelineSite(&site);
  EXPECT_EQ(e.CreateDefaultKeys(720, 576), S_OK);
  int count = -1;
  e.GetKeyCount(&count);
  EXPECT_EQ(count, 0);
  // Mode 0 is a real mode, not "off": once it has been set, the same CreateDefaultKeys call that
  // made no keys before makes two.
  e.SetDefaultKeyMode(0);
  e.CreateDefaultKeys(720, 576);
  e.GetKeyCount(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(e.block.level, 75);
  EXPECT_EQ(manager.LastUndoText(), "Add keyframe on Test Effect");
  // The caller's value matters as input: of 0xF1 the lowest bit is cleared and the upper four
  // remain.
  DWORD caps = 0xF1;
  e.GetTimelineCaps(&caps);
  EXPECT_EQ(caps, 0xF0u);
}

TEST_F(EffectWithHost, EvaluatesAtTheSitesPositionAndWritesChangesIntoTheKey) {
  TestEffect& e = *made.effect;
  e.SetTimelineSite(&site);
  // The host adds keys where its position is: AddKey's PropertiesUpdated
  // writes the block into the key at the current position.
  e.block.level = 0;
  e.AddKey(0);
  site.position = 100;
  // The position moves and is evaluated before the block is edited. In the other order the
  // evaluation would overwrite the new 100 with the value of the key at 0.
  e.SetCurrentTime(100);
  e.block.level = 100;
  e.AddKey(100);
  EXPECT_EQ(site.changes, 2);
  site.position = 25;
  const int refreshes = e.refreshes;
  ASSERT_EQ(e.SetCurrentTime(999), S_OK);  // the argument is not used
  // A quarter of the way from 0 at time 0 to 100 at time 100. The unused argument 999 would have
  // given a value past the last key.
  EXPECT_EQ(e.block.level, 25);
  EXPECT_EQ(e.refreshes, refreshes + 1);
  site.position = 100;
  e.SetCurrentTime(0);
  // The site stands on the second key, so PropertiesUpdated stores 90 in that key's record, at
  // index 1.
  e.block.level = 90;
  site.changeResult = S_FALSE;
  EXPECT_EQ(e.PropertiesUpdated(), S_FALSE);  // the site's answer
  EXPECT_EQ(*reinterpret_cast<std::int32_t*>(e.Track().Keys()[1].record), 90);
  EXPECT_EQ(manager.LastUndoText(), "Change keyframe property on Test Effect");

  // The record's address identifies the key to delete. Do not use the pointer after DeleteKey.
  void* record = e.Track().Keys()[1].record;
  EXPECT_EQ(e.DeleteKey(record), S_OK);
  EXPECT_EQ(e.block.level, 0);  // evaluated again without the key
  // A field mode change of a track with keys asks for a refresh of the whole range.
  EXPECT_EQ(e.OnTimelineChanged(0, 0, 0, 0), S_OK);
  EXPECT_EQ(site.refreshes.back(), -1);
}

TEST_F(EffectWithHost, PersistsFieldsAndKeysAndKeepsWhatAShortStreamHeld) {
  const auto file = corvala::testing::MakeTempDir("effect") / "project.stg";
  {
    // This scope releases the storage before the file is reopened with exclusive access. The
    // second open is read-write because the later steps replace and remove streams.
    TestEffect& e = *made.effect;
    e.SetTimelineSite(&site);
    e.block = {20, 7};
    e.AddKey(5);
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(file.string(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
    ASSERT_EQ(e.Save(storage, TRUE), S_OK);
    CLSID clsid;
    e.GetClassID(&clsid);
    EXPECT_EQ(clsid, kTestClass);
  }
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgOpenStorage(file.string(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
  Made loaded;
  ASSERT_EQ(loaded.effect->Load(storage), S_OK);
  EXPECT_EQ(loaded.effect->block.level, 20);
  EXPECT_EQ(loaded.effect->block.other, 7);
  ASSERT_EQ(loaded.effect->Track().Keys().size(), 1u);
  EXPECT_EQ(loaded.effect->Track().Keys()[0].time, 5);

  // Only the first field: it stays, the second keeps its value.
  {
    // The stream was opened exclusively, so it has to be released before Load opens it again.
    CComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream("Test", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream.p), S_OK);
    WriteInt32(stream, 33);
  }
  Made shortOne;
  // The new effect starts with 50 and 3. The stream's single value 33 replaces the first, and the
  // read of the second fails.
  EXPECT_EQ(shortOne.effect->Load(storage), E_EFFECT_STREAM_SHORT);
  EXPECT_EQ(shortOne.effect->block.level, 33);
  EXPECT_EQ(shortOne.effect->block.other, 3);
  // Fields whole but no key frames: the storage's error.
  storage->DestroyElement("KeyInfo");
  {
    // The fields are made whole again, so the failure can only come from the keys, which are
    // loaded after them.
    CComPtr<IStream> stream;
    storage->CreateStream("Test", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream.p);
    WriteInt32(stream, 1);
    WriteInt32(stream, 2);
  }
  EXPECT_EQ(shortOne.effect->Load(storage), STG_E_FILENOTFOUND);
}

}  // namespace
}  // namespace overlay
