/*
 * Loads a DVD menu template, sorts its objects by name into slot records and uses these to show,
 * letter and draw one page at a time. Load runs CollectObjects, whose enumeration comes back
 * through MenuObjectPass into ObjectPass and StoreObject. PreparePage sets the visibility, texts
 * and button table of a page; RenderPicture then fetches scene pictures from the callback for
 * m_currentPage and draws, so it belongs after PreparePage. Records keep an object's id, from
 * which Show and RereadRect look the index up again. Clear drops the component together with the
 * records that refer to it.
 */
#include "libs/menurender/menu_page_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "libs/menurender/name_options.h"

namespace {

// NavIndex returns a place in this table, which is compared with kNavPrevious and kNavNext and
// indexes m_nav, so the order must match those constants.
const char* const kNavWords[kNavCount] = {"PREVIOUS", "NEXT", "PLAYALL", "MENU"};

int NavIndex(const std::string& word) {
  const std::string upper = UpperName(word);
  for (int i = 0; i < kNavCount; ++i) {
    if (upper == kNavWords[i]) return i;
  }
  return -1;
}

// The k-th present record of a list (k from 0); null when there is none.
std::optional<MenuObjectRecord>* NthPresent(MenuRecordList& list, int k) {
  for (auto& record : list) {
    // Empty slots do not count down k, because the && stops before the decrement. With slots 1, 2
    // and 4 filled, k = 2 finds slot 4. At, in contrast, goes by the slot's place in the list.
    if (record && k-- == 0) return &record;
  }
  return nullptr;
}

bool AnyPresent(const MenuRecordList& list) {
  return std::any_of(list.begin(), list.end(), [](const auto& r) { return r.has_value(); });
}

std::optional<MenuObjectRecord>* At(MenuRecordList& list, std::size_t place) {
  return place < list.size() && list[place] ? &list[place] : nullptr;
}

// Lets the early returns in RenderPicture release the buffers made up to that point.
struct BufferFree {
  void operator()(K32Buffer* b) const { buf32Free(b); }
};
using OwnedBuffer = std::unique_ptr<K32Buffer, BufferFree>;

}  // namespace

// The user pointer is the renderer that CollectObjects handed to wcEnumCompObjs; a result of 0
// stops the enumeration.
int MenuObjectPass(int, const WcObjectInfo* info, void* user) {
  return static_cast<CMenuPageRenderer*>(user)->ObjectPass(*info);
}

CMenuPageRenderer::CMenuPageRenderer() = default;

CMenuPageRenderer::~CMenuPageRenderer() { Clear(false); }

void CMenuPageRenderer::SetCallback(MenuRenderCallback callback, void* user) {
  m_callback = callback;
  m_user = user;
}

// No callback gives 0, the same as an unanswered question, so callers keep their defaults.
int CMenuPageRenderer::Ask(int kind, unsigned long scene, void* answer) const {
  if (!m_callback) return 0;
  return m_callback(kind, scene, static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(answer)), m_user);
}

// Frees the picture last handed out by RenderPicture too, so that pointer ends here.
// keepTitleRecords is true when Load replaces one template by another: the page titles and title
// defaults then outlive the template.
void CMenuPageRenderer::Clear(bool keepTitleRecords) {
  if (m_lastPicture) {
    GlobalUnlock(m_lastPicture);
    GlobalFree(m_lastPicture);
    m_lastPicture = nullptr;
  }
  if (m_component) wcDeleteComponent(m_component);
  m_component = nullptr;
  if (m_spareLabel) wcDeleteObject(m_spareLabel);
  m_spareLabel = 0;
  m_path.clear();
  m_templateWidth = m_templateHeight = 0;
  m_templateIndex = -1;
  m_templateId = 0;
  m_backgroundIndex = -1;
  m_templateName.clear();
  m_slotsPerPage = 0;
  m_pageCount = 0;
  m_currentPage = -1;
  m_showNumbers = true;
  m_menuShown = true;
  m_storeFailed = false;
  m_labelDefaults = MenuTextStyle{};
  ClearCollected();
  m_layoutPath.clear();
  m_buttonStylePath.clear();
  m_frameStylePath.clear();
  m_frameReference = StyleReference{};
  m_highlightReference = StyleReference{};
  m_insertedImageHighlights = false;
  if (!keepTitleRecords) {
    m_titleRecords.clear();
    m_titleDefaults = MenuTextStyle{};
  }
}

MenuObjectRecord CMenuPageRenderer::MakeRecord(const WcObjectInfo& info) const {
  MenuObjectRecord record;
  record.index = wcFindObject(m_component, info.id);
  record.shown = info.shown != 0;
  record.x = info.x;
  record.y = info.y;
  record.width = info.width;
  record.height = info.height;
  record.id = info.id;
  return record;
}

int CMenuPageRenderer::ObjectPass(const WcObjectInfo& info) {
  // Names are read within their 128 bytes.
  const std::string name(info.name, strnlen(info.name, sizeof(info.name)));
  const std::string upper = UpperName(name);
  // Objects are passed over until a background is accepted, so a template object lying in front of
  // it is missed in pass 1.
  if (m_backgroundIndex < 0) {
    if (upper.find("IMG_BG") != std::string::npos && upper.find("/NAME") == std::string::npos) {
      // ReadBackground changes its object even when it returns false. Trying a copy keeps the sets
      // of a refused candidate from mixing with those of the next one.
      HighlightDefinitions trial = m_highlights;
      if (trial.ReadBackground(name)) {
        m_highlights = trial;
        m_backgroundIndex = wcFindObject(m_component, info.id);
      }
    }
    return 1;
  }
  if (m_pass < 3) {
    if (m_templateIndex < 0 && upper.find("IMG_TEMPLATE") != std::string::npos &&
        FindOption(name, "/NAME").present) {
      m_templateIndex = wcFindObject(m_component, info.id);
      m_templateId = info.id;
      m_templateName = FindOption(name, "/NAME", kTemplateNameLimit).first;
      // The background has been accepted by now, which Choice needs to recognise CP2 and CP3.
      m_highlights.ReadTemplate(name);
      return 0;  // the pass stops at the template object
    }
    return 1;
  }
  // A failed allocation in StoreObject becomes a flag and a stop, so the exception does not travel
  // through the library's enumeration. CollectObjects turns the flag into its result.
  try {
    if (!StoreObject(info, name)) {
      m_storeFailed = true;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    m_storeFailed = true;
    return 0;
  }
  return 1;
}

// The names are tested in a fixed order and the first match decides. BTN_VCD_ must come before
// BTN_, because it contains it. A slot word without a usable number falls through to the later
// tests.
bool CMenuPageRenderer::StoreObject(const WcObjectInfo& info, const std::string& name) {
  const std::string upper = UpperName(name);
  const HighlightDefinitions& hl = m_highlights;
  // An object's own choice is read only where the template gives none for its kind, so the
  // template-wide setting wins.
  const auto ownChoice = [&](MenuObjectRecord& record) {
    const NameOption option = FindOption(name, "/HL");
    if (option.present) record.own = hl.Choice(option.first);
  };
  const auto storeSlot = [&](MenuRecordList& list, int slot, auto&& beforeStore) {
    // Slots may arrive in any order and leave gaps: slot 4 alone makes a list of four with three
    // empty places. The first object of a slot stays.
    if (list.size() < static_cast<std::size_t>(slot)) list.resize(slot);
    if (list[slot - 1]) return false;  // taken: ignored
    MenuObjectRecord record = MakeRecord(info);
    beforeStore(record);
    list[slot - 1] = record;
    return true;
  };
  if (upper.find("SCENE_") != std::string::npos) {
    if (const int slot = SlotNumber(FindOption(name, "SCENE_"))) {
      if (storeSlot(m_scenes, slot, [&](MenuObjectRecord& r) {
            if (!hl.scene.HasPair() && !hl.scene.image) ownChoice(r);
          })) {
        // Counts filled slots, not the list length: slots 1, 2 and 4 make three scenes per page. A
        // second object for a taken slot must not count, hence the result of storeSlot.
        ++m_slotsPerPage;
      }
      return true;
    }
  }
  if (upper.find("FRAME_") != std::string::npos) {
    if (const int slot = SlotNumber(FindOption(name, "FRAME_"))) {
      storeSlot(m_frames, slot, [&](MenuObjectRecord& r) {
        if (!hl.frame.HasPair()) ownChoice(r);
      });
      return true;
    }
  }
  if (upper.find("TEXT_") != std::string::npos) {
    if (const int slot = SlotNumber(FindOption(name, "TEXT_"))) {
      storeSlot(m_labels, slot, [&](MenuObjectRecord& r) {
        if (!hl.text.HasPair()) ownChoice(r);
      });
      return true;
    }
  }
  if (upper.find("NUMBER_") != std::string::npos) {
    if (const int slot = SlotNumber(FindOption(name, "NUMBER_"))) {
      storeSlot(m_numbers, slot, [&](MenuObjectRecord& r) {
        if (!hl.number.HasPair()) ownChoice(r);
      });
      return true;
    }
  }
  if (upper.find("BTN_VCD_") != std::string::npos) {
    const int nav = NavIndex(FindOption(name, "BTN_VCD_").first);
    // These buttons are hidden and not recorded, so nothing later in this class shows them again.
    if (nav == kNavPrevious || nav == kNavNext) wcSetObjShow(m_component, wcFindObject(m_component, info.id), 0);
    return true;
  }
  if (upper.find("BTN_") != std::string::npos) {
    const int nav = NavIndex(FindOption(name, "BTN_").first);
    if (nav >= 0 && !m_nav[nav]) {
      MenuObjectRecord record = MakeRecord(info);
      if (!hl.nav.HasPair() && !hl.nav.image) {
        ownChoice(record);
        // Matters in RebuildButtonTable, where noText keeps the button's label out of its area.
        if (record.own.HasPair()) record.noText = FindOption(name, "/NOTXT").present;
      }
      m_nav[nav] = record;
    }
    return true;
  }
  if (upper.find("BTNTXT_") != std::string::npos) {
    const int nav = NavIndex(FindOption(name, "BTNTXT_").first);
    if (nav >= 0 && !m_navLabels[nav]) m_navLabels[nav] = MakeRecord(info);
    return true;
  }
  if (upper.find("HLI_") != std::string::npos) {
    const int index = wcFindObject(m_component, info.id);
    wcSetObjShow(m_component, index, 0);
    MenuObjectRecord record = MakeRecord(info);
    // The info was read before the object was hidden, so the record's flag has to be corrected.
    record.shown = false;
    const NameOption option = FindOption(name, "HLI_");
    if (const int slot = SlotNumber(option)) {
      // The option's value is either a slot number or a navigation word. An image is of no use
      // when the template has a colour pair for that kind, so it is then hidden but not recorded.
      if (!hl.scene.HasPair()) {
        if (m_sceneHighlights.size() < static_cast<std::size_t>(slot)) m_sceneHighlights.resize(slot);
        if (!m_sceneHighlights[slot - 1]) m_sceneHighlights[slot - 1] = record;
      }
    } else if (const int nav = NavIndex(option.first); nav >= 0) {
      if (!hl.nav.HasPair() && !m_navHighlights[nav]) m_navHighlights[nav] = record;
    }
    return true;
  }
  if (upper.find("OBJ_PAGENO") != std::string::npos) {
    if (!m_pageNumber) {
      // Shown at once during collecting; PreparePage decides again for each page.
      m_pageNumber = MakeRecord(info);
      Show(m_pageNumber, true);
    }
    return true;
  }
  if (upper.find("TITLE_1") != std::string::npos) {
    if (!m_title) {
      m_title = MakeRecord(info);
      Show(m_title, true);
    }
    return true;
  }
  return true;
}

bool CMenuPageRenderer::CollectObjects() {
  m_storeFailed = false;
  // Pass 1 finds the background, then the template object behind it; pass 2
  // looks for the template object again from the start when its name is
  // still empty (it lies before the background); pass 3 classifies every
  // object.
  m_pass = 1;
  wcEnumCompObjs(m_component, MenuObjectPass, this);
  // The index is reset along with the search, as pass 1 may have stopped at a template object
  // whose name was empty.
  if (m_templateName.empty() && m_backgroundIndex >= 0) {
    m_pass = 2;
    m_templateIndex = -1;
    wcEnumCompObjs(m_component, MenuObjectPass, this);
  }
  if (m_backgroundIndex < 0 || m_templateIndex < 0) return false;
  m_pass = 3;
  wcEnumCompObjs(m_component, MenuObjectPass, this);
  return !m_storeFailed;
}

// The index is looked up again from the id, since the stored one may be out of date. The shown
// flag follows only when the library call succeeds, so it keeps describing the component.
void CMenuPageRenderer::Show(std::optional<MenuObjectRecord>& record, bool shown) {
  if (!record) return;
  record->index = wcFindObject(m_component, record->id);
  if (wcSetObjShow(m_component, record->index, shown ? 1 : 0)) record->shown = shown;
}

// Needed after a change of text, style or anchor, because the button table is built from the
// stored rectangles. If the object cannot be read, the old rectangle stays.
void CMenuPageRenderer::RereadRect(std::optional<MenuObjectRecord>& record) {
  if (!record) return;
  WcObjectInfo info;
  record->index = wcFindObject(m_component, record->id);
  if (!wcGetObjInfo(m_component, record->index, &info)) return;
  record->x = info.x;
  record->y = info.y;
  record->width = info.width;
  record->height = info.height;
}

bool CMenuPageRenderer::ReadTextStyle(int index, MenuTextStyle& style, bool keepColor) const {
  WcColorBlock block;
  // Where the colour cannot be read, keepColor decides between the colour already in style and -1,
  // which ApplyTextStyle takes as leaving the object's colour alone.
  if (wcGetObjColor(m_component, index, &block)) {
    style.color = static_cast<int>(block.words[2]);
  } else if (!keepColor) {
    style.color = -1;
  }
  char font[32] = {};
  if (wcGetObjFontName(m_component, index, font)) style.fontName = font;
  wcGetObjFontSize(m_component, index, &style.size);
  wcGetTextObjStyle(m_component, index, &style.style);
  wcGetTextObjAlign(m_component, index, &style.alignment);
  return true;
}

// A size of 0 or less leaves the object's size as it is. The alignment in the style is not applied
// here; AnchorByAlignment deals with it through the anchor.
void CMenuPageRenderer::ApplyTextStyle(int index, const MenuTextStyle& style) {
  if (style.color != -1) {
    WcColorBlock block;
    block.words[2] = static_cast<std::uint32_t>(style.color);
    wcSetObjColor(m_component, index, &block);
  }
  wcSetObjFontName(m_component, index, style.fontName.c_str());
  if (style.size > 0) wcSetObjFontSize(m_component, index, style.size);
  wcSetTextObjStyle(m_component, index, style.style);
}

// Makes the horizontal anchor follow the text alignment: 1 is right, 2 is centre and anything else
// left. The vertical flags are kept. SafeTextBox reads these flags later, so this has to run
// before texts are fitted.
void CMenuPageRenderer::AnchorByAlignment(int index) {
  int alignment = 0;
  wcGetTextObjAlign(m_component, index, &alignment);
  int flags = 0;
  WcPoint point;
  wcGetObjAnchor(m_component, index, &flags, &point);
  flags &= ~(kWcAnchorCenter | kWcAnchorRight);
  flags |= alignment == 1 ? kWcAnchorRight : alignment == 2 ? kWcAnchorCenter : 0;
  wcSetObjAnchor(m_component, index, flags, nullptr);
}

void CMenuPageRenderer::SetPageCount() {
  // Rounds up, so 13 scenes in 6 slots give 18 / 6 = 3 pages. Without slots there are no pages and
  // the division is skipped.
  m_pageCount = m_slotsPerPage > 0 ? (m_sceneCount + m_slotsPerPage - 1) / m_slotsPerPage : 0;
  if (m_currentPage >= m_pageCount) m_currentPage = std::max(0, m_pageCount - 1);
}

bool CMenuPageRenderer::Load(const std::string& path, int sceneCount, const std::string& defaultTitle,
                             bool playAllShown) {
  const int scenes = std::max(1, sceneCount);
  // 0. The short way: the same template is loaded already.
  if (!m_path.empty() && m_component && path == m_path) {
    // Only the scene count, the pages and the play-all button are brought up to date; the
    // collected records stay valid. PreparePage must run again for the new count to reach the
    // page.
    m_sceneCount = scenes;
    SetPageCount();
    if (playAllShown != m_playAllShown) {
      m_playAllShown = playAllShown;
      Show(m_nav[kNavPlayAll], playAllShown);
    }
    return true;
  }
  // 1. Read the file.
  HWCCOMP component = wcCreateComponent();
  if (!component) return false;
  // The file is read into a new component first, so a failure here leaves the previous template in
  // use.
  if (!wcReadQmtToComp(component, path.c_str(), 0, 0, this)) {
    wcDeleteComponent(component);
    return false;
  }
  // 2. Forget the previous template; the page titles keep their texts.
  const bool hadTemplate = !m_path.empty();
  Clear(true);
  m_playAllShown = playAllShown;
  m_path = path;
  m_component = component;
  m_currentPage = 0;
  m_sceneCount = scenes;
  // The previous template is gone by now, so a failure from here on clears everything, the kept
  // page titles included.
  const auto fail = [&] {
    Clear(false);
    return false;
  };
  // 3. Scale to the DVD frame and draw once.
  if (!wcGetOriginalSize(component, &m_templateWidth, &m_templateHeight) || m_templateWidth <= 0 ||
      m_templateHeight <= 0) {
    return fail();
  }
  // Width and height are scaled separately, so the proportions may change. A template half as wide
  // as the output gets 200 percent across.
  if (!wcSetPercent2(component, kMenuOutputWidth * 100.0 / m_templateWidth,
                     kMenuOutputHeight * 100.0 / m_templateHeight)) {
    return fail();
  }
  {
    // The picture itself is thrown away, but a component that cannot be drawn is refused at this
    // point.
    K32Buffer* image = nullptr;
    if (!wcGetComponentImage(component, &image, nullptr)) return fail();
    buf32Free(image);
  }
  // 4. Find the objects.
  const bool collected = CollectObjects();
  // 5. Label defaults, read from the first label.
  if (collected && AnyPresent(m_labels)) {
    // AnyPresent has made sure that there is a first label, so the pointer is not null. Its style
    // becomes the starting point for the labels in PreparePage.
    const int first = (*NthPresent(m_labels, 0))->index;
    ReadTextStyle(first, m_labelDefaults, false);
    for (auto& label : m_labels) {
      if (label) {
        AnchorByAlignment(label->index);
        RereadRect(label);
      }
    }
  }
  // 6. Title defaults; kept page titles take them.
  if (collected && m_title) {
    // With keepColor true, an unreadable colour leaves the previous title colour in place, which
    // Clear(true) has kept.
    ReadTextStyle(m_title->index, m_titleDefaults, true);
    AnchorByAlignment(m_title->index);
    RereadRect(m_title);
    if (hadTemplate) {
      for (auto& record : m_titleRecords) {
        if (record) record->style = m_titleDefaults;
      }
    }
  }
  // 7. Everything required must be there.
  const bool allNav = std::all_of(m_nav.begin(), m_nav.end(), [](const auto& r) { return r.has_value(); });
  // A usable template needs at least one scene slot, all four navigation buttons and one number.
  // Labels, frames, title and page number are optional.
  if (!collected || m_slotsPerPage == 0 || !allNav || !AnyPresent(m_numbers)) return fail();
  // 8. Pages.
  SetPageCount();
  // 9. Visibility.
  wcSetObjShow(component, m_templateIndex, 0);
  for (auto& scene : m_scenes) Show(scene, true);
  for (auto& number : m_numbers) Show(number, true);
  for (const int nav : {kNavPrevious, kNavNext, kNavMenu}) Show(m_nav[nav], true);
  for (auto& label : m_navLabels) Show(label, true);
  Show(m_nav[kNavPlayAll], m_playAllShown);
  // 10. The default title.
  if (m_title) m_defaultTitle = defaultTitle;
  // The restyle references: slot 1's frame and highlight image.
  if (m_scenes[0]) {
    // Testing the first place is in range because m_slotsPerPage above 0 means that the list is
    // not empty.
    const MenuObjectRecord& scene = *m_scenes[0];
    const auto reference = [&](const std::optional<MenuObjectRecord>& r, StyleReference& out) {
      if (!r) return;
      const auto held = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
      };
      // The offset is relative to the scene: a frame at x 95 around a scene at x 100 gives -5. The
      // scene's size is stored with it, so the relation can be carried over to another size.
      out = {true, held(static_cast<std::int64_t>(r->x) - scene.x), held(static_cast<std::int64_t>(r->y) - scene.y),
             r->width, r->height, scene.width, scene.height};
    };
    if (!m_frames.empty()) reference(m_frames[0], m_frameReference);
    if (!m_sceneHighlights.empty()) reference(m_sceneHighlights[0], m_highlightReference);
  }
  return true;
}

// Finds the room for a text around its anchor with a margin of 5 percent at the frame's edges. An
// anchor that cannot be read gives an empty box.
WcSize CMenuPageRenderer::SafeTextBox(int objectIndex) const {
  int flags = 0;
  WcPoint point;
  if (!wcGetObjAnchor(m_component, objectIndex, &flags, &point)) return {0, 0};
  // In 64 bits: an anchor far outside the frame must not overflow (its box
  // is then empty or negative, and the text cannot be set).
  const std::int64_t w = kMenuOutputWidth, h = kMenuOutputHeight, x = point.x, y = point.y;
  std::int64_t cx = 0, cy = 0;
  // Centred text grows to both sides, so the nearer edge limits it. With w = 1000 and x = 300 a
  // centred text gets min(900, 2 * 300) = 600, a right-anchored one 300 - 50 = 250 and a
  // left-anchored one 1000 - 50 - 300 = 650.
  if (flags & kWcAnchorCenter) cx = std::min(w * 90 / 100, 2 * std::min(x, w - x));
  else if (flags & kWcAnchorRight) cx = x - w * 5 / 100;
  else cx = w - w * 5 / 100 - x;
  if (flags & kWcAnchorMiddle) cy = std::min(h * 90 / 100, 2 * std::min(y, h - y));
  else if (flags & kWcAnchorBottom) cy = y - h * 5 / 100;
  else cy = h - h * 5 / 100 - y;
  const auto clamp = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {clamp(cx), clamp(cy)};
}

// Stores a title for the current page without touching the component. It appears when PreparePage
// next runs for that page, which prefers records marked callerSet.
bool CMenuPageRenderer::SetPageTitle(const std::string& text) {
  if (!m_component || m_currentPage < 0) return false;
  MenuTitleRecord record;
  record.text = text;
  record.callerSet = true;
  std::string current;
  // The text read here only shows that the title object is readable. If it is hidden or
  // unreadable, the style comes from the record PreparePage left for this page, and without one
  // the call fails.
  if (m_title && m_title->shown && wcGetTextString(m_component, m_title->index, &current)) {
    ReadTextStyle(m_title->index, record.style, false);
  } else {
    const std::size_t page = static_cast<std::size_t>(m_currentPage);
    if (page >= m_titleRecords.size() || !m_titleRecords[page]) return false;
    record.style = m_titleRecords[page]->style;
  }
  if (m_titleRecords.size() <= static_cast<std::size_t>(m_currentPage)) m_titleRecords.resize(m_currentPage + 1);
  m_titleRecords[m_currentPage] = record;
  return true;
}

bool CMenuPageRenderer::PreparePage(int page, bool rebuildButtonTable, bool menuShown, bool preview) {
  if (!m_component || page < 0 || page >= m_pageCount) return false;
  // 2. Visibility.
  if (preview) {
    // The preview shows every slot, whatever the number of scenes.
    for (int k = 0; k < m_slotsPerPage; ++k) {
      for (MenuRecordList* list : {&m_scenes, &m_frames, &m_labels}) {
        if (auto* record = NthPresent(*list, k)) Show(*record, true);
      }
      if (auto* number = NthPresent(m_numbers, k); number && m_showNumbers) Show(*number, true);
    }
    Show(m_pageNumber, true);
    for (const int nav : {kNavPrevious, kNavNext, kNavMenu}) {
      Show(m_nav[nav], true);
      Show(m_navLabels[nav], true);
    }
    if (m_pageNumber) {
      char text[32];
      // The rectangle read back below is that of the text 99/99, so it leaves room for two-digit
      // page numbers.
      std::snprintf(text, sizeof(text), "%d/%d", 99, 99);
      const WcSize box{kMenuOutputWidth, kMenuOutputHeight};
      if (!wcSetTextBoundBox(m_component, m_pageNumber->index, text, &box)) return false;
      RereadRect(m_pageNumber);
    }
  } else {
    m_menuShown = menuShown;
    // The last page may be partly filled: with 13 scenes and 6 slots, page 2 has 13 - 12 = 1 scene
    // left, and slots 2 to 6 are hidden with their frames, labels and numbers.
    const int left = m_sceneCount - page * m_slotsPerPage;
    const int shownSlots = left < m_slotsPerPage ? left : m_slotsPerPage;
    for (int k = 0; k < m_slotsPerPage; ++k) {
      const bool on = k < shownSlots;
      for (MenuRecordList* list : {&m_scenes, &m_frames, &m_labels}) {
        if (auto* record = NthPresent(*list, k)) Show(*record, on);
      }
      if (auto* number = NthPresent(m_numbers, k)) Show(*number, on && m_showNumbers);
    }
    Show(m_pageNumber, m_pageCount > 1);
    Show(m_title, true);
    const bool previous = page > 0, next = page < m_pageCount - 1;
    Show(m_nav[kNavPrevious], previous);
    Show(m_navLabels[kNavPrevious], previous);
    Show(m_nav[kNavNext], next);
    Show(m_navLabels[kNavNext], next);
    Show(m_nav[kNavMenu], m_menuShown);
    Show(m_navLabels[kNavMenu], m_menuShown);
  }
  // 3. Labels.
  if (AnyPresent(m_labels) && m_callback) {
    // Scene numbers run from 0 across the pages and advance with the shown labels only; page 2
    // with 6 slots starts at scene 12.
    unsigned long scene = static_cast<unsigned long>(page) * static_cast<unsigned long>(m_slotsPerPage);
    std::size_t handled = 0;
    std::string previousText;
    for (auto& label : m_labels) {
      if (!label || !label->shown) continue;
      // The styling reaches the label list by the count handled so far.
      if (auto* styled = At(m_labels, handled)) {
        // Starts from the template's defaults for each label, so an answer for one scene does not
        // carry over to the next. Questions the callback leaves unanswered keep the default.
        MenuTextStyle style = m_labelDefaults;
        int color = 0, textStyle = 0, size = 0;
        std::string font;
        if (Ask(kMenuLabelColor, scene, &color)) style.color = color;
        if (Ask(kMenuLabelFont, scene, &font)) style.fontName = font;
        if (Ask(kMenuLabelStyle, scene, &textStyle)) style.style = textStyle;
        if (Ask(kMenuLabelSize, scene, &size)) style.size = size;
        (*styled)->index = wcFindObject(m_component, (*styled)->id);
        ApplyTextStyle((*styled)->index, style);
        RereadRect(*styled);
      }
      std::string text;
      // A scene without an answer repeats the text of the label before it.
      if (!Ask(kMenuSceneText, scene, &text)) text = previousText;
      previousText = text;
      label->index = wcFindObject(m_component, label->id);
      const WcSize box = SafeTextBox(label->index);
      if (!wcSetTextBoundBox(m_component, label->index, text, &box)) return false;
      RereadRect(label);
      ++scene;
      ++handled;
    }
  }
  // 4. Title.
  if (m_title && m_title->shown) {
    MenuTitleRecord record;
    const std::size_t place = static_cast<std::size_t>(page);
    // A caller's title wins over the default one. The default is stored only where the page has no
    // record, which later gives SetPageTitle a style to fall back on.
    if (place < m_titleRecords.size() && m_titleRecords[place] && m_titleRecords[place]->callerSet) {
      record = *m_titleRecords[place];
    } else {
      record.text = m_defaultTitle;
      record.style = m_titleDefaults;
      if (place >= m_titleRecords.size()) m_titleRecords.resize(place + 1);
      if (!m_titleRecords[place]) m_titleRecords[place] = record;
    }
    m_title->index = wcFindObject(m_component, m_title->id);
    const WcSize box = SafeTextBox(m_title->index);
    // The rectangle is read last, since both the text and its style can change the size.
    if (!wcSetTextBoundBox(m_component, m_title->index, record.text, &box)) return false;
    ApplyTextStyle(m_title->index, record.style);
    RereadRect(m_title);
  }
  // 5. Page number of the page form.
  if (!preview && m_pageNumber && m_pageNumber->shown) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d/%d", page + 1, m_pageCount);
    if (!wcSetTextBoundBox(m_component, m_pageNumber->index, text, nullptr)) return false;
    RereadRect(m_pageNumber);
  }
  // 6. Button table.
  if (rebuildButtonTable) {
    // Two inner pages both have all slots filled and both the previous and next buttons shown, so
    // a table built before is kept between them. m_currentPage must still be the old page here,
    // which is why it is set only after this step.
    const bool inner = page > 0 && page < m_pageCount - 1 && m_currentPage > 0 && m_currentPage < m_pageCount - 1;
    if (!(inner && m_haveTable) && !RebuildButtonTable()) return false;
  }
  m_currentPage = page;
  return true;
}

// Writes the scene buttons first and the navigation buttons behind them, then links them all.
// m_haveTable turns true only at the end, so a failed run is not taken for a usable table.
bool CMenuPageRenderer::RebuildButtonTable() {
  try {
    m_buttons.clear();
    m_navEntries = {-1, -1, -1, -1};
    m_haveTable = false;
    const HighlightDefinitions& hl = m_highlights;
    for (std::size_t i = 0; i < m_scenes.size(); ++i) {
      const auto& scene = m_scenes[i];
      if (!scene || !scene->shown) continue;
      // A part joins the button's area only if it takes part in the highlight, through the
      // template-wide choice or its own. The scene itself always belongs to it.
      std::vector<std::optional<MemberRect>> group{scene->Rect()};
      if (auto* frame = At(m_frames, i); frame && (hl.frame.HasPair() || (*frame)->own.HasPair())) {
        group.push_back((*frame)->Rect());
      }
      if (auto* label = At(m_labels, i); label && (*label)->shown && (hl.text.HasPair() || (*label)->own.HasPair())) {
        group.push_back((*label)->Rect());
      }
      if (auto* number = At(m_numbers, i); number && (hl.number.HasPair() || (*number)->own.HasPair())) {
        group.push_back((*number)->Rect());
      }
      if (auto* image = At(m_sceneHighlights, i);
          image && (hl.scene.image || (!hl.scene.HasPair() && scene->own.image))) {
        group.push_back((*image)->Rect());
      }
      ButtonEntry entry = UnionEntry(group);
      // The number is the slot's place plus 1, so gaps in the list show; without a number object
      // it is -1.
      entry.number = At(m_numbers, i) ? static_cast<int>(i) + 1 : -1;
      m_buttons.push_back(entry);
    }
    for (int nav = 0; nav < kNavCount; ++nav) {
      const auto& button = m_nav[nav];
      if (!button || !button->shown) continue;
      std::vector<std::optional<MemberRect>> group{button->Rect()};
      if (m_navLabels[nav] && !button->noText) group.push_back(m_navLabels[nav]->Rect());
      if (m_navHighlights[nav] && (hl.nav.image || (!hl.nav.HasPair() && button->own.image))) {
        group.push_back(m_navHighlights[nav]->Rect());
      }
      // Remembers where the button lands in m_buttons. Hidden buttons keep -1.
      m_navEntries[nav] = static_cast<int>(m_buttons.size());
      m_buttons.push_back(UnionEntry(group));
    }
    LinkNeighbours(m_buttons);
  } catch (const std::bad_alloc&) {
    m_buttons.clear();
    return false;
  }
  m_haveTable = true;
  return true;
}

// The setting is kept for later PreparePage calls. Right away it changes only numbers whose scene
// is shown, so empty slots of the last page do not gain one.
bool CMenuPageRenderer::ShowSceneNumbers(bool on) {
  if (!m_component) return false;
  m_showNumbers = on;
  for (std::size_t i = 0; i < m_numbers.size(); ++i) {
    if (m_numbers[i] && i < m_scenes.size() && m_scenes[i] && m_scenes[i]->shown) Show(m_numbers[i], on);
  }
  return true;
}

bool CMenuPageRenderer::RenderPicture(BITMAPINFOHEADER** picture) {
  if (!m_component || !m_callback || !picture) return false;
  // 1. Scene pictures from the callback.
  unsigned long scene = static_cast<unsigned long>(std::max(0, m_currentPage)) * m_slotsPerPage;
  for (auto& slot : m_scenes) {
    if (!slot || !slot->shown) continue;
    K32Buffer* given = nullptr;
    // scene moves on even when no picture is given, so the following slots keep their own scenes.
    // The buffer in given is not freed in this method.
    const int result = Ask(kMenuScenePicture, scene++, &given);
    if (!result || !given) continue;
    slot->index = wcFindObject(m_component, slot->id);
    // The low 16 bits of the answer choose fitting into the slot when they are 2; other answers
    // hand the picture over as it is. The high 16 bits carry the value passed to k32TxAction,
    // where 0 means no call.
    if ((result & 0xFFFF) == 2) {
      const int slotWidth = std::max(1, slot->width), slotHeight = std::max(1, slot->height);
      K32Buffer* raw = nullptr;
      if (!buf32Alloc(&raw, 24, slotWidth, slotHeight, 1, nullptr)) return false;
      OwnedBuffer blank(raw);
      OwnedBuffer transformed;
      const K32Buffer* source = given;
      const int t = (result >> 16) & 0xFFFF;
      if (t > 0) {
        int info = 0;
        raw = nullptr;
        if (!k32TxAction(1, 2, static_cast<double>(t), 2, given, 0, &raw, 0, 0, &info, 0, 0)) return false;
        transformed.reset(raw);
        if (raw) source = raw;
      }
      int w = 0, h = 0;
      buf32GetWHU(source, &w, &h, 0);
      int newWidth = 0, newHeight = 0;
      // The smaller of the two scales is used, so the whole picture fits. A 400 x 200 source in a
      // 160 x 120 slot compares 0.4 with 0.6 and becomes 160 x 80; the merge below then puts it at
      // y (120 - 80) / 2 = 20.
      if (static_cast<double>(slotWidth) / w < static_cast<double>(slotHeight) / h) {
        newWidth = slotWidth;
        newHeight = static_cast<int>(static_cast<long long>(h) * slotWidth / w);
      } else {
        newWidth = static_cast<int>(static_cast<long long>(w) * slotHeight / h);
        newHeight = slotHeight;
      }
      // Very flat or narrow sources round down to 0, which is raised to one pixel.
      newWidth = std::max(1, newWidth);
      newHeight = std::max(1, newHeight);
      raw = nullptr;
      if (!k32BufferResampleEx(newWidth, newHeight, source, &raw, 0, 0, 2)) return false;
      OwnedBuffer resampled(raw);
      buf32MergeBuf(resampled.get(), 0, 0, newWidth, newHeight, blank.get(), (slotWidth - newWidth) / 2,
                    (slotHeight - newHeight) / 2);
      if (!wcReplaceObjImage(m_component, slot->index, blank.get())) return false;
    } else if (!wcReplaceObjImage(m_component, slot->index, given)) {
      return false;
    }
  }
  // 2. Draw; a picture past the frame is cut at the background.
  K32Buffer* raw = nullptr;
  if (!wcGetComponentImage(m_component, &raw, nullptr) || !raw) return false;
  OwnedBuffer image(raw);
  // Objects reaching past the frame make the drawn picture larger. Cutting from the background's
  // corner brings it back to the output size.
  if (image->width > kMenuOutputWidth || image->height > kMenuOutputHeight) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!wcGetBackgroundPosition(m_component, &x, &y, &w, &h)) return false;
    raw = nullptr;
    if (!buf32GetBuf(image.get(), x, y, kMenuOutputWidth, kMenuOutputHeight, &raw)) return false;
    image.reset(raw);
  }
  // 3. Convert; the previous picture goes when the new one is made.
  HGLOBAL block = nullptr;
  if (!cvt32BufToDIB(image.get(), &block, 0, 0) || !block) return false;
  // Done only after the conversion has succeeded, so a failed call leaves the picture from the
  // previous one valid.
  if (m_lastPicture) {
    GlobalUnlock(m_lastPicture);
    GlobalFree(m_lastPicture);
  }
  // The block stays locked and owned by this object. The pointer handed out is valid until the
  // next successful call or until Clear, and the caller must not free it.
  m_lastPicture = block;
  *picture = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  return true;
}

// Resets what the object passes collect, together with the button table made from it. The slot
// count and the background and template indexes are reset by Clear, its caller.
void CMenuPageRenderer::ClearCollected() {
  m_highlights.Clear();
  m_scenes.clear();
  m_frames.clear();
  m_labels.clear();
  m_numbers.clear();
  m_sceneHighlights.clear();
  m_nav = {};
  m_navLabels = {};
  m_navHighlights = {};
  m_pageNumber.reset();
  m_title.reset();
  m_buttons.clear();
  m_navEntries = {-1, -1, -1, -1};
  m_haveTable = false;
}
