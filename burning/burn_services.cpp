#include "burning/burn_services.h"

bool IsCdMedia(std::uint32_t mediaType) {
  return mediaType == kMediaCdRom || mediaType == kMediaCdR || mediaType == kMediaCdRw;
}

bool IsDvdClassMedia(std::uint32_t mediaTypeOrMask) {
  constexpr std::uint32_t kWritableDvdClass = kMediaDvdR | kMediaDvdRw | kMediaDvdPlusRw | kMediaDvdRam |
                                              kMediaDvdPlusR | kMediaBdR | kMediaBdRw | kMediaHdDvdR | kMediaHdDvdRw;
  return (mediaTypeOrMask & kWritableDvdClass) != 0;
}
