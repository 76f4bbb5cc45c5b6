/*
 * Makes an NTSC line-21 test signal and has libzvbi read it back. A script is laid out as two
 * lists of byte pairs, one for each field, and frame i takes the i-th pair of both lists.
 * RenderLine21Frame turns one frame's pairs into raw luma rows, and the reference class slices
 * such a buffer and feeds the result to a caption and XDS decoder. SamplingOf gives both sides
 * their geometry, so frames must be rendered and decoded with the same layout. Decode frames in
 * order: captions and XDS values build up over many of them.
 */
#include "testing/teletext/line21_stream.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The window has to reach the caption lines: 12 lines cover 10-21 and 273-284, so 21 and 284 are
// the last rows of the shortest layout and fewer lines would lose both.
constexpr unsigned kFirstFieldStart = 10;
constexpr unsigned kSecondFieldStart = 273;
constexpr unsigned kCaptionLine1 = 21;
constexpr unsigned kCaptionLine2 = 284;

vbi_sampling_par SamplingOf(const SLine21Layout& layout) {
  vbi_sampling_par sp{};
  sp.scanning = 525;
  sp.sampling_format = VBI_PIXFMT_YUV420;  // 8-bit luma samples
  sp.sampling_rate = 27000000;
  sp.bytes_per_line = static_cast<int>(layout.samplesPerLine);
  sp.offset = layout.offset;
  sp.start[0] = kFirstFieldStart;
  sp.count[0] = static_cast<int>(layout.lines);
  sp.start[1] = kSecondFieldStart;
  sp.count[1] = static_cast<int>(layout.lines);
  // All rows of the first field come before those of the second, so the second field's buffer
  // begins at FieldBytes().
  sp.interlaced = FALSE;
  sp.synchronous = TRUE;
  return sp;
}

vbi_sliced CaptionLine(int pair, unsigned line) {
  vbi_sliced s{};
  s.id = VBI_SLICED_CAPTION_525;
  s.line = line;
  s.data[0] = static_cast<uint8_t>(pair & 0xFF);
  s.data[1] = static_cast<uint8_t>((pair >> 8) & 0xFF);
  return s;
}

// Pairs of a text, two characters a pair, the last padded with a NUL.
void PutText(std::vector<int>& out, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // An odd text ends in its own padded pair, so the control code that follows starts on a pair
    // boundary: "HELLO WORLD" takes 6 pairs, the last being D and NUL.
    out.push_back(Line21Text(text[i], i + 1 < text.size() ? text[i + 1] : 0));
  }
}

// A control pair, sent twice as broadcasters send them.
void PutControl(std::vector<int>& out, int c1, int c2) {
  // A decoder acts once on a control pair repeated at once, so a doubled backspace deletes one
  // character.
  out.push_back(Line21Pair(c1, c2));
  out.push_back(Line21Pair(c1, c2));
}

}  // namespace

// 0x14 and 0x20 give 0x94 and 0x20 with odd parity, hence 0x2094. The result is never negative,
// which leaves negative values free to mean an empty line.
int Line21Pair(int c1, int c2) { return vbi_par8(static_cast<unsigned>(c1)) | (vbi_par8(static_cast<unsigned>(c2)) << 8); }

SLine21Layout Line21Layout1440() { return {1440, 16, 256, "16 x 1440"}; }
SLine21Layout Line21Layout1600() { return {1600, 16, 200, "16 x 1600"}; }
SLine21Layout Line21Layout1440Short() { return {1440, 12, 256, "12 x 1440"}; }

std::vector<BYTE> RenderLine21Frame(int field1, int field2, const SLine21Layout& layout) {
  const vbi_sampling_par sp = SamplingOf(layout);
  std::vector<BYTE> raw(layout.FieldBytes() * 2, 0);
  vbi_sliced lines[2];
  unsigned count = 0;
  if (field1 >= 0) lines[count++] = CaptionLine(field1, kCaptionLine1);
  if (field2 >= 0) lines[count++] = CaptionLine(field2, kCaptionLine2);
  if (!vbi_raw_vbi_image(raw.data(), raw.size(), &sp, 0, 0, FALSE, lines, count)) {
    throw std::runtime_error("vbi_raw_vbi_image refused the caption lines");
  }
  return raw;
}

// The characters from start code to checksum must add up to a multiple of 128, without parity
// bits. Code 5, type 1 and "AB" sum to 21 + 131 = 152, which is 24 modulo 128, so the checksum is
// 104. The NUL pad adds nothing and is left out.
int XdsChecksum(int code, int type, const std::string& text) {
  int sum = code + type + 0x0F;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    sum += static_cast<unsigned char>(text[i]);
    if (i + 1 < text.size()) sum += static_cast<unsigned char>(text[i + 1]);
  }
  // The outer mask turns 128 into 0 when the sum is already a multiple of 128.
  return (128 - (sum & 0x7F)) & 0x7F;
}

std::vector<int> XdsPacket(int code, int type, const std::string& text, int checksum) {
  std::vector<int> pairs{Line21Pair(code, type)};
  PutText(pairs, text);
  pairs.push_back(Line21Pair(0x0F, checksum < 0 ? XdsChecksum(code, type, text) : checksum));
  return pairs;
}

SLine21Script MakeLine21Script(int variant) {
  SLine21Script script;
  script.network = "CORVALA NET";
  script.callLetters = "KCRV";
  script.title = variant == 0 ? "EVENING NEWS" : "SHOW " + std::to_string(variant);
  script.description = {"FIRST ROW OF TEXT", "THE SECOND ROW", "AND A THIRD"};
  script.programType = "\x24\x2B\x30";
  const std::string n = variant == 0 ? "" : " " + std::to_string(variant);

  std::vector<int> f1;
  // Pop-on on CC1: two rows with indents, a mid-row code, special
  // characters, a backspace, a tab offset.
  PutControl(f1, 0x14, 0x20);  // resume caption loading
  // Text collects off screen until end of caption shows it; without this erase, rows left there by
  // an earlier caption would appear as well.
  PutControl(f1, 0x14, 0x2E);  // erase non-displayed memory
  PutControl(f1, 0x14, 0x52);  // row 14, indent 4
  PutText(f1, "HELLO WORLD" + n);
  PutControl(f1, 0x11, 0x2E);  // mid-row: italics
  PutText(f1, "IT");
  PutControl(f1, 0x14, 0x74);  // row 15, indent 8
  PutText(f1, "AB");
  PutControl(f1, 0x11, 0x37);  // music note
  PutControl(f1, 0x11, 0x30);  // registered mark
  PutText(f1, "XY");
  // Takes back the Y, so the row goes on with X, two columns skipped and END.
  PutControl(f1, 0x14, 0x21);  // backspace
  PutControl(f1, 0x17, 0x22);  // tab offset 2
  PutText(f1, "END");
  PutControl(f1, 0x14, 0x2F);  // end of caption
  // Pop-on on CC2.
  PutControl(f1, 0x1C, 0x20);
  // Bit 3 of the first byte addresses CC2: 0x14 becomes 0x1C, with the same second bytes.
  PutControl(f1, 0x1C, 0x2E);
  PutControl(f1, 0x1C, 0x70);  // row 15, indent 0
  PutText(f1, "CHANNEL TWO" + n);
  PutControl(f1, 0x1C, 0x2F);
  // A caption dropped by text restart, then erased memory.
  PutControl(f1, 0x14, 0x20);
  PutControl(f1, 0x14, 0x2E);
  PutControl(f1, 0x14, 0x50);  // row 14, indent 0
  PutText(f1, "GONE");
  PutControl(f1, 0x14, 0x2E);
  PutControl(f1, 0x14, 0x56);  // row 14, indent 12
  PutText(f1, "KEPT TEXT" + n);
  PutControl(f1, 0x14, 0x2F);
  // Roll-up on CC1: two lines ended by carriage returns.
  PutControl(f1, 0x14, 0x25);  // roll-up, two rows
  PutControl(f1, 0x14, 0x70);  // row 15, indent 0
  PutText(f1, "ROLL UP ONE" + n);
  PutControl(f1, 0x14, 0x2D);  // carriage return
  PutText(f1, "ROLL UP TWO");
  PutControl(f1, 0x14, 0x2D);

  std::vector<int> f2;
  auto packet = [&f2](int code, int type, const std::string& text) {
    const std::vector<int> pairs = XdsPacket(code, type, text);
    f2.insert(f2.end(), pairs.begin(), pairs.end());
    f2.push_back(Line21Null());
  };
  // Each packet twice, as stations repeat them (libzvbi reports a value
  // when it arrives the second time).
  for (int round = 0; round < 2; ++round) {
    packet(0x05, 0x01, script.network);
    packet(0x05, 0x02, script.callLetters);
    // Minute 30, hour 20, day 14, month 6, each with bit 6 set to keep it clear of the control
    // codes below 0x20.
    packet(0x01, 0x01, std::string{0x40 | 30, 0x40 | 20, 0x40 | 14, 0x40 | 6});  // programme id
    packet(0x01, 0x02, std::string{0x40 | 30, 0x40 | 1, 0x40 | 10, 0x40});        // length 1:30, 0:10 in
    packet(0x01, 0x03, script.title);
    packet(0x01, 0x04, script.programType);
    for (std::size_t i = 0; i < script.description.size(); ++i) {
      packet(0x01, static_cast<int>(0x10 + i), script.description[i]);
    }
    packet(0x01, 0x05, std::string{0x48, 0x40});  // content advisory
    packet(0x01, 0x07, std::string{0x40, 0x41});  // caption services
  }

  const std::size_t frames = std::max(f1.size(), f2.size()) + 4;
  script.frames.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    // The shorter list is filled up with null pairs, not with -1, so both caption lines carry a
    // signal in every frame, through the four closing frames too.
    script.frames[i].field1 = i < f1.size() ? f1[i] : Line21Null();
    script.frames[i].field2 = i < f2.size() ? f2[i] : Line21Null();
  }
  return script;
}

CZvbiLine21Reference::CZvbiLine21Reference(const SLine21Layout& layout) {
  vbi_raw_decoder_init(&m_raw);
  const vbi_sampling_par sp = SamplingOf(layout);
  m_raw.scanning = sp.scanning;
  m_raw.sampling_format = sp.sampling_format;
  m_raw.sampling_rate = sp.sampling_rate;
  m_raw.bytes_per_line = sp.bytes_per_line;
  m_raw.offset = sp.offset;
  m_raw.start[0] = sp.start[0];
  m_raw.count[0] = sp.count[0];
  m_raw.start[1] = sp.start[1];
  m_raw.count[1] = sp.count[1];
  m_raw.interlaced = sp.interlaced;
  m_raw.synchronous = sp.synchronous;
  if (vbi_raw_decoder_add_services(&m_raw, VBI_SLICED_CAPTION_525, 0) != VBI_SLICED_CAPTION_525) {
    // The destructor does not run when a constructor throws, so what is already set up is released
    // here.
    vbi_raw_decoder_destroy(&m_raw);
    throw std::runtime_error("vbi_raw_decoder_add_services refused CAPTION_525");
  }
  m_vbi = vbi_decoder_new();
  if (!m_vbi) {
    vbi_raw_decoder_destroy(&m_raw);
    throw std::runtime_error("vbi_decoder_new failed");
  }
  // libzvbi keeps `this` for its callbacks, so the object must stay at its address.
  vbi_event_handler_register(m_vbi, VBI_EVENT_CAPTION | VBI_EVENT_PROG_INFO | VBI_EVENT_NETWORK, &OnEvent, this);
}

CZvbiLine21Reference::~CZvbiLine21Reference() {
  vbi_decoder_delete(m_vbi);
  vbi_raw_decoder_destroy(&m_raw);
}

int CZvbiLine21Reference::Slice(const BYTE* frame, vbi_sliced* out) {
  return vbi_raw_decode(&m_raw, const_cast<BYTE*>(frame), out);
}

void CZvbiLine21Reference::Decode(const BYTE* frame) {
  vbi_sliced lines[64];
  const int count = Slice(frame, lines);
  // Called even with no lines found, so that decoder time keeps pace. libzvbi expects steps of
  // 1/30 to 1/25 second and takes others for dropped frames; 1001/30000 is about 0.0334.
  vbi_decode(m_vbi, lines, count > 0 ? count : 0, m_time);
  m_time += 1001.0 / 30000.0;
}

std::vector<std::u32string> CZvbiLine21Reference::CaptionRows(int channel) {
  std::vector<std::u32string> rows;
  vbi_page page{};
  if (!vbi_fetch_cc_page(m_vbi, &page, static_cast<vbi_pgno>(channel), FALSE)) return rows;
  // libzvbi frames the 32 caption columns with a blank column each side.
  const int first = page.columns == 34 ? 1 : 0;
  for (int r = 0; r < page.rows; ++r) {
    std::u32string row;
    for (int c = first; c < page.columns; ++c) row.push_back(page.text[r * page.columns + c].unicode);
    while (!row.empty() && row.back() == U' ') row.pop_back();
    if (!row.empty()) rows.push_back(row);
  }
  vbi_unref_page(&page);
  return rows;
}

void CZvbiLine21Reference::OnEvent(vbi_event* event, void* self) {
  auto* me = static_cast<CZvbiLine21Reference*>(self);
  switch (event->type) {
    case VBI_EVENT_CAPTION:
      ++me->captionEvents;
      break;
    case VBI_EVENT_PROG_INFO: {
      const vbi_program_info* info = event->ev.prog_info;
      if (!info || info->future) break;
      ++me->programEvents;
      // The event's data belongs to libzvbi, so it is copied into strings. An empty title leaves
      // the last one in place, whereas the description is rebuilt at each event.
      if (info->title[0]) me->title = reinterpret_cast<const char*>(info->title);
      me->description.clear();
      for (const auto& row : info->description) {
        if (row[0]) me->description.emplace_back(reinterpret_cast<const char*>(row));
      }
      break;
    }
    case VBI_EVENT_NETWORK:
      me->networkName = reinterpret_cast<const char*>(event->ev.network.name);
      me->callLetters = reinterpret_cast<const char*>(event->ev.network.call);
      break;
    default:
      break;
  }
}
