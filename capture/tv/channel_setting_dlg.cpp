/*
 * Fills a list box with the tuner window's valid channels and turns the row chosen there back into
 * a channel to tune. Row i stands for entry i of GetValidChannels, both when filling and in OnOK.
 * The dialog stores no channels itself and asks the window again on OK.
 */
#include "capture/tv/channel_setting_dlg.h"

#include <memory>

#include "capture/tv/tv_channel_rules.h"
#include "capture/tv/tv_tuner_wnd.h"
#include "platform/ui/controls/list_box.h"

CchannelSetting::CchannelSetting(CTVTunerWnd& window)
    : CDialogBase(kChannelSettingDialog, "Channel Selection", SIZE{220, 260}), m_window(window) {}

BOOL CchannelSetting::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_list = AddControl(std::make_unique<CListBox>(), LBS_NOTIFY, RECT{10, 10, 210, 210}, kChannelSettingList, "");
  AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON, RECT{44, 222, 124, 248}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), 0, RECT{130, 222, 210, 248}, IDCANCEL, "Cancel");
  const std::vector<int>& valid = m_window.GetValidChannels();
  for (std::size_t i = 0; i < valid.size(); ++i) {
    m_list->InsertString(static_cast<int>(i), DefaultChannelText(valid[i]));
    if (valid[i] == m_window.GetCurrentChannel()) m_list->SetSel(static_cast<int>(i), true);
  }
  return TRUE;
}

void CchannelSetting::OnOK() {
  const std::vector<int>& valid = m_window.GetValidChannels();
  int selection = -1;
  // If several rows were selected, the last one would win. A null list or no selection leaves -1,
  // so no channel is tuned, yet the base OnOK still runs.
  for (int i = 0; m_list != nullptr && i < m_list->GetCount(); ++i) {
    if (m_list->GetSel(i)) selection = i;
  }
  // Nothing chosen: nothing to tune.
  if (selection >= 0 && selection < static_cast<int>(valid.size())) {
    m_window.SelectChannel(valid[static_cast<std::size_t>(selection)]);
    m_list->SetSel(selection, true);
  }
  CDialogBase::OnOK();
}
