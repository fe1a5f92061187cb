/* SPDX-License-Identifier: MIT */
/* BYTERANK_API, which marks what a shared build exports, is defined once, in
   the public C header. */
#ifndef BYTERANK_EXPORT_H
#define BYTERANK_EXPORT_H

#include "../byterank.h"

#endif
