#pragma once
// CchannelSetting: dialog 246 "Channel Selection", the TV window's list of
// its valid channels ("Channel N", list box 1259) with the current channel
// selected; OK tunes the selected channel, Cancel changes nothing. The
// window runs it with ShowChannelDialog. UI thread only.

#include "platform/ui/dialogs/dialog.h"

class CListBox;
class CTVTunerWnd;

inline constexpr UINT kChannelSettingDialog = 246;
inline constexpr UINT kChannelSettingList = 1259;

class CchannelSetting : public CDialogBase {
 public:
  explicit CchannelSetting(CTVTunerWnd& window);

  CListBox* GetList() const { return m_list; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CTVTunerWnd& m_window;
  CListBox* m_list = nullptr;
};
