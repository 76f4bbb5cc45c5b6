/*
 * Holds menu pages as lists of picture and text objects, changes them and draws them into one
 * picture. Rectangles and anchors are kept in template pixels, while callers give and receive
 * positions in output pixels, converted by the component's percent scale. A change that affects a
 * text's size or place marks it dirty, and it is laid out on its next use through At or Ensure.
 * Drawing lays out all texts, finds the bounds, then draws the shown objects in list order, later
 * ones on top. A registry shared by all components finds objects by id.
 */
#include "components/menutemplate/template_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <tuple>
#include <vector>

#include "components/menutemplate/png_bytes.h"
#include "components/menutemplate/qmt_file.h"
#include "components/menutemplate/text_raster.h"
#include "imaging/model/image_buffer.h"

namespace {

// The smallest font size a boxed text may be lowered to.
constexpr int kMinBoxedFontSize = 6;
// The most pixels a component picture, or one picture drawn into it, may
// have.
constexpr std::int64_t kMaxComponentPixels = 4096LL * 4096LL;
// Resampled pictures a component keeps, and their bytes.
constexpr std::size_t kMaxSharedScaled = 64;
constexpr std::size_t kMaxSharedScaledBytes = 48 * 1024 * 1024;
// The most pixels the pictures of one template may have together.
constexpr std::int64_t kMaxTemplatePixels = 32LL * 1024 * 1024;

// Right and bottom lie just outside. 64 bits hold a 32-bit template position even at the largest
// scale, 1000 times.
struct Rect64 {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// A value rounded to the nearest int, held within the int range.
int RoundToInt(double v) {
  // Held first, because rounding a double outside the integer range gives no defined result.
  const double held = std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
  return static_cast<int>(std::llround(held));
}

// Cuts a text to at most `limit` bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Steps back while the first byte to be cut continues a character. For "abcdé" (6 bytes) and a
  // limit of 5, byte 5 is the second half of the é, so the cut moves to 4 and leaves "abcd".
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

// One picture or text of a page. Copies share the picture, which is never written to, but have
// their own text and layout. An id other than 0 means that the object is in the registry, and the
// destructor then takes it out.
struct WcObject {
  WcObject();
  WcObject(const WcObject& other);
  ~WcObject();
  WcObject& operator=(const WcObject&) = delete;

  int id = 0;
  std::string name;
  int kind = kQmtPicture;
  bool shown = true;
  double x = 0, y = 0, width = 0, height = 0;  // template pixels
  std::shared_ptr<const K32Buffer> picture;
  // Whether the picture is opaque all over (-1 not known yet; a resampled
  // opaque picture is drawn as opaque whatever the scaler's rounding did to
  // its alpha).
  mutable int pictureOpaque = -1;
  // Text.
  std::string fontName;
  int fontSize = 0;
  int style = 0;
  std::uint32_t color = 0;
  int alignment = 0;
  int anchorFlags = 0;
  double anchorX = 0, anchorY = 0;  // template pixels
  std::string text;
  int wrapWidth = 0;  // output pixels; 0 without a box
  TextLayout layout;
  // The pixel size the layout was made with; drawing must use the same one, not the current font
  // size.
  int layoutPixels = 0;
  // False until a layout succeeds and after one fails; such a text is left out of the drawing.
  bool laidOut = false;
  // The text must be laid out again before its rectangle is used (after a
  // read or a change of scale; laid out on first use, so that a template
  // read and scaled at once lays each text out once).
  bool dirty = false;
};

namespace {

// Every object by id, so that insertion can copy an object of another
// component or a spare copy.
class CObjectRegistry {
 public:
  static CObjectRegistry& Get() {
    static CObjectRegistry registry;
    return registry;
  }
  int Add(const std::shared_ptr<WcObject>& object) {
    std::lock_guard lock(m_lock);
    const int id = m_nextId++;
    if (m_nextId <= 0) m_nextId = 1;
    m_objects[id] = object;
    return id;
  }
  // Called from the destructor of WcObject and takes the lock, which is not recursive. No other
  // method here may therefore destroy an object while it holds the lock.
  void Remove(int id) {
    std::lock_guard lock(m_lock);
    m_objects.erase(id);
    m_spares.erase(id);
  }
  // Gives a shared pointer, so the object stays alive for the caller even if its component drops
  // it. Null for an unknown id or an object already being destroyed.
  std::shared_ptr<WcObject> Find(int id) {
    std::lock_guard lock(m_lock);
    auto found = m_objects.find(id);
    return found == m_objects.end() ? nullptr : found->second.lock();
  }
  void KeepSpare(const std::shared_ptr<WcObject>& object) {
    std::lock_guard lock(m_lock);
    m_spares[object->id] = object;
  }
  std::shared_ptr<WcObject> TakeSpare(int id) {
    std::lock_guard lock(m_lock);
    auto found = m_spares.find(id);
    if (found == m_spares.end()) return nullptr;
    // Moved out before the erase, so that the object is destroyed by the caller, after the lock is
    // released; its destructor would otherwise wait for the same lock.
    std::shared_ptr<WcObject> spare = std::move(found->second);
    m_spares.erase(found);
    return spare;
  }

 private:
  std::mutex m_lock;
  int m_nextId = 1;
  // Weak, so that being registered does not keep an object alive; its component or the spare list
  // does.
  std::map<int, std::weak_ptr<WcObject>> m_objects;
  std::map<int, std::shared_ptr<WcObject>> m_spares;
};

// Makes an object of its own id, as a copy of `source` or empty when that is null. Objects that go
// into a component or the spare list are made here, since only a registered one can be found by
// id.
std::shared_ptr<WcObject> NewObject(const WcObject* source) {
  auto object = source ? std::make_shared<WcObject>(*source) : std::make_shared<WcObject>();
  object->id = CObjectRegistry::Get().Add(object);
  return object;
}

}  // namespace

WcObject::WcObject() = default;
// Leaves out the id, so a plain copy has id 0 and is unknown to the registry until NewObject adds
// it. A new field of WcObject must be added to this list too, or copies get its default value.
WcObject::WcObject(const WcObject& other)
    : name(other.name), kind(other.kind), shown(other.shown), x(other.x), y(other.y), width(other.width),
      height(other.height), picture(other.picture), pictureOpaque(other.pictureOpaque),
      fontName(other.fontName),
      fontSize(other.fontSize), style(other.style), color(other.color), alignment(other.alignment),
      anchorFlags(other.anchorFlags), anchorX(other.anchorX), anchorY(other.anchorY), text(other.text),
      wrapWidth(other.wrapWidth), layout(other.layout), layoutPixels(other.layoutPixels), laidOut(other.laidOut),
      dirty(other.dirty) {}
WcObject::~WcObject() {
  if (id != 0) CObjectRegistry::Get().Remove(id);
}

// The runs of a picture's rows that are drawn: copied (opaque) or blended
// (partly transparent); fully transparent pixels belong to no run, so a
// frame's open middle costs nothing to draw.
struct PictureSpans {
  // Columns from `start` up to but not including `end`.
  struct Span {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t blend = 0;  // 0 copy, 1 blend
  };
  std::vector<Span> spans;
  // Row y owns the entries from rowStart[y] up to rowStart[y + 1]. Rows with 2, 0 and 1 runs give
  // 0, 2, 2, 3.
  std::vector<std::uint32_t> rowStart;  // height + 1 entries into `spans`
};

// The runs of a picture; an opaque picture is one copied run a row.
static PictureSpans MakeSpans(const K32Buffer& picture, bool opaque) {
  PictureSpans out;
  out.rowStart.reserve(static_cast<std::size_t>(picture.height) + 1);
  for (int y = 0; y < picture.height; ++y) {
    out.rowStart.push_back(static_cast<std::uint32_t>(out.spans.size()));
    if (opaque) {
      out.spans.push_back({0, picture.width, 0});
      continue;
    }
    const std::uint8_t* row = picture.Row(y);
    int x = 0;
    while (x < picture.width) {
      const int alpha = row[x * 4 + 3];
      // Sorts a pixel by its alpha: -1 not drawn, 0 copied, 1 blended. A row with the alphas 0, 0,
      // 255, 255, 128 gives the runs {2, 4, copy} and {4, 5, blend}.
      const int kind = alpha == 0 ? -1 : alpha == 255 ? 0 : 1;
      int end = x + 1;
      while (end < picture.width) {
        const int a = row[end * 4 + 3];
        if ((a == 0 ? -1 : a == 255 ? 0 : 1) != kind) break;
        ++end;
      }
      if (kind >= 0) out.spans.push_back({x, end, kind});
      x = end;
    }
  }
  // The extra entry closes the last row, so that drawing can read row + 1 without a special case.
  out.rowStart.push_back(static_cast<std::uint32_t>(out.spans.size()));
  return out;
}

struct WcComponent {
  int width = 0;
  int height = 0;
  double percentX = 100;
  double percentY = 100;
  std::vector<std::shared_ptr<WcObject>> objects;
  // Pictures resampled for drawing and their drawn runs, shared by objects
  // that show the same picture at the same size (templates repeat one frame
  // for every slot).
  struct Scaled {
    std::shared_ptr<const K32Buffer> source;  // keeps the key's picture alive
    std::shared_ptr<const K32Buffer> scaled;
    std::shared_ptr<const PictureSpans> spans;
  };
  // Keyed by the picture's address and the output size. Each entry also holds the source picture,
  // as a new picture could otherwise get a freed one's address and be drawn with the old pixels.
  std::map<std::tuple<const K32Buffer*, std::int64_t, std::int64_t>, Scaled> scaledPictures;
  std::size_t scaledBytes = 0;

  double ScaleX() const { return percentX / 100.0; }
  double ScaleY() const { return percentY / 100.0; }
  // Null for an index outside the list. The object's rectangle is current on return, because a
  // dirty text is laid out first.
  WcObject* At(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) return nullptr;
    WcObject* object = objects[index].get();
    Ensure(*object);
    return object;
  }
  void Ensure(WcObject& object) {
    if (object.dirty && object.kind == kQmtText) Layout(object, object.wrapWidth);
    // Cleared even when the layout fails, so that a text that cannot be laid out is not tried
    // again on every use.
    object.dirty = false;
  }
  void EnsureAll() {
    for (auto& object : objects) Ensure(*object);
  }
  WcObject* TextAt(int index) {
    WcObject* object = At(index);
    return object && object->kind == kQmtText ? object : nullptr;
  }
  // A text object without laying it out first: for the attribute
  // operations, which neither read its rectangle nor need it current (a
  // change marks the text for layout on its next use).
  WcObject* TextRaw(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) return nullptr;
    WcObject* object = objects[index].get();
    return object->kind == kQmtText ? object : nullptr;
  }
  int PixelsOf(int size) const { return RoundToInt(size * ScaleY()); }
  // Lays a text out again and places its rectangle at its anchor.
  bool Layout(WcObject& object, int wrapWidth);
  // Position and size are rounded separately, so objects of the same size have the same output
  // size wherever they stand and can share a resampled picture. At 50 percent, x 1 and width 3
  // give left 1 and right 3.
  Rect64 OutputRect(const WcObject& object) const {
    Rect64 r;
    r.left = std::llround(object.x * ScaleX());
    r.top = std::llround(object.y * ScaleY());
    r.right = r.left + std::llround(object.width * ScaleX());
    r.bottom = r.top + std::llround(object.height * ScaleY());
    return r;
  }
  Rect64 Frame() const {
    return {0, 0, std::llround(width * ScaleX()), std::llround(height * ScaleY())};
  }
  Rect64 PictureBounds() const;
};

// Measures in output pixels, then stores the rectangle in template pixels. The wrap width is
// stored only on success; on failure the text keeps its old rectangle, layout and wrap width but
// is no longer drawn.
bool WcComponent::Layout(WcObject& object, int wrapWidth) {
  TextLayout layout;
  const int pixels = PixelsOf(object.fontSize);
  if (!LayoutText(object.fontName, pixels, object.style, object.text, wrapWidth, layout)) {
    object.laidOut = false;
    return false;
  }
  object.layout = std::move(layout);
  object.layoutPixels = pixels;
  object.wrapWidth = wrapWidth;
  object.laidOut = true;
  object.dirty = false;
  // At 50 percent a layout 80 pixels wide is 160 template pixels wide; centred on an anchor at 100
  // its left edge is 100 - 80 = 20.
  const double w = object.layout.width / ScaleX();
  const double h = object.layout.height / ScaleY();
  double left = object.anchorX, top = object.anchorY;
  // The horizontal and vertical flags are independent. Centre wins over right and middle over
  // bottom when both are set; without flags the anchor is the top left corner.
  if (object.anchorFlags & kWcAnchorCenter) left -= w / 2;
  else if (object.anchorFlags & kWcAnchorRight) left -= w;
  if (object.anchorFlags & kWcAnchorMiddle) top -= h / 2;
  else if (object.anchorFlags & kWcAnchorBottom) top -= h;
  object.x = left;
  object.y = top;
  object.width = w;
  object.height = h;
  return true;
}

// The output rectangle of the whole picture: the frame, widened by shown objects that stick out of
// it. Texts must be laid out before the call, as their rectangles count too.
Rect64 WcComponent::PictureBounds() const {
  const Rect64 frame = Frame();
  Rect64 bounds = frame;
  for (const auto& object : objects) {
    if (!object->shown) continue;
    const Rect64 r = OutputRect(*object);
    if (r.Empty()) continue;
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
  }
  // Objects can widen the picture by at most one frame on each side: a 720x576 frame is held
  // within -720 to 1440 across and -576 to 1152 down.
  const std::int64_t w = frame.right, h = frame.bottom;
  bounds.left = std::max(bounds.left, -w);
  bounds.top = std::max(bounds.top, -h);
  bounds.right = std::min(bounds.right, 2 * w);
  bounds.bottom = std::min(bounds.bottom, 2 * h);
  return bounds;
}

namespace {

void FillInfo(WcComponent& component, const WcObject& object, WcObjectInfo* info) {
  *info = WcObjectInfo{};
  // Leaves one byte free for the closing NUL, which the copy does not write.
  const std::string name = CutUtf8(object.name, sizeof(info->name) - 1);
  std::memcpy(info->name, name.data(), name.size());
  info->shown = object.shown ? 1 : 0;
  const Rect64 r = component.OutputRect(object);
  const auto clamp = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  info->x = clamp(r.left);
  info->y = clamp(r.top);
  info->width = clamp(r.right - r.left);
  info->height = clamp(r.bottom - r.top);
  info->kind = object.kind;
  info->id = object.id;
}

// Builds the objects in a local list and hands it over only when all pictures are decoded, so a
// refused template leaves the component's list as it was.
bool FromQmt(WcComponent& component, const QmtTemplate& qmt) {
  std::int64_t pixels = 0;
  // Identical picture bytes are decoded once and shared (pictures are never
  // changed in place; a replacement makes a new one).
  std::map<std::string_view, std::shared_ptr<const K32Buffer>> decoded;
  std::vector<std::shared_ptr<WcObject>> objects;
  objects.reserve(qmt.objects.size());
  for (const QmtObject& source : qmt.objects) {
    std::shared_ptr<WcObject> object = NewObject(nullptr);
    object->name = source.name;
    object->kind = source.kind;
    object->shown = source.shown;
    object->x = source.x;
    object->y = source.y;
    object->width = source.width;
    object->height = source.height;
    if (source.kind == kQmtPicture) {
      const std::string_view bytes(reinterpret_cast<const char*>(source.png.data()), source.png.size());
      // The key is a view of the bytes in `qmt`, which outlives the map. A new entry starts as
      // null, and that is what makes the picture be decoded.
      std::shared_ptr<const K32Buffer>& picture = decoded[bytes];
      if (!picture) {
        picture.reset(DecodePngBytes(source.png));
        if (!picture) return false;
        // Counted once for each distinct picture. Two of 4096x4096 reach the limit of 33,554,432
        // exactly and pass; one more pixel is refused.
        pixels += static_cast<std::int64_t>(picture->width) * picture->height;
        if (pixels > kMaxTemplatePixels) return false;
      }
      object->picture = picture;
    } else {
      object->fontName = source.fontName;
      object->fontSize = source.fontSize;
      object->style = source.style;
      object->color = source.color & 0x00FFFFFFu;
      object->alignment = source.alignment;
      object->anchorFlags = source.anchorFlags;
      object->anchorX = source.anchorX;
      object->anchorY = source.anchorY;
      object->text = source.text;
    }
    objects.push_back(std::move(object));
  }
  // Larger sizes are held at the int maximum, as the cast alone could make them negative.
  component.width = static_cast<int>(std::min<std::uint32_t>(qmt.width, INT32_MAX));
  component.height = static_cast<int>(std::min<std::uint32_t>(qmt.height, INT32_MAX));
  component.objects = std::move(objects);
  // Texts are only marked here, because the scale is often set right after reading.
  for (auto& object : component.objects) object->dirty = object->kind == kQmtText;
  return true;
}

// Whether a picture object's picture is opaque all over (kept once known).
bool PictureOpaque(const WcObject& object) {
  if (object.pictureOpaque < 0) {
    const K32Buffer& source = *object.picture;
    bool opaque = true;
    for (int y = 0; y < source.height && opaque; ++y) {
      const std::uint8_t* row = source.Row(y);
      for (int x = 0; x < source.width; ++x) {
        if (row[x * 4 + 3] != 255) {
          opaque = false;
          break;
        }
      }
    }
    // A 24-bit buffer counts as opaque whatever its fourth bytes hold.
    object.pictureOpaque = opaque || source.bits == 24 ? 1 : 0;
  }
  return object.pictureOpaque == 1;
}

// Draws a picture object stretched to its rectangle, blended by its alpha,
// into the picture whose bounds (in output pixels) are `origin`.
bool DrawPicture(WcComponent& component, const WcObject& object, K32Buffer& target, const Rect64& origin) {
  if (!object.picture) return false;
  const Rect64 r = component.OutputRect(object);
  if (r.Empty()) return false;
  const std::int64_t w = r.right - r.left, h = r.bottom - r.top;
  // The sides are tested first, so that the product is only formed from bounded numbers.
  if (w > kBuf32MaxSide || h > kBuf32MaxSide || w * h > kMaxComponentPixels) return false;
  // An object larger than the whole picture is not drawn: it would be
  // resampled mostly to be cut away.
  if (w * h > (origin.right - origin.left) * (origin.bottom - origin.top)) return false;
  auto& shared = component.scaledPictures;
  const auto key = std::make_tuple(object.picture.get(), w, h);
  auto found = shared.find(key);
  if (found == shared.end()) {
    std::shared_ptr<const K32Buffer> shown = object.picture;
    std::size_t bytes = 0;
    // A picture already of the output size is used as it is, so its entry costs only the bytes of
    // its runs.
    if (w != object.picture->width || h != object.picture->height) {
      K32Buffer* resampled = nullptr;
      if (!k32BufferResampleEx(static_cast<int>(w), static_cast<int>(h), object.picture.get(), &resampled, 0, 0, 2)) {
        return false;
      }
      shown.reset(resampled);
      bytes = static_cast<std::size_t>(w * h) * 4;
    }
    // The runs are found in the resampled pixels, but whether all of it is opaque is asked of the
    // original.
    auto spans = std::make_shared<const PictureSpans>(MakeSpans(*shown, PictureOpaque(object)));
    bytes += spans->spans.size() * sizeof(PictureSpans::Span) + spans->rowStart.size() * sizeof(std::uint32_t);
    // When full, the whole store is emptied and not just one entry. A 720x576 picture takes
    // 1,658,880 bytes, so about 30 of them fit. The count and the byte total must be reset
    // together.
    if (shared.size() >= kMaxSharedScaled || component.scaledBytes + bytes > kMaxSharedScaledBytes) {
      shared.clear();
      component.scaledBytes = 0;
    }
    found = shared.emplace(key, WcComponent::Scaled{object.picture, shown, spans}).first;
    component.scaledBytes += bytes;
  }
  const K32Buffer& scaled = *found->second.scaled;
  const PictureSpans& spans = *found->second.spans;
  // From here on positions are relative to the target. For a picture 100 wide at left -30, x0 is 0
  // and x1 at most 70, so its columns 30 up to 100 are drawn.
  const std::int64_t left = r.left - origin.left, top = r.top - origin.top;
  const std::int64_t x0 = std::max<std::int64_t>(0, left), y0 = std::max<std::int64_t>(0, top);
  const std::int64_t x1 = std::min<std::int64_t>(target.width, left + w);
  const std::int64_t y1 = std::min<std::int64_t>(target.height, top + h);
  if (x1 <= x0) return true;
  // The visible columns of the picture.
  const std::int64_t from0 = x0 - left, from1 = x1 - left;
  for (std::int64_t y = y0; y < y1; ++y) {
    const int row = static_cast<int>(y - top);
    const std::uint8_t* source = scaled.Row(row);
    std::uint8_t* dest = target.Row(static_cast<int>(y)) + left * 4;
    for (std::uint32_t i = spans.rowStart[row]; i < spans.rowStart[row + 1]; ++i) {
      const PictureSpans::Span& span = spans.spans[i];
      // Runs are in columns of the picture, so each is cut to the visible columns before it is
      // drawn.
      const std::int64_t a = std::max<std::int64_t>(span.start, from0), b = std::min<std::int64_t>(span.end, from1);
      if (a >= b) continue;
      if (span.blend == 0) {
        std::memcpy(dest + a * 4, source + a * 4, static_cast<std::size_t>(b - a) * 4);
        continue;
      }
      for (std::int64_t x = a; x < b; ++x) {
        const std::uint8_t* from = source + x * 4;
        std::uint8_t* to = dest + x * 4;
        const int alpha = from[3];
        for (int c = 0; c < 3; ++c) {
          // Adding 127 rounds to the nearest value: 200 at alpha 128 over 100 is (25600 + 12700 +
          // 127) / 255 = 150. The target's own alpha is left alone.
          to[c] = static_cast<std::uint8_t>((from[c] * alpha + to[c] * (255 - alpha) + 127) / 255);
        }
      }
    }
  }
  return true;
}

}  // namespace

HWCCOMP wcCreateComponent() { return new (std::nothrow) WcComponent; }

void wcDeleteComponent(HWCCOMP component) { delete component; }

int wcReadQmtToComp(HWCCOMP component, const char* path, int, int, void*) {
  // Only a component without objects can be read into; templates are not merged.
  if (!component || !path || !component->objects.empty()) return 0;
  QmtTemplate qmt;
  std::string error;
  if (!ReadQmtFile(path, qmt, error)) return 0;
  try {
    if (!FromQmt(*component, qmt)) return 0;
  } catch (const std::bad_alloc&) {
    component->objects.clear();
    return 0;
  }
  return 1;
}

int wcGetOriginalSize(HWCCOMP component, int* width, int* height) {
  if (!component || !width || !height) return 0;
  *width = component->width;
  *height = component->height;
  return 1;
}

int wcSetPercent2(HWCCOMP component, double horizontal, double vertical) {
  // Written as negated ranges so that NaN is refused too. The scale must be above zero because
  // positions are divided by it.
  if (!component || !(horizontal > 0 && horizontal <= 100000) || !(vertical > 0 && vertical <= 100000)) return 0;
  component->percentX = horizontal;
  component->percentY = vertical;
  // The font's pixel size depends on the scale, so each text needs a new layout, while pictures
  // only get another output rectangle.
  for (auto& object : component->objects) object->dirty = object->kind == kQmtText;
  return 1;
}

int wcGetPercent2(HWCCOMP component, double* horizontal, double* vertical) {
  if (!component || !horizontal || !vertical) return 0;
  *horizontal = component->percentX;
  *vertical = component->percentY;
  return 1;
}

int wcGetComponentImage(HWCCOMP component, K32Buffer** image, int* info) {
  if (!component || !image) return 0;
  // Must come before the bounds, which include the rectangles of the texts.
  component->EnsureAll();
  const Rect64 bounds = component->PictureBounds();
  if (bounds.Empty()) return 0;
  const std::int64_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  if (w > kBuf32MaxSide || h > kBuf32MaxSide || w * h > kMaxComponentPixels) return 0;
  // The page starts black, unless its first shown object is an opaque
  // picture over all of it (the usual background), which paints every pixel.
  bool covered = false;
  for (const auto& object : component->objects) {
    // Hidden objects are passed over; the break below ends the search at the first shown one, as
    // anything before it in the list would show through.
    if (!object->shown) continue;
    const Rect64 r = component->OutputRect(*object);
    covered = object->kind == kQmtPicture && object->picture && r.left <= bounds.left && r.top <= bounds.top &&
              r.right >= bounds.right && r.bottom >= bounds.bottom && PictureOpaque(*object);
    break;
  }
  std::unique_ptr<K32Buffer> canvas(NewBuf32(32, static_cast<int>(w), static_cast<int>(h), !covered));
  if (!canvas) return 0;
  for (const auto& object : component->objects) {
    if (!object->shown) continue;
    if (object->kind == kQmtPicture) {
      // The canvas was not cleared for a covering background. If that cannot be drawn after all,
      // the page is painted opaque black here, before later objects are blended onto it.
      if (!DrawPicture(*component, *object, *canvas, bounds) && covered) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(canvas->pixels);
        std::fill(pixels, pixels + static_cast<std::size_t>(w) * h, 0xFF000000u);
      }
      // Only the first picture can be the covering one; a later picture that fails must not wipe
      // the page.
      covered = false;
    } else if (object->laidOut) {
      const Rect64 r = component->OutputRect(*object);
      DrawTextLayout(*canvas, static_cast<int>(r.left - bounds.left), static_cast<int>(r.top - bounds.top),
                     object->layout, object->fontName, object->layoutPixels, object->style, object->color,
                     object->alignment);
    }
  }
  if (info) *info = 0;
  *image = canvas.release();
  return 1;
}

// Calls `proc` for each object with its index and an info block that lives only for that call. A
// zero from the callback ends the walk, and the result is still 1.
int wcEnumCompObjs(HWCCOMP component, WcEnumProc proc, void* user) {
  if (!component || !proc) return 0;
  // The list is copied so that a callback that changes the component does
  // not invalidate the walk.
  const std::vector<std::shared_ptr<WcObject>> objects = component->objects;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Brings a text's rectangle up to date before FillInfo reads it.
    component->Ensure(*objects[i]);
    WcObjectInfo info;
    FillInfo(*component, *objects[i], &info);
    if (!proc(static_cast<int>(i), &info, user)) break;
  }
  return 1;
}

int wcGetObjInfo(HWCCOMP component, int index, WcObjectInfo* info) {
  if (!component || !info) return 0;
  WcObject* object = component->At(index);
  if (!object) return 0;
  FillInfo(*component, *object, info);
  return 1;
}

int wcSetObjShow(HWCCOMP component, int index, int show) {
  WcObject* object = component ? component->At(index) : nullptr;
  if (!object) return 0;
  object->shown = show != 0;
  return 1;
}

// Sets a text, with or without a box in output pixels. Without one the font size stays and
// wrapping is turned off; with one the text is wrapped to the box width and its font size lowered,
// never raised, until it fits. On failure the object keeps its text and font size.
int wcSetTextBoundBox(HWCCOMP component, int index, const std::string& text, const WcSize* box) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object) return 0;
  if (!box) {
    const std::string previous = object->text;
    object->text = text;
    if (component->Layout(*object, 0)) return 1;
    object->text = previous;
    // The failed layout did not store its wrap width, so this one repeats the previous layout.
    component->Layout(*object, object->wrapWidth);
    return 0;
  }
  if (box->cx <= 0 || box->cy <= 0) return 0;
  // Sizes are tried on a copy, which leaves the object untouched until one fits. The copy has id
  // 0, so the registry never sees it.
  WcObject trial(*object);
  trial.text = text;
  // The size is lowered until the text fits. Sizes drawn above the largest
  // pixel size are skipped at once, and the largest size that fits is found
  // by halving the range (a smaller size never needs more room), so a long
  // text costs a few layouts, not one per point.
  const int largest = static_cast<int>(std::min<double>(trial.fontSize, kTextMaxPixels / component->ScaleY()));
  const auto fits = [&](int size) {
    trial.fontSize = size;
    return component->Layout(trial, box->cx) && trial.layout.width <= box->cx && trial.layout.height <= box->cy;
  };
  // A text whose own size is already below the minimum is refused too, even if it would fit.
  if (largest < kMinBoxedFontSize) return 0;
  int found = 0;
  if (fits(largest)) {
    found = largest;
  } else if (largest > kMinBoxedFontSize && fits(kMinBoxedFontSize)) {
    // From 40 points, where 17 is the largest that fits, it tries 23, 14, 18, 16 and 17, then
    // stops with low 17 and high 18.
    int low = kMinBoxedFontSize, high = largest;  // fits at low, not at high
    while (high - low > 1) {
      const int middle = low + (high - low) / 2;
      (fits(middle) ? low : high) = middle;
    }
    found = low;
  }
  if (found == 0) return 0;
  object->text = text;
  object->fontSize = found;
  // Laid out anew, as the last size tried need not be the one found. This also stores the box
  // width for later layouts; the box height is not kept.
  component->Layout(*object, box->cx);
  return 1;
}

int wcGetTextString(HWCCOMP component, int index, std::string* text) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object || !text) return 0;
  *text = object->text;
  return 1;
}

int wcGetObjColor(HWCCOMP component, int index, WcColorBlock* block) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  // The caller must put the block's own size in the first word before the call, for reading as for
  // setting; the colour travels in the third.
  if (!object || !block || block->words[0] != sizeof(WcColorBlock)) return 0;
  block->words[2] = object->color;
  return 1;
}

int wcSetObjColor(HWCCOMP component, int index, const WcColorBlock* block) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object || !block || block->words[0] != sizeof(WcColorBlock)) return 0;
  // Needs no new layout: the colour is only used when the text is drawn.
  object->color = block->words[2] & 0x00FFFFFFu;
  return 1;
}

int wcGetObjFontName(HWCCOMP component, int index, char* name) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object || !name) return 0;
  const std::string cut = CutUtf8(object->fontName, kQmtMaxFontNameBytes);
  // Copies the closing NUL as well, so the caller's array needs room for 32 bytes.
  std::memcpy(name, cut.c_str(), cut.size() + 1);
  return 1;
}

int wcSetObjFontName(HWCCOMP component, int index, const char* name) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object || !name) return 0;
  object->fontName = CutUtf8(name, kQmtMaxFontNameBytes);
  object->dirty = true;
  return 1;
}

int wcGetObjFontSize(HWCCOMP component, int index, int* size) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object || !size) return 0;
  *size = object->fontSize;
  return 1;
}

int wcSetObjFontSize(HWCCOMP component, int index, int size) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object || size <= 0) return 0;
  object->fontSize = size;
  object->dirty = true;
  return 1;
}

int wcGetTextObjStyle(HWCCOMP component, int index, int* style) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object || !style) return 0;
  *style = object->style;
  return 1;
}

int wcSetTextObjStyle(HWCCOMP component, int index, int style) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object) return 0;
  // Other bits are dropped.
  object->style = style & (kTextBold | kTextItalic | kTextUnderline);
  object->dirty = true;
  return 1;
}

int wcGetTextObjAlign(HWCCOMP component, int index, int* alignment) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object || !alignment) return 0;
  *alignment = object->alignment;
  return 1;
}

int wcSetTextObjAlign(HWCCOMP component, int index, int alignment) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object) return 0;
  // Alignment is applied when the layout is drawn, so the text is not marked dirty. The anchor
  // flags stay as they are and are set by wcSetObjAnchor.
  object->alignment = alignment;
  return 1;
}

int wcSetObjAnchor(HWCCOMP component, int index, int flags, const WcPoint* point) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object) return 0;
  object->anchorFlags = flags;
  // Without a point only the flags change. The point is in output pixels: at 50 percent, x 100 is
  // stored as 200. The rectangle follows at the next layout.
  if (point) {
    object->anchorX = point->x / component->ScaleX();
    object->anchorY = point->y / component->ScaleY();
  }
  object->dirty = true;
  return 1;
}

int wcGetObjAnchor(HWCCOMP component, int index, int* flags, WcPoint* point) {
  WcObject* object = component ? component->TextRaw(index) : nullptr;
  if (!object || !flags || !point) return 0;
  *flags = object->anchorFlags;
  point->x = RoundToInt(object->anchorX * component->ScaleX());
  point->y = RoundToInt(object->anchorY * component->ScaleY());
  return 1;
}

int wcReplaceObjImage(HWCCOMP component, int index, const K32Buffer* picture) {
  WcObject* object = component ? component->At(index) : nullptr;
  if (!object || object->kind != kQmtPicture || !picture) return 0;
  K32Buffer* copy = nullptr;
  // The object gets its own buffer, and the caller keeps `picture`. The rectangle does not change,
  // so the new picture is stretched to the old one's place.
  if (!buf32GetBuf(picture, 0, 0, picture->width, picture->height, &copy)) return 0;
  object->picture.reset(copy);
  // The kept answer belonged to the old picture and has to be found again.
  object->pictureOpaque = -1;
  return 1;
}

// Tells where the background lies in the picture that wcGetComponentImage returns, whose corner is
// that of the bounds, not of the frame. If an object sticks out 20 pixels to the left, a
// background at 0 is reported at x 20.
int wcGetBackgroundPosition(HWCCOMP component, int* x, int* y, int* width, int* height) {
  if (!component || !x || !y) return 0;
  component->EnsureAll();
  const Rect64 bounds = component->PictureBounds();
  Rect64 background = component->Frame();
  for (const auto& object : component->objects) {
    std::string upper = object->name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The first object with such a name is taken, in upper or lower case and shown or not. Without
    // one the frame counts as the background.
    if (upper.find("IMG_BG") != std::string::npos && upper.find("/NAME") == std::string::npos) {
      background = component->OutputRect(*object);
      break;
    }
  }
  *x = static_cast<int>(std::clamp<std::int64_t>(background.left - bounds.left, INT32_MIN, INT32_MAX));
  *y = static_cast<int>(std::clamp<std::int64_t>(background.top - bounds.top, INT32_MIN, INT32_MAX));
  if (width) *width = static_cast<int>(std::clamp<std::int64_t>(background.right - background.left, 0, INT32_MAX));
  if (height) *height = static_cast<int>(std::clamp<std::int64_t>(background.bottom - background.top, 0, INT32_MAX));
  return 1;
}

// Gives the id of the object at an index; wcFindObject goes the other way. Ids stay the same when
// indexes shift through an insertion or deletion.
int wcFindIndex(HWCCOMP component, int index) {
  WcObject* object = component ? component->At(index) : nullptr;
  return object ? object->id : -1;
}

int wcFindObject(HWCCOMP component, int id) {
  if (!component) return -1;
  for (std::size_t i = 0; i < component->objects.size(); ++i) {
    if (component->objects[i]->id == id) return static_cast<int>(i);
  }
  return -1;
}

int wcMoveObject(HWCCOMP component, int index, int x, int y) {
  WcObject* object = component ? component->At(index) : nullptr;
  if (!object) return 0;
  const double nx = x / component->ScaleX(), ny = y / component->ScaleY();
  // A text moves with its anchor.
  object->anchorX += nx - object->x;
  // The anchor moves by the same distance as the rectangle, so a later layout puts the text in the
  // same place. Both shifts must be taken before x and y are overwritten.
  object->anchorY += ny - object->y;
  object->x = nx;
  object->y = ny;
  return 1;
}

int wcResizeObject(HWCCOMP component, int index, int width, int height) {
  WcObject* object = component ? component->At(index) : nullptr;
  if (!object || width < 0 || height < 0) return 0;
  object->width = width / component->ScaleX();
  object->height = height / component->ScaleY();
  // A text's size comes from its layout, which replaces the size just set when it succeeds.
  if (object->kind == kQmtText) component->Layout(*object, object->wrapWidth);
  return 1;
}

namespace {

// Puts a copy with a new id at index `at`, which may be the list's size to append. The picture is
// shared with the source.
int InsertCopy(WcComponent& component, int at, const WcObject& source, const WcPoint* position, const char* name) {
  try {
    std::shared_ptr<WcObject> copy = NewObject(&source);
    if (name) copy->name = CutUtf8(name, kQmtMaxNameBytes);
    component.objects.insert(component.objects.begin() + at, copy);
    // Done after the insertion, because wcMoveObject finds the object by its index.
    if (position) wcMoveObject(&component, at, position->x, position->y);
    // The source may come from a component with another scale, whose layout does not fit here.
    if (copy->kind == kQmtText) component.Layout(*copy, copy->wrapWidth);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

}  // namespace

int wcInsertObject(HWCCOMP component, int behind, int sourceId, int, int, int, const WcPoint* position,
                   const char* name) {
  // -1 puts the copy at the front of the list, behind everything else in the drawing.
  if (!component || behind < -1 || behind >= static_cast<int>(component->objects.size())) return 0;
  // The source can be in any component or be a spare; the shared pointer holds it during the copy.
  const std::shared_ptr<WcObject> source = CObjectRegistry::Get().Find(sourceId);
  if (!source) return 0;
  return InsertCopy(*component, behind + 1, *source, position, name);
}

int wcDuplicateAfter(HWCCOMP component, int index, const WcPoint* position, const char* name) {
  WcObject* object = component ? component->At(index) : nullptr;
  if (!object) return 0;
  const std::shared_ptr<WcObject> keep = component->objects[index];
  return InsertCopy(*component, index + 1, *keep, position, name);
}

// The objects behind it move down by one index. The object itself lives on while something else,
// such as a running wcEnumCompObjs, still holds it.
int wcDeleteObjectAt(HWCCOMP component, int index) {
  if (!component || !component->At(index)) return 0;
  component->objects.erase(component->objects.begin() + index);
  return 1;
}

// Makes a copy that belongs to no component and returns its id, for wcInsertObject to copy from
// later. Ids start at 1, so 0 can stand for failure. The spare stays until wcDeleteObject.
int wcDuplicateObject(int id, int) {
  const std::shared_ptr<WcObject> source = CObjectRegistry::Get().Find(id);
  if (!source) return 0;
  try {
    std::shared_ptr<WcObject> spare = NewObject(source.get());
    CObjectRegistry::Get().KeepSpare(spare);
    return spare->id;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Only spares are found here; the id of an object in a component does nothing.
void wcDeleteObject(int spareId) {
  std::shared_ptr<WcObject> spare = CObjectRegistry::Get().TakeSpare(spareId);
  spare.reset();
}

int wcSetObjName(HWCCOMP component, int index, const char* name) {
  WcObject* object = component ? component->At(index) : nullptr;
  if (!object || !name) return 0;
  object->name = CutUtf8(name, kQmtMaxNameBytes);
  return 1;
}

// Lays out every text again, dirty or not, and draws nothing. The result is 1 even if a layout
// fails.
int wcRender(HWCCOMP component, int) {
  if (!component) return 0;
  for (auto& object : component->objects) {
    if (object->kind == kQmtText) component->Layout(*object, object->wrapWidth);
  }
  return 1;
}

int wcGetObjCount(HWCCOMP component) { return component ? static_cast<int>(component->objects.size()) : 0; }
