/*
 * Drives the playback controls that several video windows share: transport buttons, position and
 * volume bars, time code, scene strip and sound line. OpenMedia makes an item and a player for it
 * and lends the player to the display; the player reports back through WM_PLAYER_NOTIFY, from
 * which the bar, the time code and m_playState follow. Buttons, keys and app commands end in the
 * same few methods. CreateControls must have succeeded before a media is opened, because the
 * position bar is then used unchecked. The player reads the item, so it is always released first.
 */
#include "viewers/video/video_controls_wnd.h"

#include <algorithm>
#include <string>

#include "components/audio/audio_mixer.h"
#include "components/media/haldor_video_framework.h"
#include "idl/messages.h"
#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "platform/win/trace_file.h"
#include "library/helpers/media_links.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/media_kind.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/pending_messages.h"
#include "platform/win/message_box.h"
#include "playback/players/haldor_video_player.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"
#include "viewers/video/snapshot_library.h"
#include "viewers/video/snapshot_request.h"
#include "viewers/video/video_hand_over.h"
#include "viewers/video/video_position.h"
#include "viewers/video/video_scene_editor.h"
#include "viewers/viewer_host.h"

namespace {

// The buttons that need a media; "SceneMerge" follows the selection.
const char* const kVideoMediaButtons[] = {"PreviewVideoPlayPause", "Stop", "GoTop", "GoEnd", "Backward", "Forward",
                                          "KeyFrame", "SnapShot", "SceneBreak", "PreviewVideoAudio"};

// The time code is placed 8 pixels right of and 3 above "Rect_Time"'s
// corner in the page (the tool window uses the corner itself).
constexpr int kVideoTimeCodeId = 1190;

}  // namespace

// Only plain members and the strip object are set up here; the child windows need this window's
// handle and wait for CreateControls. The snapshot clock is a member so that it can be replaced.
CVideoControlsWnd::CVideoControlsWnd(const char* section, const GraphControlRow* table, const VideoControlIds& ids,
                                     IViewerHost& host)
    : CGraphWnd(section, table),
      m_host(host),
      m_ids(ids),
      m_snapshotClock(SystemSnapshotClock()),
      m_strip(std::make_unique<CSceneStrip>(this)) {}

CVideoControlsWnd::~CVideoControlsWnd() {
  // The player stops (where it is) before the item it reads goes; the
  // windows deriving from this one have taken it from their display.
  if (m_player) m_player->Stop(FALSE);
  m_player.reset();
  m_item.reset();
  m_mixer.reset();
  m_timeCode.reset();
  m_strip.reset();
}

CGraphButton* CVideoControlsWnd::GetButton(const char* name) const {
  // An unknown name and an element of another kind both give null, so callers can skip buttons
  // that a skin does not have.
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

bool CVideoControlsWnd::IsButtonEnabled(const char* name) const {
  CGraphButton* button = GetButton(name);
  return button != nullptr && button->IsWindowEnabled() != FALSE;
}

void CVideoControlsWnd::EnableButton(const char* name, bool enabled) {
  if (CGraphButton* button = GetButton(name)) button->SetEnabled(enabled ? TRUE : FALSE, TRUE);
}

CMediaLibrary* CVideoControlsWnd::GetStripLibrary() { return m_host.GetMediaLibrary(); }

int CVideoControlsWnd::CreationFails(const char* element) {
  // Logs the missing element and returns -1, so a failing step of CreateControls can report and
  // leave in one statement.
  WriteTrace(0, "The video window cannot be made: the skin has no \"%s\"\n", element);
  return -1;
}

std::int64_t CVideoControlsWnd::Duration() const {
  // The player counts in units of 100 ns, so 40000000 becomes 4000 ms. Without a player the item's
  // duration is used, or its length if the duration is not positive, and with neither the result
  // is 0.
  if (m_player) return m_player->GetLength() / 10000;
  if (m_item) return m_item->m_info.m_duration > 0 ? m_item->m_info.m_duration : m_item->m_info.m_length;
  return 0;
}

// ---- creation ---------------------------------------------------------------------------------------

int CVideoControlsWnd::CreateControls(const char* backgroundGroup) {
  // A missing strip area, background group, position bar, volume bar or time area ends the
  // creation with -1. The strip's scroll bar and the single buttons may be absent, which is why
  // later code tests them for null.
  CGraphLayout& layout = GetLayout();
  RECT thumb{};
  if (!layout.FindRect("Rect_Thumb", &thumb)) return CreationFails("Rect_Thumb");
  CGraphGroup* group = layout.FindGroup(backgroundGroup);
  if (group == nullptr) return CreationFails(backgroundGroup);
  if (CImageBuffer* picture = group->GetPicture()) {
    RECT groupRect{};
    layout.FindRect(backgroundGroup, &groupRect);
    // The strip paints the piece of background that lies behind it. Both rectangles are in window
    // coordinates, so the group's corner is subtracted: a strip at 120 in a group at 100 starts 20
    // pixels into the picture.
    m_strip->SetBackground(CropImage(*picture, thumb.left - groupRect.left, thumb.top - groupRect.top, thumb.Width(),
                                     thumb.Height()));
  }
  if (!m_strip->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, thumb)) return CreationFails("Rect_Thumb");
  m_strip->Fill(m_host.GetCurrentNodeMediaIds(), m_currentId);

  auto bar = [&](UINT id) {
    return dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(id)));
  };
  m_positionBar = bar(m_ids.positionBar);
  m_volumeBar = bar(m_ids.volumeBar);
  m_stripBar = bar(m_ids.stripBar);
  if (m_positionBar == nullptr) return CreationFails("position bar");
  if (m_volumeBar == nullptr) return CreationFails("volume bar");
  // A placeholder range, until OpenMedia knows the duration.
  m_positionBar->SetRange(0, kVideoBarRangeUnopened, FALSE);
  m_positionBar->SetPos(0, TRUE);
  m_volumeBar->SetRange(0, 100, FALSE);
  if (m_stripBar != nullptr) m_stripBar->SetDrawFlags(5);

  m_mixer = std::make_unique<CAudioMixer>();
  // A missing sound line is only logged, since the video can still be played without it.
  if (!m_mixer->Open(GetSafeHwnd(), MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)) {
    WriteTrace(0, "The video window has no sound line to set\n");
  }
  // Has to come after the volume bar is found, because the bar is set from what is read.
  ReadMixer();

  RECT time{};
  if (!layout.FindRect("Rect_Time", &time)) return CreationFails("Rect_Time");
  m_timeCode = std::make_unique<CTimeCodeEdit>();
  LOGFONT font{};
  InitLogFont(&font, -11, 400, 1, 0, 0, 6, 0, "Tahoma");
  m_timeCode->SetBkColor(kVideoTimeBack);
  m_timeCode->SetTextColor(kVideoTimeText);
  m_timeCode->SetFont(font);
  m_timeCode->SetFrameRate(m_msPerStep);
  if (!m_timeCode->Create(this, time, WS_CHILD | WS_VISIBLE, kVideoTimeCodeId, TRUE)) return CreationFails("Rect_Time");
  // A typed time is tested by seeking to it: OnTimeTyped returns 1 if the player took it and 0 if
  // it lies outside the clip.
  m_timeCode->SetValidateCallback([this](CWindow*, int tested, int) { return OnTimeTyped(tested); });

  for (const char* name : {"Backward", "Forward"}) {
    // Holding one of these buttons down keeps stepping.
    if (CGraphButton* button = GetButton(name)) button->SetAutoRepeat(TRUE);
  }
  EnableButton("SceneMerge", false);
  RefreshPlayButton();
  UpdateStripScrollBar();
  return 0;
}

// ---- media -------------------------------------------------------------------------------------------

void CVideoControlsWnd::EnableControls(bool enabled) {
  for (const char* name : kVideoMediaButtons) EnableButton(name, enabled);
  if (m_positionBar != nullptr) m_positionBar->EnableWindow(enabled ? TRUE : FALSE);
  if (m_volumeBar != nullptr) m_volumeBar->EnableWindow(enabled ? TRUE : FALSE);
}

// Returns 1 once the media is ready and 0 otherwise. An id of -1 closes everything and disables
// the controls. A picture or an id without a path only stops the current media, which stays
// loaded; a failure after that point drops both player and item.
int CVideoControlsWnd::OpenMedia(std::int32_t media) {
  CVideoDisplayWnd* display = GetDisplay();
  if (media == -1) {
    StopPlaybackQuiet(true);
    if (display != nullptr) display->SetPlayer(nullptr);
    m_player.reset();
    m_item.reset();
    EnableControls(false);
    EnableButton("SceneMerge", false);
    return 0;
  }
  // Remembered before the stop resets it, so that moving to another clip during play goes on
  // playing.
  const int before = m_playState;
  StopPlaybackQuiet(false);
  bool previous = false;
  bool next = false;
  m_strip->GetNavState(&previous, &next);
  EnableButton("GoTop", previous);
  EnableButton("GoEnd", next);

  CMediaLibrary* library = m_host.GetMediaLibrary();
  const std::string* path = library != nullptr ? library->GetMediaPath(media) : nullptr;
  if (path == nullptr || path->empty() || library->GetMediaKind(media) == kMediaKindPicture) return 0;
  // The display holds a plain pointer to the player, so it lets go first; then the player goes,
  // and last the item it reads.
  const auto clear = [&] {
    if (display != nullptr) display->SetPlayer(nullptr);
    m_player.reset();
    m_item.reset();
    return 0;
  };
  if (CheckMediaLink(*library, media, path->c_str()) != 0) return clear();
  m_currentId = media;
  // The old player must be gone before m_item is replaced, because it still points at the old
  // item.
  if (display != nullptr) display->SetPlayer(nullptr);
  m_player.reset();
  m_item = library->CreateItem(media);
  if (!m_item) return clear();
  RegisterHaldorVideoFrameworkClass();
  // The player borrows the item, draws into the display's window and is given this window's handle
  // too, where its notices are handled.
  m_player = std::make_unique<CHaldorVideoPlayer>(m_item.get(), display != nullptr ? display->GetSafeHwnd() : nullptr,
                                                  GetSafeHwnd());
  if (m_player->SetOutputSize(m_item->m_info.m_width, m_item->m_info.m_height, TRUE) != 1) return clear();
  EnableControls(true);
  // EnableControls has just switched on "GoTop" and "GoEnd" with the rest, so they are set again
  // from the strip's neighbours.
  m_strip->GetNavState(&previous, &next);
  EnableButton("GoTop", previous);
  EnableButton("GoEnd", next);
  EnableButton("SceneMerge", m_strip->CanMerge());
  // With 25 ms a step, a clip of 10000 ms gets the range 0 to 399.
  m_positionBar->SetRange(0, PositionBarMax(Duration(), m_msPerStep), FALSE);
  m_positionBar->SetPos(0, TRUE);
  if (m_timeCode) m_timeCode->SetTimeMs(0, FALSE);
  // At position 0 there is nothing to cut. This comes before the TogglePlay below, which switches
  // the button on again.
  EnableSceneBreak(false);
  if (display != nullptr) display->SetPlayer(m_player.get());
  SetVolume(m_volume);
  // The state is stopped by now, so toggling starts the new clip.
  if (before == kVideoPlaying) TogglePlay();
  RefreshPlayButton();
  return 1;
}

// Stops where the player stands, without rewinding it. With reset the bar and the time code go
// back to 0 as well.
void CVideoControlsWnd::StopPlaybackQuiet(bool reset) {
  if (m_player) m_player->Stop(FALSE);
  m_playState = kVideoStopped;
  // Notices still in the queue belong to the stopped play. Handled later, they would move the bar
  // or even count as the end of the next clip.
  RemovePendingMessages(GetSafeHwnd(), WM_PLAYER_NOTIFY);
  RefreshPlayButton();
  if (reset) {
    if (m_positionBar != nullptr) m_positionBar->SetPos(0, TRUE);
    if (m_timeCode) m_timeCode->SetTimeMs(0, FALSE);
  }
}

void CVideoControlsWnd::RefreshPlayButton() {
  CGraphButton* button = GetButton("PreviewVideoPlayPause");
  if (button == nullptr) return;
  // Without an item or a duration the button keeps the look it has.
  if (!m_item || Duration() == 0) return;
  const bool playing = m_playState == kVideoPlaying;
  button->SetCheck(playing ? TRUE : FALSE);
  button->SetToolTip(playing ? kVideoPauseTip : kVideoPlayTip);
}

void CVideoControlsWnd::TogglePlay() {
  if (!m_player) return;
  if (m_playState == kVideoPlaying) {
    m_player->Pause();
    m_playState = kVideoPaused;
  } else {
    // Once the clip runs, the position leaves 0 and a cut becomes possible.
    EnableSceneBreak(true);
    m_player->Play();
    m_playState = kVideoPlaying;
  }
  RefreshPlayButton();
}

void CVideoControlsWnd::StopWithRewind() {
  // Unlike StopPlaybackQuiet, this asks the player to go back to the start, hence scene break is
  // switched off.
  if (m_player) m_player->Stop(TRUE);
  m_playState = kVideoStopped;
  EnableSceneBreak(false);
  RefreshPlayButton();
}

void CVideoControlsWnd::Rewind() {
  if (!m_player || !m_item) return;
  const int code = m_item->GetTypeCode();
  // Items with these two type codes are opened afresh instead of being sought to 0. OpenMedia
  // takes up playing again only if m_playState still says so.
  if (code == 288 || code == 289) {
    OpenMedia(m_currentId);
  } else {
    m_player->Seek(0, TRUE);
  }
}

void CVideoControlsWnd::OnPlayEnded() {
  if (m_playState == kVideoPlaying) {
    // Set before Rewind: if that reopens the media while the state is still playing, OpenMedia
    // would start the clip again and it would loop.
    m_playState = kVideoStopped;
    RefreshPlayButton();
    EnableSceneBreak(false);
    Rewind();
    return;
  }
  // An end notice that arrives while not playing, as after a seek, just puts the bar on its last
  // step.
  m_positionBar->SetPos(std::max(0, PositionBarMax(Duration(), m_msPerStep)), TRUE);
}

void CVideoControlsWnd::OnPlayerNotify(std::int64_t position, std::int64_t step) {
  // During a drag the bar belongs to the user, so notices must not pull it away.
  if (!m_item || m_dragging) return;
  switch (ClassifyPlayerNotice(position, step, Duration())) {
    case EPlayerNotice::kStopped:
      m_positionBar->SetPos(0, TRUE);
      // The player stopped without a command from here, so the state and the button are brought
      // into line.
      if (m_playState == kVideoPlaying) {
        m_playState = kVideoStopped;
        RefreshPlayButton();
      }
      break;
    case EPlayerNotice::kProgress:
      m_positionBar->SetPos(PositionBarStep(position, m_msPerStep), TRUE);
      break;
    case EPlayerNotice::kEnd:
      OnPlayEnded();
      break;
  }
  // The position has 64 bits and the time code takes an int, so it is held within 0 and the
  // largest int.
  if (m_timeCode) m_timeCode->SetTimeMs(static_cast<int>(std::clamp<std::int64_t>(position, 0, 0x7FFFFFFF)), FALSE);
}

// Handles a move of the position bar. When not playing, each move seeks at once so the picture
// follows. While playing, moves only mark a drag, and the seek waits for the end of the scroll.
void CVideoControlsWnd::OnPositionScroll(int code) {
  if (!m_player || !m_item) return;
  // Bar steps become milliseconds: at 25 ms a step, 160 gives 4000.
  const int x = static_cast<int>(m_positionBar->GetPos() * m_msPerStep);
  const auto seek = [&] {
    // No seek is made if the player already stands one frame interval past the wanted time.
    if (static_cast<std::int64_t>(x) + m_player->GetFrameInterval() != static_cast<std::int64_t>(m_player->GetPosition()))
      m_player->Seek(x, TRUE);
  };
  if (m_playState != kVideoPlaying) {
    seek();
  } else if (code != SB_ENDSCROLL) {
    m_dragging = true;
  } else {
    m_player->Stop(FALSE);
    m_playState = kVideoStopped;
    // Notices of the play before the drag would move the bar back.
    RemovePendingMessages(GetSafeHwnd(), WM_PLAYER_NOTIFY);
    seek();
    m_dragging = false;
    // Marked as paused so that TogglePlay starts the player instead of pausing it.
    m_playState = kVideoPaused;
    TogglePlay();
  }
  // Off the start a cut is possible. At 0 the button goes off, unless the clip is running and
  // about to leave 0.
  if (x != 0) {
    EnableSceneBreak(true);
  } else if (m_playState != kVideoPlaying) {
    EnableSceneBreak(false);
  }
}

int CVideoControlsWnd::OnTimeTyped(int ms) {
  // The duration itself is refused: in a clip of 10000 ms the last accepted time is 9999.
  if (!m_player || !m_item || ms < 0 || ms >= Duration()) return 0;
  const bool playing = m_playState == kVideoPlaying;
  m_player->Seek(ms, TRUE);
  // Only a clip that was running is started again; a paused one just shows the new frame.
  if (playing) m_player->Play();
  return 1;
}

void CVideoControlsWnd::StepPlayer(bool forward) {
  if (!m_player) {
    MessageBeep(0);
    return;
  }
  if (forward) {
    m_player->StepForward();
  } else {
    m_player->StepBackward();
  }
  // Stepping ends normal play, so the next TogglePlay starts the player. The button is not
  // refreshed here; OnCommand does that.
  m_playState = kVideoStopped;
}

void CVideoControlsWnd::ResumeHandOver() {
  // A copy is taken, so changes to the shared record while the media opens do not affect the
  // resume.
  const CVideoHandOver record = VideoHandOver();
  m_strip->Fill(m_host.GetCurrentNodeMediaIds(), record.mediaId);
  CVideoDisplayWnd* display = GetDisplay();
  // The display stays hidden until the clip stands at the handed-over position, so its first frame
  // does not flash up.
  if (display != nullptr) display->ShowWindow(SW_HIDE);
  // Keeps OpenMedia from starting the clip at 0 before the seek below.
  m_playState = kVideoStopped;
  OpenMedia(record.mediaId);
  ReadMixer();
  if (m_player) {
    const int position = static_cast<int>(std::clamp<std::int64_t>(record.position, 0, 0x7FFFFFFF));
    m_player->Seek(position, TRUE);
    if (record.playState == kVideoPlaying) {
      m_player->Play();
      m_playState = kVideoPlaying;
      EnableSceneBreak(true);
    } else if (record.playState == kVideoPaused) {
      // The player is not started; it rests on the frame it was sought to, and only the state is
      // carried over.
      m_playState = kVideoPaused;
      EnableSceneBreak(true);
    } else {
      m_playState = kVideoStopped;
      EnableSceneBreak(false);
    }
    m_positionBar->SetPos(PositionBarStep(position, m_msPerStep), TRUE);
  }
  RefreshPlayButton();
  if (display != nullptr) display->ShowWindow(SW_SHOW);
  m_strip->ScrollToCurrent();
  m_strip->Invalidate(FALSE);
  UpdateStripScrollBar();
  EnableButton("SceneMerge", m_strip->CanMerge());
  SetFocus();
}

// ---- sound -------------------------------------------------------------------------------------------

void CVideoControlsWnd::ReadMixer() {
  if (m_useMaster) {
    int volume = 0;
    int mute = 0;
    // A failed read leaves the last known value in place.
    if (CAudioMixer::GetMasterVolume(&volume) == MMSYSERR_NOERROR) m_volume = volume;
    if (CAudioMixer::GetMasterMute(&mute) == MMSYSERR_NOERROR) m_mute = mute != 0;
  } else if (m_mixer) {
    // Both are filled beforehand, so a call that sets nothing leaves the volume as it was. The
    // right channel stands for both.
    int left = m_volume;
    int right = m_volume;
    m_mixer->GetVolume(&left, &right);
    m_volume = right;
    m_mute = m_mixer->GetMute() != 0;
  }
  if (m_volumeBar != nullptr) m_volumeBar->SetPos(m_volume, TRUE);
  if (CGraphButton* button = GetButton("PreviewVideoAudio")) button->SetCheck(m_mute ? TRUE : FALSE);
}

void CVideoControlsWnd::SetMute(bool mute) {
  m_mute = mute;
  if (m_useMaster) {
    CAudioMixer::SetMasterMute(mute ? 1 : 0);
  } else if (m_mixer) {
    m_mixer->SetMute(mute ? 1 : 0);
  }
  if (CGraphButton* button = GetButton("PreviewVideoAudio")) button->SetCheck(mute ? TRUE : FALSE);
}

void CVideoControlsWnd::SetVolume(int volume) {
  // The clamped value is kept, sent to the mixer and shown on the bar, so the three agree.
  m_volume = std::clamp(volume, 0, 100);
  if (m_useMaster) {
    CAudioMixer::SetMasterVolume(m_volume);
  } else if (m_mixer) {
    m_mixer->SetVolume(m_volume, m_volume);
  }
  if (m_volumeBar != nullptr) m_volumeBar->SetPos(m_volume, TRUE);
}

void CVideoControlsWnd::OnMixerChange(LPARAM control) {
  if (m_useMaster) {
    // The master setting has no control id to compare here, so volume and mute are both read
    // again.
    ReadMixer();
    return;
  }
  if (!m_mixer) return;
  // Changes of other controls on the line are ignored; only the control that changed is read.
  if (control == m_mixer->GetVolumeControlId()) {
    int left = m_volume;
    int right = m_volume;
    m_mixer->GetVolume(&left, &right);
    m_volume = right;
    if (m_volumeBar != nullptr) m_volumeBar->SetPos(m_volume, TRUE);
  } else if (control == m_mixer->GetMuteControlId()) {
    m_mute = m_mixer->GetMute() != 0;
    if (CGraphButton* button = GetButton("PreviewVideoAudio")) button->SetCheck(m_mute ? TRUE : FALSE);
  }
}

// ---- scenes, key frame, snapshot --------------------------------------------------------------------

void CVideoControlsWnd::ShowAfterEdit(std::int32_t media) {
  // An edit changes which ids exist, so the strip is refilled first; OpenMedia then asks it for
  // neighbours and for whether a merge is possible.
  m_strip->Fill(m_host.GetCurrentNodeMediaIds(), media);
  OpenMedia(media);
  m_strip->ScrollToCurrent();
  m_strip->Invalidate(FALSE);
  UpdateStripScrollBar();
  EnableButton("SceneMerge", m_strip->CanMerge());
}

void CVideoControlsWnd::SceneBreak() {
  if ((m_isScanRunning && m_isScanRunning()) || !m_player || !m_item) return;
  // This stop does not rewind, so the position read below is still the place where the user wants
  // the cut.
  StopPlaybackQuiet(false);
  const std::int32_t current = m_strip->GetId(-1);
  if (current == -1) return;
  const std::int64_t t = m_player->GetPosition();
  CVideoSceneEditor editor(m_host, m_isScanRunning);
  const std::int32_t shown = editor.Break(current, t);
  // A refused cut returns -1; the clip then stays open but stopped.
  if (shown != -1) ShowAfterEdit(shown);
}

void CVideoControlsWnd::SceneMerge() {
  if ((m_isScanRunning && m_isScanRunning()) || !m_player || !m_item) return;
  StopPlaybackQuiet(false);
  const std::vector<std::int32_t> selected = m_strip->GetSelectedIds();
  if (selected.empty()) return;
  CVideoSceneEditor editor(m_host, m_isScanRunning);
  const CVideoSceneEditor::CMergeResult result = editor.Merge(selected);
  // The editor answers a refusal with a text or a beep, or with just -1. Only a real merge gets
  // past these three tests.
  if (result.message != 0) {
    MessageBox(GetSafeHwnd(), LoadSkinText(result.message), "", MB_OK);
    return;
  }
  if (result.beep) {
    MessageBeep(0);
    return;
  }
  if (result.showId == -1) return;
  if (m_player) m_player->Seek(0, TRUE);
  ShowAfterEdit(result.showId);
}

void CVideoControlsWnd::KeyFrame() {
  if (!m_player || !m_item) return;
  std::unique_ptr<CImageBuffer> frame = m_player->GetCurrentImage();
  if (!frame) return;
  CVideoSceneEditor editor(m_host, m_isScanRunning);
  // The frame is passed along with its time, so the thumbnail and the stored key frame position
  // belong together.
  editor.SetKeyFrame(m_currentId, *frame, m_player->GetPosition());
  m_strip->Invalidate(FALSE);
}

void CVideoControlsWnd::Snapshot() {
  if (!m_item || !m_player) return;
  CSnapshotRequest request;
  if (!AskForSnapshot(this, &request)) return;
  // Taken after the dialog closes, so the picture is the player's current one at that moment, not
  // the one shown when the button was pressed.
  std::unique_ptr<CImageBuffer> frame = m_player->GetCurrentImage();
  if (!frame) return;
  const CSnapshotOutcome outcome = SaveSnapshotToLibrary(m_host, *frame, request.folder, m_snapshotClock,
                                                         request.keepSize, request.width, request.height);
  if (outcome.message != 0) MessageBox(GetSafeHwnd(), LoadSkinText(outcome.message), "", MB_OK);
}

// ---- the strip -------------------------------------------------------------------------------------------

void CVideoControlsWnd::SetStripScrollPos(int position) {
  if (m_stripBar == nullptr) return;
  m_stripBar->SetPos(position, FALSE);
  m_stripBar->Invalidate(FALSE);
}

void CVideoControlsWnd::UpdateStripScrollBar() {
  if (m_stripBar == nullptr || !m_strip) return;
  FitStripScrollBar(*m_stripBar, *m_strip);
}

void CVideoControlsWnd::SceneSelectionChanged(bool canMerge) { EnableButton("SceneMerge", canMerge); }

bool CVideoControlsWnd::DeleteSceneMedia(const std::vector<std::int32_t>& ids, bool deleteFiles,
                                         std::vector<std::int32_t>* remaining) {
  // If the host deletes nothing, the tree and the caller's list are left alone.
  if (!m_host.DeleteMediaItems(ids, deleteFiles)) return false;
  m_host.RefreshMediaTree(3);
  // Read after the deletion and the tree refresh, so the strip gets the ids that are left.
  if (remaining != nullptr) *remaining = m_host.GetCurrentNodeMediaIds();
  return true;
}

// ---- commands, keys, messages ----------------------------------------------------------------------

BOOL CVideoControlsWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const auto refreshed = [this] { RefreshPlayButton(); };
  // The ids come from m_ids because each window has its own control numbers; they are no
  // constants, so a switch cannot be used.
  if (id == m_ids.back) {
    OnBack();
  } else if (id == m_ids.audio) {
    SetMute(!m_mute);
  } else if (id == m_ids.sceneBreak) {
    SceneBreak();
  } else if (id == m_ids.sceneMerge) {
    SceneMerge();
  } else if (id == m_ids.playPause) {
    TogglePlay();
    refreshed();
  } else if (id == m_ids.stop) {
    StopWithRewind();
  } else if (id == m_ids.goTop) {
    m_strip->Step(true);
    refreshed();
  } else if (id == m_ids.goEnd) {
    m_strip->Step(false);
    refreshed();
  } else if (id == m_ids.backward || id == m_ids.forward) {
    StepPlayer(id == m_ids.forward);
    // StepPlayer changes the state without touching the button, so it is refreshed here.
    refreshed();
  } else if (id == m_ids.keyFrame) {
    KeyFrame();
  } else if (id == m_ids.snapShot) {
    Snapshot();
  } else {
    return CGraphWnd::OnCommand(wParam, lParam);
  }
  return TRUE;
}

LRESULT CVideoControlsWnd::OnAppCommand(WPARAM /*wParam*/, LPARAM lParam) {
  // A handled command returns 1 and any other 0. WindowProc returns that value as it is, without
  // asking the base class.
  switch (GET_APPCOMMAND_LPARAM(lParam)) {
    case 1:
      OnBack();
      return 1;
    case 8:
      SetMute(!m_mute);
      return 1;
    case 9:
    case 10: {
      // The level is read afresh because another program may have changed it. StepVolume then
      // moves it by 10 within 0 and 100, so 95 goes up to 100.
      int volume = m_volume;
      if (m_useMaster) {
        CAudioMixer::GetMasterVolume(&volume);
      } else if (m_mixer) {
        int left = volume;
        m_mixer->GetVolume(&left, &volume);
      }
      SetVolume(StepVolume(volume, GET_APPCOMMAND_LPARAM(lParam) == 9 ? -10 : 10));
      return 1;
    }
    case APPCOMMAND_MEDIA_NEXTTRACK:
      m_strip->Step(false);
      return 1;
    case APPCOMMAND_MEDIA_PREVIOUSTRACK:
      m_strip->Step(true);
      return 1;
    case APPCOMMAND_MEDIA_STOP:
      StopWithRewind();
      SetFocus();
      return 1;
    case APPCOMMAND_MEDIA_PLAY_PAUSE:
      TogglePlay();
      SetFocus();
      return 1;
    case 46:
      // This command only starts and the next one only pauses, so a repeat does not undo the
      // first, unlike play-pause.
      if (m_playState != kVideoPlaying) TogglePlay();
      SetFocus();
      return 1;
    case 47:
      if (m_playState == kVideoPlaying) TogglePlay();
      SetFocus();
      return 1;
    default:
      return 0;
  }
}

bool CVideoControlsWnd::HandleKey(UINT vk) {
  switch (vk) {
    case VK_TAB:
      PassKeyToFocusRing(this, vk);
      return true;
    case VK_RETURN:
      // Return starts a clip but never pauses it; Space does both.
      if (m_playState != kVideoPlaying) TogglePlay();
      return true;
    case VK_SPACE:
      TogglePlay();
      return true;
    case VK_END:
      StopWithRewind();
      return true;
    default:
      if (IsStripKey(vk)) {
        // The focus is on this window, so keys meant for the strip are handed on to it.
        m_strip->SendMessage(WM_KEYDOWN, vk, 0);
        return true;
      }
      return false;
  }
}

void CVideoControlsWnd::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (HandleKey(vk)) return;
  CGraphWnd::OnKeyDown(vk, repeat, flags);
}

void CVideoControlsWnd::OnSetFocus(CWindow* oldFocus) {
  CGraphWnd::OnSetFocus(oldFocus);
  CGraphFocusManager& focus = GetGraphFocusManager();
  // When the window itself takes the focus, no single control keeps it. A ring without an owner is
  // left as it is.
  if (focus.GetOwnerWindow() != nullptr) focus.SetFocusControl(this, nullptr);
}

LRESULT CVideoControlsWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PLAYER_NOTIFY:
      // The player packs its position into wParam and the step into lParam; both are widened to 64
      // bits before they are compared with the duration.
      OnPlayerNotify(static_cast<std::int64_t>(wParam), static_cast<std::int64_t>(lParam));
      return 0;
    case MM_MIXM_CONTROL_CHANGE:
      OnMixerChange(lParam);
      return 0;
    case WM_APPCOMMAND:
      return OnAppCommand(wParam, lParam);
    case WM_HSCROLL: {
      // All bars send the same message, and the sender's handle tells them apart. A bar that was
      // not found is skipped, and a scroll from elsewhere goes to the base class.
      const HWND from = reinterpret_cast<HWND>(lParam);
      if (m_positionBar != nullptr && from == m_positionBar->GetSafeHwnd()) {
        OnPositionScroll(LOWORD(wParam));
        return 0;
      }
      if (m_volumeBar != nullptr && from == m_volumeBar->GetSafeHwnd()) {
        SetVolume(m_volumeBar->GetPos());
        return 0;
      }
      if (m_stripBar != nullptr && from == m_stripBar->GetSafeHwnd()) {
        m_strip->ScrollTo(m_stripBar->GetPos());
        m_strip->Invalidate(FALSE);
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}
