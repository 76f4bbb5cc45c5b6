#include "libs/overlay/contract/key_frame_undo_unit.h"

#include "libs/overlay/contract/key_frame_track.h"

namespace overlay {

CKeyFrameUndoUnit::CKeyFrameUndoUnit(std::weak_ptr<CKeyFrameTrack*> track) : track_(std::move(track)) {
  kind_ = kKeyFrameUnitKind;
  SetDescription(kInitialDescription);
}

CKeyFrameUndoUnit::~CKeyFrameUndoUnit() {
  // Moves and adds point at a record a key owns.
  if (kind == kDelete || kind == kPropertyChange) delete[] record;
}

HRESULT CKeyFrameUndoUnit::Do(IOleUndoManager*) {
  const std::shared_ptr<CKeyFrameTrack*> alive = track_.lock();
  if (!alive) return E_FAIL;  // the effect is gone; nothing to restore
  CKeyFrameTrack& track = **alive;
  // Become the track's pending unit so the edit below records this unit
  // as the opposite step (the track adds it to its manager).
  if (track.pending_ && track.pending_ != this) track.CommitPending(false);
  if (track.pending_ != this) {
    AddRef();
    track.pending_ = this;
  }
  track.reRecording_ = true;
  const int at = timeB;
  HRESULT hr = S_OK;
  switch (kind) {
    case kMove:
      hr = track.BeginMoveKey(record);
      if (SUCCEEDED(hr)) hr = track.MoveKey(record, at);
      if (SUCCEEDED(hr)) hr = track.EndMoveKey(record);
      else if (track.Moving()) track.EndMoveKey(record);
      break;
    case kAdd:
      hr = track.DeleteKey(record);
      break;
    case kDelete:
      hr = track.AddKey(timeA, record);
      if (FAILED(hr)) break;
      break;
    case kPropertyChange:
      if (!track.ApplyPropertiesRecording(at, record, true)) hr = E_FAIL;
      if (track.effect_) track.effect_->SetCurrentTime(at);
      break;
    default:
      hr = E_FAIL;
  }
  // An edit that failed recorded nothing: the unit is no longer pending.
  if (track.pending_ == this) {
    track.pending_ = nullptr;
    track.reRecording_ = false;
    Release();
  }
  if (track.site_) track.site_->RequestRefresh(at);
  return hr;
}

HRESULT CKeyFrameUndoUnit::Merge(IUndoUnitMerge* newerMerge) {
  if (!newerMerge) return E_POINTER;
  GUID newerKind = GUID_NULL;
  if (FAILED(newerMerge->GetUnitKind(&newerKind)) || newerKind != kind_) return E_FAIL;
  auto* newer = static_cast<CKeyFrameUndoUnit*>(newerMerge);
  if (MergeFlag() != 1 || newer->MergeFlag() != 1) return E_FAIL;
  if (kind != kMove && newer->kind != kMove) {
    return kind == kPropertyChange || newer->kind == kPropertyChange ? S_OK : E_FAIL;
  }
  timeA = newer->timeA;
  return S_OK;
}

}  // namespace overlay
