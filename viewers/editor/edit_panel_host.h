#pragma once
// IImageEditPanelHost: what the picture editor's tool panels ask of their
// page. The page forwards each call to its canvas (nothing without one);
// tests hand in a recording fake.
//
// UI thread only.

class IImageEditPanelHost {
 public:
  virtual ~IImageEditPanelHost() = default;

  // Shows the operation's result without committing it.
  virtual void PreviewTool(int operation, int a, int b) = 0;
  // Commits the operation (crop -1, resize -2, red-eye repairs -3).
  virtual void ApplyTool(int operation, int a, int b) = 0;
  // Ratio lock 0 or 1 with width:height, red-eye flag 0 or 1.
  virtual void SetSelectionMode(int lock, int ratioWidth, int ratioHeight, int redEye) = 0;
  // Drops the pending preview (with dropAll every unsaved edit).
  virtual void DiscardPending(bool dropAll) = 0;
  // The working picture's size; false when it cannot be decoded.
  virtual bool GetPictureSize(int* width, int* height) = 0;
  // Repaints the canvas.
  virtual void RefreshCanvas() = 0;
};
