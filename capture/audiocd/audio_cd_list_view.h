#pragma once
// CAudioCDListView: the track list of the audio CD window, a report list
// with the columns "Title", "Track", "Artist" and "Duration" and a row for
// each audio track of the disc in the chosen drive. It reads the disc's
// table of contents through the engine it is given (the device centre's
// optical drive list's), names the rows "Track%02d" and, unless the
// settings' ReadFromCDDB is 0, fills titles and artists from the disc's
// CD-Text. It keeps a record per row (title, artist, album) for ripping,
// routes the media keys to its owner and rips tracks (RipTracks).
//
// A track's names reach the row of that track through a map from track
// number to row, so a data track before the audio tracks moves nothing.
//
// UI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/list_ctrl.h"

class CProgressWindow;
class CSkinHeaderCtrl;
class IAudioCdHost;
class IBurnDiscEngine;

// What the list asks of its owner (the audio CD window).
class IAudioCdListOwner {
 public:
  virtual ~IAudioCdListOwner() = default;
  virtual void ToggleMute() = 0;
  virtual void StepVolume(int delta) = 0;
  virtual void NextTrack() = 0;
  virtual void PreviousTrack() = 0;
  virtual void StopTrack() = 0;
  virtual void PlayOrPause() = 0;
  virtual void PlayOnly() = 0;
  virtual void PauseOnly() = 0;
  virtual void PlaySelected() = 0;
  virtual void UpdateTrackTitle() = 0;
};

class CAudioCDListView : public CListCtrl {
 public:
  static constexpr COLORREF kBackColour = 0xF4EFEC;

  struct TrackEntry {
    int number = 0;
    std::int64_t start = 0;
    bool audio = false;
    std::int64_t sectors = 0;
  };
  struct TrackRecord {
    int index = 0;
    std::string title;
    std::string artist;
    std::string album;
  };

  explicit CAudioCDListView(IAudioCdHost& host);
  ~CAudioCDListView() override;

  // The columns and the CD icon; after the window exists.
  void Init();
  void SetOwner(IAudioCdListOwner* owner) { m_owner = owner; }
  void SetEngine(IBurnDiscEngine* engine) { m_engine = engine; }
  IBurnDiscEngine* GetEngine() const { return m_engine; }

  // Reads the drive's disc: 1 when the track list was read, else 0 (no
  // engine, or the disc cannot be opened or read or has no tracks: the
  // message 15420). During a rip (a drive chosen while the rip loop
  // dispatches messages) the rip is stopped instead and the drive's disc is
  // read once the rip has ended: 0.
  int LoadDisc(int drive);
  // No optical drive at all: the list is emptied and says so (string
  // 24492) in its body.
  void ShowNoDrive();
  // What the empty list says in its body: the not-ready text 15420 after a
  // disc that could not be read, 24492 without a drive; empty otherwise.
  const std::string& GetEmptyText() const { return m_emptyText; }
  // Appends the row of table entry `index`; the new row.
  int AddTrack(int index, const std::string& title, const std::string& artist);
  // Names row `row` (nothing for a row past the end); empty values leave
  // what is there.
  void SetTrackText(int row, const std::string& title, const std::string& artist, const std::string& album);

  // The selected row's track number and title (that row becomes the
  // playing row); with no selection row 0 is selected and taken. 0 when
  // the list is empty.
  int GetSelectedTrack(std::string* title);
  void GetTrackTitle(std::string* title, int track) const;
  void SelectAdjacentTrack(bool forward);
  bool HasSelection() const { return GetSelectedCount() > 0; }
  // The media keys (HIWORD(lParam) & 0xFFF): 1 for the keys the list
  // knows (also without an owner), else 0.
  int OnAppCommand(WPARAM wParam, LPARAM lParam);
  void AbortRip();
  bool IsRipping() const { return m_ripping; }
  // Rips the selected tracks in selection order, or track `track` (1 or
  // more) when none is selected, into `folder` as `format`. The number of
  // files added to the library. The rip is bound to the drive, engine and
  // names of the disc it started on: loading another disc meanwhile stops
  // it (the track being ripped is cut, the tracks finished stay).
  int RipTracks(const std::string& folder, int format, int track);
  // How often a rip's status is read (1,000 ms; tests shorten it).
  void SetRipPollMs(int ms) { m_ripPollMs = ms; }

  // The row of a track number; -1 when the list has none.
  int RowOfTrack(int track) const;
  int GetPlayingRow() const { return m_playingRow; }
  int GetDrive() const { return m_drive; }
  const std::vector<TrackEntry>& GetTable() const { return m_table; }
  const TrackRecord* GetRecord(int row) const;
  const std::string& GetDiscTitle() const { return m_discTitle; }
  const std::string& GetDiscArtist() const { return m_discArtist; }
  const std::string& GetDiscComposer() const { return m_discComposer; }
  CSkinHeaderCtrl* GetSkinHeader() const { return m_header.get(); }
  // Paints the rows in view on the list's background colour, black text,
  // the title cell of a selected row on the highlight colour (the window's
  // paint does this).
  void PaintRows(CDC& dc);

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnPaint(CDC& dc) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* old) override;

 private:
  void ReadEngineDiscText(int drive);
  void ReadEngineTrackTexts();
  void TellNotReady();
  // Empties the rows, the table, the records and the disc's names.
  void Clear();
  // The track numbers to rip.
  std::vector<int> TracksToRip(int track) const;
  std::int64_t TrackSeconds(int track) const;

  IAudioCdHost& m_host;
  IAudioCdListOwner* m_owner = nullptr;
  std::unique_ptr<CSkinHeaderCtrl> m_header;
  bool m_headerSubclassed = false;
  int m_playingRow = -1;
  bool m_ripping = false;
  // Set when a disc is loaded during a rip: the rip ends after the track
  // being ripped, and `m_driveAfterRip` is loaded then.
  bool m_stopRip = false;
  int m_driveAfterRip = -1;
  int m_ripPollMs = 1000;
  std::vector<TrackEntry> m_table;
  IBurnDiscEngine* m_engine = nullptr;
  std::vector<TrackRecord> m_records;  // one per row
  std::map<int, int> m_rowOfTrack;
  int m_drive = 0;
  std::string m_emptyText;
  std::string m_discTitle = "Unknown Title";
  std::string m_discArtist = "Unknown Artist";
  std::string m_discComposer = "Unknown Composer";
};
