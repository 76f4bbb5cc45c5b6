#pragma once
// The library engine's part between the decoder and the page store, for
// tests and benchmarks that join the two: while it lives, every decoder
// event goes to the store.

#include <cstdint>

#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/pages/page_store.h"

class CStoreRouting : public ITtxEventTarget {
 public:
  explicit CStoreRouting(CTtxPageDB& store) : m_store(store) { SetDecoderEventTarget(this); }
  ~CStoreRouting() { SetDecoderEventTarget(nullptr); }
  CStoreRouting(const CStoreRouting&) = delete;
  CStoreRouting& operator=(const CStoreRouting&) = delete;
  HRESULT OnDecoderEvent(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second,
                         LONG third) override {
    return m_store.OnEvent(eventId, channelId, first, second, third);
  }

 private:
  CTtxPageDB& m_store;
};
