/*
 * Lists the audio tracks of a CD and rips them to files. LoadDisc fills m_table with the disc's
 * tracks, AddTrack makes a row for each audio track, and disc and track texts then replace the
 * default names. Rows, m_records and m_rowOfTrack have to stay in step, since playing and ripping
 * find a track through them. RipTracks runs on the UI thread and pumps messages, so other methods
 * can be entered during a rip; m_ripping, m_stopRip and m_driveAfterRip make them wait for its
 * end.
 */
#include "capture/audiocd/audio_cd_list_view.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "capture/audiocd/audio_cd_host.h"
#include "capture/audiocd/audio_cd_names.h"
#include "components/optical/burn_engine.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/skin_header_ctrl.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/progress_window.h"

namespace {

constexpr COLORREF kAudioCdHeaderColour = 0xC0C0C0;

// Reads a little-endian 32-bit value byte by byte, so neither alignment nor the machine's byte
// order matters: 01 02 00 00 gives 513.
std::uint32_t AudioCdTableValue(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Media keys (WM_APPCOMMAND).
constexpr int kCdKeyMute = 8;
constexpr int kCdKeyVolumeDown = 9;
constexpr int kCdKeyVolumeUp = 10;
constexpr int kCdKeyNext = 11;
constexpr int kCdKeyPrevious = 12;
constexpr int kCdKeyStop = 13;
constexpr int kCdKeyPlayPause = 14;
constexpr int kCdKeyPlay = 46;
constexpr int kCdKeyPause = 47;
constexpr int kCdVolumeStep = 10;

}  // namespace

CAudioCDListView::CAudioCDListView(IAudioCdHost& host) : m_host(host) {}

// The window goes first, while the header control and the other members it may still use exist.
CAudioCDListView::~CAudioCDListView() { DestroyWindow(); }

int CAudioCDListView::OnCreate(const CREATESTRUCT& create) {
  if (CListCtrl::OnCreate(create) < 0) return -1;
  // The header is subclassed once; m_header has to live as long as the list uses it.
  if (!m_headerSubclassed) {
    m_header = std::make_unique<CSkinHeaderCtrl>(kAudioCdHeaderColour);
    m_headerSubclassed = SubclassHeader(m_header.get()) != FALSE;
  }
  return 0;
}

// Existing columns are removed first, so a second call does not double them. The order is fixed:
// other methods read the track number from column 1 and the painting right-aligns column 3.
void CAudioCDListView::Init() {
  while (GetColumnCount() > 0) DeleteColumn(0);
  InsertColumn(0, LoadResString(kAudioCdTitleColumnText), LVCFMT_LEFT, 120);
  InsertColumn(1, LoadResString(kAudioCdTrackColumnText), LVCFMT_LEFT, 60);
  InsertColumn(2, LoadResString(kAudioCdArtistColumnText), LVCFMT_LEFT, 100);
  InsertColumn(3, LoadResString(kAudioCdDurationColumnText), LVCFMT_RIGHT, 100);
}

BOOL CAudioCDListView::OnEraseBkgnd(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  dc.FillSolidRect(client, kBackColour);
  return FALSE;
}

void CAudioCDListView::OnPaint(CDC& dc) { PaintRows(dc); }

void CAudioCDListView::PaintRows(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  RECT first{};
  // Filling starts at the first visible row, which leaves the area above it alone; an empty list
  // is filled from 0.
  const int top = GetItemCount() > 0 && GetItemRect(GetTopIndex(), &first) ? first.top : 0;
  dc.FillSolidRect(RECT{0, top, client.right, client.bottom}, kBackColour);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  if (GetItemCount() == 0 && !m_emptyText.empty()) {
    // No disc to list: why, in the middle of the list.
    RECT body = client;
    dc.DrawText(m_emptyText, &body, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    return;
  }
  const int columns = GetColumnCount();
  for (int i = GetTopIndex(); i < GetItemCount(); ++i) {
    RECT row{};
    if (!GetItemRect(i, &row)) break;
    if (row.top >= client.bottom) break;
    const bool selected = (GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    int x = row.left;
    for (int c = 0; c < columns; ++c) {
      const int width = GetColumnWidth(c);
      if (c == 0) {
        // The title cell, filled from its left edge (4 pixels wider than
        // the label), the text one pixel in.
        dc.FillSolidRect(RECT{x, row.top, x + width, row.bottom},
                         selected ? GetSysColor(COLOR_HIGHLIGHT) : kBackColour);
        RECT cell{x + 1, row.top, x + width, row.bottom};
        dc.DrawText(GetItemText(i, 0), &cell, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      } else {
        RECT cell{x + 4, row.top, x + width - 4, row.bottom};
        UINT format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
        if (c == 3) format |= DT_RIGHT;
        dc.DrawText(GetItemText(i, c), &cell, format);
      }
      x += width;
      if (x >= client.right) break;
    }
  }
}

void CAudioCDListView::TellNotReady() {
  // The text is in place before the message box, which blocks until it is answered, so the list
  // behind it already shows the reason.
  m_emptyText = LoadResString(kAudioCdNotReadyText);
  if (GetSafeHwnd() != nullptr) Invalidate();
  MessageBox(m_host.GetMainWindow(), LoadResString(kAudioCdNotReadyText), kAppTitle, MB_OK | MB_ICONSTOP);
}

// Empties rows, records and names but leaves m_drive and m_table to the caller. A playing row of
// -1 means none.
void CAudioCDListView::Clear() {
  DeleteAllItems();
  m_rowOfTrack.clear();
  m_records.clear();
  m_playingRow = -1;
  m_emptyText.clear();
  // Another disc's names do not carry over.
  m_discTitle = "Unknown Title";
  m_discArtist = "Unknown Artist";
  m_discComposer = "Unknown Composer";
  if (GetSafeHwnd() != nullptr) Invalidate();
}

void CAudioCDListView::ShowNoDrive() {
  if (m_ripping) return;  // a rip keeps its disc until it ends
  m_drive = 0;
  Clear();
  m_table.clear();
  // Set after Clear, which empties this text.
  m_emptyText = LoadResString(kAudioCdNoDriveText);
}

// Gives 1 when the tracks were listed, with or without texts, and 0 when nothing was loaded or a
// running rip postponed it.
int CAudioCDListView::LoadDisc(int drive) {
  // The wait cursor over the list while the disc is read.
  struct WaitCursor {
    CAudioCDListView* list;
    explicit WaitCursor(CAudioCDListView* l) : list(l) {
      if (list->GetSafeHwnd() != nullptr) list->SetCursor(IDC_WAIT);
    }
    // Done in a destructor so that each of the early returns below restores the arrow.
    ~WaitCursor() {
      if (list->GetSafeHwnd() != nullptr) list->SetCursor(IDC_ARROW);
    }
  } wait(this);
  if (m_ripping) {
    // The rip keeps the disc it started on; it stops, and this drive's disc
    // is read when it has.
    m_stopRip = true;
    // A further call during the same rip overwrites this, so the drive asked for last is the one
    // read.
    m_driveAfterRip = drive;
    if (m_engine != nullptr) m_engine->AbortRip();
    return 0;
  }
  m_drive = drive;
  Clear();
  if (m_engine == nullptr) return 0;
  std::uint8_t info[kDiscInfoBytes] = {};
  if (FAILED(m_engine->Open(drive)) || FAILED(m_engine->DiscInfo(drive, info))) {
    TellNotReady();
    return 0;
  }
  const int count = static_cast<int>(AudioCdTableValue(info + kDiscInfoTrackCountOffset));
  // A drive without a readable disc (an empty tray, a broken image) has no
  // tracks: it is as not ready as one that does not open.
  if (count <= 0 || count > kMaxDiscTracks) {
    m_table.clear();
    TellNotReady();
    return 0;
  }
  // The count was checked against kMaxDiscTracks above, which bounds this buffer whatever the disc
  // reports.
  std::vector<std::uint8_t> records(static_cast<std::size_t>(count) * kTrackRecordBytes, 0);
  m_table.clear();
  if (FAILED(m_engine->Tracks(drive, count, records.data()))) return 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* r = records.data() + static_cast<std::size_t>(i) * kTrackRecordBytes;
    TrackEntry entry;
    entry.number = static_cast<int>(AudioCdTableValue(r));
    entry.start = AudioCdTableValue(r + 4);
    // Type 0 marks an audio track; any other value is kept in the table but gets no row.
    entry.audio = AudioCdTableValue(r + kTrackRecordTypeOffset) == 0;
    entry.sectors = AudioCdTableValue(r + 12);
    m_table.push_back(entry);
  }
  for (int i = 0; i < count; ++i) {
    // Rows and table positions can differ: when track 1 is data, track 2 is at table index 1 but
    // in row 0. Hence the map from track number to row.
    if (m_table[static_cast<std::size_t>(i)].audio) AddTrack(i, {}, {});
  }
  // The rows exist by now, as SetTrackText needs them; with the setting off they keep their
  // default titles and the load still counts as done.
  if (m_host.ReadSettings().readFromCddb == 0) return 1;
  ReadEngineDiscText(drive);
  ReadEngineTrackTexts();
  return 1;
}

// Takes a position in m_table, not a track number, and returns the new row or -1. An empty title
// becomes the default one for the track's number.
int CAudioCDListView::AddTrack(int index, const std::string& title, const std::string& artist) {
  if (index < 0 || index >= static_cast<int>(m_table.size())) return -1;
  const TrackEntry& entry = m_table[static_cast<std::size_t>(index)];
  TrackRecord record;
  record.index = index;
  record.title = title.empty() ? AudioCdDefaultTitle(entry.number) : title;
  const int row = InsertItem(GetItemCount(), record.title, 0);
  if (row < 0) return -1;
  SetItemData(row, 0);
  SetItemText(row, 1, AudioCdTrackText(entry.number));
  SetItemText(row, 2, artist);
  SetItemText(row, 3, AudioCdDurationText(entry.sectors));
  // The record goes to the same index as its row, which is what GetRecord and SetTrackText rely
  // on.
  if (static_cast<int>(m_records.size()) <= row) m_records.resize(static_cast<std::size_t>(row) + 1);
  m_records[static_cast<std::size_t>(row)] = record;
  m_rowOfTrack[entry.number] = row;
  return row;
}

// An empty title leaves the record untouched, while a non-empty artist still reaches its column. A
// row of -1, as RowOfTrack gives for an unlisted track, is ignored.
void CAudioCDListView::SetTrackText(int row, const std::string& title, const std::string& artist,
                                    const std::string& album) {
  if (row < 0 || row >= GetItemCount()) return;
  TrackRecord& record = m_records[static_cast<std::size_t>(row)];
  if (!title.empty()) {
    SetItemText(row, 0, title);
    record.title = title;
    record.artist = artist;
    record.album = album;
  }
  if (!artist.empty()) SetItemText(row, 2, artist);
  // The owner shows the title of the playing track, so it is told only when that row changes.
  if (row == m_playingRow && m_owner != nullptr) m_owner->UpdateTrackTitle();
}

// Each name is replaced only by a non-empty text; on failure the defaults set by Clear remain.
void CAudioCDListView::ReadEngineDiscText(int drive) {
  if (FAILED(m_engine->OpenDiscText(drive))) return;
  std::string title;
  std::string artist;
  std::string composer;
  if (FAILED(m_engine->DiscText(drive, &title, &artist, &composer))) return;
  if (!title.empty()) m_discTitle = AudioCdDiscTitle(title);
  if (!artist.empty()) m_discArtist = artist;
  if (!composer.empty()) m_discComposer = composer;
}

void CAudioCDListView::ReadEngineTrackTexts() {
  int ready = 0;
  if (FAILED(m_engine->PrepareTrackText(m_drive, &ready))) return;
  for (const TrackEntry& entry : m_table) {
    if (!entry.audio) continue;
    std::string album;
    std::string artist;
    std::string title;
    // A track without readable text is passed over, and the rest still get theirs.
    if (FAILED(m_engine->TrackText(m_drive, entry.number, &album, &artist, &title))) continue;
    SetTrackText(RowOfTrack(entry.number), title, artist, album);
  }
}

int CAudioCDListView::RowOfTrack(int track) const {
  const auto it = m_rowOfTrack.find(track);
  return it == m_rowOfTrack.end() ? -1 : it->second;
}

// The pointer goes into m_records and is valid only until rows are added or cleared.
const CAudioCDListView::TrackRecord* CAudioCDListView::GetRecord(int row) const {
  if (row < 0 || row >= static_cast<int>(m_records.size())) return nullptr;
  return &m_records[static_cast<std::size_t>(row)];
}

// Gives the number of the first selected track and also makes its row the playing one, so this is
// more than a query. With nothing selected it selects row 0; an empty list gives 0.
int CAudioCDListView::GetSelectedTrack(std::string* title) {
  const int selected = GetNextItem(-1, LVNI_SELECTED);
  if (selected >= 0) {
    if (title != nullptr) *title = GetItemText(selected, 0);
    m_playingRow = selected;
    return AudioCdTrackNumber(GetItemText(selected, 1));
  }
  if (GetItemCount() == 0) return 0;
  if (title != nullptr) *title = GetItemText(0, 0);
  SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  m_playingRow = 0;
  return AudioCdTrackNumber(GetItemText(0, 1));
}

void CAudioCDListView::GetTrackTitle(std::string* title, int track) const {
  if (title == nullptr) return;
  const int row = RowOfTrack(track);
  *title = row >= 0 ? GetItemText(row, 0) : std::string();
}

// Steps from the playing row, not from the selection, and wraps at both ends: with 12 rows, 11
// goes forward to 0 and 0 goes back to 11. From -1, forward gives the first row and back the last.
void CAudioCDListView::SelectAdjacentTrack(bool forward) {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) SetItemState(i, 0, LVIS_SELECTED);
  if (count == 0) return;
  if (forward) {
    m_playingRow = m_playingRow + 1 >= count ? 0 : m_playingRow + 1;
  } else {
    m_playingRow = m_playingRow - 1 < 0 ? count - 1 : m_playingRow - 1;
  }
  SetItemState(m_playingRow, LVIS_SELECTED, LVIS_SELECTED);
}

int CAudioCDListView::OnAppCommand(WPARAM, LPARAM lParam) {
  // The high word holds the command with the input device in its top four bits; the mask removes
  // those.
  const int command = HIWORD(static_cast<DWORD>(lParam)) & 0xFFF;
  switch (command) {
    case kCdKeyMute:
    case kCdKeyVolumeDown:
    case kCdKeyVolumeUp:
    case kCdKeyNext:
    case kCdKeyPrevious:
    case kCdKeyStop:
    case kCdKeyPlayPause:
    case kCdKeyPlay:
    case kCdKeyPause:
      break;
    default:
      return 0;
  }
  // A known key counts as handled even without an owner to act on it.
  if (m_owner == nullptr) return 1;
  switch (command) {
    case kCdKeyMute:
      m_owner->ToggleMute();
      break;
    case kCdKeyVolumeDown:
      m_owner->StepVolume(-kCdVolumeStep);
      break;
    case kCdKeyVolumeUp:
      m_owner->StepVolume(kCdVolumeStep);
      break;
    case kCdKeyNext:
      m_owner->NextTrack();
      break;
    case kCdKeyPrevious:
      m_owner->PreviousTrack();
      break;
    case kCdKeyStop:
      m_owner->StopTrack();
      break;
    case kCdKeyPlayPause:
      m_owner->PlayOrPause();
      break;
    case kCdKeyPlay:
      m_owner->PlayOnly();
      break;
    case kCdKeyPause:
      m_owner->PauseOnly();
      break;
    default:
      break;
  }
  return 1;
}

void CAudioCDListView::OnLButtonDblClk(UINT flags, POINT point) {
  CListCtrl::OnLButtonDblClk(flags, point);
  // The base handler may have led to the window's destruction, so the handle is checked before the
  // hit test.
  if (GetSafeHwnd() == nullptr) return;
  if (HitTest(point) >= 0 && m_owner != nullptr) m_owner->PlaySelected();
}

void CAudioCDListView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  // A negative key state means that the key is held down. The key still goes on to the base class
  // after the rows are selected.
  if ((vk == 'A' || vk == 'a') && GetKeyState(VK_CONTROL) < 0) {
    for (int i = 0; i < GetItemCount(); ++i) SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
  } else if (vk == VK_TAB) {
    PassKeyToFocusRing(this, VK_TAB);
  }
  CListCtrl::OnKeyDown(vk, repeat, flags);
}

void CAudioCDListView::OnSetFocus(CWindow* old) {
  CListCtrl::OnSetFocus(old);
  if (GetSafeHwnd() != nullptr) GetGraphFocusManager().SetFocusControl(this, nullptr);
}

// Only asks the engine to stop. The loop in RipTracks notices the new state and cleans up, so the
// rip may still be running when this returns.
void CAudioCDListView::AbortRip() {
  if (m_ripping && m_engine != nullptr) m_engine->AbortRip();
}

// Selected rows win, in list order; the given track is used only when none is selected and it is
// at least 1.
std::vector<int> CAudioCDListView::TracksToRip(int track) const {
  std::vector<int> tracks;
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    tracks.push_back(AudioCdTrackNumber(GetItemText(row, 1)));
  }
  if (tracks.empty() && track >= 1) tracks.push_back(track);
  return tracks;
}

std::int64_t CAudioCDListView::TrackSeconds(int track) const {
  for (const TrackEntry& entry : m_table) {
    // An audio CD plays 75 sectors a second, and the fraction is dropped: 13500 sectors are 180
    // seconds.
    if (entry.number == track) return entry.sectors / 75;
  }
  return 0;
}

// Rips one track after another and returns how many files the media library took. It gives 0 at
// once for an unknown format, without an engine, during another rip, with no tracks, or when space
// is short.
int CAudioCDListView::RipTracks(const std::string& folder, int format, int track) {
  const std::string extension = AudioCdRipExtension(format);
  if (extension.empty() || m_engine == nullptr || m_ripping) return 0;
  const std::vector<int> tracks = TracksToRip(track);
  if (tracks.empty()) return 0;
  std::int64_t need = 0;
  for (const int t : tracks) need += EstimateAudioFileSizeKB(format, TrackSeconds(t));
  const std::int64_t free = m_host.FreeKilobytes(folder);
  // A negative figure means that the free space is unknown, and the rip then goes ahead.
  if (free >= 0 && free < need) {
    MessageBox(m_host.GetMainWindow(), LoadResString(kAudioCdNoSpaceText), kAppTitle, MB_OK);
    return 0;
  }
  // The rip is bound to this disc: its drive, engine and names are taken
  // now, so that a disc loaded while the loop dispatches messages changes
  // nothing of it.
  IBurnDiscEngine* const engine = m_engine;
  const int drive = m_drive;
  struct RipItem {
    int number;
    std::filesystem::path directory;
    std::string name;
  };
  std::vector<RipItem> items;
  for (const int number : tracks) {
    const TrackRecord* record = GetRecord(RowOfTrack(number));
    // The disc's names come first so that its tracks share one folder; a track's own are used only
    // when the disc's are empty. The file ends up as folder/artist/album/title plus extension.
    const std::string artist = m_discArtist.empty() && record != nullptr ? record->artist : m_discArtist;
    const std::string album = m_discTitle.empty() && record != nullptr ? record->album : m_discTitle;
    const std::string title = record != nullptr ? record->title : AudioCdDefaultTitle(number);
    items.push_back({number,
                     std::filesystem::path(folder) / AudioCdPathPart(artist, "Unknown Artist") /
                         AudioCdPathPart(album, "Unknown Title"),
                     AudioCdPathPart(title, "Unknown Title") + extension});
  }
  std::unique_ptr<CProgressWindow> progress = m_host.MakeProgressWindow(m_host.GetMainWindow());
  int added = 0;
  // Set before the first message is dispatched, since LoadDisc and ShowNoDrive check it to leave
  // the disc alone.
  m_ripping = true;
  m_stopRip = false;
  m_driveAfterRip = -1;
  for (std::size_t i = 0; i < items.size() && !m_stopRip; ++i) {
    const RipItem& item = items[i];
    std::error_code error;
    // The error_code form reports a failure without throwing, so the flags and the progress window
    // are still put right at the end.
    std::filesystem::create_directories(item.directory, error);
    const std::string file = (item.directory / item.name).string();
    if (progress) progress->Reset(item.name);
    int state = 0;
    if (SUCCEEDED(engine->RipTrack(drive, item.number, file))) {
      std::int64_t done = 0;
      std::int64_t total = 0;
      for (;;) {
        engine->RipStatus(&state, &done, &total);
        if ((state & kRipBusy) == 0) break;
        // A total of 0 (not known yet) shows 0.
        const DWORD percent = total > 0 ? static_cast<DWORD>(done * 100 / total) : 0;
        // SetPos giving false ends the rip, but the loop keeps polling until the engine is no
        // longer busy.
        if (progress && !progress->SetPos(percent, 100)) engine->AbortRip();
        PumpMessages();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_ripPollMs);
        while (std::chrono::steady_clock::now() < until) {
          // The wait is cut into slices of at most 20 ms with messages dispatched between them, so
          // the window stays responsive even with a long poll interval.
          std::this_thread::sleep_for(std::chrono::milliseconds(std::min(m_ripPollMs, 20)));
          PumpMessages();
        }
      }
    } else {
      state = kRipFailed;
    }
    // A failed or aborted track ends the whole rip; the files added before it stay counted.
    if (state == kRipFailed || state == kRipAborted || state == 0) break;
    if (m_host.AddMedia(file)) ++added;
    // Back to 0 for the next track; after the last one the window closes anyway.
    if (progress && i + 1 < items.size()) progress->SetPos(0, 100);
  }
  progress.reset();
  // Has to be cleared before LoadDisc below, which would otherwise only postpone the disc again.
  m_ripping = false;
  m_stopRip = false;
  // A disc chosen during the rip is read now.
  if (m_driveAfterRip >= 0) {
    // Taken and reset before the call, so the request is served once.
    const int next = m_driveAfterRip;
    m_driveAfterRip = -1;
    LoadDisc(next);
  }
  return added;
}
