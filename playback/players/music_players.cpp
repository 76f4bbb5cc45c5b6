/*
 * Picks the player of a music item by its file kind and, for WMA files, by the header reader's
 * answer, then sets up the output before the caller gets the player.
 */
#include "playback/players/music_players.h"

#include "components/media/wm_header_editor.h"
#include "library/items/media_item.h"
#include "platform/win/text.h"
#include "playback/players/wm_audio_player.h"

bool ReadWmaProtection(const std::string& path) {
  // Stays 0 when no editor can be made, so a failure reads as unprotected.
  int isProtected = 0;
  CWMHeaderEditor editor;
  if (SUCCEEDED(editor.CreateEditor())) editor.OpenForProtection(&isProtected, Utf8ToUtf16(path));
  return isProtected != 0;
}

bool UsesWindowsMediaPlayer(const std::string& path, const WmaProtectionReader& reader) {
  // An empty reader counts as unprotected; testing it first avoids calling it.
  return AudioFileKindOf(path) == kAudioFileWma && reader && reader(path);
}

std::unique_ptr<CDShowAudioPlayer> CreateMusicPlayer(CMediaItem* item, PlayerServices services,
                                                     const WmaProtectionReader& reader) {
  if (item == nullptr) return nullptr;
  std::unique_ptr<CDShowAudioPlayer> player;
  if (UsesWindowsMediaPlayer(item->GetPath(), reader)) {
    player = std::make_unique<CWMAudioPlayer>(item, std::move(services));
  } else {
    player = std::make_unique<CDShowAudioPlayer>(item, std::move(services));
  }
  player->SetOutputSize(0, 0, FALSE);
  return player;
}
