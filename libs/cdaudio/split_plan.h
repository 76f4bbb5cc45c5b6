#pragma once
// The plan of an audio CD copy job: the track list with the tracks a disc
// boundary falls in replaced by their pieces, the list of tracks cut, and
// the output discs. Capacities are seconds (audio CD, WAV, WMA) or bytes
// (MP3). Nothing is written here: the pieces are made by part_files.

#include <cstdint>
#include <string>
#include <vector>

#include "idl/merrat.h"

// The output kind in force: the high nibble of the options.
enum class AudioCopyOutput { AudioCd, Wav, Mp3, Wma, Other };

struct AudioCopyPlan {
  std::vector<AudioTrackInfo> tracks;
  std::vector<SplittedAudioTrackInfo> splits;
  std::vector<AudioCDInfo> discs;
};

struct PlanSettings {
  AudioCopyOutput output = AudioCopyOutput::AudioCd;
  double splitTime = 4440.0;      // seconds
  std::int64_t splitSize = 0;     // bytes, MP3
  std::uint32_t bitrate = 0;      // bit/s of the output (1,411,200 for audio CD and WAV)
  std::string volumeName;
  bool piecesGiven = false;       // durations given by the client: no files
  std::uint32_t options = 0;      // AUDIOCD_COPYOPTION bits
  std::string sourcePath;         // the folder of the tracks, with its trailing '/'
};

// Marks disc ends and cuts the tracks a disc end falls in. E_FAIL when a
// cut cannot be made.
HRESULT PlanSplits(AudioCopyPlan& plan, const PlanSettings& settings);

// Replace entry `index` by its pieces, the first lasting `room` seconds
// (SplitTrackMp3: `room` bytes). False when the cut cannot be made.
bool SplitTrackWav(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index, double room);
bool SplitTrackMp3(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index, double room);
bool SplitTrackWma(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index, double room);

// The list of discs from the marked track list.
void BuildDiscList(AudioCopyPlan& plan, const PlanSettings& settings);

// The folder part of a track path (through its last '/'); empty for none.
std::string FolderOfPath(const std::string& path);
// The name part of a path (after its last '/').
std::string NameOfPath(const std::string& path);
