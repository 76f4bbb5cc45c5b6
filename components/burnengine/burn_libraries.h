#pragma once
// The three burning libraries as C++ reaches them: libburn declares its
// types in namespace burn, and libisoburn names them unqualified, so the
// namespace is opened before libisoburn is read. Included by the engine's
// sources only.

#include <libisofs/libisofs.h>
#include <libburn/libburn.h>

using namespace burn;  // NOLINT: libisoburn.h names libburn's types unqualified

#include <libisoburn/libisoburn.h>
