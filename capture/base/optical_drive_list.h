#pragma once
// COpticalDriveList: the drives that hold an audio CD, or a CD of audio
// tracks with one data track first or last, as the burn engine reports
// them; at most 24. CDVDDriveList: the drives that the DVD player control
// reports with a playable disc type; at most 24.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/optical/burn_engine.h"

inline constexpr int kMaxListedDrives = 24;

// Disc kinds of ClassifyDisc.
inline constexpr int kDiscAudio = 4;
inline constexpr int kDiscDataFirst = 5;
inline constexpr int kDiscDataLast = 6;
inline constexpr int kDiscUnlisted = 0xFFFF;

// The volume label of a drive root ("E:\"), "" when it has none.
using VolumeLabelSource = std::function<std::string(const std::string& root)>;

class COpticalDriveList {
 public:
  struct Entry {
    int letter = 0;
    std::string text;  // "E:\" + the volume label
    int tracks = 0;
  };
  using EngineFactory = std::function<std::unique_ptr<IBurnDiscEngine>()>;

  // Makes the engine and runs its Init.
  COpticalDriveList(EngineFactory factory, VolumeLabelSource labels);

  // Rebuilds the list: E_FAIL when the engine reports fewer than 2 recorders
  // (or cannot be made), otherwise the result of the recorder enumeration.
  HRESULT Refresh();
  // 4 all audio, 5 one data track first, 6 one data track last, else 0xFFFF.
  int ClassifyDisc(int letter, int trackCount);

  const std::vector<Entry>& Entries() const { return m_entries; }
  // The optical drives the engine reported at the last refresh, with a
  // disc in them or not.
  int GetDriveCount() const { return m_driveCount; }
  void SetCurrent(int index);
  int GetCurrentUnit() const { return m_current; }
  IBurnDiscEngine* GetEngine() const { return m_engine.get(); }

 private:
  bool AddDrive(int letter);
  void MakeEngine();

  EngineFactory m_factory;
  VolumeLabelSource m_labels;
  std::unique_ptr<IBurnDiscEngine> m_engine;
  std::vector<Entry> m_entries;
  int m_current = 0;
  int m_driveCount = 0;
};

// What the DVD list asks of the DVD player control.
class IDvdDriveSource {
 public:
  virtual ~IDvdDriveSource() = default;
  virtual int GetDriveCount() = 0;                          // dispatch 86
  virtual std::string GetDriveName(int index) = 0;          // dispatch 87
  virtual int GetDiscType(const std::string& driveName) = 0;  // dispatch 112
};

class CDVDDriveList {
 public:
  struct Entry {
    std::string name;  // "E:"
    std::string text;  // "E:\" + the volume label
  };

  explicit CDVDDriveList(VolumeLabelSource labels) : m_labels(std::move(labels)) {}
  void SetPlayer(IDvdDriveSource* player) { m_player = player; }
  void SetCurrentText(const std::string& text) { m_currentText = text; }

  // 0 without a player, else 1 (drives that are not listed are skipped).
  int Refresh();
  // The first entry whose text is the current text; null when none.
  const Entry* FindCurrent() const;
  const std::vector<Entry>& Entries() const { return m_entries; }

 private:
  bool AddDrive(int index);

  VolumeLabelSource m_labels;
  IDvdDriveSource* m_player = nullptr;
  std::string m_currentText;
  std::vector<Entry> m_entries;
};
