/*
 * Checks the undo unit's reference counting, interface answers and description cutting, and the
 * scope that holds one pending unit until it is committed or dropped. The probe unit's destructor
 * raises a file-wide counter, which is how the tests see a deletion; they reset it before the
 * steps they measure. The probe scope lends out whichever manager the test sets, so one scope can
 * run with and without one.
 */
#include "libs/overlay/contract/undo_unit.h"

#include <gtest/gtest.h>

#include "libs/overlay/tests/host/test_host.h"

namespace overlay {
namespace {

int g_destroyed = 0;

class ProbeUnit : public CUndoUnit {
 public:
  HRESULT Do(IOleUndoManager*) override { return S_OK; }

 protected:
  ~ProbeUnit() override { ++g_destroyed; }
};

class ProbeScope : public CUndoScope {
 public:
  IOleUndoManager* GetUndoManager() override {
    // The caller owns the reference it gets, so a manager count back at 0 after End shows that End
    // released it.
    if (manager) manager->AddRef();
    return manager;
  }
  IOleUndoManager* manager = nullptr;
  int created = 0;

 protected:
  CUndoUnit* CreateUnit() override {
    ++created;
    return new ProbeUnit;
  }
};

TEST(UndoUnit, AnswersItsInterfacesAndDefaults) {
  auto* unit = new ProbeUnit;
  // Units start at 0, so without this reference the first Release in the loop would delete the
  // unit.
  unit->AddRef();
  struct Case {
    IID iid;
    bool answered;
  } const cases[] = {{IID_IUnknown, true}, {IID_IOleUndoUnit, true}, {IID_IUndoUnitMerge, true},
                     {IID_IOleUndoManager, false}, {IID_IClassFactory, false}};
  for (const Case& c : cases) {
    // A non-null start value shows that a refused query really clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(unit->QueryInterface(c.iid, &out), c.answered ? S_OK : E_NOINTERFACE);
    if (c.answered) {
      EXPECT_NE(out, nullptr);
      unit->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  BSTR text = nullptr;
  ASSERT_EQ(unit->GetDescription(&text), S_OK);
  EXPECT_EQ(BstrToUtf8(text), "Warning!! No Description");
  SysFreeString(text);
  CLSID clsid = IID_IUnknown;
  LONG id = 7;
  EXPECT_EQ(unit->GetUnitType(&clsid, &id), S_OK);
  EXPECT_EQ(clsid, CLSID_NULL);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(unit->Merge(unit), E_FAIL);  // the base never merges
  EXPECT_EQ(unit->SetMergeFlag(1), S_OK);
  EXPECT_EQ(unit->MergeFlag(), 1);
  g_destroyed = 0;
  EXPECT_EQ(unit->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
}

TEST(UndoUnit, ReleaseAtZeroDeletes) {
  g_destroyed = 0;
  auto* unit = new ProbeUnit;
  EXPECT_EQ(unit->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
}

TEST(UndoUnit, LongDescriptionsAreCutAtACharacterBoundary) {
  auto* unit = new ProbeUnit;
  unit->AddRef();
  std::string text(254, 'a');
  // The text is 258 bytes. Index 255 falls on the second byte of the first added character, so the
  // cut steps back to 254.
  text += "\xC3\xA9\xC3\xA9";  // two-byte characters across the 255-byte limit
  unit->SetDescription(text);
  EXPECT_EQ(unit->Description(), std::string(254, 'a'));
  BSTR out = nullptr;
  unit->GetDescription(&out);
  EXPECT_EQ(SysStringLen(out), 254u);
  SysFreeString(out);
  unit->Release();
  EXPECT_EQ(CutUtf8("abc", 255), "abc");
  // The three-byte character takes indexes 2 to 4; a limit of 4 lands on its last byte and steps
  // back to 2.
  EXPECT_EQ(CutUtf8("ab\xE2\x82\xAC", 4), "ab");
  EXPECT_EQ(CutUtf8("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
}

TEST(UndoScope, BeginKeepsThePendingUnitAndEndHandsItOverOrDiscardsIt) {
  overlay_test::TestUndoManager manager;
  ProbeScope scope;
  scope.manager = &manager;
  EXPECT_EQ(scope.End(0), E_FAIL);  // nothing pending
  EXPECT_EQ(scope.Begin(), S_OK);
  CUndoUnit* first = scope.Pending();
  EXPECT_EQ(scope.Begin(), S_OK);
  EXPECT_EQ(scope.Pending(), first);
  EXPECT_EQ(scope.created, 1);

  g_destroyed = 0;
  EXPECT_EQ(scope.End(1), S_OK);
  EXPECT_EQ(scope.Pending(), nullptr);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(manager.adds, 0);

  scope.Begin();
  EXPECT_EQ(scope.End(0), S_OK);
  ASSERT_EQ(manager.undo.size(), 1u);
  EXPECT_EQ(g_destroyed, 1);  // the manager holds it
  EXPECT_EQ(manager.refs, 0);

  scope.manager = nullptr;  // no manager: the unit is dropped
  scope.Begin();
  EXPECT_EQ(scope.End(0), S_OK);
  EXPECT_EQ(g_destroyed, 2);
}

}  // namespace
}  // namespace overlay
