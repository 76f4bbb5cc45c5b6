#pragma once
// CDvdContextMenu: the DVD device window's right-button menu of player
// commands (menu 290 "DVDRightClick"), filled at each opening from the
// player control's state: transport, seek, repeat, source, disc menus and
// the lists of titles (3001 + i), chapters (4001 + j), audio streams
// (6001 + k), subtitles (5001 + l, entry 0 "Off") and angles (7001 + m).
// The chosen id comes back from the tracking and is run here, so that no
// generated item (a title may have 999 chapters) can reach another command
// of the window. UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/dvd/popup_playback_wnd.h"

class CMenu;

inline constexpr UINT kDvdContextMenuId = 290;
inline constexpr UINT kDvdCmdPlay = 32896;
inline constexpr UINT kDvdCmdPause = 32897;
inline constexpr UINT kDvdCmdStop = 32898;
inline constexpr UINT kDvdCmdFastForward = 32899;
inline constexpr UINT kDvdCmdReverse = 32900;
inline constexpr UINT kDvdCmdNextChapter = 32902;
inline constexpr UINT kDvdCmdPrevChapter = 32903;
inline constexpr UINT kDvdCmdTimeSeek = 32904;
inline constexpr UINT kDvdCmdNoRepeat = 32906;
inline constexpr UINT kDvdCmdRepeatTitle = 32907;
inline constexpr UINT kDvdCmdRepeatChapter = 32908;
inline constexpr UINT kDvdCmdFromFolder = 32910;
inline constexpr UINT kDvdCmdRootMenu = 32912;
inline constexpr UINT kDvdCmdTitleMenu = 32913;
inline constexpr UINT kDvdCmdChapterMenu = 32915;
inline constexpr UINT kDvdCmdAudioMenu = 32917;
inline constexpr UINT kDvdCmdSubtitleMenu = 32919;
inline constexpr UINT kDvdCmdAngleMenu = 32921;

// Registers menu 290 (once).
void RegisterDvdContextMenu();

// What the menu reaches of the DVD device window.
struct DvdContextMenuHost {
  CWindow* owner = nullptr;  // the device window: the menu's owner, the dialog's parent
  CDravionX* player = nullptr;
  CPopUpPlayBackBK* playback = nullptr;  // event values, Play, the menu-open flag, the bar
  IDvdPlaybackTarget* target = nullptr;  // Pause, Stop, the steps and chapters
  std::function<std::string()> sourcePath;
  std::function<int()> titleLengthMs;
  std::function<void()> chooseDvdFolder;
  // The time seek dialog (empty: CDvdTimeSeekDlg over the owner).
  std::function<void(CDravionX*, int)> runTimeSeek;
};

class CDvdContextMenu {
 public:
  explicit CDvdContextMenu(DvdContextMenuHost host);
  ~CDvdContextMenu();

  // Builds the menu from the control's state; false without a control.
  bool Build();
  // Builds, tracks it at the screen point (TPM_RIGHTBUTTON, the device
  // window as owner, the playback window's menu-open flag set meanwhile)
  // and runs the chosen command; the id chosen, 0 for none.
  UINT ShowContextMenu(int x, int y);
  void OnContextCommand(UINT id);

  // The built popup and the state (MF_* flags) of an item anywhere in it;
  // 0xFFFFFFFF when there is none. The texts of a submenu's items.
  CMenu* GetMenu() const { return m_popup.get(); }
  UINT GetItemState(UINT id) const;
  std::vector<std::string> GetSubMenuTexts(int position) const;

 private:
  CMenu* FindHolder(UINT id) const;
  void Enable(UINT id, bool enabled);
  void Check(UINT id);

  DvdContextMenuHost m_host;
  std::unique_ptr<CMenu> m_popup;
  std::vector<std::unique_ptr<CMenu>> m_subMenus;
};
