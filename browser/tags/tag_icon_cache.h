#pragma once
// CTagIconCache: the small pictures the library views draw over their
// items — tag icons of the tag values a media carries, the "Miss" and "CD"
// badges of missing and disc-held files, the video and scene marks, the
// birthday and music pictures — and the list of tag fields whose icons are
// shown, most recently used first (16 slots).
//
// The visible fields and their slot values are kept for the next start in
// option.cfg of the library's settings folder (section "TagIcons", key
// "Fields": "field:value" pairs in slot order), written whenever they
// change. A start with ShowTagIcons off (Reload) takes them back, so the
// icons a session showed are shown again; with the setting on every tag
// field is shown as before.
//
// A field value's icon is an entry of the "FieldIcon" set (Rating's values
// 0-2 are icons 17-19, Subject's 0-5 are 25, 20-24, any other value 2 x
// field, + 1 dimmed); without one it is composed on "BackTagIcon.ui": the
// field's own picture at (1, 5) or a colour disc. A media's icons come from
// the visible fields (only the first while ShowTagIcons is off), dimmed
// where its value differs from the one the slot shows.
//
// The application owns one for the life of the process; the views reach it
// through the application. Every picture is read once, on first use.
//
// UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/tags/icon_set.h"
#include "platform/win/types.h"

class CBaseImage;
class CIcon;
class CImageBuffer;
class CMediaLibrary;

constexpr int kTagIconSlots = 16;
constexpr char kFieldIconSet[] = "FieldIcon";
constexpr char kBackTagIconFile[] = "BackTagIcon.ui";
constexpr char kMusicThumbnailFile[] = "UI/musicThumbnail.jp";
// Size of the field picture laid on the back tag icon and its place.
constexpr int kFieldPictureSide = 16;
constexpr int kFieldPictureX = 1;
constexpr int kFieldPictureY = 5;
constexpr int kComposedDiscSize = 8;
constexpr int kDragCursorSide = 32;

// What the cache takes from the application.
struct TagIconCacheServices {
  std::function<CMediaLibrary*()> library;
  // The setting ShowTagIcons (General).
  std::function<int()> showTagIcons;
  // Redraws the media pane's thumbnail view.
  std::function<void()> redrawMediaPane;
  // The program folder (Icons/ and UI/ lie in it) and the skin folder
  // (empty: the process-wide one).
  std::string programFolder;
  std::string skinFolder;
};

// An icon handed out; `owned` says the caller must delete it (a composed
// icon), otherwise the cache keeps it.
struct TagIcon {
  CBaseImage* image = nullptr;
  bool owned = false;
};

class CTagIconCache {
 public:
  explicit CTagIconCache(TagIconCacheServices services);
  ~CTagIconCache();
  CTagIconCache(const CTagIconCache&) = delete;
  CTagIconCache& operator=(const CTagIconCache&) = delete;

  // ---- visible fields ----
  // The field moves to the front with the value (below 0: 0); ignored for
  // Film Roll and Artist.
  void ShowField(int field, int value, bool redraw);
  void HideField(int field);
  void ShowAllTagFields();
  void ClearAll();
  // At the start: with the setting on every tag field (ShowAllTagFields);
  // with it off the fields kept by the session before, in their slots.
  void Reload();
  // Enabled from the setting (the user's choice of the moment): every tag
  // field when on, none when off (ClearAll).
  void ReloadSettings();
  int FindSlot(int field) const;
  void MoveToFront(int field, int value);
  int GetSlotField(int slot) const { return m_fields[static_cast<std::size_t>(slot)]; }
  int GetSlotValue(int slot) const { return m_values[static_cast<std::size_t>(slot)]; }
  bool IsEnabled() const { return m_enabled != 0; }

  // ---- icons ----
  // The icon number of a field value.
  int GetIconNumber(int field, int value, bool dimmed) const;
  TagIcon GetFieldValueIcon(int field, int value, bool dimmed);
  // A media's icons in slot order; the caller deletes those marked owned.
  std::vector<TagIcon> GetMediaTagIcons(std::int32_t media);
  // The cursor of a tag drag: the value's icon over the hand, hot spot
  // (16, 16); null when the value has no icon.
  std::unique_ptr<CIcon> MakeDragCursor(int field, int value);
  // The 32 x 32 picture the cursor is made of (tests look at it); null as
  // above.
  std::unique_ptr<CImageBuffer> MakeDragCursorImage(int field, int value);
  // The library's link state in *state; the "Miss" badge for a missing
  // file, "CD" for one on a disc, else null.
  CBaseImage* GetLinkBadge(std::int32_t media, int* state);
  CBaseImage* GetMissingBadge();
  // 1 video: "video_type"; 3 scene: "video_clip"; else null.
  CBaseImage* GetMediaKindIcon(int kind);
  // The music picture (32 bits): the audio items' (SetMusicThumbnailPath),
  // else the program folder's UI/musicThumbnail.jp; loaded once.
  CBaseImage* GetMusicThumbnail();
  CBaseImage* GetBirthdayIcon();
  CBaseImage* GetDragHand();
  CBaseImage* GetBackTagIcon();
  const IconSet& GetFieldIconSet();

  // Draws an icon or badge onto a picture at (x, y), clipped, its corner
  // colour keyed out.
  static void DrawKeyed(CBaseImage& target, CBaseImage& icon, int x, int y);
  // The badges and tag icons of a media over its picture (a rectangle of
  // the target): "Miss" centred for a missing file, "CD" at the top right
  // for one on a disc, the tag icons in a row at the bottom left (icons
  // that do not fit the picture's width are left out whole), the video or
  // scene mark at the bottom right.
  void DrawMediaBadges(CBaseImage& target, const RECT& picture, std::int32_t media, int kind);

  // Draws the field's colour disc of size s into the image.
  static void DrawColourDisc(CBaseImage& image, int field, int size);
  // The disc's colour (0x00BBGGRR) for a field.
  static COLORREF DiscColour(int field);

 private:
  CMediaLibrary* Library() const;
  void Redraw();
  CBaseImage* SkinPicture(std::unique_ptr<CImageBuffer>& slot, bool& loaded, const char* name);
  std::unique_ptr<CImageBuffer> ComposeIcon(int field, bool dimmed);
  int DefaultField(int slot) const;
  // option.cfg of the library's settings folder; empty without a library.
  std::string KeptFieldsFile() const;
  // Writes the visible fields there; reads them back into the slots (fields
  // the tag table does not hold, Film Roll, Artist, repeats and negative
  // values are passed over).
  void KeepVisibleFields() const;
  void RestoreKeptFields();
  // MoveToFront for a field that may show (not Film Roll or Artist), with
  // the field icon set loaded.
  bool PutInFront(int field, int value);

  TagIconCacheServices m_services;
  std::unique_ptr<IconSet> m_fieldIcons;
  std::unique_ptr<CImageBuffer> m_backTagIcon;
  std::unique_ptr<CImageBuffer> m_dragHand;
  std::unique_ptr<CImageBuffer> m_missing;
  std::unique_ptr<CImageBuffer> m_disc;
  std::unique_ptr<CImageBuffer> m_music;
  std::unique_ptr<CImageBuffer> m_birthday;
  std::unique_ptr<CImageBuffer> m_videoType;
  std::unique_ptr<CImageBuffer> m_videoClip;
  bool m_loaded[8] = {};
  std::int32_t m_reserved = 0;
  std::array<std::int32_t, kTagIconSlots> m_fields{};
  std::array<std::int32_t, kTagIconSlots> m_values{};
  std::int32_t m_enabled = 0;
};
