#pragma once
// The colour key effect: pixels close to a key colour become transparent
// so the clip can be laid over another. The key is the most frequent
// colour of each frame or a colour the user chose; `BR` is the tolerance,
// a summed distance over the three colour bytes.

#include <cstdint>
#include <vector>

#include "libs/overlay/effects/effect_frame.h"
#include "platform/com/stream.h"

namespace overlay {

class CColorKey {
 public:
  static constexpr const char* kStreamName = "ColorKey";
  static constexpr std::uint32_t kStreamMagic = 0x1F8D327F;
  static constexpr std::uint16_t kStreamVersion = 2;
  // Property bag names, in the order of the property block.
  static constexpr const char* kBagNames[7] = {"BR", "Erode", "Shape", "Blur", "Dilate", "Default", "Color"};
  // Tolerances of the default key frames at the range's start and end.
  static constexpr std::int32_t kDefaultKeyStart = 75;
  static constexpr std::int32_t kDefaultKeyEnd = 25;

  // The property block, in stream order; `BR` is the keyed value.
  struct Properties {
    std::int32_t br = 60;
    std::int32_t erode = 0;
    std::int32_t shape = 0;
    std::int32_t blur = 1;
    std::int32_t dilate = 0;
    std::int32_t automatic = 1;  // "Default"
    std::uint32_t color = 0;     // OLE_COLOR, low byte red
  };

  HRESULT get_BR(std::int32_t* value) const;
  HRESULT put_BR(std::int32_t value);  // 0 to 100
  HRESULT get_Color(std::uint32_t* value) const;
  HRESULT put_Color(std::uint32_t value);
  std::int32_t Erode() const { return props_.erode; }
  std::int32_t Shape() const { return props_.shape; }
  std::int32_t Blur() const { return props_.blur; }
  std::int32_t Dilate() const { return props_.dilate; }
  std::int32_t Default() const { return props_.automatic; }
  void put_Erode(std::int32_t v) { props_.erode = v; }
  void put_Shape(std::int32_t v) { props_.shape = v; }
  void put_Blur(std::int32_t v) { props_.blur = v; }
  void put_Dilate(std::int32_t v) { props_.dilate = v; }
  void put_Default(std::int32_t v) { props_.automatic = v; }
  const Properties& properties() const { return props_; }
  std::uint32_t reserved() const { return reserved_; }

  // The "ColorKey" stream: header, the seven fields and, from version 2,
  // the reserved value. Values read before a short read stay.
  HRESULT Load(IStream* stream);
  HRESULT Save(IStream* stream) const;

  // Setup hook: (re)allocates the output buffer when the size changes.
  void Setup(int width, int height);
  bool SizeChanged() const { return sizeChanged_; }

  // One frame: `input` and `output` of the set-up size. Samples are keyed
  // into the effect's buffer while `keepGoing` allows (tested before every
  // sample); the whole buffer is then written to `output`, so samples not
  // reached keep the previous frame's result.
  HRESULT Work(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing = nullptr);

  // The key colour Work used last, as a sample without alpha.
  std::uint32_t LastKey() const { return lastKey_; }

 private:
  std::uint32_t PickKey(const ArgbView& input) const;

  Properties props_;
  std::uint32_t reserved_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool sizeChanged_ = false;
  std::vector<std::uint32_t> buffer_;
  std::uint32_t lastKey_ = 0;
};

}  // namespace overlay
