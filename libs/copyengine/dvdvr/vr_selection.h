#pragma once
// CVrSelection: what a DVD-VR copy keeps. The programs of the source's main
// program chain are the titles; the chapters of a title are counted over its
// cells (a cell with n >= 1 entry points gives n chapters, one without gives
// one). Every chapter has a keep flag, 0 after construction. The selection
// answers the titles' and chapters' durations and sizes, the size of the
// copy, and edits a working manager down to the kept chapters.

#include <cstdint>
#include <vector>

#include "libs/copyengine/dvdvr/vr_manager.h"

class CVrSelection {
 public:
  static constexpr int kMaxTitles = 99;
  static constexpr int kMaxChapters = 99;

  // The source manager must outlive the selection.
  explicit CVrSelection(const CVrManager& source);

  // False when the source has more titles, or a title more chapters, than
  // the keep table holds; such a source is refused rather than indexed past.
  bool Fits() const { return fits_; }

  int TitleCount() const;
  int ChapterCount(int t) const;  // 0 for an invalid title
  // The cell (from 1 within the title) of chapter c, and the chapter's
  // entry point in it (0 for a cell without entry points); 0 when c is invalid.
  int CellOfChapter(int t, int c) const;
  int EntryOfChapter(int t, int c) const;
  int ChaptersBeforeCell(int t, int k) const;

  bool MarkTitle(int t, bool keep);
  bool MarkChapter(int t, int c, bool keep);
  void MarkAll(bool keep);
  bool IsKept(int t, int c) const;
  // A cell is dropped when none of its chapters is kept. Every chapter of a
  // protected program is dropped: its data is never copied.
  bool IsCellDropped(int t, int k) const;
  bool AnyKept() const;

  // Milliseconds and bytes; false for invalid numbers.
  bool ChapterDuration(int t, int c, std::uint64_t* ms) const;
  bool TitleDuration(int t, std::uint64_t* ms) const;
  bool ChapterSize(int t, int c, std::uint64_t* bytes) const;
  bool TitleSize(int t, std::uint64_t* bytes) const;

  // The bytes of the kept cells' VOBs and still groups.
  std::uint64_t KeptDataBytes() const;
  // The size of the copy: the kept data, and when there is any, the manager
  // rounded up to sectors, the space before it (9,088 sectors on a DVD-RW,
  // 1,024 on other media) and the after-recorded audio.
  std::uint64_t TotalBytes(std::uint64_t managerBytes, bool dvdRwTarget, std::uint64_t audioBytes) const;

  // Makes `working` a fresh copy of the source and deletes every chapter
  // not kept (titles and chapters from the last to the first), then applies
  // the deletions; `working` then holds the new manager's file image.
  // False when the edit was refused (past the editing tables).
  bool ApplyMarks(CVrManager& working) const;

 private:
  const std::vector<int>& CellChapters(int t) const { return cellChapters_[static_cast<std::size_t>(t - 1)]; }

  const CVrManager& source_;
  bool fits_ = true;
  std::vector<std::vector<int>> cellChapters_;  // per title, per cell: chapters
  std::vector<std::vector<std::uint8_t>> keep_;  // per title, per chapter
};
