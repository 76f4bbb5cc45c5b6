#pragma once
// ioctl on a video device node, asked again when a signal interrupted it.

#include <sys/ioctl.h>

#include <cerrno>

// 0 (or the request's own answer), or -1 with errno set, as ioctl answers.
inline int V4l2Ioctl(int fd, unsigned long request, void* argument) {
  int result = 0;
  do {
    result = ::ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}
