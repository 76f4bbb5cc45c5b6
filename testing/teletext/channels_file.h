#pragma once
// Channels.dat files for the tests of the channel table (the library ships
// none): "VXN CHANNELS.DAT", version bits 16 and 24, name lengths 10 and
// 18, "HDR.CHAN" at 64, 156-byte records from 96 with the names XORed with
// 0x6B.

#include <string>
#include <vector>

#include "platform/win/types.h"

struct SChannelsEntry {
  WORD cni[4] = {};  // by source: 8/30 format 1, 8/30 format 2, X/26, VPS
  WORD channelId = 0;
  std::string shortName;  // up to 10 bytes (more are cut)
  std::string longName;   // up to 18 bytes
};

struct SChannelsFile {
  std::vector<SChannelsEntry> entries;
  DWORD version = 0x01010123;  // bits 16 and 24, version digits 0123
  DWORD date = 0x24061500;     // 24-06-15
  DWORD shortLength = 10;
  DWORD longLength = 18;
  // The record count in the header; -1: the entries' count.
  long recordCount = -1;
  // The bytes a reader skips (header and records) hold this.
  BYTE filler = 0;
};

// The file's bytes; the stored size is the real one.
std::vector<BYTE> MakeChannelsDat(const SChannelsFile& file);
// Writes `bytes` as folder/Channels.dat; false when it cannot.
bool WriteChannelsDat(const std::string& folder, const std::vector<BYTE>& bytes);
