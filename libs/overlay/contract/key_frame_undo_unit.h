#pragma once
// One key frame edit as an undo step: a move, an add, a delete or a
// property change. Its Do makes the opposite edit, recording itself as the
// track's pending unit first, so the same object serves undo and redo.

#include <cstdint>
#include <memory>

#include "libs/overlay/contract/undo_unit.h"

namespace overlay {

class CKeyFrameTrack;

constexpr GUID kKeyFrameUnitKind = MakeGuid("{45CAC3A0-1180-11D5-B736-00D0B75D9023}");

class CKeyFrameUndoUnit : public CUndoUnit {
 public:
  enum Kind { kMove = 0, kAdd = 1, kDelete = 2, kPropertyChange = 3 };
  static constexpr const char* kInitialDescription = "Move Key Frame";

  explicit CKeyFrameUndoUnit(std::weak_ptr<CKeyFrameTrack*> track);

  HRESULT Do(IOleUndoManager* manager) override;
  // Folds a newer key frame unit in when both carry merge flag 1: two
  // structural edits only when one is a property change; a move takes the
  // newer unit's new time.
  HRESULT Merge(IUndoUnitMerge* newer) override;

  int kind = kMove;
  std::uint8_t* record = nullptr;  // owned by the unit for kinds 2 and 3
  int timeA = 0;                   // a move's new time
  int timeB = 0;                   // a move's old time; the key's time otherwise

 private:
  ~CKeyFrameUndoUnit() override;
  std::weak_ptr<CKeyFrameTrack*> track_;
};

}  // namespace overlay
