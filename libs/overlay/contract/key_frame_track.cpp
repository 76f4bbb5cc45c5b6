/*
 * Holds an effect's key frames in time order, each owning a heap copy of the keyed part of the
 * effect's block, and evaluates, edits, loads and saves them. Edits record undo steps along one
 * path: OpenUnit supplies the pending unit, the edit fills it in, and CommitPending hands it to
 * the host's undo manager. Without a manager the edits still work but leave no step. A move is
 * bracketed by BeginMoveKey and EndMoveKey, and in between the selected key stands in for every
 * time. The value track at the end supplies blending and comparison for a single 32-bit number.
 */
#include "libs/overlay/contract/key_frame_track.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "libs/overlay/contract/key_frame_undo_unit.h"
#include "libs/overlay/contract/overlay_texts.h"
#include "libs/overlay/effects/effect_stream.h"
#include "platform/win/mul_div.h"

namespace overlay {

CKeyFrameTrack::CKeyFrameTrack(void* block, int recordSize)
    : block_(block), recordSize_(recordSize), alive_(std::make_shared<CKeyFrameTrack*>(this)) {}

CKeyFrameTrack::~CKeyFrameTrack() {
  // The liveness mark that units were given is dropped first, before the pending unit and the keys
  // are released.
  alive_.reset();
  if (pending_) pending_->Release();
  if (undoManager_) undoManager_->Release();
  ClearKeys();
}

std::uint8_t* CKeyFrameTrack::AllocRecord() {
  auto* record = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(recordSize_)];
  // Starting from the block means no byte is left unset. LoadKeys relies on this when the file's
  // records are shorter than the track's.
  if (record) CopyRecord(record, block_);
  return record;
}

void CKeyFrameTrack::ScaleRecord(void*, int, int, int, int) {}

void CKeyFrameTrack::FreeRecord(void* record) { delete[] static_cast<std::uint8_t*>(record); }

void CKeyFrameTrack::CopyRecord(void* dst, const void* src) const {
  // Callers may pass the same record twice, and memcpy must not be given overlapping memory.
  if (dst != src) std::memcpy(dst, src, static_cast<std::size_t>(recordSize_));
}

int CKeyFrameTrack::MergeRecordFields(void*, const void*, int, int) { return 0; }

// Records are identified by address, not content. A null or foreign pointer gives -1, so a handle
// from the host is checked before it is used.
int CKeyFrameTrack::IndexOfRecord(const void* record) const {
  if (!record) return -1;
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].record == record) return static_cast<int>(i);
  return -1;
}

int CKeyFrameTrack::IndexAtTime(int time) const {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].time == time) return static_cast<int>(i);
  return -1;
}

// Record pointers handed out earlier are invalid after this; cursor, selection and move state are
// reset because they refer to the old list.
void CKeyFrameTrack::ClearKeys() {
  for (KeyFrame& key : keys_) FreeRecord(key.record);
  keys_.clear();
  cursor_ = 0;
  selected_ = -1;
  moving_ = false;
}

HRESULT CKeyFrameTrack::GetKeyCount(int* count) {
  if (!count) return E_POINTER;
  *count = static_cast<int>(keys_.size());
  return S_OK;
}

HRESULT CKeyFrameTrack::GetFirstKey(void** record, int* time) {
  if (!record) return E_POINTER;
  // An empty track succeeds with a null record, so the caller has to test the pointer and not only
  // the result.
  if (keys_.empty()) {
    *record = nullptr;
    return S_OK;
  }
  cursor_ = 0;
  *record = keys_[0].record;
  if (time) *time = keys_[0].time;
  return S_OK;
}

HRESULT CKeyFrameTrack::GetNextKey(void** record, int* time) {
  if (!record) return E_POINTER;
  // `*record` is input as well: a known record sets where to continue, anything else continues
  // from the cursor. With keys at 0, 10 and 20, passing the record of 10 returns that of 20, and
  // passing that one returns null with the cursor left on the last key.
  const int at = IndexOfRecord(*record);
  if (at >= 0) cursor_ = at;
  ++cursor_;
  if (cursor_ >= static_cast<int>(keys_.size())) {
    cursor_ = std::max(0, static_cast<int>(keys_.size()) - 1);
    *record = nullptr;
    return S_OK;
  }
  *record = keys_[cursor_].record;
  if (time) *time = keys_[cursor_].time;
  return S_OK;
}

HRESULT CKeyFrameTrack::BeginMoveKey(void* record) {
  const int index = IndexOfRecord(record);
  if (index < 0) return E_FAIL;
  // A move still open is finished first, so its unit is whole.
  if (moving_ && selected_ >= 0) EndMoveKey(keys_[selected_].record);
  selected_ = index;
  moving_ = true;
  // The unit is opened at the start because MoveKey overwrites the original time, kept here as
  // timeB. EndMoveKey adds the final one as timeA.
  if (CKeyFrameUndoUnit* unit = OpenUnit(CKeyFrameUndoUnit::kMove)) {
    unit->record = keys_[index].record;
    unit->timeB = keys_[index].time;
  }
  return S_OK;
}

// Changes the time without recording anything, so a drag of many calls becomes one step at
// EndMoveKey.
HRESULT CKeyFrameTrack::MoveKey(void* record, int time) {
  if (!moving_ || selected_ < 0 || keys_[selected_].record != record) return E_FAIL;
  const int index = selected_;
  const int now = keys_[index].time;
  const bool first = index == 0;
  const bool last = index + 1 == static_cast<int>(keys_.size());
  // Checking the neighbour in the direction of travel is enough to keep the order. With keys at 0,
  // 10 and 20, the middle one may go to 1 through 19; the outer keys have no limit on their free
  // side.
  if (time <= now) {
    if (!first && keys_[index - 1].time >= time) return E_FAIL;
  } else {
    if (!last && keys_[index + 1].time <= time) return E_FAIL;
  }
  keys_[index].time = time;
  return S_OK;
}

HRESULT CKeyFrameTrack::EndMoveKey(void* record) {
  if (!moving_) return S_FALSE;
  if (selected_ < 0 || keys_[selected_].record != record) return E_FAIL;
  moving_ = false;
  // Without an undo manager no unit was opened, and the move simply ends.
  if (pending_ && pending_->kind == CKeyFrameUndoUnit::kMove) {
    pending_->record = keys_[selected_].record;
    pending_->timeA = keys_[selected_].time;
    CommitPending(false);
  }
  selected_ = -1;
  return S_OK;
}

HRESULT CKeyFrameTrack::AddKey(int time, void* given) {
  // Refused during a move because selected_ is an index that an insertion could shift. On this
  // failure a given record still belongs to the caller.
  if (moving_ || IndexAtTime(time) >= 0) return E_FAIL;
  auto* record = static_cast<std::uint8_t*>(given);
  if (!record) record = AllocRecord();
  if (!record) return E_FAIL;
  // Finds the first later key, so adding 5 between 0 and 10 lands before 10. Equal times were
  // refused above.
  const auto at = std::upper_bound(keys_.begin(), keys_.end(), time,
                                   [](int t, const KeyFrame& key) { return t < key.time; });
  keys_.insert(at, KeyFrame{record, time});
  if (CKeyFrameUndoUnit* unit = OpenUnit(CKeyFrameUndoUnit::kAdd)) {
    unit->record = record;
    unit->timeA = unit->timeB = time;
    CommitPending(false);
  }
  return S_OK;
}

HRESULT CKeyFrameTrack::DeleteKey(void* record) {
  if (moving_) return E_FAIL;
  const int index = IndexOfRecord(record);
  if (index < 0) return E_FAIL;
  // Copied out, since the erase destroys the entry while its record is still needed.
  const KeyFrame key = keys_[index];
  keys_.erase(keys_.begin() + index);
  if (cursor_ >= static_cast<int>(keys_.size())) cursor_ = std::max(0, static_cast<int>(keys_.size()) - 1);
  CKeyFrameUndoUnit* unit = OpenUnit(CKeyFrameUndoUnit::kDelete);
  if (!unit) {
    FreeRecord(key.record);  // no undo step holds it
    return S_OK;
  }
  // The record is not freed here: it passes to the unit, which needs it to bring the key back.
  unit->record = key.record;
  unit->timeA = unit->timeB = key.time;
  CommitPending(false);
  return S_OK;
}

// Mode 0 makes each property change its own step, 1 gathers changes into one pending step until
// CommitUndo or a structural edit, and other values record none.
HRESULT CKeyFrameTrack::SetUndoMode(int mode) {
  undoMode_ = mode;
  return S_OK;
}

HRESULT CKeyFrameTrack::CommitUndo() {
  if (pending_) {
    // A grouped step is closed for good: with the flag at 0 it is not offered for merging.
    pending_->SetMergeFlag(0);
    CommitPending(false);
    undoMode_ = 0;
  }
  return S_OK;
}

int CKeyFrameTrack::Evaluate(int time, void* block) {
  ReadRangeFromSite();
  if (keys_.empty()) return 0;
  // While a key is being moved its values apply at all times, so the effect shows the key being
  // edited wherever the timeline stands.
  if (moving_ && selected_ >= 0) {
    CopyRecord(block, keys_[selected_].record);
    return 1;
  }
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const KeyFrame& key = keys_[i];
    if (key.time == time) {
      CopyRecord(block, key.record);
      return 1;
    }
    if (key.time > time) {
      // Before the first key its values hold, as the last key's do after the end. Both return 0,
      // because no key lies at that time.
      if (i == 0) {
        CopyRecord(block, key.record);
      } else {
        const KeyFrame& earlier = keys_[i - 1];
        // The weight belongs to the earlier key: between keys at 10 and 20, time 13 gives (20 -
        // 13) / 10 = 0.7. The keys' times differ, so the divisor is not zero.
        const float w = static_cast<float>(static_cast<double>(key.time - time) /
                                           (static_cast<double>(key.time) - earlier.time));
        Interpolate(block, earlier.record, key.record, w);
      }
      return 0;
    }
  }
  CopyRecord(block, keys_.back().record);
  return 0;
}

int CKeyFrameTrack::ApplyProperties(int time, const void* block) {
  return ApplyPropertiesRecording(time, block, false);
}

int CKeyFrameTrack::ApplyPropertiesRecording(int time, const void* block, bool undoStep) {
  // During a move the edit goes to the selected key, whatever `time` says.
  const int index = moving_ && selected_ >= 0 ? selected_ : IndexAtTime(time);
  if (index < 0) return 0;
  KeyFrame& key = keys_[index];
  // Records the class calls equal need no undo step; the copy still carries over bytes that
  // CompareRecords may not weigh.
  if (CompareRecords(block, key.record) == 0) {
    CopyRecord(key.record, block);
    return 1;
  }
  bool record = false;
  bool commitNow = false;
  bool mergeTest = false;
  if (undoStep) {
    record = commitNow = true;
  } else if (undoMode_ == 0) {
    record = commitNow = mergeTest = true;
  } else if (undoMode_ == 1) {
    // Only the first change of a group saves the old values. Changes from 10 to 20 and then 30
    // leave 10 in the unit, so one undo goes back past the whole group.
    record = pending_ == nullptr;
  }
  // Other modes (2 and anything unknown) record no step.
  std::uint8_t* old = nullptr;
  CKeyFrameUndoUnit* unit = nullptr;
  if (record) {
    unit = OpenUnit(CKeyFrameUndoUnit::kPropertyChange);
    if (unit) {
      old = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(recordSize_)];
      // Without memory for the old values the key is left unchanged, rather than changed with no
      // way back.
      if (!old) return 0;
      CopyRecord(old, key.record);
    }
  }
  CopyRecord(key.record, block);
  if (unit) {
    // `block` may be the unit's own saved record (its Do): free it only now.
    FreeRecord(unit->record);
    unit->record = old;
    unit->timeA = unit->timeB = key.time;
    // In mode 1 the unit stays pending here, open for further changes.
    if (commitNow) CommitPending(mergeTest);
  }
  return 1;
}

int CKeyFrameTrack::IsEditable(int time) const {
  // An empty track can be edited anywhere, since no key would override the block. Otherwise the
  // time has to hold a key or a move has to be open.
  return keys_.empty() || moving_ || IndexAtTime(time) >= 0 ? 1 : 0;
}

HRESULT CKeyFrameTrack::GetMiddleKey(void** record, int* time) {
  if (!record) return E_POINTER;
  if (keys_.empty()) return E_FAIL;
  // Rounds down: four keys give index 1, five give index 2.
  const KeyFrame& key = keys_[(keys_.size() - 1) / 2];
  // The caller gets a copy. When it passes null, the record allocated here becomes its own to free
  // with FreeRecord.
  if (!*record) {
    *record = AllocRecord();
    if (!*record) return E_FAIL;
  }
  CopyRecord(*record, key.record);
  if (time) *time = key.time;
  return S_OK;
}

int CKeyFrameTrack::SetFieldMode(int mode) {
  if (mode == fieldMode_) return 1;
  // Times double only when leaving mode 0 and halve on the return: 12 becomes 24 and then 12
  // again. A change between two nonzero modes keeps them, and the initial -1 counts as nonzero.
  if (mode != 0 && fieldMode_ == 0) {
    for (KeyFrame& key : keys_) key.time *= 2;
  } else if (mode == 0) {
    for (KeyFrame& key : keys_) key.time /= 2;
  }
  fieldMode_ = mode;
  // 1 means there was no key to convert; RemapTimes answers the same way.
  return keys_.empty() ? 1 : 0;
}

int CKeyFrameTrack::RemapTimes(int newStart, int newEnd, int oldStart, int oldEnd) {
  // An old range of 0 to 0 stands for the range the track remembers, which each remap updates at
  // its end.
  if (oldStart == 0 && oldEnd == 0) {
    oldStart = rangeStart_;
    oldEnd = rangeEnd_;
  }
  if (newStart == oldStart && newEnd == oldEnd) return 1;
  // An empty old range cannot be stretched: the times stay rather than
  // all landing on one time.
  if (oldEnd != oldStart) {
    // A linear map: from 0..100 to 50..250, a key at 25 goes to 50 + 25 * 200 / 100 = 100. MulDiv
    // forms the product in 64 bits, so long timelines do not overflow it.
    for (KeyFrame& key : keys_) key.time = newStart + MulDiv(key.time - oldStart, newEnd - newStart, oldEnd - oldStart);
  }
  rangeStart_ = newStart;
  rangeEnd_ = newEnd;
  return keys_.empty() ? 1 : 0;
}

int CKeyFrameTrack::RescaleRecords(int newWidth, int newHeight, int oldWidth, int oldHeight) {
  // A zero in either old dimension selects the remembered reference size for both.
  if (oldWidth == 0 || oldHeight == 0) {
    oldWidth = refWidth_;
    oldHeight = refHeight_;
  }
  if (keys_.empty()) {
    // With no keys the block itself holds the values in use, so it is scaled instead.
    ScaleRecord(nullptr, newWidth, newHeight, oldWidth, oldHeight);
  } else {
    for (KeyFrame& key : keys_) ScaleRecord(key.record, newWidth, newHeight, oldWidth, oldHeight);
  }
  refWidth_ = newWidth;
  refHeight_ = newHeight;
  return 0;
}

namespace {

// Releases the stream on whichever return path is taken, so the many early exits below need no
// cleanup of their own.
struct StreamHolder {
  IStream* stream = nullptr;
  ~StreamHolder() {
    if (stream) stream->Release();
  }
};

}  // namespace

HRESULT CKeyFrameTrack::LoadKeys(IStorage* storage, int recordSize) {
  // The old keys go before anything is read, so they are lost even when the load then fails.
  ClearKeys();
  if (!storage) return E_POINTER;
  if (recordSize < 1) recordSize = recordSize_;
  StreamHolder keyInfo;
  HRESULT hr = storage->OpenStream(kKeyStream, STGM_READ | STGM_SHARE_EXCLUSIVE, &keyInfo.stream);
  if (FAILED(hr)) return hr;
  std::int32_t count = 0;
  if (FAILED(hr = ReadInt32(keyInfo.stream, &count))) return hr;
  // The count is checked against what the stream holds before anything is
  // allocated; a record longer than the track's is read up to its size and
  // the rest skipped.
  STATSTG stat;
  if (FAILED(hr = keyInfo.stream->Stat(&stat, STATFLAG_NONAME))) return hr;
  const std::uint64_t perKey = 4u + static_cast<std::uint64_t>(recordSize);
  // With 4-byte records a key takes 8 bytes, so a 32-byte stream holds (32 - 4) / 8 = 3 keys. The
  // remainder is the field mode at the end, too short to count as a key. A negative count reads
  // none.
  const std::uint64_t fit = stat.cbSize >= 4 ? (stat.cbSize - 4) / perKey : 0;
  const std::int64_t toRead = count < 0 ? 0 : std::min<std::int64_t>(count, static_cast<std::int64_t>(fit));
  const ULONG readBytes = static_cast<ULONG>(std::min(recordSize, recordSize_));
  for (std::int64_t i = 0; i < toRead; ++i) {
    std::uint8_t* record = AllocRecord();
    if (!record) return E_FAIL;
    std::int32_t time = 0;
    hr = ReadInt32(keyInfo.stream, &time);
    if (SUCCEEDED(hr)) hr = ReadExact(keyInfo.stream, record, readBytes);
    // For 12-byte records in the file and 8 in the track, 8 are read and 4 skipped, which leaves
    // the position at the next key's time.
    if (SUCCEEDED(hr) && recordSize > recordSize_)
      hr = keyInfo.stream->Seek(recordSize - recordSize_, STREAM_SEEK_CUR, nullptr);
    if (FAILED(hr)) {
      FreeRecord(record);
      return hr;
    }
    // Keys stay in strictly ascending time; one out of order is dropped.
    if (!keys_.empty() && keys_.back().time >= time) {
      FreeRecord(record);
      continue;
    }
    keys_.push_back(KeyFrame{record, time});
  }
  // The keys that fit have been loaded and stay in the track, but field mode and range are not
  // read.
  if (count > toRead) return E_EFFECT_STREAM_SHORT;
  std::int32_t fieldMode = 0;
  if (FAILED(hr = ReadInt32(keyInfo.stream, &fieldMode))) return hr;
  fieldMode_ = fieldMode;
  keyInfo.stream->Release();
  // Nulled after the release, or the holder would release the stream a second time.
  keyInfo.stream = nullptr;

  StreamHolder rangeInfo;
  hr = storage->OpenStream(kRangeStream, STGM_READ | STGM_SHARE_EXCLUSIVE, &rangeInfo.stream);
  if (FAILED(hr)) return hr;
  std::int32_t values[4] = {};
  for (std::int32_t& value : values)
    if (FAILED(hr = ReadInt32(rangeInfo.stream, &value))) return hr;
  // The order start, end, width, height has to match the one SaveKeys writes.
  rangeStart_ = values[0];
  rangeEnd_ = values[1];
  refWidth_ = values[2];
  refHeight_ = values[3];
  return S_OK;
}

HRESULT CKeyFrameTrack::SaveKeys(IStorage* storage) {
  if (!storage) return E_POINTER;
  const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  {
    StreamHolder keyInfo;
    HRESULT hr = storage->CreateStream(kKeyStream, mode, &keyInfo.stream);
    if (FAILED(hr)) return hr;
    // Layout of the stream: the count, then time and record for each key, then the field mode.
    // LoadKeys reads it in this order.
    if (FAILED(hr = WriteInt32(keyInfo.stream, static_cast<std::int32_t>(keys_.size())))) return hr;
    for (const KeyFrame& key : keys_) {
      if (FAILED(hr = WriteInt32(keyInfo.stream, key.time))) return hr;
      if (FAILED(hr = WriteExact(keyInfo.stream, key.record, static_cast<ULONG>(recordSize_)))) return hr;
    }
    if (FAILED(hr = WriteInt32(keyInfo.stream, fieldMode_))) return hr;
  }
  // Fetches the host's present range so that the saved one is current; without a site the
  // remembered range is written.
  ReadRangeFromSite();
  StreamHolder rangeInfo;
  HRESULT hr = storage->CreateStream(kRangeStream, mode, &rangeInfo.stream);
  if (FAILED(hr)) return hr;
  for (std::int32_t value : {rangeStart_, rangeEnd_, refWidth_, refHeight_})
    if (FAILED(hr = WriteInt32(rangeInfo.stream, value))) return hr;
  return S_OK;
}

void CKeyFrameTrack::SetTimelineSite(IEffectTimelineSite* site, IEffectTimeline* effect, const char* name) {
  site_ = site;
  effect_ = effect;
  // The reference to the former site's manager is given back before a new one is asked for. A null
  // site therefore leaves the track without undo.
  if (undoManager_) {
    undoManager_->Release();
    undoManager_ = nullptr;
  }
  if (site_ && FAILED(site_->GetUndoManager(&undoManager_))) undoManager_ = nullptr;
  name_ = name ? name : kDefaultName;
}

void CKeyFrameTrack::ReadRangeFromSite() {
  if (!site_) return;
  int value = 0;
  // Each end is replaced only when the site answers for it; otherwise its last known value stays.
  if (SUCCEEDED(site_->GetRangeStart(&value))) rangeStart_ = value;
  if (SUCCEEDED(site_->GetRangeEnd(&value))) rangeEnd_ = value;
}

CKeyFrameUndoUnit* CKeyFrameTrack::OpenUnit(int kind) {
  // Without an undo manager nobody could undo a step, and a pending unit
  // kept across edits could later free a record a key holds: none is made.
  if (!undoManager_) return nullptr;
  // Only a further property change may reuse a pending property change; any other mix commits the
  // old unit first. While reRecording_ is set, the pending unit is kept and filled in instead.
  if (pending_ && !reRecording_ && (kind != CKeyFrameUndoUnit::kPropertyChange || pending_->kind != kind)) {
    // A grouped property change still pending is handed over before a
    // structural edit opens its own step.
    CommitPending(false);
  }
  if (!pending_) {
    pending_ = new (std::nothrow) CKeyFrameUndoUnit(alive_);
    if (!pending_) return nullptr;
    pending_->AddRef();
  }
  pending_->kind = kind;
  return pending_;
}

void CKeyFrameTrack::CommitPending(bool mergeTest) {
  if (!undoManager_ || !pending_) return;
  CKeyFrameUndoUnit* unit = pending_;
  // Detached before the work below, so nothing called from here finds it still pending.
  pending_ = nullptr;
  reRecording_ = false;
  static constexpr int kTextIds[4] = {kTextMoveKeyframe, kTextAddKeyframe, kTextDeleteKeyframe, kTextChangeKeyframe};
  // The kind indexes the text table, and one outside 0 to 3 falls back to the first entry instead
  // of reading past it.
  const int kind = unit->kind >= 0 && unit->kind <= 3 ? unit->kind : 0;
  unit->SetDescription(FormatOverlayText(kTextIds[kind], name_));
  if (!mergeTest) unit->SetMergeFlag(0);
  if (mergeTest) {
    std::uint8_t* evaluated = AllocRecord();
    if (evaluated) {
      const bool atKey = Evaluate(unit->timeB, evaluated) == 1;
      // The unit holds the values before the change and the key those after it. Only a small step,
      // result 1, may merge: on the value track 50 to 52 sets the flag, 50 to 53 does not.
      if (atKey && unit->record) unit->SetMergeFlag(CompareRecords(unit->record, evaluated) == 1 ? 1 : 0);
      FreeRecord(evaluated);
    }
  }
  undoManager_->Add(unit);
  // Gives up the track's own reference; the manager holds its own to the unit it was given.
  unit->Release();
}

// ---- CValueKeyTrack

namespace {

std::int32_t Value(const void* record) {
  std::int32_t v;
  // Records are plain byte arrays, so the number is copied out instead of being read through a
  // cast pointer.
  std::memcpy(&v, record, 4);
  return v;
}

}  // namespace

void CValueKeyTrack::Interpolate(void* out, const void* earlier, const void* later, float w) {
  const double e = static_cast<double>(w);
  const double v = Value(later) * (1.0 - e) + Value(earlier) * e;
  // The cast truncates toward zero: earlier 75, later 25 and weight 0.75 give 62.5, stored as 62.
  const std::int32_t result = static_cast<std::int32_t>(v);
  std::memcpy(out, &result, 4);
}

int CValueKeyTrack::CompareRecords(const void* a, const void* b) {
  // Widened to 64 bits, as the difference of two far-apart 32-bit values would overflow.
  const std::int64_t diff = std::llabs(static_cast<std::int64_t>(Value(a)) - Value(b));
  if (diff == 0) return 0;
  return diff <= 2 ? 1 : 2;
}

// AddKey copies the block, so the value has to be set before each call. If range start and end are
// equal, the second AddKey is refused as a duplicate time, and the single key holds 25 while the
// block holds 75.
void CValueKeyTrack::CreateDefaultKeys(int, int) {
  ReadRangeFromSite();
  auto* value = static_cast<std::int32_t*>(Block());
  *value = 25;
  AddKey(RangeEnd());
  *value = 75;
  AddKey(RangeStart());
}

}  // namespace overlay
