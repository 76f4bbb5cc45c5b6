// The library object's filters and views.

#include "library/media_library.h"

void CMediaLibrary::SetFilter(int index) {
  m_filters->SetCurrent(index);
}

void CMediaLibrary::OnMediaHiddenChanged(const std::int32_t*, int, bool) {}
