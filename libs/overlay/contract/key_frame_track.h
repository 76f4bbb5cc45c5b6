#pragma once
// An effect's key frames: snapshots of the keyed part of its property block
// at times of the host's timeline, evaluated before each frame, edited by
// the host and the page, each edit an undo step in the host's undo
// manager, persisted in the streams "KeyInfo" and "KeyInfo2".
//
// The keyed part is the first RecordSize() bytes of the effect's block.
// A record class (a subclass) says how two records blend, compare and
// scale and which keys a new effect starts with.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "idl/orlenth.h"
#include "platform/com/storage.h"

namespace overlay {

class CKeyFrameUndoUnit;

struct KeyFrame {
  std::uint8_t* record = nullptr;  // owned by the track
  int time = 0;
};

class CKeyFrameTrack {
 public:
  static constexpr const char* kKeyStream = "KeyInfo";
  static constexpr const char* kRangeStream = "KeyInfo2";
  static constexpr const char* kDefaultName = "Filter X";

  // `block` is the effect's property block, alive as long as the track.
  CKeyFrameTrack(void* block, int recordSize);
  virtual ~CKeyFrameTrack();
  CKeyFrameTrack(const CKeyFrameTrack&) = delete;
  CKeyFrameTrack& operator=(const CKeyFrameTrack&) = delete;

  // ---- record class operations
  // A new record holding a copy of the current block; null without memory.
  std::uint8_t* AllocRecord();
  // `w` is the earlier key's weight: 1 at the earlier key, 0 at the later.
  virtual void Interpolate(void* out, const void* earlier, const void* later, float w) = 0;
  int RecordSize() const { return recordSize_; }
  // `record` null scales the current block.
  virtual void ScaleRecord(void* record, int newWidth, int newHeight, int oldWidth, int oldHeight);
  void FreeRecord(void* record);
  void CopyRecord(void* dst, const void* src) const;
  virtual int MergeRecordFields(void* dst, const void* src, int flag, int first);
  // 0 equal, 1 a small step apart, 2 different.
  virtual int CompareRecords(const void* a, const void* b) = 0;

  // ---- the host's key frame interface
  HRESULT GetKeyCount(int* count);
  HRESULT GetFirstKey(void** record, int* time);
  HRESULT GetNextKey(void** record, int* time);
  HRESULT BeginMoveKey(void* record);
  HRESULT MoveKey(void* record, int time);
  HRESULT EndMoveKey(void* record);
  // A null record adds a copy of the current block; a given one becomes the track's.
  HRESULT AddKey(int time, void* record = nullptr);
  HRESULT DeleteKey(void* record);
  HRESULT SetUndoMode(int mode);
  HRESULT CommitUndo();

  // ---- the effect's side
  // Writes the track's values at `time` into `block`; 1 when a key lies exactly there.
  int Evaluate(int time, void* block);
  // Writes `block` into the key at `time` (recording an undo step); 1 when there is one.
  int ApplyProperties(int time, const void* block);
  int IsEditable(int time) const;
  HRESULT GetMiddleKey(void** record, int* time);
  int SetFieldMode(int mode);
  int RemapTimes(int newStart, int newEnd, int oldStart, int oldEnd);
  int RescaleRecords(int newWidth, int newHeight, int oldWidth, int oldHeight);
  // A record size below 1 means RecordSize().
  HRESULT LoadKeys(IStorage* storage, int recordSize);
  HRESULT SaveKeys(IStorage* storage);
  // `name` null gives "Filter X". The site is not reference-counted; the
  // undo manager it offers is held until the track goes.
  void SetTimelineSite(IEffectTimelineSite* site, IEffectTimeline* effect, const char* name);
  // Adds the record class's default keys (the caller checks the default-key mode).
  virtual void CreateDefaultKeys(int frameWidth, int frameHeight) = 0;

  // ---- state for the effect, pages and tests
  const std::vector<KeyFrame>& Keys() const { return keys_; }
  int FieldMode() const { return fieldMode_; }
  int UndoMode() const { return undoMode_; }
  int RangeStart() const { return rangeStart_; }
  int RangeEnd() const { return rangeEnd_; }
  int ReferenceWidth() const { return refWidth_; }
  int ReferenceHeight() const { return refHeight_; }
  bool Moving() const { return moving_; }
  const std::string& Name() const { return name_; }
  void* Block() const { return block_; }
  void SetRange(int start, int end) { rangeStart_ = start; rangeEnd_ = end; }
  void SetReferenceSize(int width, int height) { refWidth_ = width; refHeight_ = height; }
  bool HasPendingUnit() const { return pending_ != nullptr; }

 protected:
  void ReadRangeFromSite();

 private:
  friend class CKeyFrameUndoUnit;

  int IndexOfRecord(const void* record) const;
  int IndexAtTime(int time) const;
  void ClearKeys();
  // The pending unit set to `kind`, created when missing; null (no unit
  // recorded) without an undo manager.
  CKeyFrameUndoUnit* OpenUnit(int kind);
  void CommitPending(bool mergeTest);
  int ApplyPropertiesRecording(int time, const void* block, bool undoStep);

  void* block_;
  int recordSize_;
  std::string name_;
  IEffectTimelineSite* site_ = nullptr;
  IEffectTimeline* effect_ = nullptr;
  IOleUndoManager* undoManager_ = nullptr;  // one reference held
  CKeyFrameUndoUnit* pending_ = nullptr;    // one reference held
  bool reRecording_ = false;                // a unit's Do is recording its opposite step
  int undoMode_ = 0;
  std::vector<KeyFrame> keys_;
  int cursor_ = 0;
  int selected_ = -1;
  bool moving_ = false;
  int fieldMode_ = -1;
  int rangeEnd_ = 0;
  int rangeStart_ = 0;
  int refWidth_ = 160;
  int refHeight_ = 120;
  // Units still in the host's stacks look here before they touch the track.
  std::shared_ptr<CKeyFrameTrack*> alive_;
};

// The record class of ColorKey, Blur and Brightness: one 32-bit value.
class CValueKeyTrack : public CKeyFrameTrack {
 public:
  explicit CValueKeyTrack(std::int32_t* value) : CKeyFrameTrack(value, 4) {}
  void Interpolate(void* out, const void* earlier, const void* later, float w) override;
  int CompareRecords(const void* a, const void* b) override;
  // 25 at the range end, then 75 at the range start (the block keeps 75).
  void CreateDefaultKeys(int frameWidth, int frameHeight) override;
};

}  // namespace overlay
