#pragma once
// CSceneStrip: the video page's strip of the current tree node's media, a
// thumbnail strip whose items carry a multi-selection (click, Shift, Ctrl
// and a rubber band) for joining scenes. The selection lives in a
// CSceneSelection; the strip mirrors it into its items' marks for
// painting. Its owner (ISceneStripOwner) shows the current media and
// enables "SceneMerge" exactly with more than one selected.
//
// UI thread only.

#include <cstdint>
#include <vector>

#include "viewers/picture/strip_owner.h"
#include "viewers/picture/thumbnail_strip.h"
#include "viewers/video/scene_selection.h"

// The rubber band's colour (0x7B7B7B) and its alpha out of 256.
inline constexpr DWORD kSceneBandColour = 0x7B7B7B;
inline constexpr int kSceneBandAlpha = 65;

class ISceneStripOwner : public IThumbnailStripOwner {
 public:
  // The selection changed: "SceneMerge" is enabled with `canMerge`.
  virtual void SceneSelectionChanged(bool canMerge) = 0;
  // Removes the media from the library after the user said so (with
  // deleteFiles also their files); false when the removal was refused.
  // `remaining` receives the media the current tree node holds afterwards.
  virtual bool DeleteSceneMedia(const std::vector<std::int32_t>& ids, bool deleteFiles,
                                std::vector<std::int32_t>* remaining) = 0;
};

class CSceneStrip : public CThumbnailStrip {
 public:
  explicit CSceneStrip(ISceneStripOwner* owner);
  ~CSceneStrip() override;

  // The media in order, `selected` alone marked and current; the first
  // visible slot keeps `selected` in view.
  void Fill(const std::vector<std::int32_t>& ids, std::int32_t selected);
  // The first visible item (the scroll bar's position).
  void ScrollTo(int first);
  // The current item is brought into view.
  void ScrollToCurrent();
  std::vector<std::int32_t> GetSelectedIds() const { return m_selection.GetSelectedIds(); }
  bool CanMerge() const { return m_selection.CanMerge(); }
  const CSceneSelection& GetSelection() const { return m_selection; }
  bool IsBandActive() const { return m_bandActive; }
  RECT GetBandRect() const { return m_bandRect; }

  void Step(bool previous) override;
  void Page(bool back) override;
  // 1 when the user answered, -1 when nothing was asked.
  int DeleteCurrent() override;

 protected:
  void DrawOverlay(CBaseImage& backBuffer) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  // The marks, the current item and the first visible slot follow the
  // selection.
  void Mirror();
  void ShowCurrentMedia();

  ISceneStripOwner* m_sceneOwner;
  CSceneSelection m_selection;
  RECT m_bandRect{};
  bool m_bandActive = false;
  bool m_bandArmed = false;
  POINT m_bandStart{};
};
