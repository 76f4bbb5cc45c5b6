/*
 * Writes a skin source out as picture files, WUI packages and, when a folder for them is given,
 * icon sets. PackSkin checks the source and runs one CPacker, whose renderer supplies the canvases
 * for every step and whose result collects the path of each file written. Canvases are flattened
 * onto a background colour or the group's picture, except for PNG files, which keep their alpha.
 * Packages and icon sets are opened again after writing and compared with the source. Failures are
 * thrown, so files finished before one stay on disk. WriteSkinSample draws sections, states and
 * file pictures onto a single sheet instead.
 */
#include "tools/skin_packer/skin_pack.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "imaging/settings/path_helpers.h"
#include "library/storage/storage_io.h"
#include "imaging/core/stream.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_file.h"
#include "library/storage/thumbnail_payload.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"
#include "tools/skin_packer/skin_render.h"

namespace {

// Suffixes of the four picture files of a button, by state slot.
struct ButtonFileState {
  int state;
  const char* suffix;
};
// Quality of the JPEG pictures (the splash pictures).
constexpr int kJpegQuality = 90;

// The state number indexes the renderer's state pictures; only these four slots become button
// files.
constexpr ButtonFileState kButtonFiles[] = {{0, "_normal"}, {1, "_highlight"}, {2, "_down"}, {3, "_disable"}};

// Turns a failed conversion into an exception, so that it cannot pass for the null that
// AddStatePictures stores for an absent state.
std::shared_ptr<CImageBuffer> Shared(std::unique_ptr<CImageBuffer> image) {
  if (!image) throw std::runtime_error("out of memory for a picture");
  return std::shared_ptr<CImageBuffer>(std::move(image));
}

// One icon record: image record, u16 name length, name, order index, two
// values (all little-endian).
class CIconRecord : public CThumbnailPayload {
 public:
  // Reads in the order Save writes, and the two must change together. The name is skipped, so it
  // stays empty after loading. A missing image does not make the result 0; the caller has to test
  // for it.
  int Load(CStream& stream) override {
    image = ReadImageFromStream(stream);
    CStorageReader reader(stream);
    std::uint16_t length = 0;
    if (!reader.ReadU16(length) || !reader.Skip(length)) return 0;
    return reader.ReadI32(order) && reader.ReadI32(value1) && reader.ReadI32(value2) ? 1 : 0;
  }
  std::int64_t Save(CStream& stream) override {
    // The image bytes and the writer's bytes are counted separately and added at the end.
    // WriteIconSet copies exactly that many bytes, so the sum must cover the whole record.
    const std::int64_t imageBytes = WriteImageToStream(image.get(), stream);
    if (imageBytes < 0) return -1;
    CStorageWriter writer(stream);
    writer.WriteU16(static_cast<std::uint16_t>(name.size()));
    writer.WriteBytes(name.data(), static_cast<std::int64_t>(name.size()));
    writer.WriteI32(order);
    writer.WriteI32(value1);
    writer.WriteI32(value2);
    if (!writer.Flush()) return -1;
    return imageBytes + writer.Written();
  }
  std::unique_ptr<CImageBuffer> image;
  std::string name;
  std::int32_t order = 0;
  std::int32_t value1 = 0;
  std::int32_t value2 = 0;
};

// Sets the index size written (1024 slots) and is also passed to the cache that reads the file
// back; the two must agree or the records would be looked for in the wrong place.
constexpr int kIconSetSlotBits = 10;

// Keeps only a reference to the source, which must outlive the packer. Run appends to m_result, so
// a packer is meant for one run.
class CPacker {
 public:
  CPacker(const CSkinSource& source, std::string folder, std::string iconsFolder)
      : m_source(source), m_renderer(source), m_folder(std::move(folder)), m_icons(std::move(iconsFolder)) {}

  SkinPackResult Run() {
    for (const SkinFileDef& file : m_source.files) WriteFile(file);
    for (const SkinSectionDef& section : m_source.sections) WriteSection(section);
    // An empty icon folder means that no icon sets are wanted.
    if (!m_icons.empty()) {
      for (const SkinIconSetDef& set : m_source.iconSets) WriteIconSet(set);
    }
    return m_result;
  }

 private:
  // A package is a thumbnail file as read-only caches read it: the header
  // with the record count at 252, the used count at 256, an index of 2^10
  // four-byte offsets at 260, then the records.
  void WriteIconSet(const SkinIconSetDef& set) {
    const std::string base = CombinePath(m_icons, set.name);
    const std::string path = base + ".tlb";
    const SkinColour back = Back(set.head);
    constexpr int kSlots = 1 << kIconSetSlotBits;
    // An offset for icon 1024 would land at 260 + 1024 * 4 = 4356, where the first record begins.
    if (set.icons.size() > static_cast<std::size_t>(kSlots)) set.head.Fail("an icon set holds at most 1024 icons");
    // Header and index are reserved in full before any record is added, so the record offsets are
    // final. Unused slots keep offset 0.
    std::vector<std::uint8_t> file(static_cast<std::size_t>(kThumbnailIndexOffset) + kSlots * 4, 0);
    std::memcpy(file.data(), kThumbnailFileHeader, sizeof kThumbnailFileHeader);
    const auto put32 = [&file](std::size_t at, std::int64_t value) {
      // Counts and offsets are stored in four bytes and must fit a signed 32-bit number.
      if (value < 0 || value > INT32_MAX) throw std::runtime_error("an icon set grows past 2 GB");
      for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const auto count = static_cast<std::int64_t>(set.icons.size());
    put32(252, count);
    put32(256, count);
    for (std::size_t i = 0; i < set.icons.size(); ++i) {
      const SkinIconDef& icon = set.icons[i];
      CIconRecord record;
      // The icon image has no alpha, so transparent parts take the set's background colour.
      record.image = m_renderer.Picture(icon.picture).ToImage24(nullptr, 0, 0, back);
      record.name = icon.name;
      record.order = icon.order;
      record.value1 = icon.value1;
      record.value2 = icon.value2;
      CMemoryStream stream(nullptr, 4096);
      // A picture that could not be made counts as -1, so both failures end in the same exception.
      const std::int64_t bytes = record.image ? record.Save(stream) : -1;
      if (bytes <= 0) throw std::runtime_error("cannot write an icon into " + path);
      void* block = nullptr;
      stream.GetBuffer(&block);
      // The current size is where this record will begin, so the offset must be taken before the
      // insert. If the first record starts at 4356 and takes 1000 bytes, the second offset is
      // 5356.
      put32(static_cast<std::size_t>(kThumbnailIndexOffset) + i * 4, static_cast<std::int64_t>(file.size()));
      const auto* data = static_cast<const std::uint8_t*>(block);
      // Copies the length Save returned, not the length of the stream's buffer.
      file.insert(file.end(), data, data + bytes);
    }
    {
      // The file is written in one go from memory and closed before the cache below opens it.
      std::FILE* out = std::fopen(path.c_str(), "wb");
      if (out == nullptr) throw std::runtime_error("cannot write " + path);
      const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
      if (std::fclose(out) != 0 || !written) throw std::runtime_error("cannot write " + path);
    }
    // The check goes through the cache class itself, which takes the path without its extension.
    CThumbnailCache check(base, false, false, kIconSetSlotBits, true);
    if (check.GetTotalCount() != static_cast<int>(set.icons.size())) {
      throw std::runtime_error("icon set " + path + " reads back wrong");
    }
    for (int i = 0; i < check.GetTotalCount(); ++i) {
      CIconRecord record;
      // Compares the order value, which shows that each index entry leads to its own record; of
      // the image only its presence is tested.
      if (check.Get(i, record) != 1 || !record.image || record.order != set.icons[static_cast<std::size_t>(i)].order) {
        throw std::runtime_error("icon " + std::to_string(i) + " of " + path + " reads back wrong");
      }
    }
    m_result.written.push_back(path);
  }

  // The statement's own `back` option wins over the page colour of the palette.
  SkinColour Back(const SkinStatement& at) {
    return at.Has("back") ? m_renderer.Colour(at, at.Option("back")) : m_renderer.PaletteColour("page", 0xF4F6F8FF);
  }

  void WritePicture(const CSkinCanvas& canvas, const std::string& name, const std::string& extension,
                    SkinColour back) {
    // A name that already contains a dot is used as it stands: "logo" with extension "pn" becomes
    // "logo.pn", while "logo.bin" stays. The format still follows the extension argument, not the
    // name.
    const std::string path = CombinePath(m_folder, name + (name.find('.') == std::string::npos ? "." + extension : ""));
    std::string error;
    bool ok = false;
    // "pn" writes PNG with alpha, "jp" JPEG and any other extension a 24-bit BMP. `back` matters
    // only for the last two.
    if (extension == "pn") {
      std::unique_ptr<CImageBuffer> image = canvas.ToImage32();
      ok = image && WritePngWithAlpha(*image, path, &error);
    } else if (extension == "jp") {
      std::unique_ptr<CImageBuffer> image = canvas.ToImage24(nullptr, 0, 0, back);
      ok = image && SaveJpegFile(*image, path.c_str(), kJpegQuality, nullptr);
    } else {
      std::unique_ptr<CImageBuffer> image = canvas.ToImage24(nullptr, 0, 0, back);
      ok = image && SaveBmpFile24(*image, path.c_str());
    }
    // Only the PNG branch fills in error; for the others the message is the path alone.
    if (!ok) throw std::runtime_error("cannot write " + path + (error.empty() ? "" : ": " + error));
    m_result.written.push_back(path);
  }

  void WriteFile(const SkinFileDef& file) {
    const SkinColour back = Back(file.head);
    // A file with a picture gives one file; otherwise its states give up to four, named by suffix.
    if (!file.picture.empty()) {
      WritePicture(m_renderer.Picture(file.picture), file.fileName, file.extension, back);
      return;
    }
    const SkinStatePictures states = m_renderer.States(file.states);
    for (const ButtonFileState& slot : kButtonFiles) {
      const auto& picture = states[static_cast<std::size_t>(slot.state)];
      // An absent state gets no file, and its absence is not an error.
      if (picture) WritePicture(*picture, file.base + slot.suffix, file.extension, back);
    }
  }

  // The state pictures laid over the group's picture at the element's place.
  void AddStatePictures(WuiElementSpec& spec, const std::string& states, const CSkinCanvas* groupPicture,
                        const SkinElementDef& group, const SkinElementDef& element, SkinColour back) {
    const SkinStatePictures pictures = m_renderer.States(states);
    for (const auto& picture : pictures) {
      if (!picture) {
        // The null keeps later pictures at the index of their state.
        spec.pictures.push_back(nullptr);
        continue;
      }
      // Positions count from the section's corner, so the difference is the place within the
      // group's picture: an element at x = 130 in a group at x = 100 reads the background from
      // column 30. Without a group picture, `back` is used.
      spec.pictures.push_back(
          Shared(picture->ToImage24(groupPicture, element.x - group.x, element.y - group.y, back)));
    }
  }

  // Builds the package record of an element, calling itself for the children of a group. `group`
  // and `groupPicture` are null at section level and describe the direct parent below it.
  WuiElementSpec Element(const SkinElementDef& e, const SkinElementDef* group, const CSkinCanvas* groupPicture) {
    WuiElementSpec spec;
    spec.name = e.name;
    spec.kind = e.kind;
    spec.x = e.x;
    spec.y = e.y;
    spec.width = e.width;
    spec.height = e.height;
    spec.stretch = e.stretch;
    spec.anchor = e.anchor;
    spec.orientation = e.orientation;
    spec.stretch2 = e.stretch2;
    const SkinColour back = m_renderer.PaletteColour("page", 0xF4F6F8FF);
    switch (e.kind) {
      case kWuiKindRect:
        spec.value = m_source.RectValue(e);
        break;
      case kWuiKindGroup: {
        // The pointer is held while the children render further pictures, so the renderer must
        // keep a returned picture in place.
        const CSkinCanvas* picture = e.picture.empty() ? nullptr : &m_renderer.Picture(e.picture);
        if (picture) spec.pictures.push_back(Shared(picture->ToImage24(nullptr, 0, 0, back)));
        // A group without a picture hands on null, and its children are then flattened onto the
        // page colour.
        for (const SkinElementDef& child : e.children) spec.children.push_back(Element(child, &e, picture));
        break;
      }
      case kWuiKindButton:
        // The group is dereferenced here and for scroll bars, so both kinds must be children of a
        // group.
        AddStatePictures(spec, e.states, groupPicture, *group, e, back);
        break;
      case kWuiKindScrollBar: {
        WuiElementSpec track;
        WuiElementSpec thumb;
        if (!e.track.empty()) AddStatePictures(track, e.track, groupPicture, *group, e, back);
        if (!e.thumb.empty()) AddStatePictures(thumb, e.thumb, groupPicture, *group, e, back);
        // Track and thumb alternate by state: picture 0 is the track's state 0, picture 1 the
        // thumb's state 0, picture 2 the track's state 1, up to 16 entries. A part that was not
        // given leaves nulls, so the positions hold.
        for (std::size_t i = 0; i < 8; ++i) {
          spec.pictures.push_back(i < track.pictures.size() ? track.pictures[i] : nullptr);
          spec.pictures.push_back(i < thumb.pictures.size() ? thumb.pictures[i] : nullptr);
        }
        break;
      }
      default:
        break;
    }
    return spec;
  }

  void WriteSection(const SkinSectionDef& section) {
    WuiPackageSpec package;
    package.header = {section.width, section.height, section.header3, section.header4};
    for (const SkinElementDef& e : section.elements) package.records.push_back(Element(e, nullptr, nullptr));
    const std::string path = CombinePath(m_folder, section.name + ".WUI");
    std::string error;
    if (!WriteWuiPackage(package, path, &error)) throw std::runtime_error(error);
    m_result.written.push_back(path);
    // Runs once the package is on disk; a mismatch throws and ends the whole run.
    VerifySection(section, path);
  }

  // Reads the package back: every element present with its kind and place.
  static void VerifySection(const SkinSectionDef& section, const std::string& path) {
    CWuiPackage package(section.name);
    if (package.OpenPath(path) != 1) throw std::runtime_error("cannot read back " + path);
    if (package.GetDesignWidth() != section.width || package.GetDesignHeight() != section.height) {
      throw std::runtime_error("header of " + path + " reads back wrong");
    }
    for (const SkinElementDef& e : section.elements) {
      // Puts the element and its direct children in one list, so that the same comparison serves
      // both.
      std::vector<const SkinElementDef*> all = {&e};
      for (const SkinElementDef& child : e.children) all.push_back(&child);
      for (const SkinElementDef* item : all) {
        // The lookup goes by name alone, so two elements of one name but different places cannot
        // both match.
        const CWuiRecord record = package.FindRecord(item->name);
        if (!record || record.GetKind() != item->kind || record.GetX() != item->x || record.GetY() != item->y ||
            record.GetWidth() != item->width || record.GetHeight() != item->height) {
          throw std::runtime_error("element \"" + item->name + "\" of " + path + " reads back wrong");
        }
      }
    }
  }

  const CSkinSource& m_source;
  CSkinRenderer m_renderer;
  std::string m_folder;
  std::string m_icons;
  SkinPackResult m_result;
};

}  // namespace

bool WritePngWithAlpha(CImageBuffer& image, const std::string& path, std::string* error) {
  // The BGRA format below reads four bytes a pixel, which is the layout ToImage32 produces.
  if (image.GetBitsPerPixel() != 32 || !image.GetBits()) {
    if (error) *error = "a PNG with alpha needs a 32-bit image";
    return false;
  }
  png_image png;
  // libpng's simplified interface expects a zeroed structure with the version set before use.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.GetWidth());
  png.height = static_cast<png_uint_32>(image.GetHeight());
  png.format = PNG_FORMAT_BGRA;
  // The 0 asks for no conversion to 8 bits. The stride is counted in components, which are single
  // bytes here, so the pitch fits as it is.
  const int ok = png_image_write_to_file(&png, path.c_str(), 0, image.GetBits(),
                                         static_cast<png_int_32>(image.GetPitch()), nullptr);
  if (!ok && error) *error = png.message;
  png_image_free(&png);
  return ok != 0;
}

SkinPackResult PackSkin(const CSkinSource& source, const std::string& folder, const std::string& iconsFolder) {
  // Checked before a packer exists, so a source refused by an exception leaves no files behind.
  CheckSkinSource(source);
  return CPacker(source, folder, iconsFolder).Run();
}

// Works in two passes: the first adds up the sheet's size, the second draws. Both must walk
// sections, states and file pictures with the same gaps, because DrawCanvas silently cuts off
// whatever falls outside the sheet.
void WriteSkinSample(const CSkinSource& source, const std::string& path) {
  CheckSkinSource(source);
  CSkinRenderer renderer(source);
  constexpr int kGap = 12;
  constexpr int kZoom = 2;

  // Measure the sheet.
  int width = 0;
  int height = kGap;
  for (const SkinSectionDef& section : source.sections) {
    width = std::max(width, section.width + 2 * kGap);
    height += section.height + kGap;
  }
  for (const auto& [name, def] : source.states) {
    const SkinStatePictures states = renderer.States(name);
    const int w = states[0] ? states[0]->GetWidth() : 0;
    const int h = states[0] ? states[0]->GetHeight() : 0;
    // Room for eight pictures the size of state 0, enlarged: for a width of 20 that is 12 + 8 *
    // (40 + 12) = 428.
    width = std::max(width, kGap + 8 * (w * kZoom + kGap));
    height += h * kZoom + kGap;
  }
  for (const SkinFileDef& file : source.files) {
    // Files made from states have no picture of their own and are skipped in both passes.
    if (file.picture.empty()) continue;
    const CSkinCanvas& picture = renderer.Picture(file.picture);
    width = std::max(width, picture.GetWidth() + 2 * kGap);
    height += picture.GetHeight() + kGap;
  }

  CSkinCanvas sheet(width, height);
  // Covers the sheet with an opaque colour, so the PNG has no transparent parts although it is
  // written with alpha.
  sheet.Draw(RectShape(0, 0, static_cast<float>(width), static_cast<float>(height)),
             SolidPaint(SkinColour::FromRgb(0x8C939E)));
  int y = kGap;
  const SkinColour back = renderer.PaletteColour("page", 0xF4F6F8FF);
  for (const SkinSectionDef& section : source.sections) {
    sheet.Draw(RectShape(kGap, static_cast<float>(y), static_cast<float>(section.width),
                         static_cast<float>(section.height)),
               SolidPaint(back));
    for (const SkinElementDef& e : section.elements) {
      // Rectangles carry no picture, so a half-transparent outline one pixel wide shows where they
      // lie.
      if (e.kind == kWuiKindRect) {
        sheet.Draw(InnerStrokeShape(RectShape(static_cast<float>(kGap + e.x), static_cast<float>(y + e.y),
                                              static_cast<float>(e.width), static_cast<float>(e.height)),
                                    1),
                   SolidPaint(SkinColour::FromRgb(0x3B82F6, 0.5f)));
      }
      if (e.kind != kWuiKindGroup) continue;
      if (!e.picture.empty()) sheet.DrawCanvas(renderer.Picture(e.picture), kGap + e.x, y + e.y);
      for (const SkinElementDef& child : e.children) {
        if (child.kind != kWuiKindButton) continue;
        const SkinStatePictures states = renderer.States(child.states);
        // Only state 0 is drawn in the section view. Child positions count from the section's
        // corner, so the group's position is not added.
        if (states[0]) sheet.DrawCanvas(*states[0], kGap + child.x, y + child.y);
      }
    }
    y += section.height + kGap;
  }
  for (const auto& [name, def] : source.states) {
    const SkinStatePictures states = renderer.States(name);
    int x = kGap;
    int rowHeight = 0;
    for (const auto& state : states) {
      // An absent state takes no room: x moves on only after a drawn picture.
      if (state) {
        // Twice the size, each pixel four times, over a light tile.
        CSkinCanvas big(state->GetWidth() * kZoom, state->GetHeight() * kZoom);
        CSkinCanvas tile(big.GetWidth(), big.GetHeight());
        // States whose name starts with "caption", and those named "logo" or "close", get a dark
        // tile; the others get the page colour.
        tile.Draw(RectShape(0, 0, static_cast<float>(big.GetWidth()), static_cast<float>(big.GetHeight())),
                  SolidPaint(name.rfind("caption", 0) == 0 || name == "logo" || name == "close"
                                 ? SkinColour::FromRgb(0x23272E)
                                 : back));
        for (int py = 0; py < big.GetHeight(); ++py) {
          for (int px = 0; px < big.GetWidth(); ++px) {
            // Integer division repeats each source pixel: columns 6 and 7 of the enlarged picture
            // both come from column 3, which keeps the edges sharp.
            CSkinCanvas one = state->Crop(px / kZoom, py / kZoom, 1, 1);
            big.DrawCanvas(one, px, py);
          }
        }
        // The enlarged picture is laid over its tile first, so transparent parts show the tile and
        // not the sheet.
        tile.DrawCanvas(big, 0, 0);
        sheet.DrawCanvas(tile, x, y);
        rowHeight = std::max(rowHeight, big.GetHeight());
        x += big.GetWidth() + kGap;
      }
    }
    y += rowHeight + kGap;
  }
  for (const SkinFileDef& file : source.files) {
    if (file.picture.empty()) continue;
    const CSkinCanvas& picture = renderer.Picture(file.picture);
    sheet.DrawCanvas(picture, kGap, y);
    y += picture.GetHeight() + kGap;
  }
  std::unique_ptr<CImageBuffer> image = sheet.ToImage32();
  std::string error;
  if (!image || !WritePngWithAlpha(*image, path, &error)) throw std::runtime_error("cannot write " + path + ": " + error);
}
