#pragma once
// One program chain: header, commands, program map, cell playback and cell
// position tables, with the per-stream dropped flags of a copy. Written
// back with dropped cells kept as 1-frame placeholders, addresses
// translated through the owning file, streams switched off and commands
// cleared as the file asks; or built from a CPgcSource.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvdformat/ifo/ifo_bytes.h"

class CIfoFile;
class CPgcSource;

using IfoCommand = std::array<std::uint8_t, 8>;

class CPgc {
 public:
  static constexpr std::size_t kHeaderSize = 236;
  static constexpr std::size_t kMaxCommands = 128;

  void Init();
  // False (nothing changed) when a table lies outside the image or the
  // chain holds more than 128 commands.
  bool Parse(IfoSpan pgc);
  std::size_t Write(IfoBytes& out, CIfoFile* file, bool menu) const;
  static std::size_t Build(IfoBytes& out, CPgcSource& source, bool menu, int b);
  // The first-play chain holding one pre-command JumpTT title (252 bytes).
  static std::size_t WriteJumpTitle(IfoBytes& out, int title);

  int GetProgramCount() const { return static_cast<int>(programMap_.size()); }
  int GetCellCount() const { return static_cast<int>(playback_.size()); }
  int GetProgramEntryCell(int program) const;
  int GetProgramLastCell(int program) const;
  std::uint16_t GetCellVobId(int cell) const;
  std::uint8_t GetCellId(int cell) const;
  std::uint32_t GetCellFirstSector(int cell) const;
  std::uint32_t GetCellLastSector(int cell) const;
  std::uint64_t GetProgramDuration(int program, CIfoFile* file, bool menu) const;
  std::uint32_t GetProgramSectorCount(int program, CIfoFile* file, bool menu) const;
  std::uint32_t GetProgramFirstSector(int program) const { return GetCellFirstSector(GetProgramEntryCell(program)); }

  const std::uint8_t* Header() const { return header_.data(); }
  const std::vector<IfoCommand>& PreCommands() const { return pre_; }
  // Audio stream 1..8 and subpicture stream 1..32 control entries.
  const std::uint8_t* AudioControl(int stream) const { return header_.data() + 12 + 2 * (stream - 1); }
  const std::uint8_t* SubpictureControl(int stream) const { return header_.data() + 28 + 4 * (stream - 1); }
  bool IsAudioDropped(int stream) const { return audioDropped_[stream - 1] != 0; }
  bool IsSubpictureDropped(int stream) const { return subpictureDropped_[stream - 1] != 0; }
  void SetAudioDropped(int stream, bool dropped) { audioDropped_[stream - 1] = dropped ? 1 : 0; }
  void SetSubpictureDropped(int stream, bool dropped) { subpictureDropped_[stream - 1] = dropped ? 1 : 0; }

 private:
  std::array<std::uint8_t, kHeaderSize> header_{};
  std::vector<IfoCommand> pre_, post_, cell_;
  bool hadCommandTable_ = false;
  std::vector<std::uint8_t> programMap_;
  std::vector<std::array<std::uint8_t, 24>> playback_;
  std::vector<std::array<std::uint8_t, 4>> position_;
  std::array<std::uint8_t, 8> audioDropped_{};
  std::array<std::uint8_t, 32> subpictureDropped_{};
};

// Playback time of a 4-byte BCD time field in milliseconds (frames at 30 or
// 25 per second by the rate bits).
std::uint64_t IfoBcdTimeToMs(const std::uint8_t* time);
