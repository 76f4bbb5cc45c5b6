#pragma once
// The player the slide show's music thread plays one file with, as an
// interface so that tests can put in one that blocks or fails. The program
// plays through the audio graph player (CDShowGraphPlayer: FFmpeg decoding
// onto a sound-server stream).
//
// One thread at a time drives a player (the music thread).

#include <functional>
#include <memory>
#include <string>

class ISlideShowMusicPlayer {
 public:
  virtual ~ISlideShowMusicPlayer() = default;
  // Builds the player for the file, paused at its start; false when it
  // cannot be opened.
  virtual bool Open(const std::string& path) = 0;
  // Runs when stopped or paused, pauses when running.
  virtual void PlayPause() = 0;
  virtual bool IsRunning() const = 0;
  // True when the file has played to its end (or the player is not
  // running); never waits.
  virtual bool IsComplete() = 0;
  virtual void Stop() = 0;
};

// A fresh player; null when none can be made (the music then ends).
using SlideShowMusicPlayerMaker = std::function<std::unique_ptr<ISlideShowMusicPlayer>()>;

// The program's player over the audio graph player.
std::unique_ptr<ISlideShowMusicPlayer> MakeGraphMusicPlayer();
