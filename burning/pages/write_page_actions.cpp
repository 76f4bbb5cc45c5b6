// CWritePage: commands, tabs, Burn, the refreshes and the focus order.

#include "browser/collection/collection_messages.h"
#include "burning/disc_size_table.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/output/burning_status_dlg.h"
#include "burning/manager/output/date_option_ctrl.h"
#include "burning/manager/output/file_system_option_ctrl.h"
#include "burning/manager/output/output_device_ctrl.h"
#include "burning/manager/output/write_option_ctrl.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/manager/views/directory_tree.h"
#include "burning/pages/file_date_page.h"
#include "burning/pages/file_system_page.h"
#include "burning/pages/write_page.h"
#include "burning/pages/write_page_host.h"
#include "burning/space_bar.h"
#include "idl/messages.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

// Has to match the value that the method combo stores with its item, since OnMethodChanged
// compares the two.
constexpr std::int32_t kTrackAtOnce = 512;

}  // namespace

// ---- messages --------------------------------------------------------------------------

LRESULT CWritePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // These three messages end here and do not reach the base class. Their handlers return 1 when
  // they did their work and 0 when a controller, the views or the button they need is missing.
  switch (message) {
    case WM_DISC_CHANGED: return OnDiscChanged();
    case WM_COLLECTION_ITEMS_REMOVED: return OnItemsRemoved();
    case WM_COLLECTION_SELCHANGE: return OnSelectionChanged(lParam);
    default: return CGraphWnd::WindowProc(message, wParam, lParam);
  }
}

BOOL CWritePage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(LOWORD(wParam));
  const UINT code = HIWORD(wParam);
  // Tabs are matched first and whatever the notification code, so a tab id must not be shared with
  // another control of the page.
  for (int i = 0; i < m_kind.tabCount; ++i) {
    if (m_kind.tabs[i].id == id) {
      SelectTab(m_kind.tabs[i].tab);
      return TRUE;
    }
  }
  if (id == m_kind.methodCombo || id == m_kind.recorderCombo || id == m_kind.typeCombo) {
    // Other combo notifications, such as the list opening, are counted as handled and do nothing.
    if (code == CBN_SELCHANGE) {
      if (id == m_kind.methodCombo) OnMethodChanged();
      if (id == m_kind.recorderCombo) OnRecorderChanged();
      if (id == m_kind.typeCombo) OnDiscTypeChanged();
    }
    return TRUE;
  }
  if (id == m_kind.copies) {
    // The controller hears of each change to the text and, separately, of the edit losing the
    // focus, when the entry is finished.
    if (m_writeOptions && code == EN_CHANGE) m_writeOptions->OnCopiesEdited();
    if (m_writeOptions && code == kEditKillFocus) m_writeOptions->OnCopiesChanged();
    return TRUE;
  }
  if (id == m_kind.back) {
    if (m_host.HasMainFrame()) m_host.PopTaskPage();
  } else if (id == m_kind.output) {
    OnBurn();
  } else if (id == m_kind.cancel) {
    OnCancel();
  } else if (id == m_kind.del) {
    OnDelete();
  } else if (id == m_kind.write || id == m_kind.simulation) {
    // Write and Simulation are two ends of one setting: Simulation passes 1 and Write passes 0.
    if (m_writeOptions) m_writeOptions->SetSimulation(id == m_kind.simulation ? 1 : 0);
  } else if (id == m_kind.finalize) {
    OnFinalize();
  } else if (id == m_kind.addCopy) {
    if (m_writeOptions) m_writeOptions->AddCopy();
  } else if (id == m_kind.minusCopy) {
    if (m_writeOptions) m_writeOptions->MinusCopy();
  } else {
    return CGraphWnd::OnCommand(wParam, lParam);
  }
  return TRUE;
}

// ---- tabs ------------------------------------------------------------------------------

void CWritePage::SelectTab(WriteTab tab) {
  // One pass checks the chosen tab's button and clears the others, so the buttons and the visible
  // sub-page stay in step. A tab the page does not have would clear every button and hide every
  // sub-page.
  for (SubPage& page : m_subPages) {
    const bool chosen = page.spec.tab == tab;
    if (CGraphButton* button = GetButton(WriteTabButton(page.spec.tab))) {
      button->SetCheck(chosen ? TRUE : FALSE);
      button->Invalidate(FALSE);
    }
    ShowAndEnable(page.window.get(), chosen);
  }
}

// ---- write options ---------------------------------------------------------------------

void CWritePage::OnFinalize() {
  // Kinds without ownFinalize leave the choice to the controller. The others flip only the
  // button's check mark.
  if (!m_kind.ownFinalize) {
    if (m_writeOptions) m_writeOptions->ToggleFinalize();
    return;
  }
  // The burn reads the button itself; the controller's choice stays.
  if (CGraphButton* finalize = GetButton("Finalize")) {
    finalize->SetCheck(finalize->GetCheck() ? FALSE : TRUE);
    finalize->Invalidate(FALSE);
  }
}

void CWritePage::OnMethodChanged() {
  if (!m_writeOptions) return;
  m_writeOptions->UpdateMethodOptions();
  CGraphCombo* method = m_combos[0].get();
  CGraphButton* audioTab = GetButton("AudioInfo");
  // A negative selection means that no method is chosen; the tab then stays as it was.
  if (!m_kind.cdTextFollowsMethod || !method || method->GetCurSel() < 0 || !audioTab) return;
  // A selected value of 512 passes 0 to enableCdText and disables the AudioInfo button; another
  // value passes 1 and enables it. The button changes even when the audio sub-page was left out.
  const bool trackAtOnce = method->GetItemValue(method->GetCurSel()) == kTrackAtOnce;
  if (SubPage* audio = FindSubPage(WriteTab::kAudioInfo); audio && audio->window && audio->spec.ops.enableCdText) {
    audio->spec.ops.enableCdText(*audio->window, trackAtOnce ? 0 : 1);
  }
  audioTab->SetEnabled(trackAtOnce ? FALSE : TRUE, TRUE);
}

void CWritePage::OnRecorderChanged() {
  if (!m_output) return;
  // The controller handles the new recorder before the speeds are listed again below, so the list
  // is not filled for the previous one.
  m_output->OnRecorderChanged();
  RECT size{};
  if (!GetLayout().FindRect("Rect_Size", &size)) return;
  InvalidateRect(&size, TRUE);
  if (m_writeOptions) m_writeOptions->FillSpeedCombo();
}

void CWritePage::OnDiscTypeChanged() {
  if (!m_output) return;
  m_output->OnDiscTypeChanged();
  InvalidateFreeSpace();
  // Only kinds with this flag list the speeds again when the disc type changes.
  if (m_kind.typeRefillsSpeeds && m_writeOptions) m_writeOptions->FillSpeedCombo();
}

// ---- burn ------------------------------------------------------------------------------

void CWritePage::OnBurn() {
  CBurnManager* manager = m_host.GetBurnManager();
  // Everything the burn needs is tested up front, and the command does nothing if any of it is
  // missing.
  if (!m_host.HasMainFrame() || !manager || !m_output || !m_writeOptions) return;
  CFileDatePage* date = GetDatePage();
  CFileSystemPage* fileSystem = GetFileSystemPage();
  // Gives a sub-page only if it has both a window and a save operation, so the caller can use both
  // without further tests.
  auto subPage = [this](WriteTab tab) -> SubPage* {
    SubPage* page = FindSubPage(tab);
    return page && page->window && page->spec.ops.save ? page : nullptr;
  };
  auto stepTab = [](WriteBurnStep step) {
    switch (step) {
      case WriteBurnStep::kSaveAudio: return WriteTab::kAudioInfo;
      case WriteBurnStep::kSaveFileInfo: return WriteTab::kFileInfo;
      case WriteBurnStep::kSaveGeneral: return WriteTab::kGeneral;
      // Any step not named above counts as the slide show. A new kind of step needs its own case
      // here, or the wrong sub-page is saved.
      default: return WriteTab::kSlideShow;
    }
  };
  // Every sub-page a step saves must be there before anything is saved.
  for (int i = 0; i < m_kind.stepCount; ++i) {
    const WriteBurnStep step = m_kind.steps[i];
    if (step == WriteBurnStep::kSaveDate && !(date && date->GetController())) return;
    if (step == WriteBurnStep::kSaveFileSystem && !(fileSystem && fileSystem->GetController())) return;
    // Applying the recorder needs no sub-page, and m_output was tested above.
    if (step != WriteBurnStep::kSaveDate && step != WriteBurnStep::kSaveFileSystem &&
        step != WriteBurnStep::kApplyRecorder && !subPage(stepTab(step))) {
      return;
    }
  }
  // The steps run in the order of the kind's row, so that row decides what is saved before what.
  for (int i = 0; i < m_kind.stepCount; ++i) {
    const WriteBurnStep step = m_kind.steps[i];
    switch (step) {
      case WriteBurnStep::kSaveDate: date->GetController()->SaveToProject(); break;
      case WriteBurnStep::kSaveFileSystem: fileSystem->GetController()->SaveToProject(); break;
      case WriteBurnStep::kApplyRecorder: m_output->ApplyRecorder(); break;
      default: {
        // Cannot be null here: the first pass made the same lookup for this step and returned if
        // it failed.
        SubPage* page = subPage(stepTab(step));
        page->spec.ops.save(*page->window);
        break;
      }
    }
  }
  // Runs after the steps, so it works on the saved settings. If it refuses, the burn stops, but
  // what the steps saved stays in the project.
  if (!m_writeOptions->PrepareWrite()) return;
  CBurningStatusDlg dialog(nullptr, *manager, m_output->GetTypeIndex(), m_writeOptions->GetImageFile(),
                           m_writeOptions->GetWriteTarget(), m_writeOptions->GetImageFormat(), m_host.GetStatusHooks());
  // The dialog runs only if its setup succeeds. It is a local object, so RunStatusDialog must be
  // finished with it on return.
  if (dialog.Setup(m_writeOptions->GetSelectedSpeedText(), m_writeOptions->GetCopies())) {
    m_host.RunStatusDialog(dialog);
  }
}

void CWritePage::OnCancel() {
  // The host closes the task pages, this one among them, once this
  // command has returned.
  if (m_host.HasMainFrame()) m_host.CancelTask();
}

// ---- refreshes -------------------------------------------------------------------------

void CWritePage::InvalidateFreeSpace() {
  RECT size{};
  if (GetLayout().FindRect("Rect_Size", &size)) InvalidateRect(&size, TRUE);
}

void CWritePage::UpdateSummary() {
  // The summary belongs to the General sub-page. Nothing happens if that was left out or its kind
  // has no update operation.
  SubPage* general = FindSubPage(WriteTab::kGeneral);
  if (general && general->window && general->spec.ops.updateSummary) general->spec.ops.updateSummary(*general->window);
}

void CWritePage::ReloadFileList() {
  SubPage* info = FindSubPage(WriteTab::kFileInfo);
  if (info && info->window && info->spec.ops.reload) info->spec.ops.reload(*info->window);
}

LRESULT CWritePage::OnDiscChanged() {
  // Both controllers are required, although a running burn uses only the write options.
  if (!m_writeOptions || !m_output) return 0;
  // While the status dialog burns, only the speeds follow the disc.
  if (!BurnRunning()) {
    // The disc types are refilled before the free space is drawn, so the bar and text follow the
    // type now selected.
    m_output->FillDiscTypeCombo();
    m_output->DrawFreeSpace();
    InvalidateFreeSpace();
  }
  m_writeOptions->FillSpeedCombo();
  return 1;
}

LRESULT CWritePage::OnItemsRemoved() {
  if (!m_views || !m_output) return 0;
  // The controller works out the space before the text is invalidated, so the next painting shows
  // the new figure.
  m_output->DrawFreeSpace();
  InvalidateFreeSpace();
  UpdateSummary();
  if (m_kind.removalReloadsFileList) ReloadFileList();
  return 1;
}

LRESULT CWritePage::OnSelectionChanged(LPARAM count) {
  CGraphButton* button = GetButton("Delete");
  if (!button) return 0;
  // The count arrives in lParam; any nonzero value enables Delete and 0 disables it.
  button->SetEnabled(count != 0 ? TRUE : FALSE, TRUE);
  return 1;
}

void CWritePage::OnDelete() {
  if (!m_views || !m_output) return;
  // The items go first, and the refreshes after it then see the reduced project. They are the same
  // as in OnItemsRemoved, so a change to one belongs in the other.
  m_views->OnDeleteItems();
  m_output->DrawFreeSpace();
  InvalidateFreeSpace();
  UpdateSummary();
  if (m_kind.removalReloadsFileList) ReloadFileList();
}

// ---- focus -----------------------------------------------------------------------------

void CWritePage::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  // The page is registered before its controls are added to it. The calls below then set the focus
  // order: tabs, write mode, method, speed, copies, option buttons, recorder, disc type and the
  // bottom buttons.
  focus.RegisterPage(this, TRUE);
  auto addButton = [&](const char* name) {
    CWindow* button = GetLayout().FindButton(name);
    // Buttons without a window are left out, so a kind whose skin lacks one, such as Delete, needs
    // no special case.
    if (button && button->GetSafeHwnd()) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  };
  auto addWindow = [&](CWindow* window, CGraphElement* element) {
    if (window && window->GetSafeHwnd()) focus.AddControl(this, window, element);
  };
  for (int i = 0; i < m_kind.tabCount; ++i) addButton(WriteTabButton(m_kind.tabs[i].tab));
  addButton("Write");
  addButton("Simulation");
  // A combo is both the window and the graphic element, so it is passed twice; for a button the
  // element is looked up in the layout.
  addWindow(m_combos[0].get(), m_combos[0].get());
  addWindow(m_combos[1].get(), m_combos[1].get());
  addWindow(m_copies.get(), m_copies.get());
  for (const char* name : {"AddCopy", "MinusCopy", "Finalize", "Delete"}) addButton(name);
  addWindow(m_combos[2].get(), m_combos[2].get());
  addWindow(m_combos[3].get(), m_combos[3].get());
  for (const char* name : {"Back", "Output", "Cancel"}) addButton(name);
  for (SubPage& page : m_subPages) {
    // Only the sub-page visible at the time of the call registers its controls; the hidden ones
    // stay out of the order.
    if (page.window && page.window->GetSafeHwnd() && page.window->IsWindowVisible()) page.window->RegisterFocus();
  }
  // The project's views, as pages without controls.
  if (m_views && m_views->GetSafeHwnd() && m_views->IsWindowVisible()) {
    // The shown view can be null or hidden, so both views are tested before they are registered.
    for (CWindow* view : {static_cast<CWindow*>(&m_views->GetTree()), m_views->GetShownView()}) {
      if (view && view->GetSafeHwnd() && view->IsWindowVisible()) focus.RegisterPage(view, FALSE);
    }
  }
}
