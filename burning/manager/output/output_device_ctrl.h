#pragma once
// COutputDeviceCtrl: the recorder and disc type of the next burn, and the
// free space shown under them. It fills the page's recorder combo ("%c: %s
// %s" for each writer with a drive letter, "Image Recorder" for recorder
// 0) and disc type combo (the four CD sizes, "DVD 4.7GB" on a DVD writer
// and "DVD 8.5GB" on a double-layer writer for the kinds that may go on a
// DVD), reads the disc in the recorder to preselect the type, and keeps
// the space bar, the free-space text and the Write button up to date.
// The type chosen is shared by every page and the task panel
// (DiscTypeChoice: LastDiscTypeIndex and DiscTypeCount).
//
// It does not own the controls it is given. UI thread only.

#include <cstdint>
#include <string>

#include "burning/burn_services.h"

class CGraphButton;
class CGraphCombo;
class CSpaceBar;

class COutputDeviceCtrl {
 public:
  // Any control may be null; `burn` must outlive the controller.
  COutputDeviceCtrl(IBurnServices& burn, CGraphCombo* recorders, CGraphCombo* types, CSpaceBar* bar,
                    CGraphButton* write);

  int FillRecorderCombo();
  void FillDiscTypeCombo();
  void DetectDiscType();
  void UpdateCapacity();
  void ApplyRecorder();
  void OnRecorderChanged();
  void OnDiscTypeChanged();
  void RefillDiscTypeCombo();
  void DrawFreeSpace();
  // The number of discs a data project needs; `freeMb` receives what the
  // last one leaves. 1 for other kinds and imported sessions.
  int SplitProject(float* capacityMb, float* freeMb);

  int GetTypeIndex() const { return m_typeIndex; }
  int GetCapacity() const { return m_capacity; }
  int GetRecorderIndex() const { return m_recorderIndex; }
  const std::string& GetFreeSpaceText() const { return m_freeText; }

 private:
  int ProjectKind() const;
  void SetTypeIndex(int index);
  // The text of a type row: the disc's own size ("3 MB") for the row of
  // the disc in the recorder when the disc holds less than the row says,
  // else empty (the row's own text).
  std::string RowText(int row) const;

  IBurnServices& m_burn;
  CGraphCombo* m_recorders;
  CGraphCombo* m_types;
  CSpaceBar* m_bar;
  CGraphButton* m_write;
  int m_capacity = 703;
  int m_recorderIndex = 0;
  std::string m_freeText;
  int m_typeIndex;
  // The row standing for the disc in the recorder (-1: none) and its size.
  int m_discRow = -1;
  std::uint32_t m_discSectors = 0;
};
