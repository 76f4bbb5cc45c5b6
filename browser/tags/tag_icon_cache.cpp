/*
 * Keeps the list of tag fields whose icons are shown on thumbnails and supplies and draws those
 * icons. The list is a pair of parallel arrays, m_fields and m_values, with the latest field in
 * front and -1 for an empty slot; changes to it are saved to the library's option file and
 * followed by a redraw. For a picture, the cache looks up its value in each listed field and takes
 * the icon from the icon set, or composes one when the set does not reach that far. Badges and
 * skin pictures are loaded on first use and stay owned by the cache.
 */
#include "browser/tags/tag_icon_cache.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/display/color_key.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/settings/ini_settings.h"
#include "platform/win/trace_file.h"
#include "library/items/audio_item.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "platform/ui/gdi/icon.h"
#include "skin/package/wui_package.h"

namespace {

// Indexes into m_loaded, one for each picture that is loaded on first use.
enum PictureIndex { kBack, kHand, kMiss, kDisc, kMusic, kBirthday, kVideoType, kVideoClip };

constexpr char kOptionFile[] = "option.cfg";
constexpr char kKeptSection[] = "TagIcons";
constexpr char kKeptKey[] = "Fields";

// Places in the icon set for rating values 0 to 2 and, below, for subject values 0 to 5. These
// icons depend on the value, where other fields have one icon and its dimmed twin.
constexpr int kRatingIcons[] = {17, 18, 19};
constexpr int kSubjectIcons[] = {25, 20, 21, 22, 23, 24};

// The image must be locked and (x, y) inside it; nothing is checked here. The offset is worked out
// in 64 bits so that a large image cannot overflow it.
BYTE* PixelAt(BYTE* bits, const CBaseImage& image, int x, int y) {
  return bits + static_cast<std::int64_t>(y) * image.GetPitch() + static_cast<std::int64_t>(x) * image.GetBytesPerPixel();
}

bool IsRgb(const CBaseImage& image) { return image.GetBitsPerPixel() == 24 || image.GetBitsPerPixel() == 32; }

// Copies the source onto the target at (x, y), clipped; pixels of the key
// colour (pixel order, -1 none) are left out. A 32-bit source with alpha
// over a target is blended when `blend`.
void Blit(CBaseImage& target, CBaseImage& source, int x, int y, std::int64_t key, bool blend) {
  if (!IsRgb(target) || !IsRgb(source)) return;
  CImageLock to(target);
  CImageLock from(source);
  if (!to || !from) return;
  const bool alpha = blend && source.GetBitsPerPixel() == 32;
  for (int sy = 0; sy < source.GetHeight(); ++sy) {
    const int ty = y + sy;
    if (ty < 0 || ty >= target.GetHeight()) continue;
    for (int sx = 0; sx < source.GetWidth(); ++sx) {
      const int tx = x + sx;
      if (tx < 0 || tx >= target.GetWidth()) continue;
      const BYTE* s = PixelAt(from.Bits(), source, sx, sy);
      BYTE* t = PixelAt(to.Bits(), target, tx, ty);
      // Blue is the lowest byte, the order the key uses. The key is 64 bits wide so that -1 for
      // none cannot be mistaken for a colour.
      const std::int64_t colour = s[0] | (s[1] << 8) | (s[2] << 16);
      if (key >= 0 && colour == key) continue;
      if (alpha) {
        const int a = s[3];
        // Adding 127 rounds to the nearest value: 200 at alpha 128 over 100 gives (25600 + 12700 +
        // 127) / 255 = 150.
        for (int c = 0; c < 3; ++c) t[c] = static_cast<BYTE>((s[c] * a + t[c] * (255 - a) + 127) / 255);
      } else {
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
      }
      // A plain copy between 32-bit images takes the source's alpha along; after a blend the
      // target keeps its own.
      if (target.GetBitsPerPixel() == 32 && source.GetBitsPerPixel() == 32 && !alpha) t[3] = s[3];
    }
  }
}

// A new image of the source scaled to w x h at the source's depth (nearest
// pixel).
std::unique_ptr<CImageBuffer> Scaled(CBaseImage& source, int w, int h) {
  if (!IsRgb(source) || source.GetWidth() <= 0 || source.GetHeight() <= 0) return nullptr;
  auto image = std::make_unique<CImageBuffer>(w, h, source.GetBitsPerPixel());
  CImageLock to(*image);
  CImageLock from(source);
  if (!to || !from) return nullptr;
  const int bytes = source.GetBytesPerPixel();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Integer division picks the source pixel and stays below the source's width: from 48 to 16
      // pixels, x = 5 reads column 15.
      const int sx = x * source.GetWidth() / w;
      const int sy = y * source.GetHeight() / h;
      std::copy_n(PixelAt(from.Bits(), source, sx, sy), bytes, PixelAt(to.Bits(), *image, x, y));
    }
  }
  return image;
}

void MakeGrey(CBaseImage& image) {
  if (!IsRgb(image)) return;
  CImageLock lock(image);
  if (!lock) return;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      BYTE* p = PixelAt(lock.Bits(), image, x, y);
      // The weights for blue, green and red add up to 256, so the shift by 8 brings the sum back
      // into a byte and white stays 255. The 128 rounds; pure red becomes 77.
      const auto grey = static_cast<BYTE>((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
      p[0] = p[1] = p[2] = grey;
    }
  }
}

void FillDisc(CBaseImage& image, int x, int y, int w, int h, COLORREF colour) {
  if (!IsRgb(image)) return;
  CImageLock lock(image);
  if (!lock) return;
  const int r = std::min(w / 2, h / 2);
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const int dx = j - w / 2;
      const int dy = i - h / 2;
      // Pixels at exactly the radius are left out, so a disc of size 8 has radius 4 and covers
      // columns 1 to 7 of its square.
      if (dx * dx + dy * dy >= r * r) continue;
      const int px = x + j;
      const int py = y + i;
      if (px < 0 || py < 0 || px >= image.GetWidth() || py >= image.GetHeight()) continue;
      BYTE* p = PixelAt(lock.Bits(), image, px, py);
      p[0] = static_cast<BYTE>((colour >> 16) & 0xFF);
      p[1] = static_cast<BYTE>((colour >> 8) & 0xFF);
      p[2] = static_cast<BYTE>(colour & 0xFF);
    }
  }
}

}  // namespace

// The list starts empty; the fields of the last session come back only through Reload. A service
// that was not supplied counts as the setting being off.
CTagIconCache::CTagIconCache(TagIconCacheServices services) : m_services(std::move(services)) {
  m_fields.fill(-1);
  m_values.fill(-1);
  m_enabled = m_services.showTagIcons ? m_services.showTagIcons() : 0;
}

CTagIconCache::~CTagIconCache() = default;

CMediaLibrary* CTagIconCache::Library() const { return m_services.library ? m_services.library() : nullptr; }

void CTagIconCache::Redraw() {
  if (m_services.redrawMediaPane) m_services.redrawMediaPane();
}

// Gives -1 when there is no library or tag table, so callers must not take a field of -1 for a
// match.
int CTagIconCache::DefaultField(int slot) const {
  CMediaLibrary* library = Library();
  return library != nullptr && library->GetTagTable() != nullptr ? library->GetTagTable()->GetFieldIndexBySlot(slot)
                                                                 : -1;
}

// ---- visible fields ----------------------------------------------------------------

void CTagIconCache::MoveToFront(int field, int value) {
  std::array<std::int32_t, kTagIconSlots> fields;
  std::array<std::int32_t, kTagIconSlots> values;
  fields.fill(-1);
  values.fill(-1);
  fields[0] = field;
  values[0] = value;
  std::size_t next = 1;
  // The oldest field gives way when all 16 slotCount hold others.
  for (std::size_t i = 0; i < kTagIconSlots && next < kTagIconSlots; ++i) {
    // Empty slots and the field's old place are skipped, which closes gaps and keeps a field from
    // being listed twice. Showing C while A, B, C are listed gives C, A, B.
    if (m_fields[i] == -1 || m_fields[i] == field) continue;
    fields[next] = m_fields[i];
    values[next] = m_values[i];
    ++next;
  }
  m_fields = fields;
  m_values = values;
}

// Changes the list without saving or redrawing, so that ShowAllTagFields can add many fields and
// do both once. The film roll and artist fields are refused. A negative value is stored as 0,
// because RestoreKeptFields drops pairs with a negative value.
bool CTagIconCache::PutInFront(int field, int value) {
  if (field == DefaultField(kSlotFilmRoll) || field == DefaultField(kSlotArtist)) return false;
  GetFieldIconSet();
  MoveToFront(field, std::max(value, 0));
  return true;
}

void CTagIconCache::ShowField(int field, int value, bool redraw) {
  if (!PutInFront(field, value)) return;
  KeepVisibleFields();
  if (redraw) Redraw();
}

// Leaves a gap in the list, which readers skip and the next MoveToFront closes. The redraw happens
// even when the field was not listed.
void CTagIconCache::HideField(int field) {
  const int slot = FindSlot(field);
  if (slot >= 0) {
    m_fields[static_cast<std::size_t>(slot)] = -1;
    m_values[static_cast<std::size_t>(slot)] = -1;
    KeepVisibleFields();
  }
  Redraw();
}

void CTagIconCache::ShowAllTagFields() {
  CMediaLibrary* library = Library();
  CTagTable* tags = library != nullptr ? library->GetTagTable() : nullptr;
  if (tags != nullptr) {
    for (int field = 0; field < kMaxTagFields; ++field) {
      // Each field goes in front of the one before, so the highest field number ends up first, and
      // when there are more than the slots can hold the lowest ones drop out. Fields already
      // listed get the value 0 again.
      if (tags->GetField(field) != nullptr && tags->TestFieldFlag(field, 0x20)) PutInFront(field, -1);
    }
    KeepVisibleFields();
  }
  Redraw();
}

// Also switches the setting off for this object and saves the empty list, so a later Reload has
// nothing to restore. Freeing the icon set ends the life of the images handed out from it, and a
// TagIcon that is not owned must not be used after this.
void CTagIconCache::ClearAll() {
  m_enabled = 0;
  m_fields.fill(-1);
  m_values.fill(-1);
  m_reserved = 0;
  m_fieldIcons.reset();
  KeepVisibleFields();
  Redraw();
}

void CTagIconCache::Reload() {
  if (m_enabled != 0) {
    ShowAllTagFields();
    return;
  }
  // Without the setting only what the session before showed: the icons of
  // its visible fields are drawn again (the first slot's, as then).
  RestoreKeptFields();
  Redraw();
}

// Asks for the setting again, while Reload goes by the value already held. Turning it off also
// wipes the saved list through ClearAll.
void CTagIconCache::ReloadSettings() {
  m_enabled = m_services.showTagIcons ? m_services.showTagIcons() : 0;
  if (m_enabled != 0) {
    ShowAllTagFields();
  } else {
    ClearAll();
  }
}

// An empty result means there is nowhere to keep the fields; saving and restoring then do nothing.
std::string CTagIconCache::KeptFieldsFile() const {
  CMediaLibrary* library = Library();
  if (library == nullptr || library->GetSettingsFolder().empty()) return {};
  return (std::filesystem::path(library->GetSettingsFolder()) / kOptionFile).string();
}

void CTagIconCache::KeepVisibleFields() const {
  const std::string file = KeptFieldsFile();
  if (file.empty()) return;
  std::string text;
  for (std::size_t i = 0; i < kTagIconSlots; ++i) {
    if (m_fields[i] == -1) continue;
    // Pairs of field and value in list order, such as "5:2,3:0". Empty slots are left out, so the
    // restored list has no gaps.
    text += (text.empty() ? "" : ",") + std::to_string(m_fields[i]) + ":" + std::to_string(m_values[i]);
  }
  if (IniWriteString(file, kKeptSection, kKeptKey, text.c_str()) == 0) {
    WriteTrace(0, "The visible tag fields could not be kept in %s\n", file.c_str());
  }
}

// Rebuilds the list from the saved text and skips each pair it cannot use, so damaged or outdated
// text costs only the pairs concerned. If field 5 exists, "5:2,5:1,7:x" leaves just 5 with value
// 2: the second pair repeats the field and the third has no number.
void CTagIconCache::RestoreKeptFields() {
  m_fields.fill(-1);
  m_values.fill(-1);
  const std::string file = KeptFieldsFile();
  CMediaLibrary* library = Library();
  CTagTable* tags = library != nullptr ? library->GetTagTable() : nullptr;
  if (file.empty() || tags == nullptr) return;
  std::string text;
  IniReadString(file, kKeptSection, kKeptKey, "", text);
  std::size_t slot = 0;
  for (std::size_t at = 0; at < text.size() && slot < kTagIconSlots;) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    // Moved on before the checks, since the loop has no step of its own and a skipped pair would
    // otherwise be read forever.
    at = end + 1;
    int field = -1;
    int value = -1;
    char rest = 0;
    // The extra character catches text after the value: "5:2x" converts three items instead of two
    // and is skipped.
    if (std::sscanf(pair.c_str(), "%d:%d%c", &field, &value, &rest) != 2 || value < 0) continue;
    const bool known = (field >= 0 && field < kMaxTagFields && tags->GetField(field) != nullptr) ||
                       (field >= kFirstBuiltinField && field <= kLastBuiltinField);
    // The same two fields are refused here as in PutInFront, which this path does not use.
    if (!known || field == DefaultField(kSlotFilmRoll) || field == DefaultField(kSlotArtist) || FindSlot(field) >= 0) {
      continue;
    }
    m_fields[slot] = field;
    m_values[slot] = value;
    ++slot;
  }
  if (slot > 0) GetFieldIconSet();
}

int CTagIconCache::FindSlot(int field) const {
  for (int i = 0; i < kTagIconSlots; ++i) {
    if (m_fields[static_cast<std::size_t>(i)] == field) return i;
  }
  return -1;
}

// ---- icons ---------------------------------------------------------------------------

int CTagIconCache::GetIconNumber(int field, int value, bool dimmed) const {
  // The test for field >= 0 matters because DefaultField gives -1 when the field does not exist.
  // Rating and subject icons have no dimmed form.
  if (field >= 0 && field == DefaultField(kSlotRating) && value >= 0 && value <= 2) return kRatingIcons[value];
  if (field >= 0 && field == DefaultField(kSlotSubject) && value >= 0 && value <= 5) return kSubjectIcons[value];
  // Other fields take two neighbouring places: field 3 uses 6, and 7 when dimmed.
  return 2 * field + (dimmed ? 1 : 0);
}

// Loaded once and placed by index, so that the numbers from GetIconNumber are positions in the
// set. A package that cannot be opened gives an empty set, which is kept as well; only ClearAll
// makes the next call load again.
const IconSet& CTagIconCache::GetFieldIconSet() {
  if (!m_fieldIcons) {
    const std::string icons = (std::filesystem::path(m_services.programFolder) / "Icons").string();
    m_fieldIcons = std::make_unique<IconSet>(LoadIconSet(icons, kFieldIconSet, true));
  }
  return *m_fieldIcons;
}

TagIcon CTagIconCache::GetFieldValueIcon(int field, int value, bool dimmed) {
  const int number = GetIconNumber(field, value, dimmed);
  const IconSet& set = GetFieldIconSet();
  // A number inside the set always uses the set, even when its place is empty and the image is
  // null. Only numbers beyond it are composed.
  if (number >= 0 && number < static_cast<int>(set.size())) {
    const CIconSetEntry* entry = set[static_cast<std::size_t>(number)].get();
    return TagIcon{entry != nullptr ? entry->m_image.get() : nullptr, false};
  }
  std::unique_ptr<CImageBuffer> icon = ComposeIcon(field, dimmed);
  // The composed image now belongs to the caller, who must delete it; the owned flag says so.
  return TagIcon{icon.release(), true};
}

// Lays the tag's own picture, scaled down, over a copy of the back plate, or a coloured disc when
// the field has no picture. Without the back plate there is no icon.
std::unique_ptr<CImageBuffer> CTagIconCache::ComposeIcon(int field, bool dimmed) {
  CBaseImage* back = GetBackTagIcon();
  if (back == nullptr) return nullptr;
  std::unique_ptr<CImageBuffer> icon = CImageBufferCopy(*back);
  if (!icon) return nullptr;
  CMediaLibrary* library = Library();
  CBaseImage* picture = library != nullptr && library->GetTagTable() != nullptr
                            ? library->GetTagTable()->GetFieldIcon(field)
                            : nullptr;
  if (picture != nullptr) {
    std::unique_ptr<CImageBuffer> small = Scaled(*picture, kFieldPictureSide, kFieldPictureSide);
    if (small) {
      if (dimmed) MakeGrey(*small);
      Blit(*icon, *small, kFieldPictureX, kFieldPictureY, -1, true);
    }
  } else {
    DrawColourDisc(*icon, field, kComposedDiscSize);
  }
  return icon;
}

COLORREF CTagIconCache::DiscColour(int field) {
  if (field <= 30) {
    // The three low bits switch red, green and blue fully on: field 25 gives 3, which is yellow.
    const int n = field == 30 ? 0 : field - 22;
    return RGB((n & 1) ? 255 : 0, (n & 2) ? 255 : 0, (n & 4) ? 255 : 0);
  }
  // Two bits for each channel in steps of 64: field 31 gives 8, which is (0, 128, 0).
  const int c = field - 23;
  return RGB((c & 3) * 64, ((c >> 2) & 3) * 64, ((c >> 4) & 3) * 64);
}

// Centres the disc across the image and sets it by its size down the image, with small shifts that
// depend on whether s reaches 7. In a 24 x 24 image a disc of 8 starts at (7, 9).
void CTagIconCache::DrawColourDisc(CBaseImage& image, int field, int s) {
  int x = (image.GetWidth() - s) >> 1;
  if (s >= 7) x -= 1;
  int y = s + ((image.GetHeight() - 2 * s - 2) >> 1) - 2;
  if (s < 7) y -= 4;
  FillDisc(image, x, y, s, s, DiscColour(field));
}

std::vector<TagIcon> CTagIconCache::GetMediaTagIcons(std::int32_t media) {
  std::vector<TagIcon> icons;
  CMediaLibrary* library = Library();
  if (library == nullptr || library->GetMediaTable() == nullptr) return icons;
  const std::int32_t index = RecordIndexOf(media);
  // With the setting off only the first slot counts, which matches what Reload restores for that
  // case.
  const int slotCount = m_enabled != 0 ? kTagIconSlots : 1;
  for (int j = 0; j < slotCount; ++j) {
    const int field = m_fields[static_cast<std::size_t>(j)];
    if (field < 0) continue;
    const std::int32_t value = library->GetMediaTable()->GetFieldValue(index, field);
    if (value < 0 || value == kNoValue) continue;
    // The icon shows in full only when the picture has the value the slot was shown with. For a
    // slot of 5:2, a picture whose field 5 is 1 gets the dimmed icon.
    const bool dimmed = value != m_values[static_cast<std::size_t>(j)];
    TagIcon icon = GetFieldValueIcon(field, value, dimmed);
    // Ownership passes on with the entry: the caller must delete each image whose owned flag is
    // set.
    if (icon.image != nullptr) icons.push_back(icon);
  }
  return icons;
}

std::unique_ptr<CImageBuffer> CTagIconCache::MakeDragCursorImage(int field, int value) {
  TagIcon icon = GetFieldValueIcon(field, value, false);
  if (icon.image == nullptr || !IsRgb(*icon.image)) {
    if (icon.owned) delete icon.image;
    return nullptr;
  }
  // Frees a composed icon on every way out from here; it stays null for an icon of the set, which
  // the cache keeps.
  std::unique_ptr<CBaseImage> owned(icon.owned ? icon.image : nullptr);
  const DWORD background = GuessBackgroundColor(*icon.image);
  // The canvas takes the icon's own background colour, so icon and surroundings form one area that
  // can be made transparent as a whole.
  const RgbChannels fill{static_cast<std::int32_t>((background >> 16) & 0xFF),
                         static_cast<std::int32_t>((background >> 8) & 0xFF),
                         static_cast<std::int32_t>(background & 0xFF)};
  std::unique_ptr<CImageBuffer> image =
      CImageBufferFilled(kDragCursorSide, kDragCursorSide, icon.image->GetBitsPerPixel(), &fill);
  if (!image) return nullptr;
  // The icon sits centred at the top, one pixel down; a 20-pixel icon starts at x = 6. The hand is
  // drawn afterwards at the bottom and covers the icon where they meet.
  Blit(*image, *icon.image, (kDragCursorSide - icon.image->GetWidth()) / 2, 1, -1, false);
  if (CBaseImage* hand = GetDragHand()) {
    Blit(*image, *hand, (kDragCursorSide - hand->GetWidth()) / 2 - 1, kDragCursorSide - hand->GetHeight(),
         static_cast<std::int64_t>(GuessBackgroundColor(*hand)), false);
  }
  return image;
}

std::unique_ptr<CIcon> CTagIconCache::MakeDragCursor(int field, int value) {
  std::unique_ptr<CImageBuffer> image = MakeDragCursorImage(field, value);
  if (!image) return nullptr;
  // The hot spot is the middle of the picture.
  return CreateIconFromImage(*image, true, kDragCursorSide / 2, kDragCursorSide / 2);
}

// ---- pictures ---------------------------------------------------------------------------

CBaseImage* CTagIconCache::SkinPicture(std::unique_ptr<CImageBuffer>& slot, bool& loaded, const char* name) {
  if (!loaded) {
    // Set before loading, so that a missing file is tried once and not again at each paint; the
    // slot then stays null.
    loaded = true;
    const std::string folder = m_services.skinFolder.empty() ? GetSkinFolder() : m_services.skinFolder;
    const std::string path = (std::filesystem::path(folder) / (std::string(name) + ".UI")).string();
    slot = LoadBmpFile(path.c_str(), 24, nullptr);
  }
  return slot.get();
}

// Loaded like the other skin pictures but at 32 bits, so composed icons, being copies of it, have
// that depth too.
CBaseImage* CTagIconCache::GetBackTagIcon() {
  if (!m_loaded[kBack]) {
    m_loaded[kBack] = true;
    const std::string folder = m_services.skinFolder.empty() ? GetSkinFolder() : m_services.skinFolder;
    const std::string path = (std::filesystem::path(folder) / kBackTagIconFile).string();
    m_backTagIcon = LoadBmpFile(path.c_str(), 32, nullptr);
  }
  return m_backTagIcon.get();
}

CBaseImage* CTagIconCache::GetDragHand() { return SkinPicture(m_dragHand, m_loaded[kHand], "DragHand"); }
CBaseImage* CTagIconCache::GetMissingBadge() { return SkinPicture(m_missing, m_loaded[kMiss], "Miss"); }
CBaseImage* CTagIconCache::GetBirthdayIcon() { return SkinPicture(m_birthday, m_loaded[kBirthday], "birthday"); }

// Only kinds 1 and 3 have a mark; others give null, and nothing is drawn.
CBaseImage* CTagIconCache::GetMediaKindIcon(int kind) {
  if (kind == 1) return SkinPicture(m_videoType, m_loaded[kVideoType], "video_type");
  if (kind == 3) return SkinPicture(m_videoClip, m_loaded[kVideoClip], "video_clip");
  return nullptr;
}

CBaseImage* CTagIconCache::GetLinkBadge(std::int32_t media, int* state) {
  CMediaLibrary* library = Library();
  const int link = library != nullptr ? library->GetLinkState(media) : kLinkNoRecord;
  // The state is reported even when there is no badge to return. Without a library it is
  // kLinkNoRecord.
  if (state != nullptr) *state = link;
  if (link == kLinkMissing) return GetMissingBadge();
  if (link == kLinkOffline) return SkinPicture(m_disc, m_loaded[kDisc], "CD");
  return nullptr;
}

CBaseImage* CTagIconCache::GetMusicThumbnail() {
  if (!m_loaded[kMusic]) {
    // The path is asked for on the first call only, so a path named later has no effect on this
    // object.
    m_loaded[kMusic] = true;
    // The audio items' music picture, which the main window names in the
    // skin's folder; the program folder's own without one.
    std::string path = GetMusicThumbnailPath();
    if (path.empty()) path = (std::filesystem::path(m_services.programFolder) / kMusicThumbnailFile).string();
    m_music = LoadJpegFile(path.c_str(), 32, nullptr);
  }
  return m_music.get();
}

// Draws the icon without the pixels of its guessed background colour, so the picture beneath shows
// through around it.
void CTagIconCache::DrawKeyed(CBaseImage& target, CBaseImage& icon, int x, int y) {
  if (!IsRgb(icon)) return;
  Blit(target, icon, x, y, static_cast<std::int64_t>(GuessBackgroundColor(icon)), false);
}

void CTagIconCache::DrawMediaBadges(CBaseImage& target, const RECT& picture, std::int32_t media, int kind) {
  constexpr int kMargin = 2;
  int state = 0;
  if (CBaseImage* badge = GetLinkBadge(media, &state)) {
    // The badge for a missing file goes in the middle of the picture, the one for an offline disc
    // in the top right corner.
    if (state == kLinkMissing) {
      DrawKeyed(target, *badge, picture.left + (picture.right - picture.left - badge->GetWidth()) / 2,
                picture.top + (picture.bottom - picture.top - badge->GetHeight()) / 2);
    } else {
      DrawKeyed(target, *badge, picture.right - badge->GetWidth() - kMargin, picture.top + kMargin);
    }
  }
  int x = picture.left + kMargin;
  for (TagIcon icon : GetMediaTagIcons(media)) {
    // Frees a composed icon at the end of each round, including those skipped for lack of room.
    std::unique_ptr<CBaseImage> owned(icon.owned ? icon.image : nullptr);
    // Goes on instead of stopping, because a narrower icon later in the list may still fit. With a
    // picture from 10 to 60 and icons 20 wide, two are drawn at 12 and 33; a third at 54 would
    // pass 58.
    if (x + icon.image->GetWidth() > picture.right - kMargin) continue;
    DrawKeyed(target, *icon.image, x, picture.bottom - icon.image->GetHeight() - kMargin);
    x += icon.image->GetWidth() + 1;
  }
  // Drawn last, so in the bottom right corner the kind mark covers a tag icon that reaches that
  // far.
  if (CBaseImage* mark = GetMediaKindIcon(kind)) {
    DrawKeyed(target, *mark, picture.right - mark->GetWidth() - kMargin, picture.bottom - mark->GetHeight() - kMargin);
  }
}
