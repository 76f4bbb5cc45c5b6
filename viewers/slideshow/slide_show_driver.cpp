/*
 * Turns a list of library ids into a timeline, plays it through a media player and decorates it on
 * request. BuildShow creates the engine, the two index maps and the player, and the other show
 * methods work on these. Methods that edit the engine first stop the player through HoldPlayer;
 * those that change transitions or effects also render again. Navigation ends in SeekToElement,
 * which seeks and plays. The player reads the engine, so it is always released first. The on/off
 * flags record what the engine carries now, and a setter asked for the present state returns at
 * once.
 */
#include "viewers/slideshow/slide_show_driver.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/items/mpeg_item.h"
#include "platform/win/types.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/timeline_engine.h"
#include "playback/engine/timeline_track.h"
#include "playback/engine/video_clip.h"
#include "playback/player/media_player.h"
#include "playback/titles/clip_title.h"

namespace {

// Types run from 0 to 58. Leaving out 27..36 takes away ten, so a round has 49 types, the size of
// the transition list; changing a bound here means changing that size too.
constexpr int kSlideShowTransitionTypeCount = 59;
constexpr int kSlideShowFirstSkippedTransition = 27;
constexpr int kSlideShowLastSkippedTransition = 36;
// Types 0..26 without the 21 types 2..22 leave 6, the size of the effect list.
constexpr int kSlideShowEffectTypeCount = 27;

// The show's decorations as the engine's descriptor lists: records whose
// fourth word is the type, ending with a null pointer.
template <std::size_t N>
struct SSlideShowDescriptors {
  std::array<std::array<std::int32_t, 4>, N> records{};
  std::array<const std::int32_t*, N + 1> list{};
};

// Starts at type 0 and asks `next` for each following one; the other three words of a record stay
// 0. The list has one slot more than there are records, for the closing null.
template <std::size_t N, class Next>
SSlideShowDescriptors<N> MakeSlideShowDescriptors(Next next) {
  SSlideShowDescriptors<N> descriptors;
  int type = 0;
  for (std::size_t i = 0; i < N; ++i) {
    descriptors.records[i][3] = type;
    descriptors.list[i] = descriptors.records[i].data();
    type = next(type);
  }
  descriptors.list[N] = nullptr;
  return descriptors;
}

// 0..26 and 37..58: one full round of the transition types the show uses.
const SSlideShowDescriptors<49>& SlideShowTransitionList() {
  static const auto descriptors = MakeSlideShowDescriptors<49>(NextSlideShowTransitionType);
  return descriptors;
}

// 0, 1, 23, 24, 25, 26: one round of the show's effects.
const SSlideShowDescriptors<6>& SlideShowEffectList() {
  static const auto descriptors = MakeSlideShowDescriptors<6>(NextSlideShowEffectType);
  return descriptors;
}

}  // namespace

// The skip comes before the wrap: after 26 the sum 27 falls into the gap and becomes 37, and after
// 58 the sum 59 reaches the count and becomes 0.
int NextSlideShowTransitionType(int type) {
  int next = type + 1;
  if (next >= kSlideShowFirstSkippedTransition && next <= kSlideShowLastSkippedTransition)
    next = kSlideShowLastSkippedTransition + 1;
  if (next >= kSlideShowTransitionTypeCount) next = 0;
  return next;
}

int NextSlideShowEffectType(int type) {
  int next = type + 1;
  if (next >= 2 && next <= 22) next = 23;
  if (next >= kSlideShowEffectTypeCount) next = 0;
  return next;
}

// Both separators count, so "a/b\c.jpg" gives "c.jpg". A path ending in a separator gives an empty
// name, for which FillTitles makes no caption.
std::string SlideShowFileName(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string SlideShowPictureTimeTooLongText(int pictureMs, int elements) {
  return "The slide show cannot show each picture for " + std::to_string(pictureMs / 1000) + " seconds: its " +
         std::to_string(elements) + " pictures and videos would then last longer than the timeline can hold.";
}

std::string SlideShowItemsBeyondTimelineText(int shown, int items) {
  return "The slide show shows only the first " + std::to_string(shown) + " of its " + std::to_string(items) +
         " items: all of them would last longer than the timeline can hold.";
}

CSlideShowDriver::CSlideShowDriver(std::string musicListPath, MusicProbe probe,
                                   SlideShowMusicPlayerMaker musicPlayers)
    : m_musicList(std::move(musicListPath), std::move(probe)), m_musicPlayers(std::move(musicPlayers)) {
  // The list reaches its file only when the settings dialog ends with OK.
  m_musicList.SetSaveOnDestroy(false);
}

CSlideShowDriver::~CSlideShowDriver() {
  if (m_player && m_player->GetState() != 2) m_player->Stop(FALSE);
  // The player reads the engine until it is gone.
  m_player.reset();
  m_engine.reset();
  // May wait as long as the stop bound before the destructor goes on.
  StopMusic();
  JoinEndedMusicThreads(true);
  m_playList.clear();
  m_musicList.RemoveAll();
}

// A size with a zero or negative side is ignored whole, and the last good one stays. The new size
// reaches the player at the next RenderSize, so it should be set before BuildShow, which renders
// through SetEffects.
void CSlideShowDriver::SetShowSize(int width, int height) {
  if (width > 0 && height > 0) {
    m_showWidth = width;
    m_showHeight = height;
  }
}

bool CSlideShowDriver::BuildShow(CMediaLibrary* library, const std::vector<std::int32_t>& ids,
                                 const PlayerMaker& makePlayer) {
  if (ids.empty() || library == nullptr) return false;
  // The new engine starts undecorated. With m_effectsOn left true from an earlier show, the
  // SetEffects(true) at the end would return without doing anything.
  m_transitionsOn = false;
  m_effectsOn = false;
  m_textOn = false;
  m_player.reset();
  m_engine = std::make_unique<CTimelineEngine>(CTimelineEngine::kTrackCount);
  m_elementOfItem.assign(ids.size(), -1);
  m_itemOfElement.clear();
  m_itemsBeyondTimeline = 0;
  // The elements end to end, in 64 bits: the timeline counts int
  // milliseconds.
  std::int64_t length = 0;
  for (std::size_t item = 0; item < ids.size(); ++item) {
    const std::int32_t id = ids[item];
    const std::string* path = library->GetMediaPath(id);
    if (path == nullptr || path->empty()) continue;
    const std::int32_t kind = library->GetMediaKind(id);
    std::unique_ptr<CTimelineElement> element;
    if (kind == kMediaKindPicture) {
      auto picture = std::make_unique<CPictureClip>(*path);
      picture->m_mediaId = id;
      library->GetItemThumbnail(*picture, 1);
      picture->kind = kKindMediaClip;
      picture->start = 0;
      picture->duration = m_pictureDuration;
      element = std::move(picture);
    } else if (kind == kMediaKindVideo) {
      auto video = std::make_unique<CVideoClip>(*path, 0, 0);
      CMpegItem* item = video->GetVideoItem();
      if (item == nullptr) continue;
      item->m_mediaId = id;
      // The length of this one video; inside this block it hides the running total of the same
      // name. The library's record is tried first, then the item's own info after a thumbnail
      // request, then its duration. A video with no positive length from any of them is passed
      // over.
      int length = 0;
      if (const CMediaFileInfo* info = library->GetFileInfo(id)) length = info->m_length;
      if (length <= 0) {
        library->GetItemThumbnail(*item, 1);
        length = item->m_info.m_length;
      }
      if (length <= 0) length = item->GetDuration();
      if (length <= 0) continue;
      video->duration = length;
      video->kind = kKindVideoClip;
      video->start = 0;
      element = std::move(video);
    } else {
      continue;
    }
    // Checked before the insertion, and the loop ends here, so no shorter item further on is
    // slipped in. If item 7 of 10 (counted from 0) does not fit, items 7, 8 and 9 count as left
    // out, whatever their kind.
    if (length + element->duration > CTimelineEngine::kMaxTimelineMs) {
      m_itemsBeyondTimeline = static_cast<int>(ids.size() - item);
      break;
    }
    // Elements are numbered without gaps: a media passed over above keeps
    // the later ones playing (an insertion past the engine's count would
    // be refused).
    const int at = m_engine->GetTrack(CTimelineEngine::kMainTrack)->GetCount();
    if (m_engine->InsertClip(std::move(element), at) < 0) continue;
    if (m_engine->GetTrack(CTimelineEngine::kMainTrack)->GetCount() != at + 1) continue;
    // Both maps are written only once the track has grown by one. A picture, an item passed over
    // and a video give {0, -1, 1} for the items and {0, 2} for the elements.
    m_elementOfItem[item] = at;
    m_itemOfElement.push_back(static_cast<int>(item));
    // Read back from the track, because `element` was moved into the engine.
    length += m_engine->GetTrack(CTimelineEngine::kMainTrack)->GetAt(at)->duration;
  }
  if (m_itemOfElement.empty()) {
    m_engine.reset();
    return false;
  }
  m_player = makePlayer ? makePlayer(m_engine.get()) : nullptr;
  if (!m_player) {
    m_engine.reset();
    return false;
  }
  // Needs the player made above: it also sets the output size and opens the player again.
  SetEffects(true);
  return true;
}

void CSlideShowDriver::HoldPlayer() {
  if (m_player && m_player->GetState() != 2) m_player->Stop(FALSE);
}

void CSlideShowDriver::RenderSize() {
  if (!m_player) return;
  // The show is drawn at the size it is shown at, transitions and effects
  // included: a smaller frame scaled up to the window looks soft.
  m_player->SetOutputSize(m_showWidth, m_showHeight, FALSE);
  m_player->Reopen();
}

void CSlideShowDriver::SetTransitions(bool on) {
  if (on == m_transitionsOn || !m_engine) return;
  HoldPlayer();
  const CTimelineTrack* main = m_engine->GetTrack(CTimelineEngine::kMainTrack);
  const int k = m_engine->GetCurrentMainIndex();
  const int t = m_engine->GetCurrentTime();
  // The element and its old start are taken before the edit, since adding or removing transitions
  // can shift it; its start is read again afterwards for the seek.
  CTimelineElement* current = main->GetAt(k);
  const int s = current != nullptr ? current->start : 0;
  if (on) {
    const auto& types = SlideShowTransitionList();
    m_engine->BuildShow(types.list.data(), kSlideShowTransitionDuration, true, 0);
    // The show ends on its last picture, not on black.
    const CTimelineTrack* transitions = m_engine->GetTrack(CTimelineEngine::kTransitionTrack);
    const int last = transitions->GetCount() - 1;
    CTransitionElement* trailing = m_engine->GetTransition(last);
    // A transition with a clip before it and none after it is the fade at the end of the show.
    if (trailing != nullptr && trailing->nextClip == nullptr && trailing->prevClip != nullptr)
      m_engine->RemoveTransition(last, true);
    m_engine->UpdateLength();
    RenderSize();
    if (current != nullptr && m_player) m_player->Seek(current->start + current->duration / 2, FALSE);
  } else {
    m_engine->RemoveAllTransitions();
    m_engine->UpdateLength();
    RenderSize();
    // Keeps the place within the element: shown at 9500 with a start of 8000, it is 1500 in, and a
    // new start of 10000 gives 11500. No Play follows, so going on is left to the caller.
    if (current != nullptr && m_player) m_player->Seek(current->start + (t - s), FALSE);
  }
  m_transitionsOn = on;
}

void CSlideShowDriver::SetEffects(bool on) {
  if (on == m_effectsOn || !m_engine) return;
  HoldPlayer();
  const int t = m_engine->GetCurrentTime();
  if (on) {
    m_engine->ApplyEffects(SlideShowEffectList().list.data(), 0, true);
    RenderSize();
  } else {
    m_engine->RemoveAllEffects();
    RenderSize();
  }
  // The time is used again unchanged. Before the show has played there is no current element, as
  // when BuildShow calls this, and no seek is made.
  if (m_player && m_engine->GetCurrentMainIndex() >= 0) m_player->Seek(t, FALSE);
  m_effectsOn = on;
}

// Expects an engine; SetText checks for it. Videos get no caption, nor does an element whose path
// is null or yields no name.
void CSlideShowDriver::FillTitles() {
  const CTimelineTrack* main = m_engine->GetTrack(CTimelineEngine::kMainTrack);
  for (int k = 0; k < main->GetCount(); ++k) {
    CTimelineElement* element = main->GetAt(k);
    if (element == nullptr || element->kind == kKindVideoClip) continue;
    const char* path = element->GetFilePath();
    const std::string name = SlideShowFileName(path != nullptr ? path : "");
    if (name.empty()) continue;
    auto title = std::make_unique<CClipTitle>(kSlideShowTitleStyle);
    title->SetTextColor(RGB(249, 173, 129));
    title->SetBackColor(RGB(6, 82, 126));
    title->SetFontSize(20.0f);
    title->SetAlignment(1);
    title->SetTextLine(name.c_str(), 0);
    m_engine->SetClipTitle(k, std::move(title), element);
  }
}

void CSlideShowDriver::SetText(bool on) {
  if (on == m_textOn || !m_engine) return;
  if (on && m_engine->GetTrack(CTimelineEngine::kMainTrack)->IsEmpty()) return;
  HoldPlayer();
  // The old titles go in either case, so switching on never leaves two sets. An empty track
  // returned earlier with m_textOn still false, so a later call can try again.
  m_engine->RemoveAllTitles();
  if (on) FillTitles();
  m_textOn = on;
}

bool CSlideShowDriver::SetPictureDuration(int ms, bool reseek) {
  if (!m_engine) {
    // Without a show the time is only kept, for the pictures of the next BuildShow.
    m_pictureDuration = ms;
    return true;
  }
  HoldPlayer();
  // 0 is the engine's refusal of a show that would outlast the timeline.
  const bool applied = m_engine->SetAllDurations(ms, kSlideShowTransitionDuration, kSlideShowTransitionDuration) != 0;
  if (applied) m_pictureDuration = ms;
  m_engine->UpdateLength();
  // Done after a refusal too, because HoldPlayer has already stopped the player.
  if (reseek) SeekToElement(GetReseekElement());
  return applied;
}

// Adds up the elements as they would be, without changing them, so OnOK can ask before it applies
// anything. Pictures count `ms`, stills 1000 and the rest their own length: 100 pictures at 5000
// and two videos of 60,000 make 620,000. Overlap by transitions is not deducted.
bool CSlideShowDriver::FitsPictureDuration(int ms) const {
  if (!m_engine) return true;
  const CTimelineTrack* main = m_engine->GetTrack(CTimelineEngine::kMainTrack);
  std::int64_t length = 0;
  for (int k = 0; k < main->GetCount(); ++k) {
    const CTimelineElement* element = main->GetAt(k);
    const int duration = element->kind == kKindMediaClip ? ms
                         : element->kind == kKindStill   ? kSlideShowTransitionDuration
                                                         : element->duration;
    length += std::max(duration, 0);
  }
  return length <= CTimelineEngine::kMaxTimelineMs;
}

bool CSlideShowDriver::ApplySettings(bool transitions, bool effects, bool text, int pictureMs) {
  SetTransitions(transitions);
  SetEffects(effects);
  SetText(text);
  const bool timed = SetPictureDuration(pictureMs, false);
  // In this order: the play list is built from the music list, and the music thread runs over the
  // play list. No reseek was asked for, so the player is left for the caller to start.
  LoadMusicList();
  RebuildPlayList();
  StartMusic(true);
  return timed;
}

// Unlike ApplySettings, this leaves the picture time alone and uses the music list in memory
// without reading the file.
void CSlideShowDriver::ApplyFullShow(bool transitions, bool effects, bool text) {
  SetTransitions(transitions);
  SetEffects(effects);
  SetText(text);
  RebuildPlayList();
  StartMusic(true);
  m_musicEnabled = true;
}

void CSlideShowDriver::ApplyPlainShow() {
  if (m_engine) {
    HoldPlayer();
    m_engine->RemoveAllTransitions();
    m_engine->RemoveAllEffects();
    m_engine->RemoveAllTitles();
    m_engine->UpdateLength();
    // One render for all the removals, instead of one for each setter. Captions alone need none.
    // The flags are tested here before they are cleared below.
    if (m_transitionsOn || m_effectsOn) RenderSize();
  }
  m_transitionsOn = false;
  m_effectsOn = false;
  m_textOn = false;
  StopMusic();
  m_musicEnabled = false;
}

// ---- playing ------------------------------------------------------------------------------

int CSlideShowDriver::GetElementCount() const {
  return m_engine ? m_engine->GetTrack(CTimelineEngine::kMainTrack)->GetCount() : 0;
}

int CSlideShowDriver::GetCurrentElement() const { return m_engine ? m_engine->GetCurrentMainIndex() : -1; }

int CSlideShowDriver::GetReseekElement() const {
  if (!m_engine) return -1;
  const int k = m_engine->GetCurrentMainIndex();
  // Role 2 is the transition after the last element, where the index is negative; with 5 elements
  // this gives 4.
  if (k < 0 && m_engine->GetCurrentMainRole() == 2) return GetElementCount() - 1;
  return k;
}

int CSlideShowDriver::ElementOfItem(int item) const {
  if (item < 0 || item >= static_cast<int>(m_elementOfItem.size())) return -1;
  return m_elementOfItem[static_cast<std::size_t>(item)];
}

// The -1 of "no current element" comes back as -1, which GetCurrentIndex relies on.
int CSlideShowDriver::ItemOfElement(int element) const {
  if (element < 0 || element >= static_cast<int>(m_itemOfElement.size())) return -1;
  return m_itemOfElement[static_cast<std::size_t>(element)];
}

int CSlideShowDriver::GetCurrentIndex() const { return ItemOfElement(GetCurrentElement()); }

bool CSlideShowDriver::SeekToElement(int element) {
  if (!m_engine || !m_player || element < 0 || element >= GetElementCount()) return false;
  CTimelineElement* shown = m_engine->GetTrack(CTimelineEngine::kMainTrack)->GetAt(element);
  // A picture is entered at its middle: after any transition into it.
  const int position = shown->kind == kKindVideoClip ? shown->start : shown->start + shown->duration / 2;
  const int result = m_player->Seek(position, TRUE);
  m_player->Play();
  return result != 0;
}

void CSlideShowDriver::Next() {
  if (!m_player) return;
  if (m_player->GetState() == 0) m_player->Stop(FALSE);
  // Before the show has played the current element is -1, so this goes to element 0.
  SeekToElement(GetCurrentElement() + 1);
}

void CSlideShowDriver::Previous() {
  // Tested before the stop, so at the first element a playing show runs on undisturbed.
  if (!m_player || GetCurrentElement() - 1 < 0) return;
  if (m_player->GetState() == 0) m_player->Stop(FALSE);
  SeekToElement(GetCurrentElement() - 1);
}

void CSlideShowDriver::First() {
  if (!m_player) return;
  if (m_player->GetState() == 0) m_player->Stop(FALSE);
  SeekToElement(0);
}

void CSlideShowDriver::Last() {
  if (!m_player) return;
  if (m_player->GetState() == 0) m_player->Stop(FALSE);
  SeekToElement(GetElementCount() - 1);
}

bool CSlideShowDriver::JumpTo(int item) {
  if (item < 0 || item >= static_cast<int>(m_elementOfItem.size())) return false;
  int element = -1;
  // Looks forward for the first item that has an element: with {0, -1, -1, 1}, item 1 leads to
  // element 1. If none follows, as for items beyond the timeline, the last element is taken;
  // without a show that is -1, which SeekToElement refuses.
  for (std::size_t at = static_cast<std::size_t>(item); at < m_elementOfItem.size() && element < 0; ++at)
    element = m_elementOfItem[at];
  if (element < 0) element = GetElementCount() - 1;
  return SeekToElement(element);
}

// Pausing, resuming and stopping here concern the player only; the music has its own calls.
void CSlideShowDriver::PausePlayback() {
  if (m_player) m_player->Pause();
}

void CSlideShowDriver::ResumePlayback() {
  if (m_player) m_player->Play();
}

void CSlideShowDriver::StopPlayback(bool rewind) {
  if (m_player) m_player->Stop(rewind ? TRUE : FALSE);
}

// Does nothing without a player, so the window may call it before a show is built.
void CSlideShowDriver::Paint() {
  if (!m_player) return;
  m_player->InvalidateBorders();
  m_player->Paint(nullptr, TRUE);
}
