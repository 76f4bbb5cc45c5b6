#pragma once
// Dropping queued messages (window layer; message_queue.cpp).

#include "platform/win/types.h"

// Drops the messages `message` posted to the window before this call that
// have not arrived yet (any thread); later posts arrive as usual, and
// cross-thread sends are never dropped. For messages without a payload (a
// dropped message's payload rule runs as for an undeliverable one). A
// receiver uses it to forget stale notices, e.g. progress from a player it
// has just stopped.
void RemovePendingMessages(HWND hwnd, UINT message);

// Drops everything queued for this copy of the window layer: posted
// messages (their payload rule runs as for undeliverable ones), calls
// (unrun; a thread waiting for one is released) and cross-thread sends
// (answered 0). An in-process server that carries its own copy calls it as
// it is unloaded: the queued events' code leaves with it, and Qt would
// otherwise destroy them later through that code. Any thread.
void DropAllQueuedMessages();
