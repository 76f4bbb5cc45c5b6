#pragma once
// CClipAuxiliary: an object the storyboard hangs on a video, picture or
// transition clip. The clip only owns it and deletes it with itself.

class CClipAuxiliary {
 public:
  virtual ~CClipAuxiliary() = default;
};
