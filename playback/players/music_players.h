#pragma once
// The player of a music item, chosen as the audio bar chooses it: a .wma
// file whose header says it is protected gets the Windows Media player
// (CWMAudioPlayer), every other music file the graph player with its
// picture (CDShowAudioPlayer). The player's output is set up
// (SetOutputSize), so it is ready to play; null without an item.

#include <memory>

#include "playback/players/dshow_audio_player.h"

class CMediaItem;

std::unique_ptr<CDShowAudioPlayer> CreateMusicPlayer(CMediaItem* item, PlayerServices services);
