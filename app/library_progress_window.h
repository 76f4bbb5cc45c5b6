#pragma once
// The media library's progress windows on screen: the skinned progress
// window captioned "Copying" or "Delete Media".

#include <memory>

#include "app/library_callbacks.h"

std::unique_ptr<ILibraryProgressWindow> MakeLibraryProgressWindow(LibraryProgressKind kind, HWND owner);
