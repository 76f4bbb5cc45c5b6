#pragma once
// The side of a DVD-Video IFO file model that its tables call back into
// while they are written (cell dropped?, translated addresses, clear
// commands?) and through which the engine asks for the stream ids of
// dropped streams. Sectors are host-order values; the menu flag chooses a
// title set's menu domain.

#include <cstdint>

class CIfoFile {
 public:
  virtual ~CIfoFile() = default;
  virtual bool IsCellDropped(bool menu, std::uint16_t vobId, std::uint8_t cellId) = 0;
  virtual std::uint32_t MapCellFirstSector(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) = 0;
  virtual std::uint32_t MapCellLastVobuStart(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) = 0;
  virtual std::uint32_t MapCellLastSector(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) = 0;
  virtual std::uint32_t MapCellFirstIlvuEnd(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) = 0;
  virtual void AddSectorMapping(bool menu, std::uint32_t vobuIndex, std::uint32_t writtenSector) = 0;
  // 0xFFFFFFFF when the VOBU belongs to a dropped cell.
  virtual std::uint32_t MapVobuSector(bool menu, std::uint32_t sector) = 0;
  virtual bool ClearsCommands() = 0;
  virtual int GetDroppedStreamCount(bool menu, int title) = 0;
  virtual bool GetDroppedStreamId(bool menu, int title, int ordinal, std::uint8_t* streamId, std::uint8_t* substreamId,
                                  std::uint8_t* letterboxId, std::uint8_t* panScanId) = 0;
};
