/*
 * Gives the host interface its default strip image loader, the skin's.
 */
#include "storyboard/editor/storyboard_host.h"

#include "storyboard/strip/strip_host_view.h"

StripImageLoader IStoryboardHost::GetStripImageLoader() { return MakeSkinStripImageLoader(); }
