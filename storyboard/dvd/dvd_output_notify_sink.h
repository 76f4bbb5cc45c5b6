#pragma once
// The status callback handed to the authoring filter during a write: it
// turns each status and progress call into a WM_DVDOUT_NOTIFY posted to
// the DVD output window (wParam 1 with the status code, 2 with the
// percent). It only posts, so the filter may call it on any thread.

#include "idl/dvd_author.h"
#include "platform/win/types.h"

// E_INVALIDARG without `owner` or `out`, E_OUTOFMEMORY; else S_OK with a
// sink counted once.
HRESULT CreateDVDOutputNotifySink(HWND owner, IDVDAuthorCallback** out);
