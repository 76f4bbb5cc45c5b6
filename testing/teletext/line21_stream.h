#pragma once
// NTSC line-21 fields made by libzvbi: EIA-608 byte pairs (odd parity with
// vbi_par8) rendered by vbi_raw_vbi_image as raw 8-bit lines at 27 MHz, a
// field a buffer from line 10 (first field) or 273 (second field), and
// libzvbi's own decoding of the same frames (vbi_raw_decode for
// CAPTION_525, then vbi_decode with its caption pages and XDS events) for
// comparison. Also a caption and XDS script with what it should show.
// Tests and benchmarks only.

#include <libzvbi.h>

#include <string>
#include <vector>

#include "platform/win/types.h"

// A byte pair as sent: first byte in bits 0-7, second in bits 8-15, odd
// parity in bit 7 of each.
int Line21Pair(int c1, int c2);
// A pair of two printable characters (a 0 second character is a NUL).
inline int Line21Text(char a, char b) { return Line21Pair(static_cast<unsigned char>(a), static_cast<unsigned char>(b)); }
// The filler pair (two NULs with parity).
inline int Line21Null() { return Line21Pair(0, 0); }

struct SLine21Layout {
  unsigned samplesPerLine = 1440;
  unsigned lines = 16;  // lines a field (a buffer)
  int offset = 256;     // samples between 0H and the first sample
  const char* name = "";
  std::size_t FieldBytes() const { return static_cast<std::size_t>(samplesPerLine) * lines; }
};
// 16 x 1440 (23,040 bytes), 16 x 1600 (25,600), 12 x 1440 (17,280).
SLine21Layout Line21Layout1440();
SLine21Layout Line21Layout1600();
SLine21Layout Line21Layout1440Short();

// One frame: the first field's buffer then the second field's, each pair
// on line 21 or 284; a negative pair leaves that line empty. Throws
// std::runtime_error when libzvbi refuses.
std::vector<BYTE> RenderLine21Frame(int field1, int field2, const SLine21Layout& layout);

// The pairs of a stream, a frame at a time.
struct SLine21Frame {
  int field1 = -1;
  int field2 = -1;
};

// An XDS packet as second-field pairs: start code, type, the text (padded
// with a NUL to whole pairs), end code and checksum. `checksum` < 0: the
// right one.
std::vector<int> XdsPacket(int code, int type, const std::string& text, int checksum = -1);
// The right checksum of a packet.
int XdsChecksum(int code, int type, const std::string& text);

// The caption and XDS script of the tests and the benchmark.
struct SLine21Script {
  std::vector<SLine21Frame> frames;
  // What it carries.
  std::string network;
  std::string callLetters;
  std::string title;
  std::vector<std::string> description;
  std::string programType;
};
// Pop-on captions on CC1 (PACs with indents, two rows, a mid-row code,
// special characters, a backspace, a tab offset, text restart, control
// pairs sent twice), pop-on captions on CC2, roll-up captions with a
// carriage return on CC1; on the second field XDS packets: network name,
// call letters, programme name, type, three description rows, content
// advisory. `variant` changes the caption texts (the benchmark's many
// minutes).
SLine21Script MakeLine21Script(int variant = 0);

// libzvbi's raw decoder (CAPTION_525) and vbi_decode over whole frames of
// the layout.
class CZvbiLine21Reference {
 public:
  explicit CZvbiLine21Reference(const SLine21Layout& layout);
  ~CZvbiLine21Reference();
  CZvbiLine21Reference(const CZvbiLine21Reference&) = delete;
  CZvbiLine21Reference& operator=(const CZvbiLine21Reference&) = delete;

  // One frame (both fields); the time advances by a frame.
  void Decode(const BYTE* frame);
  // The lines libzvbi's raw decoder finds in a frame (count).
  int Slice(const BYTE* frame, vbi_sliced* out);

  // The rows of caption page `channel` (1-4) as shown now, from caption
  // column 0, trailing blanks removed; rows without text are left out. Unicode characters.
  std::vector<std::u32string> CaptionRows(int channel);

  // The last programme information and network libzvbi reported.
  std::string title;
  std::vector<std::string> description;  // rows as reported
  std::string networkName;
  std::string callLetters;
  int captionEvents = 0;
  int programEvents = 0;
  vbi_decoder* Decoder() { return m_vbi; }

 private:
  static void OnEvent(vbi_event* event, void* self);
  vbi_raw_decoder m_raw;
  vbi_decoder* m_vbi;
  double m_time = 0;
};
