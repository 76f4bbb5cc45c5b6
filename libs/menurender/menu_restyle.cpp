// Restyling a loaded template from layout, button style and frame style
// templates: the objects are found again by id before each engine call,
// since insertions and deletions move indexes.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "libs/menurender/button_arrangement.h"
#include "libs/menurender/menu_page_renderer.h"
#include "libs/menurender/name_options.h"

namespace {

// Kinds of the style readers.
enum StyleKind {
  // Objects whose name fits no pattern get this kind. The reader still lists them, but no lookup
  // asks for them, so they have no influence on a restyle.
  kStyleNone = 0,
  kStyleTemplate = 1,
  kStyleBackground = 2,
  kStylePrevious = 3,
  kStyleNext = 4,
  kStyleMenu = 5,
  kStylePlayAll = 6,
  kStyleScene = 7,
  kStyleLabel = 8,
  kStyleButtonLabel = 9,
  kStyleNumber = 10,
  kStyleFrame = 11,
  kStyleHighlight = 12,
  kStylePageNumber = 13,
  kStyleTitle = 14,
};

// The tests run from top to bottom and the first hit decides, so their order matters. "SCENE",
// "FRAME" and "HLI" also count without a number: Last finds such an object, while BySlot passes
// over it because its number comes out as 0.
StyleKind KindOf(const std::string& name) {
  const std::string upper = UpperName(name);
  const auto has = [&](const char* key) { return upper.find(key) != std::string::npos; };
  if (has("IMG_TEMPLATE")) return kStyleTemplate;
  if (has("IMG_BG")) return kStyleBackground;
  // A name with BTN_ is settled inside this branch: a word other than the four gives kStyleNone
  // and never reaches the tests below. A name with BTN_VCD_ skips the branch and is still compared
  // with the later patterns.
  if (has("BTN_") && !has("BTN_VCD_")) {
    const std::string word = FindOption(name, "BTN_").first;
    const std::string w = UpperName(word);
    if (w == "PREVIOUS") return kStylePrevious;
    if (w == "NEXT") return kStyleNext;
    if (w == "MENU") return kStyleMenu;
    if (w == "PLAYALL") return kStylePlayAll;
    return kStyleNone;
  }
  if (has("SCENE_") || upper == "SCENE") return kStyleScene;
  if (has("TEXT_")) return kStyleLabel;
  if (has("BTNTXT_")) return kStyleButtonLabel;
  if (has("NUMBER_")) return kStyleNumber;
  if (has("FRAME_") || upper == "FRAME") return kStyleFrame;
  if (has("HLI_") || upper == "HLI") return kStyleHighlight;
  if (has("OBJ_PAGENO")) return kStylePageNumber;
  if (has("TITLE_1")) return kStyleTitle;
  return kStyleNone;
}

// The number behind the first underscore; 0 when there is none.
int NumberOf(const std::string& name) {
  const std::size_t underscore = name.find('_');
  if (underscore == std::string::npos) return 0;
  int value = 0;
  for (std::size_t i = underscore + 1; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
    value = value * 10 + (name[i] - '0');
    // Stops long digit runs before they can overflow: "SCENE_99999" ends at 9999, which BySlot
    // rejects just like any other number above 99.
    if (value > 1000) break;
  }
  return value;
}

// A snapshot of one style object in the style template's own coordinates; callers scale it to the
// loaded template. When present is false the other fields are only defaults, and a fontSize of 0
// tells callers to leave the size alone.
struct StyleObject {
  bool present = false;
  int index = -1;
  int id = 0;
  MemberRect rect;
  int fontSize = 0;
  int alignment = 0;
};

// A style template read into its own component.
struct StyleReader {
  // Owned by the reader and deleted with it. The ids in StyleObject refer to objects of this
  // component, so use them only while the reader is in scope, and do not copy the reader.
  HWCCOMP component = nullptr;
  int width = 0, height = 0;
  std::vector<std::pair<WcObjectInfo, StyleKind>> objects;

  ~StyleReader() {
    if (component) wcDeleteComponent(component);
  }
  bool Read(const std::string& path) {
    component = wcCreateComponent();
    // The steps depend on each other: without a component, a readable template and its size there
    // is nothing to enumerate, and the caller gives up before it has changed the loaded template.
    if (!component || !wcReadQmtToComp(component, path.c_str(), 0, 0, nullptr) ||
        !wcGetOriginalSize(component, &width, &height)) {
      return false;
    }
    wcEnumCompObjs(component, &StyleReader::Visit, this);
    return true;
  }
  static int Visit(int, const WcObjectInfo* info, void* user) {
    auto* self = static_cast<StyleReader*>(user);
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // still read correctly.
    const std::string name(info->name, strnlen(info->name, sizeof(info->name)));
    self->objects.emplace_back(*info, KindOf(name));
    return 1;
  }
  StyleObject Make(const WcObjectInfo& info) const {
    StyleObject o;
    o.present = true;
    o.id = info.id;
    // The index is looked up from the id at this moment, and the font and alignment queries below
    // need it. Both results keep their default of 0 if the engine writes nothing.
    o.index = wcFindObject(component, info.id);
    o.rect = {info.x, info.y, info.width, info.height};
    wcGetObjFontSize(component, o.index, &o.fontSize);
    wcGetTextObjAlign(component, o.index, &o.alignment);
    return o;
  }
  // The last object of a kind.
  StyleObject Last(StyleKind kind) const {
    StyleObject found;
    for (const auto& [info, k] : objects) {
      if (k == kind) found = Make(info);
    }
    return found;
  }
  // The first object of a kind for each slot number 1 to 99.
  std::map<int, StyleObject> BySlot(StyleKind kind) const {
    std::map<int, StyleObject> slots;
    for (const auto& [info, k] : objects) {
      if (k != kind) continue;
      const std::string name(info.name, strnlen(info.name, sizeof(info.name)));
      const int n = NumberOf(name);
      // The first object with a number wins. The map sorts by number, so callers that copy it into
      // a vector get ascending slots with the gaps closed: slots 1, 3 and 4 become targets 0, 1
      // and 2.
      if (n >= 1 && n <= 99 && !slots.count(n)) slots[n] = Make(info);
    }
    return slots;
  }
};

// Positions truncated and sizes rounded (halves away from zero), held
// within int.
int Truncate(double v) {
  // The clamp comes before the cast because converting a double outside the int range is
  // undefined. Truncation goes toward zero: 50.5 gives 50 and -2.7 gives -2.
  return static_cast<int>(std::clamp(std::trunc(v), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}
int RoundHalfAway(double v) {
  return static_cast<int>(std::clamp(std::round(v), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

std::string Named(const char* prefix, int n) {
  char name[32];
  std::snprintf(name, sizeof(name), "%s%d", prefix, n);
  return name;
}

// Anchor flags of an alignment (1 right, 2 centre, else left), top.
int AnchorFlags(int alignment) {
  return alignment == 1 ? kWcAnchorRight : alignment == 2 ? kWcAnchorCenter : 0;
}

// The safe box width of a text anchored at x by an alignment, at 720 x 480.
int SafeWidth(int alignment, int x) {
  const int w = kMenuOutputWidth;
  // Keeps a 5 percent margin (36 pixels) on each side. A centred text grows both ways, so the
  // nearer edge limits it: x = 360 gives min(648, 720) = 648, x = 100 gives min(648, 200) = 200. A
  // right-aligned text at x = 600 gets 564, a left-aligned one at x = 100 gets 584.
  if (alignment == 2) return std::min(w * 90 / 100, 2 * std::min(x, w - x));
  if (alignment == 1) return x - w * 5 / 100;
  return w - w * 5 / 100 - x;
}

}  // namespace

// Needed after objects were inserted, deleted or moved, since the records still hold the old
// indexes and rectangles. The template and background fields are reset here in addition to
// ClearCollected, so nothing from before the restyle survives if the pass does not find the object
// again.
bool CMenuPageRenderer::Recollect() {
  ClearCollected();
  m_backgroundIndex = -1;
  m_templateIndex = -1;
  m_templateId = 0;
  m_templateName.clear();
  m_slotsPerPage = 0;
  const bool collected = CollectObjects();
  SetPageCount();
  return collected;
}

// Moves the four navigation buttons into the row described by the reference rectangles, keeping
// the buttons' own sizes. All four records must exist, as they are dereferenced unchecked; both
// callers test this first. The width and height belong to the space in which the reference
// rectangles were measured.
void CMenuPageRenderer::ArrangeNav(const std::array<MemberRect, 4>& reference, int width, int height,
                                   bool findInScaled) {
  // Starting from 100 makes the scale 1 if the call leaves the values untouched.
  double px = 100, py = 100;
  wcGetPercent2(m_component, &px, &py);
  const double sx = px / 100, sy = py / 100;
  RowArrangement row = FindRowArrangement(reference, width, height);
  std::array<MemberRect, 4> ref = reference;
  // The row is found in the template's own size; only its spacing is then measured again on the
  // scaled rectangles. At 50 percent, for instance, a reference x of 101 becomes 50.
  // RestyleButtons passes false because its rectangles come from the loaded component and are
  // already scaled.
  if (findInScaled && (sx != 1 || sy != 1)) {
    for (MemberRect& r : ref) {
      r = {Truncate(r.x * sx), Truncate(r.y * sy), Truncate(r.width * sx), Truncate(r.height * sy)};
    }
    row.spacing = FindRowArrangement(ref, kMenuOutputWidth, kMenuOutputHeight).spacing;
  }
  const std::array<int, 4> order = {kNavPrevious, kNavNext, kNavPlayAll, kNavMenu};
  std::array<MemberRect, 4> buttons;
  for (int i = 0; i < 4; ++i) buttons[i] = m_nav[order[i]]->Rect();
  const std::array<MemberRect, 4> placed = ArrangeButtons(buttons, ref, row);
  for (int i = 0; i < 4; ++i) {
    auto& record = m_nav[order[i]];
    // Index and position are written back into the record, because RestyleButtons does not collect
    // the objects again afterwards.
    record->index = wcFindObject(m_component, record->id);
    wcMoveObject(m_component, record->index, placed[i].x, placed[i].y);
    record->x = placed[i].x;
    record->y = placed[i].y;
  }
}

// Takes over positions, sizes, fonts and alignments from a layout template, and adds or removes
// slots, labels and numbers until their counts match. The records serve as the source of ids
// throughout and are rebuilt only at the end. Repeating the path of the last successful layout
// does nothing and returns true.
bool CMenuPageRenderer::RestyleLayout(const std::string& path) {
  if (path.empty() || !m_component) return false;
  if (path == m_layoutPath) return true;
  StyleReader layout;
  if (!layout.Read(path)) return false;
  double px = 100, py = 100;
  wcGetPercent2(m_component, &px, &py);
  // Layout coordinates are multiplied by these factors to fit the zoom of the loaded component.
  const double sx = px / 100, sy = py / 100;
  const auto find = [&](const std::optional<MenuObjectRecord>& r) { return wcFindObject(m_component, r->id); };

  // 2. Navigation buttons.
  const StyleObject places[4] = {layout.Last(kStylePrevious), layout.Last(kStyleNext), layout.Last(kStyleMenu),
                                 layout.Last(kStylePlayAll)};
  const bool allPlaces = std::all_of(std::begin(places), std::end(places), [](const auto& o) { return o.present; });
  const bool allButtons = std::all_of(m_nav.begin(), m_nav.end(), [](const auto& r) { return r.has_value(); });
  // The row is moved as a whole or not at all: if one button is missing on either side, all of
  // them stay where they are.
  if (allPlaces && allButtons) {
    ArrangeNav({places[0].rect, places[1].rect, places[2].rect, places[3].rect}, layout.width, layout.height, true);
  }
  // 3. Page number and title.
  const auto placeText = [&](std::optional<MenuObjectRecord>& record, const StyleObject& style, bool alignToo) {
    if (!record || !style.present) return;
    const int index = find(record);
    if (style.fontSize > 0) wcSetObjFontSize(m_component, index, style.fontSize);
    const int x = Truncate(style.rect.x * sx), y = Truncate(style.rect.y * sy);
    if (alignToo) {
      wcSetTextObjAlign(m_component, index, style.alignment);
      int anchorX = x;
      if (style.alignment == 1) anchorX = Truncate((style.rect.x + style.rect.width) * sx);
      else if (style.alignment == 2) anchorX = Truncate((style.rect.x + style.rect.width / 2) * sx);
      const WcPoint point{anchorX, y};
      wcSetObjAnchor(m_component, index, AnchorFlags(style.alignment), &point);
    } else {
      wcMoveObject(m_component, index, x, y);
    }
  };
  placeText(m_pageNumber, layout.Last(kStylePageNumber), false);
  placeText(m_title, layout.Last(kStyleTitle), true);
  // 4. Scene slots with their frames and highlight images.
  const std::map<int, StyleObject> layoutScenes = layout.BySlot(kStyleScene);
  // Pointers into m_scenes, so that subtracting the first element's address gives the slot's place
  // in the list. The same place is used for the frame and highlight lists. The record lists must
  // not be changed while these pointers are in use.
  std::vector<std::optional<MenuObjectRecord>*> scenes;
  for (auto& r : m_scenes) {
    if (r) scenes.push_back(&r);
  }
  std::vector<StyleObject> targets;
  for (const auto& [n, o] : layoutScenes) targets.push_back(o);
  // A layout without scene slots leaves the existing ones untouched rather than deleting them.
  if (!scenes.empty() && !targets.empty()) {
    const std::size_t common = std::min(scenes.size(), targets.size());
    double lastWidthRatio = 1, lastHeightRatio = 1;
    int lastSlot = 0;
    // Sizes and places a frame or highlight image relative to its slot, with offsets scaled by the
    // slot's ratio to the reference scene. With a reference scene 200 wide, dx = -10 and width
    // 220, a slot 100 wide gives the ratio 0.5: the member becomes 110 wide and starts 5 pixels
    // left of the slot. RestyleFrames sets the references; without a valid one the member stays as
    // it is.
    const auto placeWithReference = [&](std::optional<MenuObjectRecord>* member, const StyleReference& ref, int slotX,
                                        int slotY, double wr, double hr) {
      if (!member || !*member || !ref.valid) return;
      const int index = find(*member);
      wcResizeObject(m_component, index, RoundHalfAway(ref.width * wr), RoundHalfAway(ref.height * hr));
      wcMoveObject(m_component, index, Truncate(slotX + ref.dx * wr), Truncate(slotY + ref.dy * hr));
    };
    for (std::size_t k = 0; k < common; ++k) {
      auto& scene = *scenes[k];
      const MemberRect& target = targets[k].rect;
      const int width = RoundHalfAway(target.width * sx), height = RoundHalfAway(target.height * sy);
      const int x = Truncate(target.x * sx), y = Truncate(target.y * sy);
      const int index = find(scene);
      wcResizeObject(m_component, index, width, height);
      wcMoveObject(m_component, index, x, y);
      const std::size_t place = static_cast<std::size_t>(scenes[k] - &m_scenes[0]);
      // A reference that was never set has a scene size of 0; the ratio then stays 1 and the
      // division is avoided.
      const double wr = m_frameReference.sceneWidth ? static_cast<double>(width) / m_frameReference.sceneWidth : 1;
      const double hr = m_frameReference.sceneHeight ? static_cast<double>(height) / m_frameReference.sceneHeight : 1;
      if (place < m_frames.size()) placeWithReference(&m_frames[place], m_frameReference, x, y, wr, hr);
      const double hwr =
          m_highlightReference.sceneWidth ? static_cast<double>(width) / m_highlightReference.sceneWidth : 1;
      const double hhr =
          m_highlightReference.sceneHeight ? static_cast<double>(height) / m_highlightReference.sceneHeight : 1;
      if (place < m_sceneHighlights.size()) {
        placeWithReference(&m_sceneHighlights[place], m_highlightReference, x, y, hwr, hhr);
      }
      // Kept for the copies below: they are duplicated from the last slot and keep its size, so
      // their frame and highlight offsets need the same ratios.
      lastWidthRatio = wr;
      lastHeightRatio = hr;
      lastSlot = static_cast<int>(place) + 1;
    }
    if (targets.size() > scenes.size()) {
      // Further slots: copies of the last slot, frame and highlight image.
      const auto lastOf = [&](MenuRecordList& list) -> std::optional<MenuObjectRecord>* {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
          if (*it) return &*it;
        }
        return nullptr;
      };
      // Cannot be null here, because scenes is not empty. A template may lack frames or highlight
      // images, which the id 0 stands for below.
      auto* lastScene = lastOf(m_scenes);
      auto* lastFrame = lastOf(m_frames);
      auto* lastHighlight = lastOf(m_sceneHighlights);
      int afterScene = (*lastScene)->id;
      int afterFrame = lastFrame ? (*lastFrame)->id : 0;
      int afterHighlight = lastHighlight ? (*lastHighlight)->id : 0;
      for (std::size_t k = scenes.size(); k < targets.size(); ++k) {
        // Numbering continues from the last existing slot: after a slot at place 5, lastSlot is 6
        // and the first copy is named SCENE_7.
        const int n = ++lastSlot;
        const WcPoint at{Truncate(targets[k].rect.x * sx), Truncate(targets[k].rect.y * sy)};
        const int sceneIndex = wcFindObject(m_component, afterScene);
        if (!wcDuplicateAfter(m_component, sceneIndex, &at, Named("SCENE_", n).c_str())) return false;
        // wcFindObject turns an id into an index, wcFindIndex an index into an id. The copy sits
        // directly behind its source, and its id becomes the source of the next round, so the
        // copies follow each other in slot order.
        afterScene = wcFindIndex(m_component, sceneIndex + 1);
        if (afterFrame && m_frameReference.valid) {
          const WcPoint frameAt{Truncate(at.x + m_frameReference.dx * lastWidthRatio),
                                Truncate(at.y + m_frameReference.dy * lastHeightRatio)};
          const int frameIndex = wcFindObject(m_component, afterFrame);
          // A failed frame or highlight copy only leaves that slot without one, and the next round
          // copies from the last one that worked. A failed slot copy, by contrast, ends the
          // restyle.
          if (wcDuplicateAfter(m_component, frameIndex, &frameAt, Named("FRAME_", n).c_str())) {
            afterFrame = wcFindIndex(m_component, frameIndex + 1);
          }
        }
        if (afterHighlight && m_highlightReference.valid) {
          const WcPoint hliAt{Truncate(at.x + m_highlightReference.dx * lastWidthRatio),
                              Truncate(at.y + m_highlightReference.dy * lastHeightRatio)};
          const int hliIndex = wcFindObject(m_component, afterHighlight);
          if (wcDuplicateAfter(m_component, hliIndex, &hliAt, Named("HLI_", n).c_str())) {
            afterHighlight = wcFindIndex(m_component, hliIndex + 1);
          }
        }
      }
    } else {
      // Surplus slots go together with the frame and highlight image at the same place. Each index
      // is looked up just before its deletion, since the deletion before it may have shifted it.
      for (std::size_t k = targets.size(); k < scenes.size(); ++k) {
        const std::size_t place = static_cast<std::size_t>(scenes[k] - &m_scenes[0]);
        for (MenuRecordList* list : {&m_scenes, &m_frames, &m_sceneHighlights}) {
          if (place < list->size() && (*list)[place]) wcDeleteObjectAt(m_component, find((*list)[place]));
        }
      }
    }
  }
  // 5. Labels.
  const std::map<int, StyleObject> layoutLabels = layout.BySlot(kStyleLabel);
  // Labels are paired with layout labels by their order, not by their numbers: the first label
  // takes the lowest numbered target, and so on.
  std::vector<StyleObject> labelTargets;
  for (const auto& [n, o] : layoutLabels) labelTargets.push_back(o);
  std::vector<int> labelIds;
  for (const auto& r : m_labels) {
    if (r) labelIds.push_back(r->id);
  }
  // Anchors the label on the edge its alignment asks for, then sets its text again with a new box,
  // because the room left depends on that anchor. The height ends 5 percent above the bottom: y =
  // 300 gives 480 - 24 - 300 = 156.
  const auto styleLabel = [&](int index, const StyleObject& style) {
    if (style.fontSize > 0) wcSetObjFontSize(m_component, index, style.fontSize);
    wcSetTextObjAlign(m_component, index, style.alignment);
    const int y = Truncate(style.rect.y * sy);
    int anchorX = Truncate(style.rect.x * sx);
    if (style.alignment == 1) anchorX = Truncate((style.rect.x + style.rect.width) * sx);
    else if (style.alignment == 2) anchorX = Truncate((style.rect.x + style.rect.width / 2) * sx);
    const WcPoint point{anchorX, y};
    wcSetObjAnchor(m_component, index, AnchorFlags(style.alignment), &point);
    std::string text;
    if (wcGetTextString(m_component, index, &text)) {
      const WcSize box{SafeWidth(style.alignment, anchorX), kMenuOutputHeight - kMenuOutputHeight * 5 / 100 - y};
      wcSetTextBoundBox(m_component, index, text, &box);
    }
  };
  if (!labelIds.empty() && !labelTargets.empty()) {
    const std::size_t common = std::min(labelIds.size(), labelTargets.size());
    for (std::size_t k = 0; k < common; ++k) styleLabel(wcFindObject(m_component, labelIds[k]), labelTargets[k]);
    // If targets outnumber the labels, this is the last label, and the copies are chained behind
    // it. Of the two loops that follow, at most one runs.
    int after = labelIds[common - 1];
    for (std::size_t k = labelIds.size(); k < labelTargets.size(); ++k) {
      const int index = wcFindObject(m_component, after);
      if (!wcDuplicateAfter(m_component, index, nullptr, Named("TEXT_", static_cast<int>(k) + 1).c_str())) {
        return false;
      }
      after = wcFindIndex(m_component, index + 1);
      styleLabel(index + 1, labelTargets[k]);
    }
    for (std::size_t k = labelTargets.size(); k < labelIds.size(); ++k) {
      wcDeleteObjectAt(m_component, wcFindObject(m_component, labelIds[k]));
    }
  } else if (!labelIds.empty()) {
    // The layout has no labels, so all are deleted, but a copy of the first is kept outside the
    // component. A later layout with labels can then create them again in the branch below. An
    // earlier spare is released first, so that just one is held.
    if (m_spareLabel) wcDeleteObject(m_spareLabel);
    m_spareLabel = wcDuplicateObject(labelIds[0], 0);
    for (const int id : labelIds) wcDeleteObjectAt(m_component, wcFindObject(m_component, id));
  } else if (!labelTargets.empty() && m_spareLabel) {
    // An object inserted behind index 0 lands at index 1, the next one at 2. After the increment,
    // behind is therefore the index of the new label, and the labels stay in target order.
    int behind = 0;
    int n = 0;
    for (const StyleObject& target : labelTargets) {
      if (!wcInsertObject(m_component, behind, m_spareLabel, 0, 0, 0, nullptr, Named("TEXT_", ++n).c_str())) break;
      ++behind;
      styleLabel(behind, target);
    }
    // The labels now exist in the component again and can be duplicated from there; 0 marks that
    // no spare is held.
    wcDeleteObject(m_spareLabel);
    m_spareLabel = 0;
  }
  // 6. Numbers.
  const std::map<int, StyleObject> layoutNumbers = layout.BySlot(kStyleNumber);
  std::vector<StyleObject> numberTargets;
  for (const auto& [n, o] : layoutNumbers) numberTargets.push_back(o);
  std::vector<int> numberIds;
  for (const auto& r : m_numbers) {
    if (r) numberIds.push_back(r->id);
  }
  // Numbers are moved by their top left corner instead of being anchored, and get no bounding box
  // from the layout.
  const auto styleNumber = [&](int index, const StyleObject& style) {
    if (style.fontSize > 0) wcSetObjFontSize(m_component, index, style.fontSize);
    wcSetTextObjAlign(m_component, index, style.alignment);
    wcMoveObject(m_component, index, Truncate(style.rect.x * sx), Truncate(style.rect.y * sy));
  };
  // Unlike labels, numbers are left alone when the layout has none, so no spare copy is needed.
  if (!numberIds.empty() && !numberTargets.empty()) {
    const std::size_t common = std::min(numberIds.size(), numberTargets.size());
    for (std::size_t k = 0; k < common; ++k) styleNumber(wcFindObject(m_component, numberIds[k]), numberTargets[k]);
    int after = numberIds[common - 1];
    for (std::size_t k = numberIds.size(); k < numberTargets.size(); ++k) {
      const int index = wcFindObject(m_component, after);
      const int n = static_cast<int>(k) + 1;
      if (!wcDuplicateAfter(m_component, index, nullptr, Named("NUMBER_", n).c_str())) return false;
      after = wcFindIndex(m_component, index + 1);
      char text[16];
      // The duplicate carries the text of the number it was copied from, so its own is written:
      // with six numbers present, the first copy reads 7.
      std::snprintf(text, sizeof(text), "%d", n);
      wcSetTextBoundBox(m_component, index + 1, text, nullptr);
      styleNumber(index + 1, numberTargets[k]);
    }
    for (std::size_t k = numberTargets.size(); k < numberIds.size(); ++k) {
      wcDeleteObjectAt(m_component, wcFindObject(m_component, numberIds[k]));
    }
  }
  // 7. Redraw and find the objects again.
  wcRender(m_component, 0);
  Recollect();
  // Remembered only after success, so that a call that failed can be repeated with the same path.
  m_layoutPath = path;
  return true;
}

// Replaces the four navigation buttons by those of a style template while keeping their names and
// their row. All checks come before the first insertion. The new buttons are inserted beside the
// old ones, and the old ones are deleted only when all four insertions have worked.
bool CMenuPageRenderer::RestyleButtons(const std::string& path) {
  if (path.empty() || !m_component) return false;
  if (path == m_buttonStylePath) return true;
  if (!std::all_of(m_nav.begin(), m_nav.end(), [](const auto& r) { return r.has_value(); })) return false;
  StyleReader style;
  if (!style.Read(path)) return false;
  const std::array<int, 4> order = {kNavPrevious, kNavNext, kNavPlayAll, kNavMenu};
  const std::array<StyleKind, 4> kinds = {kStylePrevious, kStyleNext, kStylePlayAll, kStyleMenu};
  std::array<StyleObject, 4> sources;
  for (int i = 0; i < 4; ++i) {
    sources[i] = style.Last(kinds[i]);
    if (!sources[i].present) return false;
  }
  double px = 100, py = 100;
  wcGetPercent2(m_component, &px, &py);
  const double sx = px / 100, sy = py / 100;
  std::array<int, 4> inserted{};
  for (int i = 0; i < 4; ++i) {
    auto& record = m_nav[order[i]];
    const int index = wcFindObject(m_component, record->id);
    WcObjectInfo info;
    wcGetObjInfo(m_component, index, &info);
    // The new button takes over the old one's name, so the options read from that name, such as
    // the highlight choice in the record, remain valid.
    const std::string name(info.name, strnlen(info.name, sizeof(info.name)));
    if (!wcInsertObject(m_component, index, sources[i].id, 0, 0, 0, nullptr, name.c_str())) {
      // Takes back the buttons inserted so far. The old ones and their records have not been
      // touched yet, so the menu keeps its previous buttons.
      for (int k = 0; k < i; ++k) wcDeleteObjectAt(m_component, wcFindObject(m_component, inserted[k]));
      return false;
    }
    inserted[i] = wcFindIndex(m_component, index + 1);
    if (sx != 1 || sy != 1) {
      wcResizeObject(m_component, index + 1, RoundHalfAway(sources[i].rect.width * sx),
                     RoundHalfAway(sources[i].rect.height * sy));
    }
  }
  std::array<MemberRect, 4> old;
  // The old rectangles must be saved before the next loop overwrites the records; they are the
  // reference row for the new buttons.
  for (int i = 0; i < 4; ++i) old[i] = m_nav[order[i]]->Rect();
  for (int i = 0; i < 4; ++i) {
    auto& record = m_nav[order[i]];
    // Each new button stood directly behind its old one, so after the deletion it takes over the
    // old index. The object count and order end up unchanged, and the other records' indexes still
    // hold without Recollect. The new index must be read after the deletion, not before.
    wcDeleteObjectAt(m_component, wcFindObject(m_component, record->id));
    WcObjectInfo info;
    record->id = inserted[i];
    record->index = wcFindObject(m_component, inserted[i]);
    wcGetObjInfo(m_component, record->index, &info);
    record->x = info.x;
    record->y = info.y;
    record->width = info.width;
    record->height = info.height;
  }
  // The old rectangles are in output coordinates, hence the output size and no further scaling.
  ArrangeNav(old, kMenuOutputWidth, kMenuOutputHeight, false);
  m_buttonStylePath = path;
  return true;
}

// Replaces the frames around the scene slots, or adds highlight images if the style brings only
// those. The style's scene object is the yardstick: frame and highlight are measured against it
// and carried over to each slot in proportion. Existing frames are removed even if the style has
// none.
bool CMenuPageRenderer::RestyleFrames(const std::string& path) {
  if (path.empty() || !m_component) return false;
  if (path == m_frameStylePath) return true;
  const auto present = [](const MenuRecordList& list) {
    return std::any_of(list.begin(), list.end(), [](const auto& r) { return r.has_value(); });
  };
  if (!present(m_scenes)) return false;
  // Read before the flag can be set below, so that the cleanup at the end concerns only images
  // from an earlier call.
  const bool insertedEarlier = m_insertedImageHighlights;
  StyleReader style;
  if (!style.Read(path)) return false;
  const StyleObject scene = style.Last(kStyleScene);
  // The scene's width and height become divisors, so an empty rectangle is refused before anything
  // is changed.
  if (!scene.present || scene.rect.width <= 0 || scene.rect.height <= 0) return false;
  const StyleObject frame = style.Last(kStyleFrame);
  const StyleObject highlight = style.Last(kStyleHighlight);
  // Collected before the insertions, to keep old and new frames apart, and deleted only
  // afterwards: if an insertion fails, the old frames are still in place.
  std::vector<int> oldFrames;
  for (const auto& r : m_frames) {
    if (r) oldFrames.push_back(r->id);
  }
  // With a sample scene of 200 x 150 at (50, 40) and a frame of 220 x 170 at (40, 30), a slot of
  // 100 x 75 at (300, 200) gives ratios of 0.5: the frame becomes 110 x 85 at (295, 195). The
  // subtraction is done in double, so extreme coordinates cannot overflow.
  const auto sizedAndPlaced = [&](const MenuObjectRecord& slot, const StyleObject& member, int index) {
    const double wr = static_cast<double>(slot.width) / scene.rect.width;
    const double hr = static_cast<double>(slot.height) / scene.rect.height;
    wcResizeObject(m_component, index, RoundHalfAway(member.rect.width * wr), RoundHalfAway(member.rect.height * hr));
    wcMoveObject(m_component, index, Truncate(slot.x + (static_cast<double>(member.rect.x) - scene.rect.x) * wr),
                 Truncate(slot.y + (static_cast<double>(member.rect.y) - scene.rect.y) * hr));
  };
  if (frame.present) {
    std::vector<int> inserted;
    for (std::size_t i = 0; i < m_scenes.size(); ++i) {
      if (!m_scenes[i]) continue;
      const int slotIndex = wcFindObject(m_component, m_scenes[i]->id);
      // Inserting behind slotIndex - 1 puts the frame at slotIndex and pushes the scene one place
      // up, so the frame comes directly before its scene. That is why slotIndex names the new
      // frame from here on.
      if (!wcInsertObject(m_component, slotIndex - 1, frame.id, 0, 0, 0, nullptr,
                          Named("FRAME_", static_cast<int>(i) + 1).c_str())) {
        for (const int id : inserted) wcDeleteObjectAt(m_component, wcFindObject(m_component, id));
        return false;
      }
      inserted.push_back(wcFindIndex(m_component, slotIndex));
      sizedAndPlaced(*m_scenes[i], frame, slotIndex);
    }
  } else if (highlight.present && !present(m_sceneHighlights) && !m_highlights.nav.image &&
             std::none_of(m_nav.begin(), m_nav.end(), [](const auto& r) { return r && r->own.image; })) {
    for (std::size_t i = 0; i < m_scenes.size(); ++i) {
      if (!m_scenes[i]) continue;
      if (!wcInsertObject(m_component, -1, highlight.id, 0, 0, 0, nullptr,
                          Named("HLI_", static_cast<int>(i) + 1).c_str())) {
        break;
      }
      // Inserting behind -1 puts the object at index 0 and shifts all others up, so the newest
      // image is always found at 0.
      sizedAndPlaced(*m_scenes[i], highlight, 0);
    }
    // Stored in the style's own measures together with its scene size, so that RestyleLayout can
    // work out the ratio for slots of other sizes.
    m_highlightReference = {true,
                            Truncate(static_cast<double>(highlight.rect.x) - scene.rect.x),
                            Truncate(static_cast<double>(highlight.rect.y) - scene.rect.y),
                            highlight.rect.width,
                            highlight.rect.height,
                            scene.rect.width,
                            scene.rect.height};
    const int templateIndex = wcFindObject(m_component, m_templateId);
    WcObjectInfo info;
    if (wcGetObjInfo(m_component, templateIndex, &info)) {
      const std::string name(info.name, strnlen(info.name, sizeof(info.name)));
      // The key is appended to the marker's name only if it is not there yet, so it does not pile
      // up. This has to happen before Recollect, which goes through the objects and their names
      // again.
      if (!HasKey(name, "/SCENEHL")) wcSetObjName(m_component, templateIndex, (name + " /SCENEHL:I").c_str());
    }
    m_insertedImageHighlights = true;
  }
  for (const int id : oldFrames) wcDeleteObjectAt(m_component, wcFindObject(m_component, id));
  // Images added by an earlier call go when the new style brings a frame or has no highlight.
  // m_sceneHighlights still lists the objects from before this call, as nothing has been collected
  // again yet.
  if (insertedEarlier && (frame.present || !highlight.present)) {
    for (const auto& r : m_sceneHighlights) {
      if (r) wcDeleteObjectAt(m_component, wcFindObject(m_component, r->id));
    }
    m_insertedImageHighlights = false;
  }
  if (frame.present) {
    m_frameReference = {true,
                        Truncate(static_cast<double>(frame.rect.x) - scene.rect.x),
                        Truncate(static_cast<double>(frame.rect.y) - scene.rect.y),
                        frame.rect.width,
                        frame.rect.height,
                        scene.rect.width,
                        scene.rect.height};
  }
  wcRender(m_component, 0);
  Recollect();
  m_frameStylePath = path;
  return true;
}
