/*
 * Holds the hand-over record in a function-local static, built on first use.
 */
#include "viewers/video/video_hand_over.h"

CVideoHandOver& VideoHandOver() {
  static CVideoHandOver record;
  return record;
}
