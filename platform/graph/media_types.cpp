/*
 * Maps a bitmap header to a subtype GUID, by its compression code or, for BI_RGB, by its bit
 * count.
 */
#include "platform/graph/media_types.h"

GUID FourccSubtype(DWORD fourcc) {
  GUID subtype = MEDIASUBTYPE_PCM;
  // Code 0x50 gives {00000050-0000-0010-8000-00AA00389B71}, which is
  // MEDIASUBTYPE_MPEG1AudioPayload.
  subtype.Data1 = fourcc;
  return subtype;
}

GUID BitmapSubtype(const BITMAPINFOHEADER& header) {
  if (header.biCompression != BI_RGB) return FourccSubtype(header.biCompression);
  switch (header.biBitCount) {
    case 16:
      return MEDIASUBTYPE_RGB565;
    case 24:
      return MEDIASUBTYPE_RGB24;
    case 32:
      return MEDIASUBTYPE_RGB32;
    default:
      return GUID_NULL_TYPE;
  }
}
