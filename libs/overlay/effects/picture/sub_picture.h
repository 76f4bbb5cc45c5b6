#pragma once
// CSubPicture's own work: the input shown as a picture inside the frame
// (picture in picture), cut to a rectangle, rounded rectangle, ellipse or
// diamond, with a border band of its colour, soft edges and an opacity,
// over transparent black. The eight keyed values and Shape, their put
// rules, the "OverLay" stream (0x1F8D324F, version 2, sub-version 1, and
// the first format), the first placement, and the frame composed of the
// transform platform's objects: the surface factory, the server's shared
// scale and blur transforms (each set up and run under its own lock) and
// surface modifiers.

#include <cstdint>

#include "idl/dxtransform.h"
#include "libs/overlay/contract/property_blocks.h"
#include "libs/overlay/contract/shared_transforms.h"
#include "platform/com/stream.h"

namespace overlay {

class CSubPicture {
 public:
  static constexpr const char* kStreamName = "OverLay";
  static constexpr std::uint32_t kMagic = 0x1F8D324Fu;
  // Layers (the picture with its border and soft margins) larger than this
  // on a side are refused with E_OUTOFMEMORY.
  static constexpr std::int64_t kMaxLayerSide = 16384;

  SubPictureBlock& block() { return block_; }
  const SubPictureBlock& block() const { return block_; }

  // Width and Height keep the centre and are made even; Border, Alpha and
  // Soft refuse negative values (E_INVALIDARG). Setters notify nobody.
  HRESULT put_Width(std::int32_t v);
  HRESULT put_Height(std::int32_t v);
  HRESULT put_Border(std::int32_t v);
  HRESULT put_Alpha(std::int32_t v);
  HRESULT put_Soft(std::int32_t v);
  std::int32_t Center() const { return block_.posX + block_.width / 2; }
  std::int32_t CenterY() const { return block_.posY + block_.height / 2; }
  void put_Center(std::int32_t v) { block_.posX = v - block_.width / 2; }
  void put_CenterY(std::int32_t v) { block_.posY = v - block_.height / 2; }
  std::int32_t shape = 0;     // 0 rectangle, 1 round, 2 ellipse, 3 diamond
  std::int32_t reserved = 0;  // written back as read

  // The first placement for a W x H output (once, unless loaded): the
  // middle quarter, opaque, hard edges, blue border. True when it placed.
  bool Place(int width, int height);
  bool Loaded() const { return loaded_; }

  // Version 2 or the first format; the key records' size for what was read
  // (32, or 16 for the first format).
  HRESULT Load(IStream* stream);
  HRESULT Save(IStream* stream) const;
  int KeyRecordSize() const { return keyRecordSize_; }

  // The frame: the output cleared to transparent black, then the
  // sub-window blended over it. The first failure is returned; every
  // temporary is released.
  HRESULT Render(IDXSurface* input, IDXSurface* output, IDXSurfaceFactory* factory, CSharedTransforms& transforms);

 private:
  SubPictureBlock block_;
  bool loaded_ = false;
  int keyRecordSize_ = 32;
};

}  // namespace overlay
