#pragma once
// The undo steps the effects hand to the host's undo manager: `CUndoUnit`,
// the base of every effect's unit, with its merge interface, and
// `CUndoScope`, which creates an effect's pending unit and commits it.

#include <atomic>
#include <string>
#include <string_view>

#include "platform/com/undo.h"

namespace overlay {

// Lets a host's undo manager fold a newer unit into the older one before it.
struct IUndoUnitMerge : IUnknown {
  virtual HRESULT SetMergeFlag(BYTE flag) = 0;
  virtual HRESULT GetUnitKind(GUID* kind) = 0;
  // Called on the older unit; S_OK when it absorbed `newer` (the caller
  // then drops `newer`), any failure when both stay.
  virtual HRESULT Merge(IUndoUnitMerge* newer) = 0;
};
constexpr IID IID_IUndoUnitMerge = MakeGuid("{5EB91300-1179-11D5-B736-00D0B75D9023}");

// The longest description in bytes; a longer text is cut at a character
// boundary of its UTF-8 form.
constexpr std::size_t kUndoDescriptionMax = 255;

// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// Reference counted from 0: the creator takes the first reference; the
// Release that reaches 0 (or finds 0) deletes the unit.
class CUndoUnit : public IOleUndoUnit, public IUndoUnitMerge {
 public:
  static constexpr const char* kDefaultDescription = "Warning!! No Description";

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetDescription(BSTR* description) override;
  HRESULT GetUnitType(CLSID* clsid, LONG* id) override;
  HRESULT OnNextAdd() override;

  HRESULT SetMergeFlag(BYTE flag) override;
  HRESULT GetUnitKind(GUID* kind) override;
  // The base never merges.
  HRESULT Merge(IUndoUnitMerge* newer) override;

  const std::string& Description() const { return description_; }
  void SetDescription(std::string_view text) { description_ = CutUtf8(text, kUndoDescriptionMax); }
  BYTE MergeFlag() const { return mergeFlag_; }

 protected:
  CUndoUnit() = default;
  virtual ~CUndoUnit() = default;

  GUID kind_ = GUID_NULL;

 private:
  std::atomic<ULONG> refs_{0};
  std::string description_ = kDefaultDescription;
  BYTE mergeFlag_ = 0;
};

// The pending unit of one effect: `Begin` creates it (keeping one already
// pending, and with it the value from before the first change), `End`
// hands it to the host's undo manager or, with discard 1, deletes it.
class CUndoScope {
 public:
  virtual ~CUndoScope();
  virtual HRESULT Begin();
  // E_FAIL when nothing is pending. Without an undo manager the unit is
  // dropped: nobody could undo it.
  virtual HRESULT End(int discard);
  // The host's undo manager with a reference for the caller, or null.
  virtual IOleUndoManager* GetUndoManager() = 0;

  CUndoUnit* Pending() const { return pending_; }

 protected:
  // The effect's own unit, recording the value before the change.
  virtual CUndoUnit* CreateUnit() = 0;

 private:
  CUndoUnit* pending_ = nullptr;  // one reference held
};

}  // namespace overlay

CORVALA_DECLARE_IID(overlay::IUndoUnitMerge, overlay::IID_IUndoUnitMerge);
