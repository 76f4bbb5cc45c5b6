#pragma once
// A CD written onto a drive of the machine through libburn: the tracks'
// sectors (audio samples, or raw data sectors of 2,352 bytes with their
// own sync and headers) gathered into files of a private work folder first
// (so the write never waits for the source drive), then one session burned
// in one go, with CD-Text when given.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// libburn's address of a drive node: the node itself for a device, else
// "stdio:NODE" (a file standing in for a drive).
std::string DroskBurnAddress(const std::string& node);

class CDroskCdBurn {
 public:
  struct Text {
    std::string title, performer, catalogue;
    std::vector<std::string> trackTitles, trackPerformers;
  };

  CDroskCdBurn() = default;
  ~CDroskCdBurn();  // removes the work folder
  CDroskCdBurn(const CDroskCdBurn&) = delete;
  CDroskCdBurn& operator=(const CDroskCdBurn&) = delete;

  // Makes the work folder under the temporary folder; false when it cannot.
  bool Open();
  // Starts the next track, audio or raw data; the sectors written go to it.
  bool BeginTrack(bool rawData = false);
  // `count` sectors of 2,352 bytes to the current track.
  bool Write(const std::uint8_t* samples, int count);
  void SetText(Text text) { m_text = std::move(text); }
  // Burns the tracks onto the blank disc in the drive at `address`
  // (DroskBurnAddress); `stopAsked` answering true meanwhile cancels the
  // write. False with the reason in words.
  bool Burn(const std::string& address, const std::function<bool()>& stopAsked, std::string* error);

 private:
  void CloseTrack();

  std::string m_folder;
  std::vector<std::string> m_tracks;
  std::vector<bool> m_rawData;
  std::FILE* m_file = nullptr;
  Text m_text;
};
