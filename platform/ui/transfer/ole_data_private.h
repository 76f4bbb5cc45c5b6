#pragma once
// Internals of the window layer's data transfer shared by its sources
// (clipboard.cpp, ole_drop_target.cpp, drag_drop_driver.cpp): the MIME form
// of a set of data by format, and the drag loop the test driver puts in
// place of Qt's. Not for use outside platform/ui.

#include <QMimeData>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/transfer/clipboard.h"

namespace ole_private {

using FormatMap = std::map<CLIPFORMAT, std::vector<BYTE>>;

// CF_TEXT as text/plain, CF_HDROP as text/uri-list of file URLs, registered
// formats as MIME types of their names; other formats are left out.
std::unique_ptr<QMimeData> FormatsToMime(const FormatMap& data);
// The reverse: text/plain, a file-URL list (as a DROPFILES block with the
// drop point), the MIME types of registered formats.
FormatMap MimeToFormats(const QMimeData& mime, POINT dropPoint);

// The drag loop of DoDragDrop while a test driver runs: (data, allowed
// effects) -> the effect of the drop.
using DragLoop = std::function<DWORD(const COleDataSource& data, DWORD allowed)>;
void SetDragLoop(DragLoop loop);

}  // namespace ole_private
