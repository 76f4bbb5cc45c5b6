// The media pane's Properties command: the media property sheet of the
// first selected media.

#include "browser/dialogs/properties/media_property_sheet.h"
#include "browser/pane/media_pane.h"
#include "browser/tags/tag_icon_cache.h"
#include "browser/tree/browser_host.h"
#include "library/media_id.h"

namespace {

// The sheet's writes reach the trees and the tag icons through the
// browser's host.
class CPanePropertyHost : public IMediaPropertyHost {
 public:
  explicit CPanePropertyHost(IBrowserHost& host) : m_host(host) {}
  void RefreshTreeAfterFieldChange(int field, std::int32_t media) override {
    m_host.RefreshTreeAfterFieldChange(field, media);
  }
  void InsertTagTreeValue(int field, int value) override { m_host.InsertTagTreeValue(field, value); }
  void ShowTagField(int field, int value) override {
    if (CTagIconCache* cache = m_host.GetTagIconCache()) cache->ShowField(field, value, true);
  }

 private:
  IBrowserHost& m_host;
};

}  // namespace

void CMediaPane::ShowProperties() {
  const std::int32_t id = GetFirstSelectedId();
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (id < 0 || IsSceneId(id) || library == nullptr) return;
  CPanePropertyHost host(m_host);
  ShowMediaProperties(*library, id, host, nullptr);
}
