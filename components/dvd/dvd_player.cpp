#include "components/dvd/dvd_player.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/ifo_read.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "components/audio/pulse_playback_stream.h"
#include "components/dvd/dvd_navigation.h"
#include "components/dvd/dvd_source_kind.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "mpeg/audio/audio_decoder.h"
#include "mpeg/demux/video_bit_source.h"
#include "mpeg/video/mpeg_video_decoder.h"

namespace {

constexpr int kDvdBlockBytes = 2048;
constexpr int kDvdSoundRate = 48000;
constexpr std::size_t kDvdSoundTargetBytes = kDvdSoundRate * 4 / 4;  // a quarter second queued
constexpr int kDvdSnapshotQuality = 90;
// How far (90 kHz) a picture's time may lie ahead of the sound's, or
// behind it, and still belong to the same time base.
constexpr std::int64_t kDvdEarliestAhead = 90000;
constexpr std::int64_t kDvdLatestBehind = -900000;
// How far ahead of the packs' clock the reading may run before it waits.
constexpr std::int64_t kDvdPaceSlackMs = 20;
// How far ahead of the packs' clock the reading runs after a jump, until
// the first picture is on show.
constexpr std::int64_t kDvdFirstPictureReadAheadMs = 1000;
// How long the played position of the sound is reckoned from the server's last answer.
constexpr std::int64_t kDvdSoundClockAskMs = 200;

std::int64_t DvdNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string DvdLanguageName(std::uint16_t code) {
  static const std::map<std::string, std::string> names = {
      {"en", "English"},  {"de", "German"},   {"fr", "French"},  {"es", "Spanish"}, {"it", "Italian"},
      {"ja", "Japanese"}, {"zh", "Chinese"},  {"nl", "Dutch"},   {"pt", "Portuguese"}, {"ru", "Russian"},
      {"sv", "Swedish"},  {"da", "Danish"},   {"fi", "Finnish"}, {"no", "Norwegian"}, {"pl", "Polish"},
      {"ko", "Korean"},   {"el", "Greek"},    {"hu", "Hungarian"}, {"cs", "Czech"},  {"tr", "Turkish"}};
  if (code == 0xFFFF || code == 0) return "Unknown";
  const std::string key{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  const auto it = names.find(key);
  return it == names.end() ? key : it->second;
}

const char* DvdAudioFormatName(int format) {
  switch (format) {
    case DVD_AUDIO_FORMAT_AC3: return "AC3";
    case DVD_AUDIO_FORMAT_MPEG:
    case DVD_AUDIO_FORMAT_MPEG2_EXT: return "MPEG";
    case DVD_AUDIO_FORMAT_LPCM: return "LPCM";
    case DVD_AUDIO_FORMAT_DTS: return "DTS";
    case DVD_AUDIO_FORMAT_SDDS: return "SDDS";
    default: return "Unknown";
  }
}

// The permitted-operation bits from the prohibited ones of the navigation.
std::uint32_t DvdPermittedOperations(std::uint32_t bits) {
  user_ops_t u{};
  static_assert(sizeof u == sizeof bits);
  std::memcpy(&u, &bits, sizeof u);
  std::uint32_t prohibited = 0;
  auto set = [&prohibited](int bit, unsigned value) {
    if (value) prohibited |= 1u << bit;
  };
  set(0, u.title_or_time_play);
  set(1, u.chapter_search_or_play);
  set(2, u.title_play);
  set(3, u.stop);
  set(4, u.go_up);
  set(5, u.time_or_chapter_search);
  set(6, u.prev_or_top_pg_search);
  set(7, u.next_pg_search);
  set(8, u.forward_scan);
  set(9, u.backward_scan);
  set(10, u.title_menu_call);
  set(11, u.root_menu_call);
  set(12, u.subpic_menu_call);
  set(13, u.audio_menu_call);
  set(14, u.angle_menu_call);
  set(15, u.chapter_menu_call);
  set(16, u.resume);
  set(17, u.button_select_or_activate);
  set(18, u.still_off);
  set(19, u.pause_on);
  set(20, u.audio_stream_change);
  set(21, u.subpic_stream_change);
  set(22, u.angle_change);
  set(23, u.karaoke_audio_pres_mode_change);
  set(24, u.video_pres_mode_change);
  return ~prohibited & 0x1FFFFFFu;
}

// Reads and writes the resume file: sections named by the disc, keys Title and Time.
std::map<std::string, std::map<std::string, std::string>> DvdReadIni(const std::string& path) {
  std::map<std::string, std::map<std::string, std::string>> out;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
    } else if (const auto eq = line.find('='); eq != std::string::npos && !section.empty()) {
      out[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return out;
}

void DvdWriteIni(const std::string& path, const std::map<std::string, std::map<std::string, std::string>>& ini) {
  std::ofstream out(path, std::ios::trunc);
  for (const auto& [section, keys] : ini) {
    out << '[' << section << "]\r\n";
    for (const auto& [key, value] : keys) out << key << '=' << value << "\r\n";
  }
}

// Sets the alpha byte of `count` 32-bit pixels to 0xFF.
void SetOpaque(std::uint8_t* pixels, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(pixels + 4 * i);
    _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), alpha));
  }
#endif
  for (; i < count; ++i) pixels[4 * i + 3] = 0xFF;
}

}  // namespace

CDvdPlayer::CDvdPlayer(EventSink events, PictureSink pictures)
    : m_events(std::move(events)), m_pictureSink(std::move(pictures)) {}

std::shared_ptr<CDvdPlayer> CDvdPlayer::Create(EventSink events, PictureSink pictures) {
  auto player = std::make_shared<CDvdPlayer>(std::move(events), std::move(pictures));
  const auto ended = player->m_threadsEnded;
  player->m_reader = std::thread([player, ended] {
    player->ReadLoop();
    ++*ended;
  });
  player->m_pictures = std::thread([player, ended] {
    player->PictureLoop();
    ++*ended;
  });
  return player;
}

bool CDvdPlayer::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_events = nullptr;
    m_pictureSink = nullptr;
  }
  m_stop = true;
  m_feed.Stop();
  m_wake.notify_all();
  // Both loops wait at most 50 ms at a time and leave on the stop flag; a
  // read from a drive that stopped answering may not return at all.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kThreadJoinMs);
  while (m_threadsEnded->load() < 2 && std::chrono::steady_clock::now() < giveUp) {
    m_wake.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool ended = m_threadsEnded->load() >= 2;
  for (std::thread* t : {&m_reader, &m_pictures}) {
    if (!t->joinable()) continue;
    if (ended) {
      t->join();
    } else {
      t->detach();
    }
  }
  if (ended) Close();
  return ended;
}

CDvdPlayer::~CDvdPlayer() {
  // The threads are gone (joined, or ended holding the last reference).
  for (std::thread* t : {&m_reader, &m_pictures}) {
    if (t->joinable()) t->detach();
  }
}

void CDvdPlayer::Fire(int id, std::vector<CComVariant> args) {
  std::lock_guard<std::mutex> lock(m_eventsMutex);
  if (m_events) m_events(id, std::move(args));
}

void CDvdPlayer::PictureChangedLocked() {
  ++m_shown.serial;
  std::lock_guard<std::mutex> lock(m_eventsMutex);
  if (m_pictureSink) m_pictureSink();
}

bool CDvdPlayer::Open(const std::string& navPath, const std::string& resumeKey) {
  Close();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readFailure.clear();
  }
  // The navigation trusts the disc's information files: they are checked
  // first, and a damaged IFO file whose BUP copy is whole is read from
  // the copy.
  std::string usePath;
  if (!PrepareDvdNavigation(navPath, DvdWorkFolder(), &usePath, nullptr)) return false;
  std::unique_lock<std::mutex> lock(m_mutex);
  // The navigation runs in a reader process of its own: a disc that makes
  // it crash or hang ends the reader, not the program.
  auto nav = std::make_unique<CDvdNavigation>(kReadStallMs);
  int titles = 0;
  const bool opened = nav->Open(usePath, &titles);
  m_readFailure = nav->FailureText();
  if (!opened || titles < 1) return false;
  m_nav = std::move(nav);
  m_navPath = usePath;
  m_resumeKey = resumeKey;
  m_state = kDxStopped;
  m_speed = 1000;
  m_lastChapter = m_lastTitle = 0;
  m_lastElapsed = -1;
  m_total = 0;
  m_audioOverride = -1;
  m_spuOverride = -2;
  ResetStreamsLocked();
  m_lastBlock = std::chrono::steady_clock::now();
  return true;
}

void CDvdPlayer::Close() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr) return;
  SaveResumeLocked();
  m_nav.reset();
  m_state = kDxNoSource;
  ResetStreamsLocked();
  if (m_sound) m_sound->Close();
}

bool CDvdPlayer::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nav != nullptr;
}

bool CDvdPlayer::InStill() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_inStill;
}

void CDvdPlayer::ResetStreamsLocked() {
  m_feed.Reset();
  ++m_flushGeneration;
  m_shownSinceFlush = false;
  m_audioRefPts = -1;
  m_soundClockAtMs = -1;
  m_spuBuffer.clear();
  m_spuExpected = 0;
  m_spu.reset();
  m_haveHighlight = false;
  m_clockSet = false;
  m_inStill = false;
  m_stillUntilMs = 0;
  m_blockSinceReset = false;
  if (m_audioDecoder) m_audioDecoder->Reset();
  if (m_sound && m_sound->IsOpen()) m_sound->Flush();
}

void CDvdPlayer::SetStateLocked(int state) {
  m_soundClockAtMs = -1;  // the sound may stop or start: the server is asked afresh
  if (state == m_state) return;
  m_state = state;
  Fire(kDxEventPlayState, {CComVariant(state)});
  m_wake.notify_all();
}

void CDvdPlayer::EndSourceLocked() {
  ResetStreamsLocked();
  SetStateLocked(kDxStopped);
}

void CDvdPlayer::Play() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr) return;
  if (m_state == kDxStopped) {
    // From the start, or from where the resume file left this disc.
    ResetStreamsLocked();
    if (!(m_resumeMode == 1 && ResumeLocked())) {
      if (m_lastTitle > 0) {
        m_nav->TitlePlay(m_lastTitle);
      } else {
        m_nav->Reset();
      }
    }
    SyncRepeatLocked();
  }
  m_speed = 1000;
  if (m_sound && m_sound->IsOpen()) m_sound->Cork(false);
  m_lastBlock = std::chrono::steady_clock::now();
  m_clockSet = false;
  SetStateLocked(kDxPlaying);
  ApplyVolumeLocked();
}

void CDvdPlayer::Pause() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr || m_state == kDxStopped) return;
  if (m_sound && m_sound->IsOpen()) m_sound->Cork(true);
  SetStateLocked(kDxPaused);
}

void CDvdPlayer::Stop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr) return;
  SaveResumeLocked();
  m_nav->Stop();
  EndSourceLocked();
}

int CDvdPlayer::CurrentTitleLocked() {
  int title = 0, part = 0;
  if (m_nav == nullptr || !m_nav->TitleInfo(&title, &part)) return 0;
  return std::max(0, static_cast<int>(title));
}

int CDvdPlayer::CurrentChapterLocked() {
  int title = 0, part = 0;
  if (m_nav == nullptr || !m_nav->TitleInfo(&title, &part)) return 0;
  return title > 0 ? std::max(0, static_cast<int>(part)) : 0;
}

void CDvdPlayer::SyncRepeatLocked() {
  m_repeatTitle = m_nav->IsDomainVts() ? CurrentTitleLocked() : 0;
  m_repeatChapter = m_repeatTitle > 0 ? CurrentChapterLocked() : 0;
}

bool CDvdPlayer::InMenuLocked() { return m_nav != nullptr && !m_nav->IsDomainVts(); }

bool CDvdPlayer::PlayTitle(int title) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr || !m_nav->TitlePlay(title)) return false;
  SyncRepeatLocked();
  ResetStreamsLocked();
  SetStateLocked(kDxPlaying);
  return true;
}

bool CDvdPlayer::PlayChapter(int chapter) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr) return false;
  int title = CurrentTitleLocked();
  if (title <= 0) title = m_lastTitle > 0 ? m_lastTitle : 1;
  if (!m_nav->PartPlay(title, chapter)) return false;
  SyncRepeatLocked();
  ResetStreamsLocked();
  SetStateLocked(kDxPlaying);
  return true;
}

bool CDvdPlayer::PlayAtTime(int seconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr || seconds < 0 || !m_nav->IsDomainVts()) return false;
  if (!m_nav->TimeSearch(static_cast<std::uint64_t>(seconds) * 90000)) return false;
  SyncRepeatLocked();
  ResetStreamsLocked();
  if (m_state != kDxPaused) SetStateLocked(kDxPlaying);
  return true;
}

bool CDvdPlayer::NextChapter() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr || !m_nav->NextProgram()) return false;
  SyncRepeatLocked();
  ResetStreamsLocked();
  return true;
}

bool CDvdPlayer::PreviousChapter() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr || !m_nav->PreviousProgram()) return false;
  SyncRepeatLocked();
  ResetStreamsLocked();
  return true;
}

bool CDvdPlayer::ShowMenu(int kind) {
  static const DVDMenuID_t kMenus[] = {DVD_MENU_Title, DVD_MENU_Root, DVD_MENU_Subpicture,
                                       DVD_MENU_Audio, DVD_MENU_Angle, DVD_MENU_Part};
  if (kind < 1 || kind > 6) return false;
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr) return false;
  if (!m_nav->MenuCall(kMenus[kind - 1])) return false;
  SyncRepeatLocked();
  ResetStreamsLocked();
  SetStateLocked(kDxPlaying);
  return true;
}

bool CDvdPlayer::MenuMove(int direction) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr) return false;
  int buttons = 0;
  if (direction < 0 || direction > 3 || !m_nav->ButtonCount(&buttons)) return false;
  const bool moved = m_nav->ButtonMove(direction);
  UpdateHighlightLocked();
  return moved;
}

bool CDvdPlayer::MenuSelect() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr) return false;
  int buttons = 0;
  if (!m_nav->ButtonCount(&buttons) || !m_nav->ButtonActivate()) return false;
  SyncRepeatLocked();
  ResetStreamsLocked();
  SetStateLocked(kDxPlaying);
  return true;
}

bool CDvdPlayer::PointerAt(int x, int y, bool activate) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr || !InMenuLocked() || m_state == kDxStopped) return false;
  int buttons = 0;
  if (!m_nav->ButtonCount(&buttons) || buttons == 0) return false;
  if (!activate) {
    // Moving over a button highlights it; the picture is composed again
    // only when another button took the highlight.
    int before = 0;
    m_nav->CurrentHighlight(&before);
    if (!m_nav->MouseSelect(x, y)) return false;
    int after = 0;
    m_nav->CurrentHighlight(&after);
    if (after != before) UpdateHighlightLocked();
    return true;
  }
  if (!m_nav->MouseActivate(x, y)) return false;
  SyncRepeatLocked();
  ResetStreamsLocked();
  SetStateLocked(kDxPlaying);
  return true;
}

bool CDvdPlayer::SetSpeed(int thousandths) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr || thousandths == 0) return false;
  m_speed = thousandths;
  m_clockSet = false;
  // Sound plays at normal speed only.
  if (m_sound && m_sound->IsOpen()) {
    if (thousandths != 1000) m_sound->Flush();
    m_sound->Cork(thousandths != 1000);
  }
  if (m_audioDecoder) m_audioDecoder->Reset();
  SetStateLocked(thousandths == 1000 ? kDxPlaying : (thousandths > 0 ? kDxForward : kDxBackward));
  return true;
}

void CDvdPlayer::SetRepeat(int mode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_repeat = (mode >= 0 && mode <= 2) ? mode : 0;
}

bool CDvdPlayer::SelectAngle(int angle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nav != nullptr && m_nav->AngleChange(angle);
}

int CDvdPlayer::TitleCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  int titles = 0;
  if (m_nav == nullptr || !m_nav->TitleCount(&titles)) return 0;
  return titles;
}

int CDvdPlayer::ChapterCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int title = CurrentTitleLocked();
  int parts = 0;
  if (title <= 0 || !m_nav->PartCount(title, &parts)) return 0;
  return parts;
}

int CDvdPlayer::TitleChapterCount(int title) {
  std::lock_guard<std::mutex> lock(m_mutex);
  int parts = 0;
  if (m_nav == nullptr || !m_nav->PartCount(title, &parts)) return 0;
  return parts;
}

int CDvdPlayer::MenuAvailability() {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nav == nullptr) return 0;
    path = m_navPath;
  }
  // The menus of the video manager (title) and of every title set (the
  // others), by the entry ids of their language units.
  int bits = 0;
  dvd_reader_t* reader = DVDOpen(path.c_str());
  if (reader == nullptr) return 0;
  ifo_handle_t* vmg = ifoOpen(reader, 0);
  auto addMenus = [&bits](const pgci_ut_t* ut) {
    if (ut == nullptr) return;
    for (int l = 0; l < ut->nr_of_lus; ++l) {
      const pgcit_t* pgcit = ut->lu[l].pgcit;
      if (pgcit == nullptr) continue;
      for (int i = 0; i < pgcit->nr_of_pgci_srp; ++i) {
        const int entry = pgcit->pgci_srp[i].entry_id & 0x0F;
        if (pgcit->pgci_srp[i].entry_id & 0x80) {
          if (entry >= 2 && entry <= 7) bits |= 1 << entry;
        }
      }
    }
  };
  if (vmg != nullptr) {
    addMenus(vmg->pgci_ut);
    const int sets = vmg->vmgi_mat != nullptr ? vmg->vmgi_mat->vmg_nr_of_title_sets : 0;
    for (int s = 1; s <= sets; ++s) {
      ifo_handle_t* vts = ifoOpen(reader, s);
      if (vts == nullptr) continue;
      addMenus(vts->pgci_ut);
      ifoClose(vts);
    }
    ifoClose(vmg);
  }
  DVDClose(reader);
  return bits;
}

std::vector<std::string> CDvdPlayer::AudioStreamNames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> names;
  if (m_nav == nullptr) return names;
  for (int i = 0; i < 8; ++i) {
    if (m_nav->AudioLogicalStream(i) < 0) break;
    const std::uint16_t lang = m_nav->AudioLanguage(i);
    const int format = m_nav->AudioFormat(i);
    const int channels = m_nav->AudioChannels(i);
    if (format == 0xFFFF) break;
    names.push_back(DvdLanguageName(lang) + " (" + DvdAudioFormatName(format) + " " +
                    std::to_string(channels == 0xFFFF ? 2 : channels) + "ch)");
  }
  return names;
}

std::vector<std::string> CDvdPlayer::SubtitleNames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> names{"Off"};
  if (m_nav == nullptr) return names;
  for (int i = 0; i < 32; ++i) {
    if (m_nav->SpuLogicalStream(i) < 0) break;
    const std::uint16_t lang = m_nav->SpuLanguage(i);
    if (lang == 0xFFFF && i > 0) break;
    names.push_back(DvdLanguageName(lang) + " (" + std::to_string(i + 1) + ")");
  }
  return names;
}

bool CDvdPlayer::SelectAudioStream(int stream) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr || stream < 0 || stream > 7) return false;
  const int physical = m_nav->AudioLogicalStream(stream);
  if (physical < 0) return false;
  m_audioOverride = physical;
  m_chosenAudio = physical;
  if (m_audioDecoder) m_audioDecoder->Reset();
  m_audioDecoderFormat = -1;
  if (m_sound && m_sound->IsOpen()) m_sound->Flush();
  const auto names = [&] {
    lock.unlock();
    auto n = AudioStreamNames();
    lock.lock();
    return n;
  }();
  Fire(kDxEventAudioStream,
       {CComVariant(stream), CComVariant(stream < static_cast<int>(names.size()) ? names[stream] : std::string())});
  return true;
}

bool CDvdPlayer::SelectSubtitleStream(int stream) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_nav == nullptr || stream < -1 || stream > 31) return false;
  const int logical = stream >= 0 ? m_nav->SpuLogicalStream(stream) : -1;
  if (stream >= 0 && logical < 0) return false;
  m_spuOverride = logical;
  m_spu.reset();
  Fire(kDxEventSubtitle, {CComVariant(stream), CComVariant(std::string())});
  return true;
}

int CDvdPlayer::AngleCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  int current = 0, count = 0;
  if (m_nav == nullptr || !m_nav->AngleInfo(&current, &count)) return 0;
  return count;
}

int CDvdPlayer::CurrentAngle() {
  std::lock_guard<std::mutex> lock(m_mutex);
  int current = 0, count = 0;
  if (m_nav == nullptr || !m_nav->AngleInfo(&current, &count)) return 0;
  return current;
}

int CDvdPlayer::ElapsedSeconds() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::max(0, m_lastElapsed);
}

long CDvdPlayer::Status(int item) {
  std::lock_guard<std::mutex> lock(m_mutex);
  switch (item) {
    case kDxStatusPlayState: return m_nav == nullptr ? kDxNoSource : m_state;
    case kDxStatusChapter: return CurrentChapterLocked();
    case kDxStatusMenu: return (m_nav != nullptr && m_state != kDxStopped && InMenuLocked()) ? 1 : 0;
    case kDxStatusOperations: {
      if (m_nav == nullptr) return 0;
      return static_cast<long>(DvdPermittedOperations(m_nav->Restrictions()));
    }
    case kDxStatusTitle: return CurrentTitleLocked();
    case kDxStatusMute: return m_muted ? 1 : 0;
    case kDxStatusRepeat: return m_repeat;
    case kDxStatusSpeed: return m_speed;
    default: return 0;
  }
}

void CDvdPlayer::SetVolume(int volume) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_volume = std::clamp(volume, 0, 16);
  ApplyVolumeLocked();
  Fire(kDxEventVolume, {CComVariant(m_volume)});
}

void CDvdPlayer::ToggleMute() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_muted = !m_muted;
  ApplyVolumeLocked();
  Fire(kDxEventMute, {CComVariant(m_muted)});
}

void CDvdPlayer::ApplyVolumeLocked() {
  if (!m_sound || !m_sound->IsOpen()) return;
  // Linear v / 16 of the full level.
  const double db = (m_muted || m_volume == 0) ? -100.0 : 20.0 * std::log10(m_volume / 16.0);
  m_sound->SetVolumeDb(db);
}

void CDvdPlayer::SetAudioEnvironment(int environment) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dynamicRange = environment == 0 ? 0.0 : (environment == 1 ? 0.5 : 1.0);
  if (m_audioDecoder) m_audioDecoder->SetDynamicRangeScale(m_dynamicRange);
}

std::uint32_t CDvdPlayer::SoundStreamIndex() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return (m_sound && m_sound->IsOpen()) ? m_sound->GetServerIndex() : 0;
}

bool CDvdPlayer::OpenSoundLocked() {
  if (m_sound && m_sound->IsOpen() && !m_sound->IsFailed()) return true;
  if (!m_sound) m_sound = std::make_unique<CPulsePlaybackStream>();
  m_soundClockAtMs = -1;
  if (!m_sound->Open(kDvdSoundRate, 2, 16, kDvdSoundTargetBytes, kDvdSoundTargetBytes / 4, nullptr)) return false;
  m_sound->Cork(false);
  ApplyVolumeLocked();
  return true;
}

void CDvdPlayer::SaveResumeLocked() {
  if (m_resumeMode != 1 || m_resumeKey.empty() || m_resumeFile.empty() || m_lastTitle <= 0) return;
  auto ini = DvdReadIni(m_resumeFile);
  ini[m_resumeKey]["Title"] = std::to_string(m_lastTitle);
  ini[m_resumeKey]["Time"] = std::to_string(std::max(0, m_lastElapsed));
  DvdWriteIni(m_resumeFile, ini);
}

bool CDvdPlayer::ResumeLocked() {
  if (m_resumeKey.empty() || m_resumeFile.empty()) return false;
  const auto ini = DvdReadIni(m_resumeFile);
  const auto it = ini.find(m_resumeKey);
  if (it == ini.end()) return false;
  int title = 0, seconds = 0;
  try {
    title = std::stoi(it->second.at("Title"));
    seconds = std::stoi(it->second.at("Time"));
  } catch (...) {
    return false;
  }
  if (title <= 0 || !m_nav->TitlePlay(title)) return false;
  if (seconds > 0) m_nav->TimeSearch(static_cast<std::uint64_t>(seconds) * 90000);
  return true;
}

bool CDvdPlayer::GetPicture(DravionXPicture* picture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::vector<std::uint8_t>& bgra = m_overlaid ? m_shown.bgra : m_frame;
  if (picture == nullptr || bgra.empty()) return false;
  // A caller that holds the picture on show already (fetched before, the
  // same serial) keeps it: a poll between two pictures copies nothing.
  if (picture->serial == m_shown.serial && picture->width == m_shown.width && picture->height == m_shown.height &&
      picture->bgra.size() == bgra.size())
    return true;
  picture->width = m_shown.width;
  picture->height = m_shown.height;
  picture->serial = m_shown.serial;
  picture->bgra = bgra;
  return true;
}

bool CDvdPlayer::SaveSnapshot(const std::string& folder, std::string* file) {
  DravionXPicture picture;
  if (!GetPicture(&picture)) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "DVD_%Y%m%d_%H%M%S", &local);
  // A snapshot never replaces an earlier one.
  fs::path path = fs::path(folder) / (std::string(stamp) + ".jpg");
  for (int n = 2; fs::exists(path, ec); ++n) path = fs::path(folder) / (std::string(stamp) + "_" + std::to_string(n) + ".jpg");
  CImageBuffer image(picture.width, picture.height, 32);
  BYTE* bits = image.GetBits();
  const std::int64_t pitch = image.GetPitch();
  if (bits == nullptr) return false;
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(bits + y * pitch, picture.bgra.data() + static_cast<std::size_t>(y) * picture.width * 4,
                static_cast<std::size_t>(picture.width) * 4);
  if (!SaveJpegFile(image, path.string().c_str(), kDvdSnapshotQuality, nullptr)) return false;
  if (file != nullptr) *file = path.string();
  return true;
}

// ---- reading --------------------------------------------------------------------------------

void CDvdPlayer::ReadLoop() {
  std::vector<std::uint8_t> block(kDvdBlockBytes);
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    const bool reading = m_nav != nullptr && (m_state == kDxPlaying || m_state == kDxForward || m_state == kDxBackward);
    if (!reading) {
      m_wake.wait_for(lock, std::chrono::milliseconds(50));
      continue;
    }
    if (m_inStill) {
      if (m_stillUntilMs > 0 && DvdNowMs() >= m_stillUntilMs) {
        m_nav->StillSkip();
        m_inStill = false;
        m_stillUntilMs = 0;
      } else {
        m_wake.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
    }
    if (!ReadOneBlockLocked(lock)) {
      // The source failed to give a block: it ends cleanly.
      EndSourceLocked();
    }
    if (m_nav != nullptr && m_nav->Failed()) OnReaderFailedLocked();
  }
}

bool CDvdPlayer::ReadOneBlockLocked(std::unique_lock<std::mutex>& lock) {
  CDvdNavigation::Block read;
  const auto started = std::chrono::steady_clock::now();
  if (!m_nav->NextBlock(&read)) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - started > std::chrono::milliseconds(kReadStallMs)) return false;
  m_lastBlock = now;
  const std::uint8_t* buffer = read.bytes;
  const int length = read.length;
  switch (read.event) {
    case DVDNAV_BLOCK_OK:
      m_blockSinceReset = true;
      HandlePack(buffer, length, lock);
      break;
    case DVDNAV_STILL_FRAME:
    {
      // A jump made while a menu held its still (a title chosen from the
      // title list) leaves the navigator reporting that still once more,
      // in the new title, before any of its blocks; held, it would stop
      // playback for good. A still of the new place comes after the blocks
      // of the picture it holds.
      if (!m_blockSinceReset) {
        m_nav->StillSkip();
        break;
      }
      dvdnav_still_event_t still{};
      std::memcpy(&still, buffer, sizeof still);
      OnStillFrameLocked(still.length);
    }
      break;
    case DVDNAV_WAIT:
      m_nav->WaitSkip();
      break;
    case DVDNAV_SPU_CLUT_CHANGE:
      std::memcpy(m_palette.data(), buffer, sizeof(std::uint32_t) * 16);
      break;
    case DVDNAV_SPU_STREAM_CHANGE:
      m_spu.reset();
      break;
    case DVDNAV_VTS_CHANGE:
      // Another title set: its streams are its own, the user's choice goes.
      m_audioOverride = -1;
      m_spuOverride = m_spuOverride == -1 ? -1 : -2;
      break;
    case DVDNAV_AUDIO_STREAM_CHANGE: {
      dvdnav_audio_stream_change_event_t change{};
      std::memcpy(&change, buffer, sizeof change);
      OnAudioStreamChangeLocked(change.physical, change.logical);
      break;
    }
    case DVDNAV_HIGHLIGHT:
      UpdateHighlightLocked();
      break;
    case DVDNAV_CELL_CHANGE: {
      dvdnav_cell_change_event_t cell{};
      std::memcpy(&cell, buffer, sizeof cell);
      m_total = static_cast<int>(cell.pgc_length / 90000);
      OnCellChangeLocked();
      break;
    }
    case DVDNAV_NAV_PACKET:
      OnNavPacketLocked(lock);
      break;
    case DVDNAV_STOP:
      EndSourceLocked();
      break;
    default:
      break;
  }
  return true;
}

void CDvdPlayer::OnReaderFailedLocked() {
  // The reader process ended on the disc (it crashed, hung or broke the
  // exchange): the disc is closed, and the container is told by the play
  // state "no source"; FailureText says why.
  m_readFailure = m_nav->FailureText();
  m_nav.reset();
  ResetStreamsLocked();
  if (m_sound && m_sound->IsOpen()) m_sound->Close();
  m_state = kDxNoSource;
  Fire(kDxEventPlayState, {CComVariant(kDxNoSource)});
  m_wake.notify_all();
}

std::string CDvdPlayer::FailureText() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_readFailure;
}

void CDvdPlayer::OnStillFrameLocked(int seconds) {
  // Before a still the decoder gives out the picture it holds.
  m_feed.End();
  m_inStill = true;
  m_stillUntilMs = seconds == 0xFF ? -1 : DvdNowMs() + 1000LL * seconds;
  if (seconds == 0) {
    m_nav->StillSkip();
    m_inStill = false;
  }
}

void CDvdPlayer::OnAudioStreamChangeLocked(int physical, int logical) {
  // A stream the user chose stays, apart from in the menus.
  if (m_audioOverride >= 0 && !InMenuLocked()) return;
  if (physical != m_chosenAudio && logical >= 0 && m_nav->IsDomainVts()) {
    const std::uint16_t lang = m_nav->AudioLanguage(logical);
    Fire(kDxEventAudioStream, {CComVariant(logical), CComVariant(DvdLanguageName(lang))});
  }
  m_chosenAudio = physical;
}

void CDvdPlayer::OnNavPacketLocked(std::unique_lock<std::mutex>& lock) {
  // A menu's buttons: the highlight follows each VOBU's control data.
  if (InMenuLocked()) UpdateHighlightLocked();
  ReportElapsedLocked();
  if (m_speed < 0) {
    StepBackLocked(lock);
  } else if (m_speed > 2000) {
    // Fast forward beyond double speed: I pictures only, one per VOBU.
    const int waitMs = std::max(10, static_cast<int>(500000 / m_speed));
    m_wake.wait_for(lock, std::chrono::milliseconds(waitMs));
  }
}

void CDvdPlayer::ReportElapsedLocked() {
  // Time: the title's elapsed seconds, told once a second.
  if (!m_nav->IsDomainVts()) return;
  const int elapsed = static_cast<int>(m_nav->CurrentTime() / 90000);
  if (elapsed == m_lastElapsed) return;
  m_lastElapsed = elapsed;
  Fire(kDxEventTime, {CComVariant(elapsed), CComVariant(m_total)});
}

void CDvdPlayer::StepBackLocked(std::unique_lock<std::mutex>& lock) {
  // Backwards: each VOBU read sends the navigation one step back.
  std::uint32_t previous = 0;
  if (!m_nav->PreviousVobu(&previous)) return;
  // Standing on this VOBU's navigation pack, the one before the previous
  // lies about twice the distance to the previous back.
  std::uint32_t pos = 0, len = 0;
  m_nav->Position(&pos, &len);
  std::uint32_t step = (previous != 0x3FFFFFFFu && previous != 0xFFFFFFFFu) ? (previous & 0x3FFFFFFFu) : 0;
  if (step == 0) step = std::min<std::uint32_t>(pos, 64);
  if (step > 0 && pos > step * 2) {
    m_nav->SectorSearch(static_cast<std::int64_t>(pos - step * 2));
  } else {
    // The start of the title: on at normal speed.
    m_speed = 1000;
    SetStateLocked(kDxPlaying);
  }
  // Pace the steps: one VOBU each 100 ms scaled by the speed.
  const int waitMs = std::max(10, static_cast<int>(500000 / std::max(1000, -m_speed)));
  m_wake.wait_for(lock, std::chrono::milliseconds(waitMs));
}

void CDvdPlayer::OnCellChangeLocked() {
  const int title = CurrentTitleLocked();
  const int chapter = CurrentChapterLocked();
  const bool vts = m_nav->IsDomainVts();
  // Repeat: a new chapter (or leaving the title) by playing on goes back
  // to the start of the one that ended; jumps the user asked for moved the
  // place repeat returns to already.
  if (m_repeat == 1 && vts && m_repeatTitle == title && m_repeatChapter > 0 && chapter != m_repeatChapter) {
    m_nav->PartPlay(m_repeatTitle, m_repeatChapter);
    return;
  }
  if (m_repeat == 2 && m_repeatTitle > 0 && (!vts || title != m_repeatTitle)) {
    m_nav->TitlePlay(m_repeatTitle);
    return;
  }
  m_repeatTitle = vts ? title : 0;
  m_repeatChapter = vts ? chapter : 0;
  if (vts && (chapter != m_lastChapter || title != m_lastTitle)) {
    m_lastChapter = chapter;
    m_lastTitle = title;
    Fire(kDxEventChapter, {CComVariant(chapter)});
  }
  if (!vts) m_lastChapter = 0;
}

void CDvdPlayer::UpdateHighlightLocked() {
  m_haveHighlight = false;
  int button = 0;
  int buttons = 0;
  if (m_nav == nullptr || !m_nav->ButtonCount(&buttons) || !m_nav->CurrentHighlight(&button) || button <= 0) return;
  CDvdNavigation::HighlightArea area;
  if (!m_nav->GetHighlightArea(button, &area)) return;
  m_highlight.sx = static_cast<int>(area.sx);
  m_highlight.sy = static_cast<int>(area.sy);
  m_highlight.ex = static_cast<int>(area.ex);
  m_highlight.ey = static_cast<int>(area.ey);
  m_highlight.palette = area.palette;
  m_haveHighlight = true;
  // Recompose the picture on show with the new highlight.
  if (!m_frame.empty()) {
    ComposeShownLocked();
    PictureChangedLocked();
  }
}

void CDvdPlayer::PaceLocked(std::int64_t scr, std::unique_lock<std::mutex>& lock) {
  if (m_speed != 1000) return;
  const std::int64_t now = DvdNowMs();
  if (!m_clockSet) {
    m_clockSet = true;
    m_clockBaseScr = static_cast<std::uint64_t>(scr);
    m_clockBaseMs = now;
    return;
  }
  const std::int64_t due = m_clockBaseMs + (scr - static_cast<std::int64_t>(m_clockBaseScr)) / 90;
  if (due < now - 500 || due > now + 2000) {
    // A jump of the pack clock (a new cell or a seek): start again from here.
    m_clockBaseScr = static_cast<std::uint64_t>(scr);
    m_clockBaseMs = now;
    return;
  }
  // Until the first picture after a jump is on show, up to a second of
  // packs is read at once: that picture needs the packs of two pictures.
  if (!m_shownSinceFlush && due - m_clockBaseMs < kDvdFirstPictureReadAheadMs) return;
  // Packs a little ahead of the clock are read at once, so that the
  // reading wakes about every kDvdPaceSlackMs rather than for each pack.
  if (due > now + kDvdPaceSlackMs) {
    const std::uint64_t generation = m_flushGeneration;
    m_wake.wait_for(lock, std::chrono::milliseconds(due - now),
                    [&] { return m_stop || generation != m_flushGeneration || m_state != kDxPlaying; });
  }
}

void CDvdPlayer::HandlePack(const std::uint8_t* block, int length, std::unique_lock<std::mutex>& lock) {
  if (length < 14 || block[0] != 0 || block[1] != 0 || block[2] != 1 || block[3] != 0xBA) return;
  if ((block[4] & 0xC0) != 0x40) return;  // DVD packs are MPEG-2
  const std::int64_t scr = (static_cast<std::int64_t>(block[4] & 0x38) << 27) |
                           (static_cast<std::int64_t>(block[4] & 0x03) << 28) |
                           (static_cast<std::int64_t>(block[5]) << 20) |
                           (static_cast<std::int64_t>(block[6] & 0xF8) << 12) |
                           (static_cast<std::int64_t>(block[6] & 0x03) << 13) |
                           (static_cast<std::int64_t>(block[7]) << 5) | (block[8] >> 3);
  int at = 14 + (block[13] & 0x07);
  PaceLocked(scr, lock);
  while (at + 6 <= length) {
    if (block[at] != 0 || block[at + 1] != 0 || block[at + 2] != 1) return;
    const int id = block[at + 3];
    const int packetLength = (block[at + 4] << 8) | block[at + 5];
    const int end = at + 6 + packetLength;
    if (end > length) return;  // a packet may not leave its pack
    if (id == 0xBB || id == 0xBE || id == 0xBF) {
      at = end;
      continue;
    }
    // The PES header of MPEG-2: flags, its length, the fields.
    if (at + 9 > end) return;
    const int headerLength = block[at + 8];
    const int payload = at + 9 + headerLength;
    if (payload > end) return;
    const std::uint8_t* data = block + payload;
    const int size = end - payload;
    std::int64_t pts = -1;
    if ((block[at + 7] & 0x80) != 0 && headerLength >= 5) {
      const std::uint8_t* p = block + at + 9;
      pts = (static_cast<std::int64_t>((p[0] >> 1) & 7) << 30) | (static_cast<std::int64_t>(p[1]) << 22) |
            (static_cast<std::int64_t>(p[2] >> 1) << 15) | (static_cast<std::int64_t>(p[3]) << 7) | (p[4] >> 1);
    }
    if (id == 0xE0) {
      // The video goes to the decoder as it is read, each packet with its
      // time stamp (the time of the picture that starts in it).
      m_feed.Append(data, static_cast<std::size_t>(size), pts);
    } else if (id >= 0xC0 && id <= 0xC7) {
      HandleAudio(0xC0 + (id - 0xC0), data, size, false, pts, lock);
    } else if (id == 0xBD && size > 0) {
      const int sub = data[0];
      if (sub >= 0x20 && sub <= 0x3F) {
        // Subpicture: the unit's first packet gives its size.
        const int stream = sub - 0x20;
        const int wanted = m_spuOverride >= 0 ? m_spuOverride : 0;
        const bool menu = InMenuLocked();
        if (stream == wanted || (menu && stream == 0)) {
          if (m_spuExpected == 0 && size >= 3) {
            m_spuBuffer.clear();
            m_spuExpected = (static_cast<std::size_t>(data[1]) << 8) | data[2];
          }
          if (m_spuExpected > 0) {
            m_spuBuffer.insert(m_spuBuffer.end(), data + 1, data + size);
            if (m_spuBuffer.size() >= m_spuExpected) {
              auto sp = std::make_shared<DvdSubpicture>();
              const bool ok = DecodeDvdSubpicture(m_spuBuffer, sp.get());
              if (ok && sp->shown) {
                // Subtitles switched off still show the disc's forced ones.
                if (m_spuOverride >= 0 || sp->forced || menu) m_spu = sp;
              }
              m_spuBuffer.clear();
              m_spuExpected = 0;
            }
          }
        }
      } else if (sub >= 0x80 && sub <= 0x87 && size > 4) {
        HandleAudio(sub, data + 4, size - 4, false, pts, lock);
      } else if (sub >= 0xA0 && sub <= 0xA7 && size > 7) {
        HandleAudio(sub, data + 1, size - 1, true, pts, lock);
      }
      // DTS (0x88-0x8F) and SDDS stay silent.
    }
    at = end;
  }
}

std::int64_t CDvdPlayer::AudioClockLocked() {
  if (m_audioRefPts < 0 || !m_sound || !m_sound->IsOpen()) return -1;
  // Asking the server is a round trip: between two questions the played
  // position runs on at the sample rate from the last answer, never past
  // what was written.
  const std::int64_t now = DvdNowMs();
  std::int64_t played = -1;
  if (m_soundClockAtMs >= 0 && now >= m_soundClockAtMs && now - m_soundClockAtMs < kDvdSoundClockAskMs) {
    const std::int64_t written = m_sound->GetWriteIndex();
    played = m_soundClockRead + (now - m_soundClockAtMs) * 192;
    if (written >= 0) played = std::min(played, written);
  } else {
    played = m_sound->GetReadIndex();
    if (played < 0) return -1;
    m_soundClockRead = played;
    m_soundClockAtMs = now;
  }
  // 192 bytes of 48 kHz 16-bit stereo a millisecond, 90 ticks a millisecond.
  return m_audioRefPts + (played - m_audioRefWrite) * 90 / 192;
}

void CDvdPlayer::HandleAudio(int substream, const std::uint8_t* payload, int size, bool lpcmHeader, std::int64_t pts,
                             std::unique_lock<std::mutex>& lock) {
  if (m_speed != 1000 || m_chosenAudio < 0) return;
  int physical = -1;
  int format = -1;
  if (substream >= 0x80 && substream <= 0x87) {
    physical = substream - 0x80;
    format = CAudioDecoder::kAc3;
  } else if (substream >= 0xC0 && substream <= 0xC7) {
    physical = substream - 0xC0;
    format = CAudioDecoder::kMpegAudio;
  } else if (substream >= 0xA0 && substream <= 0xA7) {
    physical = substream - 0xA0;
    format = 2;
  }
  if (physical != m_chosenAudio) return;
  if (!OpenSoundLocked()) return;
  m_pcm.resize(65536);
  int bytes = 0;
  if (format == 2) {
    // LPCM: 16-bit big-endian samples at 48 kHz, mono or stereo; other forms stay silent.
    if (!lpcmHeader || size < 6) return;
    const int info = payload[4];
    const int quantisation = (info >> 6) & 3;
    const int rate = (info >> 4) & 3;
    const int channels = (info & 7) + 1;
    if (quantisation != 0 || rate != 0 || channels > 2) return;
    const std::uint8_t* samples = payload + 6;
    const int count = (size - 6) / 2;
    for (int i = 0; i < count && bytes + 4 <= static_cast<int>(m_pcm.size()); i += channels) {
      for (int c = 0; c < 2; ++c) {
        const int s = std::min(i + (channels == 2 ? c : 0), count - 1) * 2;
        m_pcm[bytes++] = samples[s + 1];
        m_pcm[bytes++] = samples[s];
      }
    }
  } else {
    if (!m_audioDecoder || m_audioDecoderFormat != format) {
      m_audioDecoder = std::make_unique<CAudioDecoder>(format);
      m_audioDecoderFormat = format;
      m_audioDecoder->SetDynamicRangeScale(m_dynamicRange);
    }
    bytes = m_audioDecoder->Decode(payload, size, m_pcm.data(), static_cast<int>(m_pcm.size()));
  }
  if (bytes <= 0) return;
  if (pts >= 0) {
    m_audioRefPts = pts;
    m_audioRefWrite = m_sound->GetWriteIndex();
  }
  // Wait for room at the server without holding up the callers.
  std::size_t done = 0;
  const std::uint64_t generation = m_flushGeneration;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (done < static_cast<std::size_t>(bytes) && !m_stop && generation == m_flushGeneration &&
         m_state == kDxPlaying && m_sound && m_sound->IsOpen()) {
    const std::size_t room = m_sound->WritableSize();
    if (room == 0) {
      if (std::chrono::steady_clock::now() > giveUp) break;
      m_wake.wait_for(lock, std::chrono::milliseconds(5));
      continue;
    }
    const std::size_t n = std::min(room, static_cast<std::size_t>(bytes) - done);
    if (!m_sound->Write(m_pcm.data() + done, n)) break;
    done += n;
  }
}

// ---- pictures -------------------------------------------------------------------------------

void CDvdPlayer::PictureLoop() {
  std::vector<std::uint8_t> image;
  while (!m_stop) {
    if (!m_feed.WaitForData(50)) continue;
    m_feed.BeginReading();
    std::uint64_t generation = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      generation = m_flushGeneration;
    }
    try {
      DecodeSequence(generation, image);
    } catch (const EMyFileEnd&) {
      // A jump emptied the feed, or the player ends.
    } catch (const EMyError&) {
      // Damaged video: the next sequence header starts afresh.
    } catch (const std::bad_alloc&) {
    }
  }
}

void CDvdPlayer::DecodeSequence(std::uint64_t generation, std::vector<std::uint8_t>& image) {
  // Where the decoder starts to look: the sequence's first picture takes
  // the time stamp of a packet from here on.
  std::int64_t lastHeader = m_feed.Consumed();
  CMpegVideoDecoder decoder(m_feed);
  decoder.SetOutputScale(0, kOutputRgb32, 0);
  PictureStream stream;
  stream.generation = generation;
  stream.width = decoder.outputWidth;
  stream.height = decoder.outputHeight;
  stream.frameMs = decoder.frameRate1024 > 0 ? std::clamp(1024000 / decoder.frameRate1024, 15, 100) : 40;
  const std::size_t imageBytes = static_cast<std::size_t>(stream.width) * stream.height * 4;
  const std::int64_t frameTicks = decoder.frameRate1024 > 0 ? 90000LL * 1024 / decoder.frameRate1024 : 3600;
  // The decoder writes each picture whole into `image`; showing it swaps
  // it with the frame on show, whose buffer the next picture takes.
  const auto target = [&] {
    image.resize(imageBytes);
    return SOutputTarget{image.data(), static_cast<std::int64_t>(stream.width) * 4};
  };
  // Each decode gives the picture due for display: a B picture itself,
  // else the reference picture decoded before. A picture takes the time
  // stamp of the packet it starts in; a picture without one (a packet
  // without a stamp, as some multiplexers write at a title's start) is due
  // a frame after the picture shown before it, or at once when that one
  // had no time either.
  std::int64_t nextDue = -1;
  std::int64_t heldTime = -1;
  int decoded = 0;
  bool going = true;
  while (going) {
    int speed = 1000;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      speed = m_speed;
    }
    const int filter = (speed > 2000 || speed < 0) ? 1 : (speed == 2000 ? 5 : 0);
    if (decoder.NextPicture(filter, false) != 1) {
      // The end of a sequence: the held picture is the last.
      if (decoded > 0) {
        decoder.DecodeForDisplay(target(), false);
        ShowPicture(stream, image, heldTime >= 0 ? heldTime : nextDue);
      }
      return;
    }
    const std::int64_t header = m_feed.Consumed();
    const std::int64_t pictureTime = m_feed.PacketTimeBetween(lastHeader, header);
    lastHeader = header;
    const int type = decoder.picture_coding_type;
    decoder.DecodeForDisplay(target(), true);
    if (decoded++ == 0 && filter != 1) {
      heldTime = pictureTime;
      continue;
    }
    std::int64_t due = nextDue;
    if (type == 3) {
      if (pictureTime >= 0) due = pictureTime;
    } else {
      if (heldTime >= 0) due = heldTime;
      heldTime = pictureTime;
    }
    going = ShowPicture(stream, image, due);
    nextDue = due >= 0 ? due + frameTicks : -1;
  }
}

bool CDvdPlayer::ShowPicture(const PictureStream& stream, std::vector<std::uint8_t>& image, std::int64_t due) {
  // The decoder's pixels carry alpha 0; the picture is opaque.
  SetOpaque(image.data(), image.size() / 4);
  std::unique_lock<std::mutex> lock(m_mutex);
  bool timed = false;
  if (!WaitForPictureTimeLocked(lock, stream.generation, due, &timed)) return false;
  if (stream.generation != m_flushGeneration) return false;
  PublishPictureLocked(stream, image);
  if (!timed && m_speed == 1000) {
    m_wake.wait_for(lock, std::chrono::milliseconds(stream.frameMs),
                    [&] { return m_stop || stream.generation != m_flushGeneration; });
  }
  while (m_state == kDxPaused && !m_stop && stream.generation == m_flushGeneration)
    m_wake.wait_for(lock, std::chrono::milliseconds(50));
  return stream.generation == m_flushGeneration && !m_stop;
}

bool CDvdPlayer::WaitForPictureTimeLocked(std::unique_lock<std::mutex>& lock, std::uint64_t generation,
                                          std::int64_t due, bool* timed) {
  // At normal speed a picture waits for the sound server to play its
  // time, and one that is late is shown at once, so that pictures that
  // fell behind the sound catch up; without sound (or across a change of
  // time base: a picture more than a second early or ten seconds late)
  // pictures follow each other at the frame rate. The first picture after
  // a jump is shown as soon as it is decoded: the sound read with it starts
  // up to a second earlier (a multiplex puts sound ahead of its pictures),
  // and the jump should show at once; the pictures after it wait for the
  // sound to reach them.
  if (m_speed != 1000 || due < 0) return true;
  for (;;) {
    if (m_stop || generation != m_flushGeneration) return false;
    if (m_state == kDxPaused) {
      m_wake.wait_for(lock, std::chrono::milliseconds(50));
      continue;
    }
    if (!m_shownSinceFlush) return true;
    const std::int64_t clock = AudioClockLocked();
    if (clock < 0) return true;
    const std::int64_t ahead = due - clock;
    if (ahead > kDvdEarliestAhead || ahead < kDvdLatestBehind) return true;
    *timed = true;
    if (ahead <= 0) return true;
    m_wake.wait_for(lock, std::chrono::milliseconds(std::min<std::int64_t>(ahead / 90 + 1, 50)));
  }
}

void CDvdPlayer::PublishPictureLocked(const PictureStream& stream, std::vector<std::uint8_t>& image) {
  m_frameWidth = stream.width;
  m_frameHeight = stream.height;
  m_shown.width = stream.width;
  m_shown.height = stream.height;
  m_frame.swap(image);
  m_shownSinceFlush = true;
  ComposeShownLocked();
  PictureChangedLocked();
}

void CDvdPlayer::ComposeShownLocked() {
  // Without a subpicture the picture on show is the frame itself.
  m_overlaid = m_spu != nullptr;
  if (!m_overlaid) {
    m_shown.bgra.clear();
    return;
  }
  m_shown.bgra = m_frame;
  BlendDvdSubpicture(*m_spu, m_palette, m_haveHighlight ? &m_highlight : nullptr, m_shown.bgra.data(), m_frameWidth,
                     m_frameHeight, m_frameWidth * 4);
}
