// An export filter plug-in for the tests, built in several forms by its
// definitions: FILTER_TAG (what it writes first), FILTER_NAMES,
// FILTER_TYPE, FILTER_NO_CONVERT (lacks Flt_ConvertText), FILTER_OVERCLAIM
// (claims more bytes than the buffer it was given).
//
// Its output: the tag, the format number, the title and the cells given,
// separated by ":".

#include <cstring>
#include <string>

#include "platform/win/types.h"

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef FILTER_NO_CONVERT
namespace {

std::string Output(const BYTE* cells, int length, const char* title, int format) {
  std::string out = FILTER_TAG;
  out += ":" + std::to_string(format) + ":" + (title ? title : "") + ":";
  out.append(reinterpret_cast<const char*>(cells), static_cast<std::size_t>(length));
  return out;
}

}  // namespace
#endif

// Names only in German (1031): the exporter always asks in it.
FILTER_EXPORT const char* Flt_QueryFormatNames(WORD language) {
  return language == 1031 ? FILTER_NAMES : "Wrong language (*.bad)|*.bad|";
}

FILTER_EXPORT WORD Flt_QueryFormatType(int) { return FILTER_TYPE; }

#ifndef FILTER_NO_CONVERT
FILTER_EXPORT BOOL Flt_ConvertText(const BYTE* cells, int length, BYTE* output, int* size, const char* title,
                                   int format) {
  if (!cells || !size) return FALSE;
  const std::string out = Output(cells, length, title, format);
  if (!output) {
    *size = static_cast<int>(out.size());
    return TRUE;
  }
  if (*size < static_cast<int>(out.size())) return FALSE;
  std::memcpy(output, out.data(), out.size());
#ifdef FILTER_OVERCLAIM
  *size = static_cast<int>(out.size()) + 100;
#else
  *size = static_cast<int>(out.size());
#endif
  return TRUE;
}
#endif
