#pragma once
// The filters' record of their configuration calls: every set-value call
// of every filter of this server, in the order made, as one line
// "<filter> <id>=<value>" (a block handed by address is written out as
// its fields). Tests read it through the server's RecorderFiltersCallLog
// export; RecorderFiltersRefuse makes a filter refuse for the tests of
// the recorder's error paths.

#include <string>

#include "platform/win/types.h"

void LogFilterCall(const char* filter, DWORD id, const std::string& value);
void LogFilterCall(const char* filter, DWORD id, LONG_PTR value);

// Refusals the tests ask for.
enum RecorderFilterRefusal : int {
  kRefuseNothing = 0,
  kRefuseVideoInput = 1,  // the video encoders accept no input type
};
int RecorderFilterRefusalSet();

extern "C" {
// Copies the log (with a NUL) into `buffer` when it fits and returns its
// length; `clear` empties it afterwards.
__attribute__((visibility("default"))) int RecorderFiltersCallLog(char* buffer, int capacity, int clear);
__attribute__((visibility("default"))) void RecorderFiltersRefuse(int refusal);
}
