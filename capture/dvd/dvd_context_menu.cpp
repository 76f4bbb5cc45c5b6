/*
 * Builds the player's right-button popup afresh from a registered template and the control's
 * current state, tracks it and runs the chosen command. Build copies the template, appends the
 * numbered titles, chapters, streams and angles to their submenus, then ticks and greys items by
 * id. The id alone links a generated item to its action: OnContextCommand subtracts a base from it
 * to get the number back, so the bases in both methods have to agree. A control call that fails
 * throws EDispatchError, which nothing here catches.
 */
#include "capture/dvd/dvd_context_menu.h"

#include <cstdio>
#include <cstdlib>

#include "capture/dvd/dvd_fullscreen_bar.h"
#include "capture/dvd/dvd_player_dlgs.h"
#include "platform/ui/controls/menu.h"
#include "resources/strings/string_table.h"

namespace {

constexpr UINT kDvdMenuTitleText = 24430;
constexpr UINT kDvdMenuChapterText = 24431;
// Positions of the popup's submenus.
constexpr int kDvdMenuTitlePos = 9;
// The template's separator counts as position 8, which is why Title is 9 and Chapter 10; an entry
// added or removed above them shifts all five constants.
constexpr int kDvdMenuChapterPos = 10;
constexpr int kDvdMenuAudioPos = 11;
constexpr int kDvdMenuSubtitlePos = 12;
constexpr int kDvdMenuAnglePos = 13;

bool DvdMenuBit(long bits, int bit) { return ((static_cast<unsigned long>(bits) >> bit) & 1UL) != 0; }

// The string resource is the format and has to take exactly one int. Text beyond 63 characters is
// cut by snprintf.
std::string DvdMenuFormat(UINT stringId, int value) {
  const std::string format = LoadResString(stringId);
  char text[64];
  std::snprintf(text, sizeof text, format.c_str(), value);
  return text;
}

}  // namespace

void RegisterDvdContextMenu() {
  // Build calls this at each opening; the lookup keeps the template from being registered twice.
  if (FindMenuTemplate(kDvdContextMenuId) != nullptr) return;
  const auto item = [](const char* text, UINT id) { return MenuTemplateItem{text, id, MF_STRING, {}}; };
  const MenuTemplateItem separator{"", 0, MF_SEPARATOR, {}};
  const auto popup = [](const char* text, std::vector<MenuTemplateItem> children) {
    return MenuTemplateItem{text, 0, MF_POPUP, std::move(children)};
  };
  // The order of the children has to match the position constants above. The last five submenus
  // end in a separator because Build appends the generated items after it.
  MenuTemplateItem root = popup(
      "DVDRightClick",
      {item("Play", kDvdCmdPlay), item("Pause", kDvdCmdPause), item("Stop", kDvdCmdStop),
       item("Fast Forward", kDvdCmdFastForward), item("Reverse Playback", kDvdCmdReverse),
       popup("Seek", {item("Next Chapter", kDvdCmdNextChapter), item("Previous Chapter", kDvdCmdPrevChapter),
                      item("Time Seek...", kDvdCmdTimeSeek)}),
       popup("Repeat", {item("No Repeat", kDvdCmdNoRepeat), item("Repeat Title", kDvdCmdRepeatTitle),
                        item("Repeat Chapter", kDvdCmdRepeatChapter)}),
       popup("Source", {item("DVD From Forlder...", kDvdCmdFromFolder)}), separator,
       popup("Title", {item("Root Menu", kDvdCmdRootMenu), item("Title Menu", kDvdCmdTitleMenu), separator}),
       popup("Chapter", {item("Chapter Menu", kDvdCmdChapterMenu), separator}),
       popup("Audio", {item("Audio Menu", kDvdCmdAudioMenu), separator}),
       popup("Subtitle", {item("Subtitle Menu", kDvdCmdSubtitleMenu), separator}),
       popup("Angle", {item("Angle Menu", kDvdCmdAngleMenu), separator})});
  RegisterMenuTemplate(kDvdContextMenuId, {root});
}

CDvdContextMenu::CDvdContextMenu(DvdContextMenuHost host) : m_host(std::move(host)) {}

CDvdContextMenu::~CDvdContextMenu() = default;

// Asks the popup first and then each submenu, taking 0xFFFFFFFF from GetMenuState as "not here".
// Null before the first Build and for an id that was not appended.
CMenu* CDvdContextMenu::FindHolder(UINT id) const {
  if (!m_popup) return nullptr;
  if (m_popup->GetMenuState(id, MF_BYCOMMAND) != 0xFFFFFFFFu) return m_popup.get();
  for (const auto& sub : m_subMenus) {
    if (sub->GetMenuState(id, MF_BYCOMMAND) != 0xFFFFFFFFu) return sub.get();
  }
  return nullptr;
}

UINT CDvdContextMenu::GetItemState(UINT id) const {
  CMenu* holder = FindHolder(id);
  return holder != nullptr ? holder->GetMenuState(id, MF_BYCOMMAND) : 0xFFFFFFFFu;
}

std::vector<std::string> CDvdContextMenu::GetSubMenuTexts(int position) const {
  std::vector<std::string> texts;
  CMenu* sub = m_popup ? m_popup->GetSubMenu(position) : nullptr;
  if (sub == nullptr) return texts;
  for (int i = 0; i < sub->GetMenuItemCount(); ++i) texts.push_back(sub->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION));
  return texts;
}

// An id that no menu holds is passed over, so callers need not know whether the item was
// generated.
void CDvdContextMenu::Enable(UINT id, bool enabled) {
  if (CMenu* holder = FindHolder(id)) holder->EnableMenuItem(id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// Sets ticks and never clears one, which works because Build starts from new menus each time.
void CDvdContextMenu::Check(UINT id) {
  if (CMenu* holder = FindHolder(id)) holder->CheckMenuItem(id, MF_BYCOMMAND | MF_CHECKED);
}

bool CDvdContextMenu::Build() {
  CDravionX* player = m_host.player;
  if (player == nullptr) return false;
  RegisterDvdContextMenu();
  const std::vector<MenuTemplateItem>* items = FindMenuTemplate(kDvdContextMenuId);
  if (items == nullptr || items->empty()) return false;
  m_subMenus.clear();
  m_popup = std::make_unique<CMenu>();
  m_popup->CreatePopupMenu();
  for (const MenuTemplateItem& item : items->front().children) {
    if ((item.flags & MF_POPUP) == 0) {
      m_popup->AppendMenu(item.flags, item.id, item.text);
      continue;
    }
    auto sub = std::make_unique<CMenu>();
    sub->CreatePopupMenu();
    for (const MenuTemplateItem& child : item.children) sub->AppendMenu(child.flags, child.id, child.text);
    // The popup refers to the submenu by the address of its CMenu, so m_subMenus has to keep it
    // alive; moving the unique_ptr into the vector leaves that address unchanged.
    m_popup->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.get()), item.text);
    m_subMenus.push_back(std::move(sub));
  }
  const auto sub = [this](int position) { return m_popup->GetSubMenu(position); };

  const long bits = player->GetStatus(8);
  const short titles = player->GetTitleCount(FALSE);
  if (titles > 0) {
    for (int i = 0; i < titles; ++i) {
      sub(kDvdMenuTitlePos)->AppendMenu(MF_STRING, 3001 + static_cast<UINT>(i), DvdMenuFormat(kDvdMenuTitleText, i + 1));
    }
    // Status 9 serves as the current title, counted from 1, so 3 ticks item 3003. A 0 gives 3000,
    // which no item has, and nothing is ticked.
    Check(3000 + static_cast<UINT>(player->GetStatus(9)));
  }
  const long state = player->GetStatus(3);
  // States -1 and 4 end the build early, before chapters and streams are asked for. Play then
  // depends on the source path: an empty one greys it without a check, another has to be of one of
  // the kinds listed below.
  if (state == -1 || state == 4) {
    if (state == 4) Check(kDvdCmdStop);
    const std::string path = m_host.sourcePath ? m_host.sourcePath() : std::string();
    bool play = false;
    if (!path.empty()) {
      const short kind = player->CheckSource(path);
      play = kind == 0 || kind == 1 || kind == 6 || kind == 7 || kind == 8 || kind == 9 || kind == 10 || kind == 12;
    }
    Enable(kDvdCmdPlay, play);
    // Stop can end up both ticked and grey here, in state 4. The titles appended above and the
    // folder command are not touched.
    for (UINT id : {kDvdCmdPause, kDvdCmdStop, kDvdCmdFastForward, kDvdCmdReverse, kDvdCmdNextChapter,
                    kDvdCmdPrevChapter, kDvdCmdTimeSeek, kDvdCmdNoRepeat, kDvdCmdRepeatTitle, kDvdCmdRepeatChapter,
                    kDvdCmdRootMenu, kDvdCmdTitleMenu, kDvdCmdChapterMenu, kDvdCmdAudioMenu, kDvdCmdSubtitleMenu,
                    kDvdCmdAngleMenu}) {
      Enable(id, false);
    }
    return true;
  }
  switch (state) {
    case 0: Check(kDvdCmdPlay); break;
    case 1: Check(kDvdCmdReverse); break;
    case 2: Check(kDvdCmdFastForward); break;
    case 3: Check(kDvdCmdPause); break;
    default: Check(kDvdCmdStop); break;
  }
  Enable(kDvdCmdPause, DvdMenuBit(bits, 19));
  Enable(kDvdCmdStop, true);
  Enable(kDvdCmdFastForward, DvdMenuBit(bits, 8));
  Enable(kDvdCmdReverse, DvdMenuBit(bits, 9));
  Enable(kDvdCmdNextChapter, DvdMenuBit(bits, 7));
  Enable(kDvdCmdPrevChapter, DvdMenuBit(bits, 6));
  // Time seek needs bits 0 and 5 together: 0x21 enables it, while 0x01 or 0x20 alone leaves it
  // grey.
  Enable(kDvdCmdTimeSeek, DvdMenuBit(bits, 0) && DvdMenuBit(bits, 5));
  // Each bit tested enables one disc menu, so 0x0C enables Title Menu and Root Menu and greys the
  // other four. The bit's index is one more than the kind OnContextCommand gives to ShowMenu: the
  // root menu is bit 3 here and kind 2 there.
  const short menus = player->GetMenuAvailability();
  Enable(kDvdCmdTitleMenu, (menus & 0x04) != 0);
  Enable(kDvdCmdRootMenu, (menus & 0x08) != 0);
  Enable(kDvdCmdSubtitleMenu, (menus & 0x10) != 0);
  Enable(kDvdCmdAudioMenu, (menus & 0x20) != 0);
  Enable(kDvdCmdAngleMenu, (menus & 0x40) != 0);
  Enable(kDvdCmdChapterMenu, (menus & 0x80) != 0);
  const short chapters = player->GetChapterCount();
  if (chapters > 0) {
    for (int j = 0; j < chapters; ++j) {
      sub(kDvdMenuChapterPos)->AppendMenu(MF_STRING, 4001 + static_cast<UINT>(j),
                                          DvdMenuFormat(kDvdMenuChapterText, j + 1));
    }
    // The current chapter comes from the playback window and not from the control, so without that
    // window the chapters are listed with no tick.
    if (m_host.playback != nullptr) Check(4000 + static_cast<UINT>(m_host.playback->GetCurrentChapter()));
  }
  // The values are those OnContextCommand passes to SetRepeatMode: 1 is the chapter and 2 the
  // title, the reverse of their order in the menu.
  switch (player->GetStatus(13)) {
    case 0: Check(kDvdCmdNoRepeat); break;
    case 1: Check(kDvdCmdRepeatChapter); break;
    case 2: Check(kDvdCmdRepeatTitle); break;
    default: break;
  }
  if (DvdMenuBit(bits, 20)) {
    const short count = player->GetAudioStreamCount();
    for (short k = 0; k < count; ++k) {
      const std::string name = player->GetAudioStreamName(k);
      // A stream without a name is left out, but the others keep their index. If the middle one of
      // three is unnamed, the ids are 6001 and 6003, and 6003 still selects stream 2.
      if (!name.empty()) sub(kDvdMenuAudioPos)->AppendMenu(MF_STRING, 6001 + static_cast<UINT>(k), name);
    }
    if (m_host.playback != nullptr) Check(6001 + static_cast<UINT>(m_host.playback->GetCurrentAudioStream()));
  }
  if (DvdMenuBit(bits, 21)) {
    const short count = player->GetSubtitleStreamCount();
    for (short l = 0; l < count; ++l) {
      const std::string name = player->GetSubtitleStreamName(l);
      if (!name.empty()) sub(kDvdMenuSubtitlePos)->AppendMenu(MF_STRING, 5001 + static_cast<UINT>(l), name);
    }
    if (m_host.playback != nullptr) Check(5001 + static_cast<UINT>(m_host.playback->GetCurrentSubtitleEntry()));
  }
  if (DvdMenuBit(bits, 22)) {
    const short count = player->GetAngleCount();
    for (short m = 0; m < count; ++m) {
      sub(kDvdMenuAnglePos)->AppendMenu(MF_STRING, 7001 + static_cast<UINT>(m), player->GetAngleName(m));
    }
    // The text returned for index -1 is taken as the current angle's number: "2" ticks 7002. Text
    // that does not start with a number gives 7000, an id without an item.
    Check(7000 + static_cast<UINT>(std::atoi(player->GetAngleName(-1).c_str())));
  }
  return true;
}

UINT CDvdContextMenu::ShowContextMenu(int x, int y) {
  // Build runs before the menu-open flag is raised, so a control call that throws in it cannot
  // leave the flag set.
  if (!Build()) return 0;
  if (m_host.playback != nullptr) m_host.playback->SetMenuOpen(true);
  const UINT chosen =
      static_cast<UINT>(m_popup->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, m_host.owner));
  // The flag is lowered before the command runs, so the time seek dialog opens with it already
  // cleared.
  if (m_host.playback != nullptr) m_host.playback->SetMenuOpen(false);
  if (chosen != 0) OnContextCommand(chosen);
  return chosen;
}

void CDvdContextMenu::OnContextCommand(UINT id) {
  CDravionX* player = m_host.player;
  if (player == nullptr) return;
  // Titles, chapters and angles count from 1, so the round base is subtracted: 3005 plays title 5.
  if (id >= 3000 && id <= 3999) {
    player->PlayTitle(static_cast<short>(id - 3000));
    return;
  }
  if (id >= 4000 && id <= 4999) {
    player->PlayChapter(static_cast<short>(id - 4000));
    return;
  }
  if (id >= 5000 && id <= 5999) {
    // Entry 0, "Off", has to become stream -1: 5001 - 5002 = -1, and 5003 gives stream 1. The id
    // is unsigned, hence the cast to int before the subtraction.
    player->SelectSubtitleStream(static_cast<short>(static_cast<int>(id) - 5002));
    return;
  }
  if (id >= 6000 && id <= 6999) {
    // Audio streams count from 0 and have no "Off" entry, so 6001 is stream 0.
    player->SelectAudioStream(static_cast<short>(static_cast<int>(id) - 6001));
    return;
  }
  if (id >= 7000 && id <= 7999) {
    player->SelectAngle(static_cast<short>(id - 7000));
    return;
  }
  // Transport commands go through the target or the playback window and do nothing when that is
  // null; repeat and disc menus go straight to the control.
  IDvdPlaybackTarget* target = m_host.target;
  switch (id) {
    case kDvdCmdPlay:
      if (m_host.playback != nullptr) m_host.playback->Play();
      break;
    case kDvdCmdPause: if (target != nullptr) target->Pause(); break;
    case kDvdCmdStop: if (target != nullptr) target->Stop(); break;
    case kDvdCmdFastForward: if (target != nullptr) target->StepForward(); break;
    case kDvdCmdReverse: if (target != nullptr) target->StepReverse(); break;
    case kDvdCmdNextChapter: if (target != nullptr) target->NextChapter(); break;
    case kDvdCmdPrevChapter: if (target != nullptr) target->PreviousChapter(); break;
    case kDvdCmdTimeSeek: {
      CDVDFullScreenBar* bar = nullptr;
      if (m_host.playback != nullptr && m_host.playback->GetPresenter() != nullptr) {
        bar = dynamic_cast<CDVDFullScreenBar*>(m_host.playback->GetPresenter()->GetDvdBar());
      }
      // Auto-hide stays suspended until the modal dialog has closed. The bar is null without a
      // playback window or presenter, or when it is of another type, and the dialog then runs
      // without this step.
      if (bar != nullptr) bar->SuspendAutoHide();
      const int length = m_host.titleLengthMs ? m_host.titleLengthMs() : 0;
      if (m_host.runTimeSeek) {
        m_host.runTimeSeek(player, length);
      } else {
        CDvdTimeSeekDlg dialog(player, length);
        dialog.DoModal(m_host.owner);
      }
      if (bar != nullptr) bar->ResumeAutoHide();
      break;
    }
    case kDvdCmdNoRepeat: player->SetRepeatMode(0); break;
    case kDvdCmdRepeatTitle: player->SetRepeatMode(2); break;
    case kDvdCmdRepeatChapter: player->SetRepeatMode(1); break;
    case kDvdCmdFromFolder: if (m_host.chooseDvdFolder) m_host.chooseDvdFolder(); break;
    case kDvdCmdRootMenu: player->ShowMenu(2); break;
    case kDvdCmdTitleMenu: player->ShowMenu(1); break;
    case kDvdCmdChapterMenu: player->ShowMenu(6); break;
    case kDvdCmdAudioMenu: player->ShowMenu(4); break;
    case kDvdCmdSubtitleMenu: player->ShowMenu(3); break;
    case kDvdCmdAngleMenu: player->ShowMenu(5); break;
    default: break;
  }
}
