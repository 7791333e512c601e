// Basic integer types and the status code used throughout the kit.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

/// A status code: B_OK (0) on success, a negative code from Errors.h otherwise.
typedef int32 status_t;
/// Microseconds.
typedef int64 bigtime_t;
/// A four-character type code (TypeConstants.h).
typedef uint32 type_code;

#include "kit/support/Errors.h"
