#include "platform/ui/controls/tree_ctrl.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/ui/gdi/dc_qt.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/text.h"

namespace {

constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kTextRole = Qt::UserRole + 2;
constexpr int kDataRole = Qt::UserRole + 3;
constexpr int kStateRole = Qt::UserRole + 4;
constexpr int kImageRole = Qt::UserRole + 5;
constexpr int kSelectedImageRole = Qt::UserRole + 6;
constexpr int kChildrenRole = Qt::UserRole + 7;

constexpr int kDefaultIndent = 19;
constexpr int kCheckBoxWidth = 16;
constexpr int kImageGap = 3;
constexpr int kLabelPadding = 3;
constexpr int kWheelRows = 3;
// How far the mouse moves with the button held before a drag starts.
constexpr int kDragSlop = 4;

using ItemId = std::uintptr_t;

ItemId IdOf(HTREEITEM item) { return reinterpret_cast<ItemId>(item); }
HTREEITEM HandleOfId(ItemId id) { return reinterpret_cast<HTREEITEM>(id); }

bool IsPseudo(HTREEITEM item) {
  return item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST || item == TVI_SORT;
}

class TreeViewWidget;

LOGFONT DefaultItemFont() {
  LOGFONT font{};
  font.lfHeight = -11;
  font.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(font.lfFaceName, "Tahoma", LF_FACESIZE - 1);
  return font;
}

}  // namespace

struct CTreeCtrl::Data {
  QStandardItemModel model;
  std::unordered_map<ItemId, QStandardItem*> items;
  ItemId nextId = 1;
  HTREEITEM caret = nullptr;
  HTREEITEM dropHilite = nullptr;
  int indent = kDefaultIndent;
  int itemHeight = 0;  // 0: automatic
  int imageWidth = 0;
  int imageHeight = 0;
  int checkWidth = kCheckBoxWidth;
  COLORREF background = CLR_INVALID;
  COLORREF textColor = CLR_INVALID;
  LOGFONT font = DefaultItemFont();
  std::unique_ptr<CFont> measureFont;
  std::unique_ptr<CDC> measureDC;
  QPointer<QTreeView> view;
  // The rows shown (expanded branches in pre-order); rebuilt on demand.
  std::vector<HTREEITEM> rows;
  std::vector<int> rowLevels;
  bool rowsValid = false;
  bool focused = false;
  bool redraw = true;
  TreeImageDrawer imageDrawer;
  std::unordered_map<int, int> overlays;  // overlay index -> image
  // The item a left press may start dragging, and where the press was.
  HTREEITEM dragItem = nullptr;
  POINT dragStart{};
  // The item under the mouse with TVS_TRACKSELECT.
  HTREEITEM hot = nullptr;

  QStandardItem* Find(HTREEITEM item) const {
    if (item == nullptr || IsPseudo(item)) return nullptr;
    const auto found = items.find(IdOf(item));
    return found == items.end() ? nullptr : found->second;
  }
  static HTREEITEM HandleOf(const QStandardItem* item) {
    return item ? HandleOfId(static_cast<ItemId>(item->data(kIdRole).toULongLong())) : nullptr;
  }
  // The model item that holds the children of `parent` (TVI_ROOT and null:
  // the invisible root); null for an unknown handle.
  QStandardItem* Container(HTREEITEM parent) {
    if (parent == nullptr || parent == TVI_ROOT) return model.invisibleRootItem();
    return Find(parent);
  }
  // The model item's parent as a container (top-level items have none in
  // the model).
  QStandardItem* ParentContainer(QStandardItem* item) {
    QStandardItem* parent = item->parent();
    return parent ? parent : model.invisibleRootItem();
  }
  static UINT StateOf(const QStandardItem* item) { return item->data(kStateRole).toUInt(); }
  static void SetStateBits(QStandardItem* item, UINT state) { item->setData(state, kStateRole); }

  int ItemHeight() const {
    if (itemHeight > 0) return itemHeight;
    const int text = measureFont ? std::max(1, measureDC->GetTextExtent("Ag").cy) : 13;
    return std::max(imageHeight, text + 4);
  }
  int TextWidth(std::string_view text) const {
    if (!measureDC || text.empty()) return 0;
    return measureDC->GetTextExtent(text).cx;
  }
  void UpdateMeasureFont() {
    measureFont = CFont::CreateFontIndirect(font);
    if (!measureDC) measureDC = CDC::CreateScreenDC();
    if (measureDC && measureFont) measureDC->SelectObject(measureFont.get());
  }

  void InvalidateRows() { rowsValid = false; }
  void BuildRows() {
    if (rowsValid) return;
    rows.clear();
    rowLevels.clear();
    std::vector<std::pair<QStandardItem*, int>> stack;
    QStandardItem* root = model.invisibleRootItem();
    for (int r = root->rowCount() - 1; r >= 0; --r) stack.emplace_back(root->child(r), 0);
    while (!stack.empty()) {
      auto [item, depth] = stack.back();
      stack.pop_back();
      rows.push_back(HandleOf(item));
      rowLevels.push_back(depth);
      if ((StateOf(item) & TVIS_EXPANDED) && item->rowCount() > 0) {
        for (int r = item->rowCount() - 1; r >= 0; --r) stack.emplace_back(item->child(r), depth + 1);
      }
    }
    rowsValid = true;
  }
  int RowOf(HTREEITEM item) {
    BuildRows();
    const auto found = std::find(rows.begin(), rows.end(), item);
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
  }
  int TopRow() const { return view ? view->verticalScrollBar()->value() : 0; }
  int HorizontalScroll() const { return view ? view->horizontalScrollBar()->value() : 0; }
  int ViewportWidth() const { return view ? view->viewport()->width() : 0; }
  int ViewportHeight() const { return view ? view->viewport()->height() : 0; }
};

namespace {

// Rows take the control's item height; the width is the label's reach, so
// that the horizontal range covers the widest label.
class RowSizeDelegate : public QStyledItemDelegate {
 public:
  RowSizeDelegate(CTreeCtrl::Data& data, QObject* parent) : QStyledItemDelegate(parent), m_data(data) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const QByteArray text = index.data(kTextRole).toByteArray();
    const int width = m_data.TextWidth(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))) +
                      2 * kLabelPadding + (m_data.imageWidth > 0 ? m_data.imageWidth + kImageGap : 0) + m_data.checkWidth;
    return QSize(width, m_data.ItemHeight());
  }

 private:
  CTreeCtrl::Data& m_data;
};

// The QTreeView behind the control: the window layer handles its events
// (focus, keys, timers, geometry) and those of its viewport (mouse, wheel);
// the viewport is painted by the control.
class TreeViewWidget : public QTreeView, public WindowWidgetLink {
 public:
  TreeViewWidget(CTreeCtrl* owner, QWidget* parent, Qt::WindowFlags flags)
      : QTreeView(parent), WindowWidgetLink(owner) {
    setWindowFlags(flags);
  }
  ~TreeViewWidget() override {
    if (CWindow* owner = GetOwner()) window_qt::WidgetDeleted(*owner);
  }

 protected:
  bool event(QEvent* event) override {
    CWindow* owner = GetOwner();
    if (!owner) return QTreeView::event(event);
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ToolTip:
      case QEvent::Close:
        return window_qt::HandleEvent(*owner, *this, event);
      case QEvent::Timer:
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Leave:
        if (window_qt::HandleEvent(*owner, *this, event)) return true;
        return QTreeView::event(event);
      default: return QTreeView::event(event);
    }
  }

  bool viewportEvent(QEvent* event) override {
    CWindow* owner = GetOwner();
    if (!owner) return QTreeView::viewportEvent(event);
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::Leave:
        return window_qt::HandleEvent(*owner, *viewport(), event);
      case QEvent::ContextMenu: return true;
      default: return QTreeView::viewportEvent(event);
    }
  }

  void paintEvent(QPaintEvent* event) override {
    auto* owner = static_cast<CTreeCtrl*>(GetOwner());
    QWidget* port = viewport();
    if (!owner || port->width() < 1 || port->height() < 1) return;
    QImage image(port->size(), QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CreateDCOnImage(image);
    if (!dc) return;
    const QRect box = event->rect();
    const RECT clip{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
    owner->PrintClient(*dc, &clip);
    dc.reset();
    QPainter painter(port);
    painter.drawImage(box.topLeft(), image, box);
  }

  // Expansion is the control's; Qt never expands or collapses by itself.
  void keyPressEvent(QKeyEvent*) override {}
  void mousePressEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent*) override {}
};

COLORREF Resolve(COLORREF color, int system) { return color == CLR_INVALID ? GetSysColor(system) : color; }

}  // namespace

// ---- construction ------------------------------------------------------------------------------

CTreeCtrl::CTreeCtrl() : m_data(std::make_unique<Data>()) { m_data->UpdateMeasureFont(); }

CTreeCtrl::~CTreeCtrl() {
  // A widget whose deletion waits for the event loop lets go of the model
  // now.
  if (m_data->view) m_data->view->setModel(nullptr);
  DestroyWindow();
  m_data->model.clear();
}

QWidget* CTreeCtrl::MakeWidget(QWidget* parent, int flags) {
  auto* view = new TreeViewWidget(this, parent, Qt::WindowFlags::fromInt(flags));
  const DWORD style = GetStyle();
  view->setModel(&m_data->model);
  // The view does not own its delegate: the delegate is its child.
  view->setItemDelegate(new RowSizeDelegate(*m_data, view));
  view->setHeaderHidden(true);
  view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  view->header()->setStretchLastSection(false);
  view->setUniformRowHeights(true);
  view->setIndentation(m_data->indent);
  view->setRootIsDecorated((style & TVS_LINESATROOT) && (style & (TVS_HASBUTTONS | TVS_HASLINES)));
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setHorizontalScrollBarPolicy((style & TVS_NOHSCROLL) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setExpandsOnDoubleClick(false);
  view->setItemsExpandable(false);
  view->setAnimated(false);
  view->setAutoScroll(false);
  view->setDragEnabled(false);
  view->setFrameShape(QFrame::NoFrame);
  view->setFocusPolicy(Qt::StrongFocus);
  view->viewport()->setMouseTracking(true);
  view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  m_data->view = view;
  // The expansion of the items made before the window.
  for (const auto& [id, item] : m_data->items) {
    if (Data::StateOf(item) & TVIS_EXPANDED) view->setExpanded(item->index(), true);
  }
  return view;
}

// ---- items --------------------------------------------------------------------------------------

HTREEITEM CTreeCtrl::InsertItem(std::string_view text, HTREEITEM parent, HTREEITEM insertAfter) {
  return InsertItem(text, 0, parent, insertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(std::string_view text, LPARAM data, HTREEITEM parent, HTREEITEM insertAfter) {
  Data& d = *m_data;
  QStandardItem* container = d.Container(parent);
  if (!container) return nullptr;
  int row = container->rowCount();
  if (insertAfter == TVI_FIRST) {
    row = 0;
  } else if (insertAfter == TVI_SORT) {
    row = 0;
    const std::string folded = ToLowerAscii(std::string(text));
    while (row < container->rowCount()) {
      const QByteArray other = container->child(row)->data(kTextRole).toByteArray();
      if (ToLowerAscii(other.toStdString()) > folded) break;
      ++row;
    }
  } else if (insertAfter != nullptr && insertAfter != TVI_LAST) {
    QStandardItem* after = d.Find(insertAfter);
    if (!after || d.ParentContainer(after) != container) return nullptr;
    row = after->row() + 1;
  }
  const ItemId id = d.nextId++;
  auto* item = new QStandardItem;
  item->setFlags(Qt::ItemIsEnabled);
  item->setData(QVariant::fromValue<qulonglong>(id), kIdRole);
  item->setData(QByteArray(text.data(), static_cast<qsizetype>(text.size())), kTextRole);
  item->setData(QVariant::fromValue<qlonglong>(data), kDataRole);
  item->setData(0u, kStateRole);
  item->setData(-1, kImageRole);
  item->setData(-1, kSelectedImageRole);
  item->setData(-1, kChildrenRole);
  if (container != d.model.invisibleRootItem() && container->data(kChildrenRole).toInt() == 0) {
    container->setData(-1, kChildrenRole);
  }
  container->insertRow(row, item);
  d.items.emplace(id, item);
  d.InvalidateRows();
  // A parent expanded before it had children shows them.
  if (container != d.model.invisibleRootItem() && (Data::StateOf(container) & TVIS_EXPANDED) && d.view) {
    d.view->setExpanded(container->index(), true);
  }
  if (d.view && d.redraw) d.view->viewport()->update();
  return HandleOfId(id);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  Data& d = *m_data;
  const bool all = item == nullptr || item == TVI_ROOT;
  QStandardItem* target = all ? nullptr : d.Find(item);
  if (!all && !target) return FALSE;

  // The handles of the branch.
  std::vector<QStandardItem*> branch;
  std::vector<QStandardItem*> stack;
  if (all) {
    for (int r = 0; r < d.model.invisibleRootItem()->rowCount(); ++r) stack.push_back(d.model.invisibleRootItem()->child(r));
  } else {
    stack.push_back(target);
  }
  while (!stack.empty()) {
    QStandardItem* next = stack.back();
    stack.pop_back();
    branch.push_back(next);
    for (int r = 0; r < next->rowCount(); ++r) stack.push_back(next->child(r));
  }
  const auto inBranch = [&](HTREEITEM handle) {
    return std::any_of(branch.begin(), branch.end(),
                       [&](const QStandardItem* member) { return Data::HandleOf(member) == handle; });
  };

  // The selection moves off a deleted branch (not when everything goes).
  HTREEITEM newCaret = nullptr;
  const bool caretGoes = d.caret != nullptr && inBranch(d.caret);
  if (caretGoes && !all) {
    QStandardItem* container = d.ParentContainer(target);
    const int row = target->row();
    if (row + 1 < container->rowCount()) {
      newCaret = Data::HandleOf(container->child(row + 1));
    } else if (row > 0) {
      newCaret = Data::HandleOf(container->child(row - 1));
    } else if (container != d.model.invisibleRootItem()) {
      newCaret = Data::HandleOf(container);
    }
  }
  if (caretGoes) d.caret = nullptr;
  if (d.dropHilite != nullptr && inBranch(d.dropHilite)) d.dropHilite = nullptr;
  if (d.dragItem != nullptr && inBranch(d.dragItem)) d.dragItem = nullptr;

  // The owners of the items' data hear of each item, children first.
  for (auto member = branch.rbegin(); member != branch.rend(); ++member) {
    NMTREEVIEW notice;
    notice.itemOld.hItem = Data::HandleOf(*member);
    notice.itemOld.lParam = static_cast<LPARAM>((*member)->data(kDataRole).toLongLong());
    Notify(notice.hdr, TVN_DELETEITEM);
  }

  for (const QStandardItem* member : branch) d.items.erase(IdOf(Data::HandleOf(member)));
  if (all) {
    d.model.removeRows(0, d.model.rowCount());
  } else {
    d.ParentContainer(target)->removeRow(target->row());
  }
  d.InvalidateRows();
  if (d.view) d.view->viewport()->update();
  if (newCaret) ChangeSelection(newCaret, TVC_UNKNOWN);
  return TRUE;
}

BOOL CTreeCtrl::IsItem(HTREEITEM item) const { return m_data->Find(item) ? TRUE : FALSE; }

UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(m_data->items.size()); }

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
  QStandardItem* found = m_data->Find(item);
  return found ? found->data(kTextRole).toByteArray().toStdString() : std::string();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, std::string_view text) {
  QStandardItem* found = m_data->Find(item);
  if (!found) return FALSE;
  found->setData(QByteArray(text.data(), static_cast<qsizetype>(text.size())), kTextRole);
  InvalidateItem(item);
  return TRUE;
}

LPARAM CTreeCtrl::GetItemData(HTREEITEM item) const {
  QStandardItem* found = m_data->Find(item);
  return found ? static_cast<LPARAM>(found->data(kDataRole).toLongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, LPARAM data) {
  QStandardItem* found = m_data->Find(item);
  if (!found) return FALSE;
  found->setData(QVariant::fromValue<qlonglong>(data), kDataRole);
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  QStandardItem* found = m_data->Find(item);
  if (!found) return FALSE;
  found->setData(image, kImageRole);
  found->setData(selectedImage, kSelectedImageRole);
  InvalidateItem(item);
  return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  QStandardItem* found = m_data->Find(item);
  if (!found) return FALSE;
  image = found->data(kImageRole).toInt();
  selectedImage = found->data(kSelectedImageRole).toInt();
  return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  QStandardItem* found = m_data->Find(item);
  if (!found) return 0;
  UINT state = Data::StateOf(found);
  if (item == m_data->caret) state |= TVIS_SELECTED;
  if (item == m_data->dropHilite) state |= TVIS_DROPHILITED;
  return state & mask;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  QStandardItem* found = m_data->Find(item);
  if (!found) return FALSE;
  if (mask & TVIS_EXPANDED) Expand(item, (state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE);
  if (mask & TVIS_SELECTED) {
    if (state & TVIS_SELECTED) {
      SelectItem(item);
    } else if (m_data->caret == item) {
      SelectItem(nullptr);
    }
  }
  const UINT kept = mask & (TVIS_BOLD | TVIS_CUT | TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK);
  Data::SetStateBits(found, (Data::StateOf(found) & ~kept) | (state & kept));
  InvalidateItem(item);
  return TRUE;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  QStandardItem* found = m_data->Find(item);
  if (!found) return FALSE;
  const int flag = found->data(kChildrenRole).toInt();
  if (flag >= 0) return flag > 0 ? TRUE : FALSE;
  return found->rowCount() > 0 ? TRUE : FALSE;
}

BOOL CTreeCtrl::SetItemChildren(HTREEITEM item, int children) {
  QStandardItem* found = m_data->Find(item);
  if (!found) return FALSE;
  found->setData(children < 0 ? -1 : (children > 0 ? 1 : 0), kChildrenRole);
  InvalidateItem(item);
  return TRUE;
}

int CTreeCtrl::GetItemChildren(HTREEITEM item) const {
  QStandardItem* found = m_data->Find(item);
  return found ? found->data(kChildrenRole).toInt() : -1;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
  return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2 ? TRUE : FALSE;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}

// ---- walking ---------------------------------------------------------------------------------------

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  Data& d = *m_data;
  switch (code) {
    case TVGN_ROOT: {
      QStandardItem* root = d.model.invisibleRootItem();
      return root->rowCount() > 0 ? Data::HandleOf(root->child(0)) : nullptr;
    }
    case TVGN_CARET: return d.caret;
    case TVGN_DROPHILITE: return d.dropHilite;
    case TVGN_FIRSTVISIBLE: {
      d.BuildRows();
      const int top = d.TopRow();
      return top >= 0 && top < static_cast<int>(d.rows.size()) ? d.rows[static_cast<std::size_t>(top)] : nullptr;
    }
    case TVGN_LASTVISIBLE: {
      d.BuildRows();
      return d.rows.empty() ? nullptr : d.rows.back();
    }
    default: break;
  }
  if (code == TVGN_CHILD && (item == nullptr || item == TVI_ROOT)) return GetNextItem(nullptr, TVGN_ROOT);
  QStandardItem* found = d.Find(item);
  if (!found) return nullptr;
  switch (code) {
    case TVGN_NEXT: {
      QStandardItem* container = d.ParentContainer(found);
      return found->row() + 1 < container->rowCount() ? Data::HandleOf(container->child(found->row() + 1)) : nullptr;
    }
    case TVGN_PREVIOUS: {
      QStandardItem* container = d.ParentContainer(found);
      return found->row() > 0 ? Data::HandleOf(container->child(found->row() - 1)) : nullptr;
    }
    case TVGN_PARENT: return Data::HandleOf(found->parent());
    case TVGN_CHILD: return found->rowCount() > 0 ? Data::HandleOf(found->child(0)) : nullptr;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const int row = d.RowOf(item);
      if (row < 0) return nullptr;
      const int next = code == TVGN_NEXTVISIBLE ? row + 1 : row - 1;
      return next >= 0 && next < static_cast<int>(d.rows.size()) ? d.rows[static_cast<std::size_t>(next)] : nullptr;
    }
    default: return nullptr;
  }
}

int CTreeCtrl::GetItemDepth(HTREEITEM item) const {
  QStandardItem* found = m_data->Find(item);
  if (!found) return -1;
  int depth = 0;
  for (QStandardItem* p = found->parent(); p != nullptr; p = p->parent()) ++depth;
  return depth;
}

HTREEITEM CTreeCtrl::GetFirstPostOrderItem() const {
  HTREEITEM item = GetRootItem();
  if (!item) return nullptr;
  while (HTREEITEM child = GetChildItem(item)) item = child;
  return item;
}

HTREEITEM CTreeCtrl::GetNextPostOrderItem(HTREEITEM item) const {
  if (HTREEITEM next = GetNextSiblingItem(item)) {
    while (HTREEITEM child = GetChildItem(next)) next = child;
    return next;
  }
  return GetParentItem(item);
}

// ---- selection and expansion --------------------------------------------------------------------

BOOL CTreeCtrl::Select(HTREEITEM item, UINT code) {
  Data& d = *m_data;
  if (item != nullptr && !d.Find(item)) return FALSE;
  switch (code) {
    case TVGN_CARET: return ChangeSelection(item, TVC_UNKNOWN);
    case TVGN_DROPHILITE: {
      const HTREEITEM old = d.dropHilite;
      d.dropHilite = item;
      InvalidateItem(old);
      InvalidateItem(item);
      return TRUE;
    }
    case TVGN_FIRSTVISIBLE: {
      if (!item) return FALSE;
      EnsureVisible(item);
      const int row = d.RowOf(item);
      if (row >= 0 && d.view) d.view->verticalScrollBar()->setValue(row);
      return TRUE;
    }
    default: return FALSE;
  }
}

BOOL CTreeCtrl::ChangeSelection(HTREEITEM item, UINT action) {
  Data& d = *m_data;
  if (item == d.caret) return TRUE;
  const HTREEITEM old = d.caret;
  NMTREEVIEW change;
  change.action = action;
  change.itemOld.hItem = old;
  change.itemOld.lParam = GetItemData(old);
  change.itemOld.state = GetItemState(old, ~0u);
  change.itemNew.hItem = item;
  change.itemNew.lParam = GetItemData(item);
  change.itemNew.state = GetItemState(item, ~0u);
  if (Notify(change.hdr, TVN_SELCHANGING) != 0) return FALSE;
  // The notification may have deleted either item.
  if (item != nullptr && !d.Find(item)) return FALSE;
  d.caret = item;
  if (item) EnsureVisible(item);
  InvalidateItem(old);
  InvalidateItem(item);
  change.itemNew.state = GetItemState(item, ~0u);
  Notify(change.hdr, TVN_SELCHANGED);
  return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  Data& d = *m_data;
  QStandardItem* found = d.Find(item);
  if (!found) return FALSE;
  const bool expanded = (Data::StateOf(found) & TVIS_EXPANDED) != 0;
  if (code == (TVE_COLLAPSE | TVE_COLLAPSERESET)) {
    if (expanded && !Expand(item, TVE_COLLAPSE)) return FALSE;
    if (!d.Find(item)) return FALSE;
    while (HTREEITEM child = GetChildItem(item)) DeleteItem(child);
    found = d.Find(item);
    if (!found) return FALSE;
    Data::SetStateBits(found, Data::StateOf(found) & ~(TVIS_EXPANDED | TVIS_EXPANDEDONCE));
    d.InvalidateRows();
    return TRUE;
  }
  if (code == TVE_TOGGLE) code = expanded ? TVE_COLLAPSE : TVE_EXPAND;
  if (code != TVE_EXPAND && code != TVE_COLLAPSE) return FALSE;
  const bool expand = code == TVE_EXPAND;
  if (expand == expanded) return TRUE;
  if (found->rowCount() == 0 && !(expand && found->data(kChildrenRole).toInt() > 0)) {
    // Nothing to show or hide: only a collapse is taken (quietly). An item
    // whose children flag is set expands, so that its children can be
    // inserted when it opens.
    if (expand) return FALSE;
    Data::SetStateBits(found, Data::StateOf(found) & ~TVIS_EXPANDED);
    return TRUE;
  }
  NMTREEVIEW notice;
  notice.action = code;
  notice.itemNew.hItem = item;
  notice.itemNew.lParam = GetItemData(item);
  notice.itemNew.state = GetItemState(item, ~0u);
  if (Notify(notice.hdr, TVN_ITEMEXPANDING) != 0) return FALSE;
  found = d.Find(item);
  if (!found) return FALSE;
  Data::SetStateBits(found, expand ? (Data::StateOf(found) | TVIS_EXPANDED | TVIS_EXPANDEDONCE)
                                   : (Data::StateOf(found) & ~TVIS_EXPANDED));
  d.InvalidateRows();
  if (d.view) {
    d.view->setExpanded(found->index(), expand);
    if (d.redraw) d.view->viewport()->update();
  }
  // A collapse that hides the selection selects the collapsed item.
  if (!expand && d.caret != nullptr && d.caret != item) {
    for (HTREEITEM p = GetParentItem(d.caret); p != nullptr; p = GetParentItem(p)) {
      if (p == item) {
        ChangeSelection(item, TVC_UNKNOWN);
        break;
      }
    }
  }
  notice.itemNew.state = GetItemState(item, ~0u);
  Notify(notice.hdr, TVN_ITEMEXPANDED);
  return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  Data& d = *m_data;
  QStandardItem* found = d.Find(item);
  if (!found) return FALSE;
  for (HTREEITEM p = GetParentItem(item); p != nullptr; p = GetParentItem(p)) {
    if (!(GetItemState(p, TVIS_EXPANDED) & TVIS_EXPANDED)) Expand(p, TVE_EXPAND);
  }
  if (d.view && d.redraw) {
    found = d.Find(item);
    if (found) d.view->scrollTo(found->index(), QAbstractItemView::EnsureVisible);
  }
  return TRUE;
}

BOOL CTreeCtrl::SortChildrenCB(HTREEITEM parent, PFNTVCOMPARE compare, LPARAM sortParam) {
  Data& d = *m_data;
  QStandardItem* container = d.Container(parent);
  if (!container || !compare) return FALSE;
  std::vector<QStandardItem*> children;
  for (int r = 0; r < container->rowCount(); ++r) children.push_back(container->child(r));
  std::stable_sort(children.begin(), children.end(), [&](const QStandardItem* a, const QStandardItem* b) {
    return compare(static_cast<LPARAM>(a->data(kDataRole).toLongLong()),
                   static_cast<LPARAM>(b->data(kDataRole).toLongLong()), sortParam) < 0;
  });
  // Taken out and put back in the new order, then their expansion again.
  std::vector<QList<QStandardItem*>> rows;
  while (container->rowCount() > 0) rows.push_back(container->takeRow(0));
  std::vector<QStandardItem*> order;
  for (QStandardItem* child : children) {
    container->appendRow(child);
    order.push_back(child);
  }
  if (d.view) {
    std::vector<QStandardItem*> stack(order.begin(), order.end());
    while (!stack.empty()) {
      QStandardItem* next = stack.back();
      stack.pop_back();
      if (Data::StateOf(next) & TVIS_EXPANDED) d.view->setExpanded(next->index(), true);
      for (int r = 0; r < next->rowCount(); ++r) stack.push_back(next->child(r));
    }
    d.view->viewport()->update();
  }
  d.InvalidateRows();
  return TRUE;
}

// ---- geometry ------------------------------------------------------------------------------------------

namespace {

// Item level: its depth, plus one for the root's own indentation.
int LevelOf(DWORD style, int depth) {
  const bool rootIndent = (style & TVS_LINESATROOT) && (style & (TVS_HASBUTTONS | TVS_HASLINES));
  return depth + (rootIndent ? 1 : 0);
}

}  // namespace

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const {
  Data& d = *m_data;
  if (!rect || !d.view || !d.Find(item)) return FALSE;
  const int row = d.RowOf(item);
  if (row < 0) return FALSE;
  const int height = d.ItemHeight();
  const int top = (row - d.TopRow()) * height;
  if (!textOnly) {
    *rect = RECT{0, top, std::max(d.ViewportWidth(), 1), top + height};
    return TRUE;
  }
  const DWORD style = GetStyle();
  int left = LevelOf(style, d.rowLevels[static_cast<std::size_t>(row)]) * d.indent - d.HorizontalScroll();
  if (style & TVS_CHECKBOXES) left += d.checkWidth;
  if (d.imageWidth > 0) left += d.imageWidth + kImageGap;
  const int width = d.TextWidth(GetItemText(item)) + 2 * kLabelPadding;
  *rect = RECT{left, top, left + width, top + height};
  return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const {
  TVHITTESTINFO info;
  info.pt = point;
  const HTREEITEM item = HitTest(&info);
  if (flags) *flags = info.flags;
  return item;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
  if (!info) return nullptr;
  Data& d = *m_data;
  info->hItem = nullptr;
  info->flags = 0;
  RECT client{};
  GetClientRect(&client);
  const POINT p = info->pt;
  if (p.y < 0) info->flags |= TVHT_ABOVE;
  if (p.y >= client.bottom) info->flags |= TVHT_BELOW;
  if (p.x < 0) info->flags |= TVHT_TOLEFT;
  if (p.x >= client.right) info->flags |= TVHT_TORIGHT;
  if (info->flags != 0 || !d.view) return nullptr;
  d.BuildRows();
  const int height = d.ItemHeight();
  const int row = d.TopRow() + p.y / height;
  if (row < 0 || row >= static_cast<int>(d.rows.size())) {
    info->flags = TVHT_NOWHERE;
    return nullptr;
  }
  const HTREEITEM item = d.rows[static_cast<std::size_t>(row)];
  const DWORD style = GetStyle();
  const int levelX = LevelOf(style, d.rowLevels[static_cast<std::size_t>(row)]) * d.indent - d.HorizontalScroll();
  int x = levelX;
  if (p.x < levelX) {
    const bool button = (style & TVS_HASBUTTONS) && ItemHasChildren(item) && p.x >= levelX - d.indent &&
                        LevelOf(style, d.rowLevels[static_cast<std::size_t>(row)]) > 0;
    info->flags = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  } else if ((style & TVS_CHECKBOXES) && p.x < (x += d.checkWidth)) {
    info->flags = TVHT_ONITEMSTATEICON;
  } else if (d.imageWidth > 0 && p.x < (x += d.imageWidth + kImageGap)) {
    info->flags = TVHT_ONITEMICON;
  } else if (p.x < x + d.TextWidth(GetItemText(item)) + 2 * kLabelPadding) {
    info->flags = TVHT_ONITEMLABEL;
  } else {
    info->flags = TVHT_ONITEMRIGHT;
  }
  info->hItem = item;
  return item;
}

UINT CTreeCtrl::GetIndent() const { return static_cast<UINT>(m_data->indent); }

void CTreeCtrl::SetIndent(UINT indent) {
  m_data->indent = static_cast<int>(std::clamp<UINT>(indent, 1, 1000));
  if (m_data->view) {
    m_data->view->setIndentation(m_data->indent);
    m_data->view->viewport()->update();
  }
}

int CTreeCtrl::GetItemHeight() const { return m_data->ItemHeight(); }

int CTreeCtrl::SetItemHeight(int height) {
  const int previous = m_data->ItemHeight();
  m_data->itemHeight = std::max(height, 0);
  if (m_data->view) m_data->view->doItemsLayout();
  return previous;
}

void CTreeCtrl::SetImageSize(int width, int height) {
  m_data->imageWidth = std::max(width, 0);
  m_data->imageHeight = std::max(height, 0);
  if (m_data->view) m_data->view->doItemsLayout();
}

void CTreeCtrl::SetStateImageWidth(int width) {
  m_data->checkWidth = width > 0 ? width : kCheckBoxWidth;
  if (m_data->view) m_data->view->doItemsLayout();
}

void CTreeCtrl::SetImageList(TreeImageDrawer drawer, int width, int height) {
  m_data->imageDrawer = std::move(drawer);
  SetImageSize(m_data->imageDrawer ? width : 0, m_data->imageDrawer ? height : 0);
}

BOOL CTreeCtrl::SetOverlayImage(int image, int overlay) {
  if (overlay < 1 || overlay > 15) return FALSE;
  if (image < 0) {
    m_data->overlays.erase(overlay);
  } else {
    m_data->overlays[overlay] = image;
  }
  return TRUE;
}

void CTreeCtrl::SetRedraw(BOOL redraw) {
  Data& d = *m_data;
  d.redraw = redraw != FALSE;
  if (!d.view) return;
  d.view->viewport()->setUpdatesEnabled(d.redraw);
  if (d.redraw) {
    if (d.caret) {
      if (QStandardItem* found = d.Find(d.caret)) d.view->scrollTo(found->index(), QAbstractItemView::EnsureVisible);
    }
    d.view->viewport()->update();
  }
}

UINT CTreeCtrl::GetVisibleCount() const {
  return static_cast<UINT>(std::max(0, m_data->ViewportHeight() / m_data->ItemHeight()));
}

COLORREF CTreeCtrl::GetBkColor() const { return m_data->background; }

COLORREF CTreeCtrl::SetBkColor(COLORREF color) {
  const COLORREF previous = m_data->background;
  m_data->background = color;
  if (m_data->view) m_data->view->viewport()->update();
  return previous;
}

COLORREF CTreeCtrl::SetTextColor(COLORREF color) {
  const COLORREF previous = m_data->textColor;
  m_data->textColor = color;
  if (m_data->view) m_data->view->viewport()->update();
  return previous;
}

void CTreeCtrl::SetItemFont(const LOGFONT& font) {
  m_data->font = font;
  m_data->UpdateMeasureFont();
  if (m_data->view) m_data->view->doItemsLayout();
}

const LOGFONT& CTreeCtrl::GetItemFont() const { return m_data->font; }

int CTreeCtrl::GetScrollPos(int bar) const {
  return bar == SB_HORZ ? m_data->HorizontalScroll() : m_data->TopRow();
}

int CTreeCtrl::SetScrollPos(int bar, int position) {
  const int previous = GetScrollPos(bar);
  if (m_data->view) {
    QScrollBar* scroll = bar == SB_HORZ ? m_data->view->horizontalScrollBar() : m_data->view->verticalScrollBar();
    scroll->setValue(position);
    m_data->view->viewport()->update();
  }
  return previous;
}

void CTreeCtrl::ScrollRows(int rows) {
  if (!m_data->view || rows == 0) return;
  QScrollBar* scroll = m_data->view->verticalScrollBar();
  scroll->setValue(scroll->value() + rows);
  m_data->view->viewport()->update();
}

// ---- painting ---------------------------------------------------------------------------------------------

void CTreeCtrl::InvalidateItem(HTREEITEM item) {
  // With drawing off nothing is painted, and switching it on repaints the
  // whole control: working out the row (which lays out every row) would
  // only make filling many items quadratic.
  RECT row{};
  if (!m_data->view || !m_data->redraw || !GetItemRect(item, &row, FALSE)) return;
  m_data->view->viewport()->update(QRect(row.left, row.top, row.Width(), row.Height()));
}

void CTreeCtrl::PrintClient(CDC& dc, const RECT* clip) {
  Data& d = *m_data;
  RECT area{0, 0, std::max(d.ViewportWidth(), 1), std::max(d.ViewportHeight(), 1)};
  if (clip) area = *clip;
  dc.FillSolidRect(area, Resolve(d.background, COLOR_WINDOW));

  NMTVCUSTOMDRAW draw;
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  draw.nmcd.hdc = &dc;
  draw.nmcd.rc = area;
  const LRESULT answer = Notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
  if (answer & CDRF_SKIPDEFAULT) return;

  d.BuildRows();
  const std::vector<HTREEITEM> rows = d.rows;
  const std::vector<int> levels = d.rowLevels;
  const int height = d.ItemHeight();
  const int top = d.TopRow();
  const int width = std::max(d.ViewportWidth(), area.right);
  for (int r = std::max(top, 0); r < static_cast<int>(rows.size()); ++r) {
    const int y = (r - top) * height;
    if (y >= area.bottom) break;
    if (y + height <= area.top) continue;
    const HTREEITEM item = rows[static_cast<std::size_t>(r)];
    if (!d.Find(item)) continue;
    const RECT row{0, y, width, y + height};
    if (answer & CDRF_NOTIFYITEMDRAW) {
      NMTVCUSTOMDRAW itemDraw;
      itemDraw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      itemDraw.nmcd.hdc = &dc;
      itemDraw.nmcd.rc = row;
      itemDraw.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item);
      const UINT state = GetItemState(item, ~0u);
      itemDraw.nmcd.uItemState = ((state & TVIS_SELECTED) ? CDIS_SELECTED : 0u) |
                                 (item == d.caret && d.focused ? CDIS_FOCUS : 0u);
      itemDraw.nmcd.lItemlParam = GetItemData(item);
      itemDraw.iLevel = levels[static_cast<std::size_t>(r)];
      itemDraw.clrText = Resolve(d.textColor, COLOR_WINDOWTEXT);
      itemDraw.clrTextBk = Resolve(d.background, COLOR_WINDOW);
      const LRESULT itemAnswer = Notify(itemDraw.nmcd.hdr, NM_CUSTOMDRAW);
      if (!(itemAnswer & CDRF_SKIPDEFAULT) && d.Find(item)) DrawDefaultRow(dc, item, row);
      if (itemAnswer & CDRF_NOTIFYPOSTPAINT) {
        itemDraw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        Notify(itemDraw.nmcd.hdr, NM_CUSTOMDRAW);
      }
    } else {
      DrawDefaultRow(dc, item, row);
    }
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
    Notify(draw.nmcd.hdr, NM_CUSTOMDRAW);
  }
}

void CTreeCtrl::DrawDefaultRow(CDC& dc, HTREEITEM item, const RECT& row) {
  Data& d = *m_data;
  const COLORREF back = Resolve(d.background, COLOR_WINDOW);
  dc.FillSolidRect(row, back);
  const DWORD style = GetStyle();
  const int level = LevelOf(style, GetItemDepth(item));
  const int levelX = level * d.indent - d.HorizontalScroll();
  const COLORREF ink = Resolve(d.textColor, COLOR_WINDOWTEXT);
  // The button: a 9 x 9 box with + or -.
  if ((style & TVS_HASBUTTONS) && level > 0 && ItemHasChildren(item)) {
    const int cx = levelX - d.indent / 2;
    const int cy = (row.top + row.bottom) / 2;
    const RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
    dc.FrameRect(box, CBrush(GetSysColor(COLOR_BTNSHADOW)));
    dc.FillSolidRect(cx - 2, cy, 5, 1, ink);
    if (!(GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)) dc.FillSolidRect(cx, cy - 2, 1, 5, ink);
  }
  RECT label{};
  if (!GetItemRect(item, &label, TRUE)) return;
  if (style & TVS_CHECKBOXES) {
    const int cx = label.left - (d.imageWidth > 0 ? d.imageWidth + kImageGap : 0) - d.checkWidth + 1;
    const int cy = (row.top + row.bottom) / 2;
    const RECT box{cx, cy - 6, cx + 13, cy + 7};
    dc.FillSolidRect(box, GetSysColor(COLOR_WINDOW));
    dc.FrameRect(box, CBrush(ink));
    if (GetCheck(item)) {
      dc.FillSolidRect(box.left + 3, box.top + 3, 7, 7, ink);
    }
  }
  if (d.imageDrawer && d.imageWidth > 0) {
    int image = -1;
    int selectedImage = -1;
    GetItemImage(item, image, selectedImage);
    if (item == d.caret) image = selectedImage;
    const int x = label.left - d.imageWidth - kImageGap + 1;
    const int y = row.top + (row.bottom - row.top - d.imageHeight) / 2;
    if (image >= 0) d.imageDrawer(dc, image, x, y);
    const auto overlay = d.overlays.find(static_cast<int>((GetItemState(item, TVIS_OVERLAYMASK) >> 8) & 0x0F));
    if (overlay != d.overlays.end()) d.imageDrawer(dc, overlay->second, x, y);
  }
  const bool selected = item == d.caret && (d.focused || (style & TVS_SHOWSELALWAYS));
  const bool hilite = item == d.dropHilite;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(d.font);
  CFont* previousFont = font ? dc.SelectObject(font.get()) : nullptr;
  if (selected || hilite) {
    dc.FillSolidRect(label, GetSysColor(COLOR_HIGHLIGHT));
    dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else if (GetItemState(item, TVIS_CUT) & TVIS_CUT) {
    dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
  } else if (item == d.hot && (style & TVS_TRACKSELECT)) {
    dc.SetTextColor(GetSysColor(COLOR_HOTLIGHT));
  } else {
    dc.SetTextColor(ink);
  }
  dc.SetBkMode(TRANSPARENT);
  RECT text = label;
  text.left += kLabelPadding;
  const std::string itemText = GetItemText(item);
  dc.DrawText(itemText, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (item == d.hot && (style & TVS_TRACKSELECT)) {
    // The hot label is underlined.
    const SIZE extent = dc.GetTextExtent(itemText);
    const int baseline = (text.top + text.bottom + extent.cy) / 2 - 1;
    dc.FillSolidRect(text.left, baseline, std::min<int>(extent.cx, text.right - text.left), 1,
                     selected || hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_HOTLIGHT));
  }
  if (previousFont) dc.SelectObject(previousFont);
}

// ---- notifications -------------------------------------------------------------------------------------------

BOOL CTreeCtrl::OnNotifyReflect(NMHDR*, LRESULT*) { return FALSE; }

LRESULT CTreeCtrl::Notify(NMHDR& header, UINT code) {
  header.hwndFrom = GetSafeHwnd();
  header.idFrom = GetDlgCtrlID();
  header.code = code;
  LRESULT result = 0;
  if (OnNotifyReflect(&header, &result)) return result;
  CWindow* parent = GetParent();
  if (!parent || !parent->GetSafeHwnd()) return 0;
  return parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// ---- input: the control's own handling ------------------------------------------------------------------------

void CTreeCtrl::OnLButtonDown(UINT, POINT point) {
  SetFocus();
  UINT flags = 0;
  const HTREEITEM item = HitTest(point, &flags);
  if (!item) return;
  if (flags & TVHT_ONITEMBUTTON) {
    Expand(item, TVE_TOGGLE);
    return;
  }
  if ((flags & TVHT_ONITEMSTATEICON) && (GetStyle() & TVS_CHECKBOXES)) {
    SetCheck(item, !GetCheck(item));
  } else if ((flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) || (GetStyle() & TVS_FULLROWSELECT)) {
    ChangeSelection(item, TVC_BYMOUSE);
    if (!(GetStyle() & TVS_DISABLEDRAGDROP) && IsItem(item)) {
      m_data->dragItem = item;
      m_data->dragStart = point;
    }
  }
  NMHDR click;
  Notify(click, NM_CLICK);
}

void CTreeCtrl::OnLButtonUp(UINT, POINT) { m_data->dragItem = nullptr; }

void CTreeCtrl::OnLButtonDblClk(UINT, POINT point) {
  NMHDR click;
  if (Notify(click, NM_DBLCLK) != 0) return;
  UINT flags = 0;
  const HTREEITEM item = HitTest(point, &flags);
  if (item && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL))) Expand(item, TVE_TOGGLE);
}

void CTreeCtrl::OnRButtonDown(UINT, POINT) {}

void CTreeCtrl::OnRButtonUp(UINT, POINT) {
  NMHDR click;
  Notify(click, NM_RCLICK);
}

HTREEITEM CTreeCtrl::GetHotItem() const { return IsItem(m_data->hot) ? m_data->hot : nullptr; }

void CTreeCtrl::OnMouseLeave() {
  Data& d = *m_data;
  if (d.hot == nullptr) return;
  const HTREEITEM old = d.hot;
  d.hot = nullptr;
  InvalidateItem(old);
}

void CTreeCtrl::OnMouseMove(UINT flags, POINT point) {
  Data& d = *m_data;
  if (GetStyle() & TVS_TRACKSELECT) {
    UINT where = 0;
    HTREEITEM hot = HitTest(point, &where);
    if (!(where & (TVHT_ONITEMICON | TVHT_ONITEMLABEL))) hot = nullptr;
    if (hot != d.hot) {
      const HTREEITEM old = d.hot;
      d.hot = hot;
      if (old && IsItem(old)) InvalidateItem(old);
      if (hot) {
        InvalidateItem(hot);
        TrackMouseLeave();
      }
    }
  }
  if (d.dragItem == nullptr) return;
  if (!(flags & MK_LBUTTON) || !IsItem(d.dragItem)) {
    d.dragItem = nullptr;
    return;
  }
  if (std::abs(point.x - d.dragStart.x) < kDragSlop && std::abs(point.y - d.dragStart.y) < kDragSlop) return;
  NMTREEVIEW notice;
  notice.action = 0;
  notice.itemNew.hItem = d.dragItem;
  notice.itemNew.lParam = GetItemData(d.dragItem);
  notice.ptDrag = d.dragStart;
  d.dragItem = nullptr;
  Notify(notice.hdr, TVN_BEGINDRAG);
}

BOOL CTreeCtrl::OnMouseWheel(UINT, short delta, POINT) {
  ScrollRows(-delta * kWheelRows / WHEEL_DELTA);
  return TRUE;
}

void CTreeCtrl::OnKeyDown(UINT vk, UINT, UINT) {
  NMTVKEYDOWN key;
  key.wVKey = static_cast<WORD>(vk);
  Notify(key.hdr, TVN_KEYDOWN);
  Data& d = *m_data;
  const HTREEITEM caret = d.caret;
  d.BuildRows();
  if (d.rows.empty()) return;
  const int row = caret ? d.RowOf(caret) : -1;
  const int last = static_cast<int>(d.rows.size()) - 1;
  const int page = std::max(1, static_cast<int>(GetVisibleCount()) - 1);
  auto selectRow = [&](int r) { ChangeSelection(d.rows[static_cast<std::size_t>(std::clamp(r, 0, last))], TVC_BYKEYBOARD); };
  switch (vk) {
    case VK_UP: selectRow(row < 0 ? 0 : row - 1); break;
    case VK_DOWN: selectRow(row + 1); break;
    case VK_HOME: selectRow(0); break;
    case VK_END: selectRow(last); break;
    case VK_PRIOR: selectRow(row - page); break;
    case VK_NEXT: selectRow(row + page); break;
    case VK_LEFT:
      if (!caret) break;
      if (ItemHasChildren(caret) && (GetItemState(caret, TVIS_EXPANDED) & TVIS_EXPANDED)) {
        Expand(caret, TVE_COLLAPSE);
      } else if (HTREEITEM parent = GetParentItem(caret)) {
        ChangeSelection(parent, TVC_BYKEYBOARD);
      }
      break;
    case VK_RIGHT:
      if (!caret || !ItemHasChildren(caret)) break;
      if (GetItemState(caret, TVIS_EXPANDED) & TVIS_EXPANDED) {
        ChangeSelection(GetChildItem(caret), TVC_BYKEYBOARD);
      } else {
        Expand(caret, TVE_EXPAND);
      }
      break;
    case VK_ADD:
      if (caret) Expand(caret, TVE_EXPAND);
      break;
    case VK_SUBTRACT:
      if (caret) Expand(caret, TVE_COLLAPSE);
      break;
    case VK_SPACE:
      if (caret && (GetStyle() & TVS_CHECKBOXES)) SetCheck(caret, !GetCheck(caret));
      break;
    default: break;
  }
}

void CTreeCtrl::OnSetFocus(CWindow*) {
  m_data->focused = true;
  InvalidateItem(m_data->caret);
}

void CTreeCtrl::OnKillFocus(CWindow*) {
  m_data->focused = false;
  InvalidateItem(m_data->caret);
}

LRESULT CTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VSCROLL) {
    switch (LOWORD(wParam)) {
      case SB_LINEUP: ScrollRows(-1); break;
      case SB_LINEDOWN: ScrollRows(1); break;
      case SB_PAGEUP: ScrollRows(-std::max(1, static_cast<int>(GetVisibleCount()) - 1)); break;
      case SB_PAGEDOWN: ScrollRows(std::max(1, static_cast<int>(GetVisibleCount()) - 1)); break;
      case SB_TOP: SetScrollPos(SB_VERT, 0); break;
      case SB_BOTTOM: SetScrollPos(SB_VERT, static_cast<int>(GetCount())); break;
      default: break;
    }
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}
