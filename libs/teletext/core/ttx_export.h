#pragma once
// The teletext library's exported names. Its parts are built with hidden
// visibility; the classes and functions the library hands to its hosts are
// marked with this, and the library's version script keeps the exports to
// those (a program linking the parts directly exports nothing of them).

#define TTX_EXPORT __attribute__((visibility("default")))
