#include "playback/players/music_players.h"

#include "components/media/wm_header_editor.h"
#include "library/items/media_item.h"
#include "platform/win/text.h"
#include "playback/players/wm_audio_player.h"

std::unique_ptr<CDShowAudioPlayer> CreateMusicPlayer(CMediaItem* item, PlayerServices services) {
  if (item == nullptr) return nullptr;
  int isProtected = 0;
  if (AudioFileKindOf(item->GetPath()) == kAudioFileWma) {
    CWMHeaderEditor editor;
    if (SUCCEEDED(editor.CreateEditor())) editor.OpenForProtection(&isProtected, Utf8ToUtf16(item->GetPath()));
  }
  std::unique_ptr<CDShowAudioPlayer> player;
  if (isProtected != 0) {
    player = std::make_unique<CWMAudioPlayer>(item, std::move(services));
  } else {
    player = std::make_unique<CDShowAudioPlayer>(item, std::move(services));
  }
  player->SetOutputSize(0, 0, FALSE);
  return player;
}
