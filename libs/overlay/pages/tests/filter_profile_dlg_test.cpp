// The filter profile dialog over a profile store kept in memory (the
// effects' profile file is not part of this library): the list, "DEFAULT"
// when there are none, Save, Load, Delete and Save As with the name dialog
// answered by the modal driver.
#include <gtest/gtest.h>

#include <QDialog>

#include <cstring>
#include <string>
#include <vector>

#include "libs/overlay/pages/filter_profile_dlg.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window_qt.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace overlay {
namespace {

// Stands in for the effects' profile store and logs load, save and delete calls in order, so a
// test can check both what the dialog asked for and what its list shows. References are not
// counted: the store lives on the test's stack and is declared before the dialog, so it outlives
// it.
class MemoryProfiles : public IEffectProfiles {
 public:
  struct Record {
    int id;
    std::string name;
  };
  std::vector<Record> records;
  std::vector<std::string> calls;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetProfileCount(int* count) override {
    *count = static_cast<int>(records.size());
    return S_OK;
  }
  // Starts a walk over the records. The position is kept in index_, so there is one walk at a
  // time, and a failure code marks its end; an empty store fails right here.
  HRESULT GetFirstProfile(int* id, char* name) override {
    index_ = 0;
    return Current(id, name);
  }
  HRESULT GetNextProfile(int* id, char* name) override {
    // Adding 1 on the left, not subtracting it from size(), keeps the unsigned arithmetic from
    // wrapping when the store is empty.
    if (index_ + 1 >= records.size()) return E_FAIL;
    ++index_;
    return Current(id, name);
  }
  HRESULT LoadProfile(int id) override {
    calls.push_back("load " + std::to_string(id));
    return S_OK;
  }
  HRESULT SaveProfile(const char* name, BOOL overwrite) override {
    calls.push_back(std::string("save ") + name + " " + std::to_string(overwrite));
    // Only a save without overwrite adds a record; an overwriting one is just logged. New ids
    // count up from 20, clear of the 3 and 7 a test puts in itself.
    if (!overwrite) records.push_back({next_++, name});
    return S_OK;
  }
  HRESULT DeleteProfile(int id) override {
    calls.push_back("delete " + std::to_string(id));
    std::erase_if(records, [id](const Record& r) { return r.id == id; });
    return S_OK;
  }
  HRESULT GetProfileId(const char*, int* id) override {
    *id = 0;
    return E_FAIL;
  }

 private:
  HRESULT Current(int* id, char* name) {
    if (index_ >= records.size()) return E_FAIL;
    *id = records[index_].id;
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand
    // and a longer name is cut. It also pads with zeros, so the caller's buffer must hold the full
    // kProfileNameBytes.
    std::strncpy(name, records[index_].name.c_str(), kProfileNameBytes - 1);
    name[kProfileNameBytes - 1] = '\0';
    return S_OK;
  }
  std::size_t index_ = 0;
  int next_ = 20;
};

// Delivers a button click as the dialog would get it. SendMessage returns after the command is
// handled, so its effect can be checked on the next line.
void Command(CWindow& window, UINT id) { window.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

std::vector<std::string> Lines(CListBox& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.GetCount(); ++i) lines.push_back(list.GetText(i));
  return lines;
}

TEST(FilterProfileDlgTest, WithoutProfilesDefaultIsListedAndIgnored) {
  MemoryProfiles store;
  CFilterProfileDlg dialog(&store);
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(Lines(dialog.List()), (std::vector<std::string>{"DEFAULT"}));
  EXPECT_EQ(dialog.Ids(), (std::vector<int>{0}));
  // The line is selected on purpose: that the store hears nothing is then due to the placeholder,
  // whose id is 0, and not to a missing selection.
  dialog.List().SetSel(0, true);
  for (UINT id : {CFilterProfileDlg::kSave, CFilterProfileDlg::kLoad, CFilterProfileDlg::kDelete}) Command(dialog, id);
  EXPECT_TRUE(store.calls.empty());
  EXPECT_EQ(dialog.List().GetCount(), 1);
  dialog.EndDialog(IDOK);
}

TEST(FilterProfileDlgTest, SaveLoadDeleteAndSaveAsRefills) {
  MemoryProfiles store;
  store.records = {{3, "Night"}, {7, "Day"}};
  CFilterProfileDlg dialog(&store);
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(Lines(dialog.List()), (std::vector<std::string>{"Night", "Day"}));
  dialog.List().SetSel(1, true);
  Command(dialog, CFilterProfileDlg::kDelete);
  EXPECT_EQ(Lines(dialog.List()), (std::vector<std::string>{"Night"}));
  dialog.List().SetSel(0, true);
  Command(dialog, CFilterProfileDlg::kLoad);
  Command(dialog, CFilterProfileDlg::kSave);

  std::string offered;
  // Has to be in place before Save As, which opens the name dialog modally. It notes the name
  // offered, types another and confirms.
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    auto* ask = dynamic_cast<CProfileNameDlg*>(WindowFromWidget(&widget));
    if (ask == nullptr) return;
    offered = ask->GetDlgItemText(CProfileNameDlg::kNameEdit);
    ask->SetDlgItemText(CProfileNameDlg::kNameEdit, "Evening");
    Command(*ask, IDOK);
  });
  Command(dialog, CFilterProfileDlg::kSaveAs);
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(offered, "Night");
  // Save passes overwrite as 1 and leaves the records alone. Save As passes 0, so the store
  // appends "Evening" under its first free id, 20, and the refilled list shows it after "Night".
  EXPECT_EQ(store.calls, (std::vector<std::string>{"delete 7", "load 3", "save Night 1", "save Evening 0"}));
  EXPECT_EQ(Lines(dialog.List()), (std::vector<std::string>{"Night", "Evening"}));
  EXPECT_EQ(dialog.Ids(), (std::vector<int>{3, 20}));
  dialog.EndDialog(IDOK);
}

}  // namespace
}  // namespace overlay
