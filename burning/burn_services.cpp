/*
 * Sorts disc media types into classes by their type bits. Most tests compare for equality and
 * expect a single type, so a mask of several bits matches none of them; IsDvdClassMedia tests bits
 * and also takes a recorder's mask.
 */
#include "burning/burn_services.h"

bool IsCdMedia(std::uint32_t mediaType) {
  return mediaType == kMediaCdRom || mediaType == kMediaCdR || mediaType == kMediaCdRw;
}

bool IsBluRayMedia(std::uint32_t mediaType) {
  return mediaType == kMediaBdRom || mediaType == kMediaBdR || mediaType == kMediaBdRw;
}

bool IsReadOnlyMedia(std::uint32_t mediaType) {
  return mediaType == 0 || mediaType == kMediaCdRom || mediaType == kMediaDvdRom || mediaType == kMediaBdRom ||
         mediaType == kMediaHdDvdRom;
}

bool IsRewritableMedia(std::uint32_t mediaType) {
  return mediaType == kMediaCdRw || mediaType == kMediaDvdRw || mediaType == kMediaDvdPlusRw ||
         mediaType == kMediaDvdRam || mediaType == 0x200 || mediaType == kMediaBdRw || mediaType == kMediaHdDvdRw;
}

// 0x12, CD-R with DVD-R, answers true through its 0x10 bit. The ROM bits 0x8, 0x1000 and 0x8000
// lie outside both masks and answer false.
bool IsDvdClassMedia(std::uint32_t mediaTypeOrMask) {
  return (mediaTypeOrMask & 0xF0) != 0 || (mediaTypeOrMask & 0x36F00) != 0;
}

int GetMediaSpeedClass(std::uint32_t mediaType) {
  switch (mediaType) {
    case kMediaDvdRom:
    case kMediaDvdRw: return 1;
    case kMediaDvdPlusRw:
    case kMediaDvdPlusR: return 2;
    case kMediaDvdR: return 3;
    case kMediaDvdRam:
    case 0x200: return 4;
    case kMediaBdRom:
    case kMediaBdR:
    case kMediaBdRw: return 5;
    case kMediaHdDvdRom:
    case kMediaHdDvdR:
    case kMediaHdDvdRw: return 6;
    default: return 0;
  }
}
