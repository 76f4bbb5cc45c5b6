#pragma once
// The player of a music item, chosen as the audio bar chooses it: a .wma
// file whose header says it is protected gets the Windows Media player
// (CWMAudioPlayer), every other music file the graph player with its
// picture (CDShowAudioPlayer). The player's output is set up
// (SetOutputSize), so it is ready to play; null without an item.

#include <functional>
#include <memory>
#include <string>

#include "playback/players/dshow_audio_player.h"

class CMediaItem;

// Whether a file's header says "Is_Protected" (tests inject their own
// answer: protected files cannot be made here).
using WmaProtectionReader = std::function<bool(const std::string& path)>;
// The header reader of the media framework; false when it cannot read the
// header.
bool ReadWmaProtection(const std::string& path);

// Whether the file plays through the Windows Media player: a ".wma" (in any
// case) whose header reader says it is protected. Other files never ask it.
bool UsesWindowsMediaPlayer(const std::string& path, const WmaProtectionReader& reader);

std::unique_ptr<CDShowAudioPlayer> CreateMusicPlayer(CMediaItem* item, PlayerServices services,
                                                     const WmaProtectionReader& reader = ReadWmaProtection);
