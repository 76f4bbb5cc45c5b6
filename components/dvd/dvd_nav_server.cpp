/*
 * Runs navigation requests that arrive on one stream socket against a dvdnav handle, and sends
 * each result back on the same socket. The loop in RunDvdNavServer reads a fixed-size head, then
 * the path bytes it announces, passes the request to Serve, and writes a fixed-size answer
 * followed by its payload. The handle lives in that loop and goes to Serve by reference, so an
 * open request can replace it for the requests after it. A client must open a disc first, as other
 * operations are answered with status 0 until then. Requests are handled one at a time, so answers
 * leave in request order.
 */
#include "components/dvd/dvd_nav_server.h"

#include <dvdnav/dvdnav.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "components/dvd/dvd_nav_protocol.h"

namespace {

using namespace dvd_nav_protocol;

// A stream socket may hand over fewer bytes than asked for, so the read repeats: of 2048 bytes,
// 1500 may come first and 548 next. False means an error or the end of the stream, even halfway,
// and the buffer is then only partly filled. A size of 0 succeeds without reading.
bool ReadWhole(int fd, void* data, std::size_t size) {
  auto* at = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, at, size);
    // A signal arrived before any byte was taken, so the same read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The counterpart of ReadWhole: a short write moves on by what was accepted and tries the rest
// again.
bool WriteWhole(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Ok(dvdnav_status_t status) { return status == DVDNAV_STATUS_OK; }

// The current navigation pack's buttons; null when there are none to use.
// The buttons come with the navigation packs of the VOBs, which nobody
// checked: a pack naming more buttons than it holds (36) is taken as one
// without buttons, as the navigation would read past them.
pci_t* UsableButtons(dvdnav_t* nav) {
  pci_t* pci = dvdnav_get_current_nav_pci(nav);
  // A count of 0 passes as well, so kButtonCount can answer status 1 with the value 0; callers
  // test the count itself.
  return pci != nullptr && pci->hli.hl_gi.btn_ns <= 36 ? pci : nullptr;
}

// Runs one request on the navigation (opened by kOpen).
void Serve(dvdnav_t*& nav, const Request& r, Answer* answer) {
  // Failure is the starting point: a missing handle, an unknown operation or a pack without usable
  // buttons leaves without touching the status.
  answer->status = 0;
  if (r.op == kOpen) {
    // A second open replaces the disc. The handle is cleared right after closing, so that a failed
    // open cannot leave the old pointer for the next request or for the close at the end.
    if (nav != nullptr) dvdnav_close(nav);
    nav = nullptr;
    if (!Ok(dvdnav_open(&nav, r.path.c_str()))) {
      nav = nullptr;
      return;
    }
    dvdnav_set_readahead_flag(nav, 1);
    // Positions and sector searches then count within the whole program chain instead of the
    // current program, so kPosition and kSectorSearch share one scale.
    dvdnav_set_PGC_positioning_flag(nav, 1);
    // The language results are ignored: a disc that refuses one of these preferences still opens.
    dvdnav_menu_language_select(nav, const_cast<char*>("en"));
    dvdnav_audio_language_select(nav, const_cast<char*>("en"));
    dvdnav_spu_language_select(nav, const_cast<char*>("en"));
    int32_t titles = 0;
    // If the title count cannot be read the status is 0, though the handle stays open.
    answer->status = Ok(dvdnav_get_number_of_titles(nav, &titles)) ? 1 : 0;
    answer->values[0] = titles;
    return;
  }
  if (nav == nullptr) return;
  // Keeps the low byte of r.a, as the library takes stream numbers in 8 bits; only the audio and
  // subpicture stream cases use it.
  const auto stream = static_cast<std::uint8_t>(r.a);
  const auto set = [answer](dvdnav_status_t status) { answer->status = Ok(status) ? 1 : 0; };
  switch (r.op) {
    case kNextBlock: {
      // The payload is sized before the call, so a whole block follows the answer even when the
      // library fails, and the client has to read it to stay in step. Events other than plain
      // blocks put their data in this same buffer.
      answer->payload.assign(kBlockBytes, 0);
      int32_t event = 0, length = 0;
      set(dvdnav_get_next_block(nav, answer->payload.data(), &event, &length));
      answer->values[0] = event;
      answer->values[1] = length;
      break;
    }
    case kStillSkip: set(dvdnav_still_skip(nav)); break;
    case kWaitSkip: set(dvdnav_wait_skip(nav)); break;
    case kStop: set(dvdnav_stop(nav)); break;
    case kReset: set(dvdnav_reset(nav)); break;
    case kTitlePlay: set(dvdnav_title_play(nav, static_cast<int32_t>(r.a))); break;
    case kPartPlay: set(dvdnav_part_play(nav, static_cast<int32_t>(r.a), static_cast<int32_t>(r.b))); break;
    case kTimeSearch:
      // A negative time would turn into a huge unsigned one (-1 becomes 18446744073709551615), so
      // it is left at status 0.
      if (r.a >= 0) set(dvdnav_time_search(nav, static_cast<std::uint64_t>(r.a)));
      break;
    case kNextProgram: set(dvdnav_next_pg_search(nav)); break;
    case kPreviousProgram: set(dvdnav_prev_pg_search(nav)); break;
    case kMenuCall: set(dvdnav_menu_call(nav, static_cast<DVDMenuID_t>(r.a))); break;
    case kAngleChange: set(dvdnav_angle_change(nav, static_cast<int32_t>(r.a))); break;
    case kSectorSearch: set(dvdnav_sector_search(nav, r.a, SEEK_SET)); break;
    case kTitleInfo: {
      int32_t title = 0, part = 0;
      set(dvdnav_current_title_info(nav, &title, &part));
      answer->values[0] = title;
      answer->values[1] = part;
      break;
    }
    case kIsDomainVts:
      answer->status = 1;
      answer->values[0] = dvdnav_is_domain_vts(nav) ? 1 : 0;
      break;
    case kTitleCount: {
      int32_t titles = 0;
      set(dvdnav_get_number_of_titles(nav, &titles));
      answer->values[0] = titles;
      break;
    }
    case kPartCount: {
      int32_t parts = 0;
      set(dvdnav_get_number_of_parts(nav, static_cast<int32_t>(r.a), &parts));
      answer->values[0] = parts;
      break;
    }
    // Status 1 here says only that the question was put. The library's own marker for a missing
    // stream travels in values[0], and the client has to look for it there.
    case kAudioLogical: answer->status = 1; answer->values[0] = dvdnav_get_audio_logical_stream(nav, stream); break;
    case kAudioLanguage: answer->status = 1; answer->values[0] = dvdnav_audio_stream_to_lang(nav, stream); break;
    case kAudioFormat: answer->status = 1; answer->values[0] = dvdnav_audio_stream_format(nav, stream); break;
    case kAudioChannels: answer->status = 1; answer->values[0] = dvdnav_audio_stream_channels(nav, stream); break;
    case kSpuLogical: answer->status = 1; answer->values[0] = dvdnav_get_spu_logical_stream(nav, stream); break;
    case kSpuLanguage: answer->status = 1; answer->values[0] = dvdnav_spu_stream_to_lang(nav, stream); break;
    case kAngleInfo: {
      int32_t current = 0, count = 0;
      set(dvdnav_get_angle_info(nav, &current, &count));
      answer->values[0] = current;
      answer->values[1] = count;
      break;
    }
    case kRestrictions: {
      const user_ops_t ops = dvdnav_get_restrictions(nav);
      std::uint32_t bits = 0;
      // The restrictions are a structure of bit fields, sent as one raw 32-bit word that the
      // player copies back into the same structure. The build stops if the two sizes ever differ.
      static_assert(sizeof ops == sizeof bits);
      std::memcpy(&bits, &ops, sizeof bits);
      answer->status = 1;
      answer->values[0] = bits;
      break;
    }
    case kCurrentTime: answer->status = 1; answer->values[0] = dvdnav_get_current_time(nav); break;
    case kPosition: {
      std::uint32_t pos = 0, len = 0;
      set(dvdnav_get_position(nav, &pos, &len));
      answer->values[0] = pos;
      answer->values[1] = len;
      break;
    }
    case kPreviousVobu: {
      const dsi_t* dsi = dvdnav_get_current_nav_dsi(nav);
      if (dsi == nullptr) break;
      answer->status = 1;
      // The field goes out raw, flag bits included; the player masks them off.
      answer->values[0] = dsi->vobu_sri.prev_vobu;
      break;
    }
    case kButtonCount: {
      const pci_t* pci = UsableButtons(nav);
      if (pci == nullptr) break;
      answer->status = 1;
      answer->values[0] = pci->hli.hl_gi.btn_ns;
      break;
    }
    case kButtonMove: {
      pci_t* pci = UsableButtons(nav);
      if (pci == nullptr) break;
      switch (r.a) {
        case 0: set(dvdnav_upper_button_select(nav, pci)); break;
        case 1: set(dvdnav_lower_button_select(nav, pci)); break;
        case 2: set(dvdnav_left_button_select(nav, pci)); break;
        case 3: set(dvdnav_right_button_select(nav, pci)); break;
        default: break;
      }
      break;
    }
    case kButtonActivate:
      if (pci_t* pci = UsableButtons(nav)) set(dvdnav_button_activate(nav, pci));
      break;
    case kMouseSelect:
      if (pci_t* pci = UsableButtons(nav))
        set(dvdnav_mouse_select(nav, pci, static_cast<int32_t>(r.a), static_cast<int32_t>(r.b)));
      break;
    case kMouseActivate:
      if (pci_t* pci = UsableButtons(nav))
        set(dvdnav_mouse_activate(nav, pci, static_cast<int32_t>(r.a), static_cast<int32_t>(r.b)));
      break;
    case kCurrentHighlight: {
      int32_t button = 0;
      set(dvdnav_get_current_highlight(nav, &button));
      answer->values[0] = button;
      break;
    }
    case kHighlightArea: {
      pci_t* pci = UsableButtons(nav);
      if (pci == nullptr) break;
      // The 0 passed below asks for the colours of a selected button rather than an activated one.
      // The area starts zeroed so that a failed call sends defined values.
      dvdnav_highlight_area_t area{};
      set(dvdnav_get_highlight_area(pci, static_cast<int32_t>(r.a), 0, &area));
      answer->values[0] = area.sx;
      answer->values[1] = area.sy;
      answer->values[2] = area.ex;
      answer->values[3] = area.ey;
      answer->values[4] = area.palette;
      break;
    }
    default: break;
  }
}

}  // namespace

// Besides 0 it returns 2 for a head that cannot be decoded: the start of the next request is then
// unknown, so the exchange cannot go on.
int RunDvdNavServer(int fd) {
  dvdnav_t* nav = nullptr;
  for (;;) {
    std::uint8_t head[kRequestBytes];
    // The usual way out: the player closed its end, or ended itself, between two requests.
    if (!ReadWhole(fd, head, sizeof head)) break;
    Request request;
    std::uint32_t pathBytes = 0;
    if (!DecodeRequest(head, &request, &pathBytes)) {
      if (nav != nullptr) dvdnav_close(nav);
      return 2;
    }
    request.path.resize(pathBytes);
    // The path comes as bare bytes without a terminator. It is read whatever the operation is, or
    // its bytes would be taken for the next head.
    if (pathBytes > 0 && !ReadWhole(fd, request.path.data(), pathBytes)) break;
    Answer answer;
    Serve(nav, request, &answer);
    std::uint8_t out[kAnswerBytes];
    EncodeAnswer(answer, out);
    if (!WriteWhole(fd, out, sizeof out)) break;
    if (!answer.payload.empty() && !WriteWhole(fd, answer.payload.data(), answer.payload.size())) break;
  }
  if (nav != nullptr) dvdnav_close(nav);
  return 0;
}
