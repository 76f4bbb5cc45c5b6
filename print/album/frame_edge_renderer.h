#pragma once
// CFrameEdgeRenderer: places a photo in its frame rectangle and draws it
// with the frame's edge: an edge template (a colour and a mask picture,
// scaled to the placement), one colour through the mask, a soft fade
// through the mask, or none.
//
// The edge style word: bit 0x100 no edge, 0x800 soft, 0x400 colour, none
// of them the template's colour picture; the low byte is the edge template.
// Edge records come from the icon set "Edge" (values: kind and amount);
// kind 0 insets the photo by amount / 200 of the smaller side and turns the
// template for landscape frames, kind 512 starts the photo below a top band
// of amount / 256 of the height, other kinds neither.
//
// The template pictures follow the last style drawn (a style change drops
// all four pictures); the scaled pictures follow the last placement size,
// those of the few sizes before it kept aside for the style.
// A style whose template does not exist (a low byte past the records) or
// whose pictures are missing is drawn as without an edge, with a trace
// line. The photo and the scaled pictures are made at the target's depth.
// A frame wider or higher than kMaxPlacementSide is not drawn (traced).
// A template whose amount lies outside its kind's range (kind 0: 0..200,
// kind 512: 0..256) would place the photo outside its frame, possibly
// billions of pixels large: it too is drawn as without an edge (traced).
//
// Plain C++ apart from where the records and pictures come from
// (IEdgeTemplateSource); UI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CBaseImage;

struct EdgeRecord {
  std::int32_t kind = 0;
  std::int32_t amount = 0;
  std::string name;
};

// Where edge templates come from: the program folder's icon set and
// pictures, or pictures made in memory.
class IEdgeTemplateSource {
 public:
  virtual ~IEdgeTemplateSource() = default;
  // One record per entry of the "Edge" set, in set order.
  virtual std::vector<EdgeRecord> LoadRecords() = 0;
  // The colour (mask false) or mask picture of template n; null when it is
  // missing or cannot be decoded.
  virtual std::unique_ptr<CBaseImage> LoadPicture(int n, bool mask) = 0;
};

// The largest placement side drawn (a print image is a few thousand
// pixels; larger frames come only from damaged templates).
constexpr int kMaxPlacementSide = 32768;

// The largest amount of an edge record's kind, and whether the record's
// amount lies in 0..that (kinds other than 0 and 512 use no amount).
int EdgeAmountLimit(std::int32_t kind);
bool EdgeAmountHolds(const EdgeRecord& record);

class CFrameEdgeRenderer {
 public:
  explicit CFrameEdgeRenderer(std::unique_ptr<IEdgeTemplateSource> source);
  ~CFrameEdgeRenderer();
  CFrameEdgeRenderer(const CFrameEdgeRenderer&) = delete;
  CFrameEdgeRenderer& operator=(const CFrameEdgeRenderer&) = delete;

  // Draws photo P with its edge into frame rectangle F of target T (colour
  // C is 0xRRGGBB). crop covers the placement, otherwise the photo is
  // fitted; rotate turns a photo whose orientation differs from the frame's.
  void DrawFramedPhoto(std::int32_t style, CBaseImage& target, const RECT& frame, CBaseImage& photo,
                       std::int32_t color, bool crop, bool rotate);

  // The records (built on first need).
  const std::vector<EdgeRecord>& GetRecords();
  std::int32_t GetCachedStyle() const { return m_cachedStyle; }
  CBaseImage* GetTemplateColor() const { return m_templateColor.get(); }
  CBaseImage* GetTemplateMask() const { return m_templateMask.get(); }
  CBaseImage* GetScaledColor() const { return m_scaledColor.get(); }
  CBaseImage* GetScaledMask() const { return m_scaledMask.get(); }

 private:
  void LoadTemplatePictures(int n);
  void PrepareScaled(int w, int h, int kind, bool withColor, int depth);

  std::unique_ptr<IEdgeTemplateSource> m_source;
  std::unique_ptr<std::vector<EdgeRecord>> m_edges;
  std::int32_t m_cachedStyle = -1;
  std::unique_ptr<CBaseImage> m_templateColor;
  std::unique_ptr<CBaseImage> m_templateMask;
  // The template pictures turned a quarter turn (kind 0, landscape).
  std::unique_ptr<CBaseImage> m_turnedColor;
  std::unique_ptr<CBaseImage> m_turnedMask;
  std::unique_ptr<CBaseImage> m_scaledColor;
  std::unique_ptr<CBaseImage> m_scaledMask;
  // Scaled pictures of other recent placement sizes of the same style.
  struct ScaledPair {
    std::unique_ptr<CBaseImage> mask;
    std::unique_ptr<CBaseImage> color;
  };
  static constexpr std::size_t kRecentScaledSizes = 8;
  std::vector<ScaledPair> m_recent;
  // Whether the cached style draws as without an edge for want of its
  // template.
  bool m_cachedMissing = false;
};
